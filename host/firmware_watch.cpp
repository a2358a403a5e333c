/*
 * Starts a program as a child on a board root, follows it to its end with polls that do not block,
 * and reads what /proc tells of a process. A spawned pid goes into a ChildExit, which reaps the
 * child and keeps its status; ChildProgram adds the signals that end it, and WatchedFirmware holds
 * either such a child or just the pid of a process started elsewhere. A tool fills FirmwareOptions
 * from its command line first, then calls enter(), which passes them to take() and sets the board
 * root.
 */
#include "host/firmware_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

#include "board/board_root.h"

extern char** environ;

namespace host {
namespace {

// strtol skips the blanks after the key and stops at the unit: "VmRSS:   1234 kB" gives 1234. A
// key that is not there, as in the empty text of a process that is gone, gives -1.
long status_field(const std::string& text, std::string_view key)
{
    const auto at = text.find(key);
    if (at == std::string::npos) return -1;
    return std::strtol(text.c_str() + at + key.size(), nullptr, 10);
}

// -1 means the folder could not be opened, 0 that it holds no names but those with a leading dot,
// "." and ".." among them.
int count_entries(const std::string& dir)
{
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return -1;
    int n = 0;
    while (const dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') ++n;
    ::closedir(d);
    return n;
}

pid_t spawn(const std::string& program, const std::vector<std::string>& args, const std::string& root,
            const std::string& log)
{
    std::vector<std::string> env = {"DSO_ROOT=" + root};
    // The tool's own DSO_ROOT is dropped with the other DSO_ variables, so the child finds one
    // value for it, the one set above.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string_view(*e).rfind("DSO_", 0) != 0) env.emplace_back(*e);
    // Pointers are taken once `env` is complete: adding a string later could move the others and
    // leave these pointers dangling. `rest` and `argv` below keep the same order.
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    std::vector<std::string> rest = args;
    std::vector<char*> argv = {arg0.data()};
    for (std::string& a : rest) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these out in the order added. Standard output must be on the log before
    // standard error is made its copy, and the log is opened before the change of folder, so a
    // relative log path counts from the tool's folder.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, root.c_str());
    pid_t pid = -1;
    // posix_spawn returns an error number and may leave `pid` undefined on failure, so it is set
    // back to -1.
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace

ProcessFigures process_figures(pid_t pid)
{
    ProcessFigures f;
    if (pid <= 0) return f;
    const std::string dir = "/proc/" + std::to_string(pid);
    std::ifstream in(dir + "/status");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    f.rssKb = status_field(text, "VmRSS:");
    f.peakKb = status_field(text, "VmHWM:");
    f.threads = static_cast<int>(status_field(text, "Threads:"));
    f.fds = count_entries(dir + "/fd");
    return f;
}

std::vector<std::string> resident_mappings(pid_t pid, long minKb)
{
    struct Mapping {
        long rssKb = 0, sizeKb = 0;
        std::string range, name;
    };
    std::vector<Mapping> maps;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    for (std::string line; std::getline(in, line);) {
        // A field line has its first colon before any space, as in "Rss:   12 kB". In a mapping's
        // head line such as "00400000-00452000 r-xp 00000000 08:02 1735" a space comes before the
        // first colon, so it opens a new mapping.
        const auto colon = line.find(':');
        const bool field = colon != std::string::npos && colon + 1 < line.size() && line[colon + 1] == ' ' &&
                           line.find(' ') > colon;
        if (!field) {
            // "start-end perms offset dev inode [name]"
            std::istringstream head(line);
            Mapping m;
            std::string perms, offset, dev, inode;
            head >> m.range >> perms >> offset >> dev >> inode;
            // Takes the rest of the line, so a file name with spaces stays whole; with nothing
            // left the name stays empty.
            std::getline(head >> std::ws, m.name);
            maps.push_back(std::move(m));
        } else if (!maps.empty() && line.rfind("Rss:", 0) == 0) {
            // The figures belong to the head line read last. Matching at the line's start keeps
            // "KernelPageSize:" from being taken for "Size:".
            maps.back().rssKb = std::strtol(line.c_str() + 4, nullptr, 10);
        } else if (!maps.empty() && line.rfind("Size:", 0) == 0) {
            maps.back().sizeKb = std::strtol(line.c_str() + 5, nullptr, 10);
        }
    }
    std::sort(maps.begin(), maps.end(), [](const Mapping& a, const Mapping& b) { return a.rssKb > b.rssKb; });
    std::vector<std::string> out;
    for (const Mapping& m : maps) {
        // The list is sorted by falling resident size, so the first one too small ends it.
        if (m.rssKb < minKb) break;
        char text[160];
        std::snprintf(text, sizeof text, "%8ld kB resident of %8ld kB  %s  ", m.rssKb, m.sizeKb, m.range.c_str());
        // The name is added outside the fixed buffer, so a long path is not cut.
        out.push_back(text + m.name);
    }
    return out;
}

bool ChildExit::running()
{
    // Never wait on pid -1: that would reap some other child.
    if (m_pid <= 0 || m_reaped) return false;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        // A child can be reaped once, and its pid may then pass to another process. The status is
        // kept here and later calls no longer ask the system.
        m_reaped = true;
        m_status = status;
        return false;
    }
    return true;
}

int ChildExit::wait(std::chrono::milliseconds limit, std::chrono::milliseconds poll)
{
    // running() is asked before the clock, so a limit of 0 still polls once and picks up a child
    // that has already ended.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (running() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(poll);
    if (!m_reaped) return -1;
    // A child ended by SIGKILL (9) gives 128 + 9 = 137.
    return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : 128 + WTERMSIG(m_status);
}

// The child starts in `root`: a relative program path names a file from the
// tool's own working directory, so it is made absolute before the start.
ChildProgram::ChildProgram(const std::string& program, const std::vector<std::string>& args, const std::string& root,
                           const std::string& log)
    : m_exit(spawn(program.find('/') == std::string::npos ? program : std::filesystem::absolute(program).string(),
                   args, root, log))
{
}

ChildProgram::~ChildProgram()
{
    // A reaped child is left alone, since its pid may belong to another process by now.
    if (started() && !m_exit.reaped()) stop();
}

int ChildProgram::stop(std::chrono::milliseconds grace)
{
    if (!started()) return -1;
    // running() reaps a child that has already ended, so the signals below go to a pid that is
    // still this child's.
    if (running()) {
        ::kill(pid(), SIGTERM);
        if (wait_exit(grace) < 0) {
            ::kill(pid(), SIGKILL);
            wait_exit(std::chrono::seconds(30));
        }
    }
    // Gives the status kept by the polls above without waiting further.
    return wait_exit(std::chrono::milliseconds(0));
}

bool WatchedFirmware::take(const std::string& dir, const std::string& program, pid_t pid, std::string* error)
{
    std::error_code ec;
    // The path is made absolute because the child changes its folder and the log path is built
    // from it.
    m_root = std::filesystem::absolute(dir, ec).string();
    if (ec || !std::filesystem::exists(m_root + "/sim/eeprom.bin")) {
        if (error) *error = dir + " is not a board root (scripts/make-root.sh DIR makes one)";
        return false;
    }
    // With a given pid `m_child` stays empty, so this object's end does not stop that process.
    if (pid > 0) {
        m_pid = pid;
        return true;
    }
    m_child.emplace(program, std::vector<std::string>{}, m_root, m_root + "/sim/firmware.log");
    if (!m_child->started()) {
        if (error) *error = "cannot start " + program;
        return false;
    }
    m_pid = m_child->pid();
    return true;
}

bool FirmwareOptions::take(std::string_view key, const std::string& value)
{
    if (key == "--root") root = value;
    else if (key == "--firmware") program = value;
    else if (key == "--pid") pid = std::stoi(value);
    else return false;
    return true;
}

bool FirmwareOptions::read(int argc, char** argv, const KeyReader& own)
{
    // Keys stand at the odd places. With argc 4 the loop reaches i = 3, where a key has no value,
    // and gives false.
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) return false;
        const std::string_view key = argv[i];
        const std::string value = argv[i + 1];
        try {
            if (!take(key, value) && !own(key, value)) return false;
        } catch (const std::exception&) {
            return false;
        }
    }
    return !root.empty();
}

bool WatchedFirmware::enter(const FirmwareOptions& options, const char* tool)
{
    std::string error;
    if (!take(options.root, options.program, options.pid, &error)) {
        std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
        return false;
    }
    board::set_root(m_root);
    return true;
}

bool WatchedFirmware::alive()
{
    // running() reaps an ended child, while signal 0 would still find it as a zombie. For a
    // foreign pid, signal 0 sends nothing and just tests that the process can be signalled.
    if (m_child) return m_child->running();
    return m_pid > 0 && ::kill(m_pid, 0) == 0;
}

int run_program(const std::string& program, const std::vector<std::string>& args, const std::string& root,
                const std::string& log, std::chrono::milliseconds limit)
{
    ChildProgram child(program, args, root, log);
    if (!child.started()) return -1;
    const int status = child.wait_exit(limit);
    if (status >= 0) return status;
    // Past the limit the result is -1 whatever status the stopped child leaves, so a timeout is
    // not mistaken for an exit status.
    child.stop(std::chrono::seconds(1));
    return -1;
}

std::string sibling_program(const char* name)
{
    std::error_code ec;
    // The link names the running tool's own file, whatever the working directory is; if it cannot
    // be read, the bare name is returned.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(name) : (self.parent_path() / name).string();
}

std::string sanitizer_line(const std::string& logPath)
{
    std::ifstream in(logPath);
    constexpr std::array<std::string_view, 4> marks = {"ERROR: AddressSanitizer", "runtime error:",
                                                       "WARNING: ThreadSanitizer", "ERROR: LeakSanitizer"};
    // The marks are looked for anywhere in a line, since the reports put a process number or
    // source position before them. A log that cannot be opened gives the same empty result as one
    // without reports.
    for (std::string line; std::getline(in, line);)
        for (std::string_view m : marks)
            if (line.find(m) != std::string::npos) return line;
    return {};
}

}  // namespace host
