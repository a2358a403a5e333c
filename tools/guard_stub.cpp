// The guard process of the simulated board. It listens at
// "/tmp/guard_process_accepter" in a board root, takes the firmware's three
// registration lines (program path, recovery command line, reboot command)
// and its heartbeat, and logs every line with a time stamp to stdout and to a
// log file. When the heartbeat stops (the link closes, or no line for
// --silence MS) and on request (SIGUSR1) it can run the recovery line inside
// the board root through the command runner, never through a shell. The
// reboot line is only logged: the simulated board is not rebooted.
//
//   guard_stub [--root DIR] [--log FILE] [--silence MS] [--recover] [--firmware PROGRAM]
//
// DIR defaults to $DSO_ROOT; FILE to DIR/tmp/guard.log. --recover runs the
// recovery line when the heartbeat stops. SIGTERM / SIGINT end it.
//
// It guards one firmware: only a process of its own user that runs PROGRAM
// (default: dso_firmware beside this program) may register. Any other
// process that connects is logged and dropped before a byte of it is read,
// so no other program's line is ever run.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "board/board_root.h"
#include "opt/process.h"
#include "opt/socket.h"

namespace {

volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_recoverRequested = 0;

void on_stop(int) { g_stop = 1; }
void on_recover(int) { g_recoverRequested = 1; }

struct Options {
    std::string root;
    std::string log;
    int silenceMs = 3000;
    bool recover = false;
    std::string firmware;
};

int usage()
{
    std::fprintf(stderr,
                 "usage: guard_stub [--root DIR] [--log FILE] [--silence MS] [--recover] [--firmware PROGRAM]\n");
    return 2;
}

struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

std::optional<FileId> file_id(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

// The firmware program this guard watches. Its file is remembered when the
// guard starts and looked at again for each peer, so a firmware started
// before a rebuild of the program and one started after both pass.
class GuardedProgram {
public:
    explicit GuardedProgram(std::string path) : m_path(std::move(path)), m_atStart(file_id(m_path)) {}
    const std::string& path() const { return m_path; }

    // Whether the peer on a connected socket is that firmware: a process of
    // this user whose executable is the program. `who` gets the peer's pid.
    bool is_peer(int fd, std::string& who) const
    {
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) {
            who = "an unknown process";
            return false;
        }
        who = "pid " + std::to_string(cred.pid);
        if (cred.uid != ::getuid() || cred.pid <= 0) return false;
        const auto exe = file_id("/proc/" + std::to_string(cred.pid) + "/exe");
        return exe && ((m_atStart && *exe == *m_atStart) || file_id(m_path) == exe);
    }

private:
    std::string m_path;
    std::optional<FileId> m_atStart;
};

// dso_firmware in the folder of this program.
std::string default_firmware()
{
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("dso_firmware") : (self.parent_path() / "dso_firmware").string();
}

class Guard {
public:
    explicit Guard(const Options& opt) : m_opt(opt), m_log(opt.log, std::ios::app) {}

    void note(const std::string& text)
    {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%lld.%03lld ", ms / 1000, ms % 1000);
        std::printf("%s%s\n", stamp, text.c_str());
        std::fflush(stdout);
        if (m_log) {
            m_log << stamp << text << '\n';
            m_log.flush();
        }
    }

