// What the memory and soak tools share: the firmware started on a board root
// as a child of the tool, the figures of a process that /proc gives (resident
// memory, open files, threads), and other programs of the build run to their
// end within a time limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// -1 in a field /proc did not give.
struct ProcessFigures {
    long rssKb = -1;   // VmRSS
    long peakKb = -1;  // VmHWM, the largest resident set so far
    int threads = -1;
    int fds = -1;
};

// The figures of process `pid` now, from /proc/<pid>/status and /proc/<pid>/fd.
ProcessFigures process_figures(pid_t pid);

// The resident mappings of process `pid` of at least `minKb` resident, largest
// first: one line each with its resident size, its size, its address range
// and what it maps ("[heap]", a file, or nothing for anonymous memory).
std::vector<std::string> resident_mappings(pid_t pid, long minKb);

// The end of a child process of this one, polled without blocking so that
// every wait has a limit.
class ChildExit {
public:
    explicit ChildExit(pid_t pid = -1) : m_pid(pid) {}
    pid_t pid() const { return m_pid; }
    bool reaped() const { return m_reaped; }
    // True while the child runs.
    bool running();
    // The exit status (128 + signal when a signal ended it) once it ended
    // within `limit`, polled every `poll`; -1 while it still runs.
    int wait(std::chrono::milliseconds limit, std::chrono::milliseconds poll = std::chrono::milliseconds(10));

private:
    pid_t m_pid;
    bool m_reaped = false;
    int m_status = 0;
};

// A program started with its working directory `root`, DSO_ROOT=<root> and
// the tool's environment without its other DSO_ variables, its standard
// output and error appended to `log`. Ended by the destructor: SIGTERM, then
// SIGKILL after 5 s.
class ChildProgram {
public:
    ChildProgram(const std::string& program, const std::vector<std::string>& args, const std::string& root,
                 const std::string& log);
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool started() const { return m_exit.pid() > 0; }
    pid_t pid() const { return m_exit.pid(); }
    bool running() { return m_exit.running(); }
    // The exit status (128 + signal when a signal ended it) once it ended
    // within `limit`; -1 while it still runs.
    int wait_exit(std::chrono::milliseconds limit) { return m_exit.wait(limit); }
    // SIGTERM, then SIGKILL when it has not ended within `grace`; the exit status.
    int stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

private:
    ChildExit m_exit;
};

// A program of the same build as the running tool: <folder of the tool>/<name>.
std::string sibling_program(const char* name);

// The options every firmware tool takes: --root DIR, --firmware PROGRAM (the
// dso_firmware beside the tool) or --pid PID (one already running there).
struct FirmwareOptions {
    std::string root;
    std::string program = sibling_program("dso_firmware");
    pid_t pid = 0;
    // Takes `value` when `key` is one of these options (std::stoi may throw
    // for a bad pid); false for any other key.
    bool take(std::string_view key, const std::string& value);
    // A tool's command line as "--key value" pairs: these options taken here,
    // any other key given to `own` (false for a key it does not know; it may
    // throw for a value it cannot read). False, for the tool's usage line, on a
    // key without its value, a key nobody knows, a value that threw or no --root.
    using KeyReader = std::function<bool(std::string_view key, const std::string& value)>;
    bool read(int argc, char** argv, const KeyReader& own);
};

// The firmware a tool works on: started by the tool on a board root, or one
// already running there (its pid).
class WatchedFirmware {
public:
    // take() with the tool's options, and the board root set to it; false,
    // with the reason printed after "<tool>: ", when neither works.
    bool enter(const FirmwareOptions& options, const char* tool);
    // `dir` must be a board root (its sim/eeprom.bin); with pid <= 0 `program`
    // is started on it (its output appended to <root>/sim/firmware.log).
    // False, with the reason in *error, when neither works.
    bool take(const std::string& dir, const std::string& program, pid_t pid, std::string* error);
    const std::string& root() const { return m_root; }
    pid_t pid() const { return m_pid; }
    bool started_here() const { return m_child.has_value(); }
    bool alive();

private:
    std::string m_root;
    pid_t m_pid = -1;
    std::optional<ChildProgram> m_child;
};

// Runs a program to its end (killed after `limit`): its exit status, -1 when
// it did not start or had to be killed.
int run_program(const std::string& program, const std::vector<std::string>& args, const std::string& root,
                const std::string& log, std::chrono::milliseconds limit);

// The first sanitizer report line in a firmware log ("ERROR: AddressSanitizer",
// "runtime error:", "WARNING: ThreadSanitizer", "LeakSanitizer"), empty when none.
std::string sanitizer_line(const std::string& logPath);

}  // namespace host
