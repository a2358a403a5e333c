// What the memory and soak tools share: the firmware started on a board root
// as a child of the tool, the figures of a process that /proc gives (resident
// memory, open files, threads), and other programs of the build run to their
// end within a time limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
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

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    bool running();
    // The exit status (128 + signal when a signal ended it) once it ended
    // within `limit`; -1 while it still runs.
    int wait_exit(std::chrono::milliseconds limit);
    // SIGTERM, then SIGKILL when it has not ended within `grace`; the exit status.
    int stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_status = 0;
};

// The firmware a tool works on: started by the tool on a board root, or one
// already running there (its pid).
class WatchedFirmware {
public:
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

// A program of the same build as the running tool: <folder of the tool>/<name>.
std::string sibling_program(const char* name);

// The first sanitizer report line in a firmware log ("ERROR: AddressSanitizer",
// "runtime error:", "WARNING: ThreadSanitizer", "LeakSanitizer"), empty when none.
std::string sanitizer_line(const std::string& logPath);

}  // namespace host
