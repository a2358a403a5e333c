// The guard process of the simulated board. It listens at
// "/tmp/guard_process_accepter" in a board root, takes the firmware's three
// registration lines (program path, recovery command line, reboot command)
// and its heartbeat, and logs every line with a time stamp to stdout and to a
// log file. When the heartbeat stops (the link closes, or no line for
// --silence MS) and on request (SIGUSR1) it can run the recovery line inside
// the board root through the command runner, never through a shell. The
// reboot line is only logged: the simulated board is not rebooted.
//
//   guard_stub [--root DIR] [--log FILE] [--silence MS] [--recover]
//
// DIR defaults to $DSO_ROOT; FILE to DIR/tmp/guard.log. --recover runs the
// recovery line when the heartbeat stops. SIGTERM / SIGINT end it.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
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
};

int usage()
{
    std::fprintf(stderr, "usage: guard_stub [--root DIR] [--log FILE] [--silence MS] [--recover]\n");
    return 2;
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
            if (g_recoverRequested) {
                g_recoverRequested = 0;
                recover("on request");
            }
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
        // Registered by whoever connected first: only the board's utilities
        // run, inside the root, never a host program.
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
        else
            return usage();
    }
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
    guard.note("listening at " + board::path(GUARD_SOCKET_PATH));
    while (!g_stop) {
        pollfd p{server->fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        const int fd = util_server_socket_accept(server);
        if (fd < 0) continue;
        guard.note("firmware connected");
        guard.reset_silence();
        guard.serve(fd);
        util_server_socket_disconnect(fd);
    }
    guard.note("guard stopped");
    util_server_socket_destroy(server);
    return 0;
}
