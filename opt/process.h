// The command runner: every command line the firmware would hand to the shell
// goes through here as an argument vector, so a file name is always one literal
// argument and never becomes a command.
//  - File utilities (cp, mv, rm, mkdir, ls, df, sync, chmod, touch, mkfifo,
//    uname, cat, echo, true, false) are done with system calls on board paths;
//    their complaints go to standard error, as the real ones' do.
//  - Programs that would change the host (date, hwclock, mount, umount, reboot,
//    amixer) are recorded stand-ins whose effect stays in the board root (a
//    clock offset, a mount table, a mixer level: board/host_programs.h).
//    Files under /proc are files of the board root like any other.
//  - Other programs are started by argument vector, never through "sh -c",
//    with the root as working directory; an argument naming an absolute
//    firmware path reaches them as the host path. A program named by a path is
//    looked for under the root first, then by its name on the host.
// Paths in arguments and in captured output are the firmware's own ("/..."):
// the board root shows as "/".
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ProcessOutput {
    std::string path{};    // firmware path the standard output goes to; empty: discarded
    bool append = false;   // ">>" rather than ">"
    // Outside programs only: seconds before a program that has not ended is
    // killed (0: the default bound, kProcessTimeLimitSeconds), and NAME=VALUE
    // entries added to its environment (a value that is an absolute firmware
    // path is handed over as the host path).
    int time_limit_s = 0;
    std::vector<std::string> env{};
    // Text fed to the (first) command's standard input, e.g. a passphrase for
    // "--passphrase-fd 0", which no other process can read; empty: no input.
    std::string input{};
};

inline constexpr int kProcessTimeLimitSeconds = 600;

// Runs one command; returns its exit status (0 success), -1 when it could not run.
// Every argument is literal: no wildcard expansion, no quoting, no redirection.
// A program that is not there returns 127 (126 when it cannot be started).
int Process_Run(std::span<const std::string> argv, const ProcessOutput& out = {});
int Process_Run(std::initializer_list<std::string_view> argv, const ProcessOutput& out = {});

// "a | b | c": the stages run together, each one's output the next one's input;
// `out` takes the last stage's output. Returns the last stage's status.
int Process_RunPipe(std::span<const std::vector<std::string>> stages, const ProcessOutput& out = {});

// The firmware paths matching a wildcard pattern inside the board root, sorted
// (a relative pattern gives relative names); empty when nothing matches.
std::vector<std::string> Process_Glob(std::string_view pattern);

// Asks every outside program still running to end (cancel key, shutdown).
void Process_StopAll();

// A fixed command line of the firmware's own (the guard's recovery line, an
// update package's script): split on blanks, "> file" and ">> file" honoured,
// wildcards expanded inside the board root; never given to a shell.
// Also understood: '...' and "..." quoting and backslash escapes (quoted
// wildcards stay literal), leading NAME=VALUE assignments, "|" pipes and the
// ";", "&&", "||" sequences. Anything else a shell would expand ($, backquotes,
// parentheses, "<", "&") is refused with -1 and nothing runs.
int Process_RunLine(std::string_view line);

// The same for a line that comes from outside (a PC's debug request): with
// `utilities` only the file utilities and the stand-ins run, and any other
// program is "not found" (127), so the line cannot start host programs.
enum class ProcessScope { any, utilities };
int Process_RunLine(std::string_view line, ProcessScope scope);

// What each command was asked to do (the newest kProcessHistoryLimit), for
// tests and the stand-ins' effects.
inline constexpr std::size_t kProcessHistoryLimit = 10000;
struct ProcessRecord {
    std::vector<std::string> argv;
    std::string output;  // firmware path of the captured output, if any
    int status = 0;      // -1: it could not run (a refused line has no argv)
    std::string line{};  // the Process_RunLine text it came from, else empty
};
std::vector<ProcessRecord> Process_History();
void Process_ClearHistory();