    // One firmware connection, until it closes or falls silent.
    void serve(int fd)
    {
        int lineNo = 0;
        char buffer[1024];
        for (;;) {
            if (g_stop) return;
            recover_if_asked();
            const int got = util_server_socket_readtimed(fd, buffer, sizeof buffer, 100);
            if (got < 0) {
                note("link error");
                break;
            }
            if (got == 0) {
                // Either quiet for this poll, or the peer closed (poll readable, 0 bytes).
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLIN))) {
                    char c;
                    if (::recv(fd, &c, 1, MSG_PEEK) == 0) {
                        note("link closed");
                        break;
                    }
                }
                if (silent_for() >= m_opt.silenceMs && lineNo > 0) {
                    note("heartbeat stopped");
                    break;
                }
                continue;
            }
            m_last = std::chrono::steady_clock::now();
            std::string line(buffer, static_cast<std::size_t>(got));
            if (!line.empty() && line.back() == '\n') line.pop_back();
            ++lineNo;
            if (lineNo == 1) m_program = line;
            if (lineNo == 2) m_recoveryLine = line;
            if (lineNo == 3) m_rebootLine = line;
            note("line " + std::to_string(lineNo) + ": " + line);
        }
        if (m_opt.recover) recover("heartbeat stopped");
    }

    void reset_silence() { m_last = std::chrono::steady_clock::now(); }

    // A recovery asked for by SIGUSR1, also while no firmware is connected.
    void recover_if_asked()
    {
        if (!g_recoverRequested) return;
        g_recoverRequested = 0;
        recover("on request");
    }

private:
    long long silent_for() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_last)
            .count();
    }

    void recover(const char* why)
    {
        if (m_recoveryLine.empty()) {
            note(std::string("recovery (") + why + "): no recovery line registered");
            return;
        }
        // Registered by the guarded firmware; even so only the board's
        // utilities run, inside the root, never a host program.
        const int status = Process_RunLine(m_recoveryLine, ProcessScope::utilities);
        note(std::string("recovery (") + why + "): " + m_recoveryLine + " -> " + std::to_string(status));
        if (!m_rebootLine.empty()) note("reboot not done on the simulated board: " + m_rebootLine);
    }

    Options m_opt;
    std::ofstream m_log;
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
    std::string m_program, m_recoveryLine, m_rebootLine;
};

}  // namespace

int main(int argc, char** argv)
{
    Options opt;
    if (const char* env = std::getenv("DSO_ROOT")) opt.root = env;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--root" && i + 1 < argc)
            opt.root = argv[++i];
        else if (a == "--log" && i + 1 < argc)
            opt.log = argv[++i];
        else if (a == "--silence" && i + 1 < argc)
            opt.silenceMs = std::max(100, std::atoi(argv[++i]));
        else if (a == "--recover")
            opt.recover = true;
        else if (a == "--firmware" && i + 1 < argc)
            opt.firmware = argv[++i];
        else
            return usage();
    }
    if (opt.firmware.empty()) opt.firmware = default_firmware();
    if (opt.root.empty()) return usage();
    board::set_root(opt.root);
    if (opt.log.empty()) opt.log = board::path("/tmp/guard.log");

    struct sigaction stop{}, recover{};
    stop.sa_handler = on_stop;
    recover.sa_handler = on_recover;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGUSR1, &recover, nullptr);
    signal(SIGPIPE, SIG_IGN);

    Process_Run({"mkdir", "-p", "/tmp"});
    const SocketPeerAddr address{GUARD_SOCKET_PATH, 0};
    UtilServerSocket* server = util_server_socket_create(&address, 1);
    if (server == nullptr) {
        std::fprintf(stderr, "guard_stub: cannot listen at %s: %s\n", board::path(GUARD_SOCKET_PATH).c_str(),
                     std::strerror(errno));
        return 1;
    }
    Guard guard(opt);
    const GuardedProgram firmware(opt.firmware);
    guard.note("listening at " + board::path(GUARD_SOCKET_PATH) + " for " + firmware.path());
    while (!g_stop) {
        guard.recover_if_asked();
        pollfd p{server->fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        const int fd = util_server_socket_accept(server);
        if (fd < 0) continue;
        std::string who;
        if (!firmware.is_peer(fd, who)) {
            guard.note("refused a connection from " + who + ": not the firmware " + firmware.path());
            util_server_socket_disconnect(fd);
            continue;
        }
        guard.note("firmware connected (" + who + ")");
        guard.reset_silence();
        guard.serve(fd);
        util_server_socket_disconnect(fd);
    }
    guard.note("guard stopped");
    util_server_socket_destroy(server);
    return 0;
}
