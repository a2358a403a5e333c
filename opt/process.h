// The command runner: every command line the firmware would hand to the shell
// goes through here as an argument vector, so a file name is always one literal
// argument and never becomes a command.
//  - File utilities (cp, mv, rm, mkdir, ls, df, sync, chmod, touch, mkfifo,
//    uname, cat) are done with system calls on board paths.
//  - Programs that would change the host (date, hwclock, umount, anything that
//    writes under /proc) are recorded stand-ins whose effect stays in the board
//    root (a clock offset, a mount flag).
//  - Other programs are started by argument vector, never through "sh -c".
// Paths in arguments and in captured output are the firmware's own ("/..."):
// the board root shows as "/".
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ProcessOutput {
    std::string path;      // firmware path the standard output goes to; empty: discarded
    bool append = false;   // ">>" rather than ">"
};

// Runs one command; returns its exit status (0 success), -1 when it could not run.
int Process_Run(std::span<const std::string> argv, const ProcessOutput& out = {});
int Process_Run(std::initializer_list<std::string_view> argv, const ProcessOutput& out = {});

// A fixed command line of the firmware's own (the guard's recovery line, an
// update package's script): split on blanks, "> file" and ">> file" honoured,
// wildcards expanded inside the board root; never given to a shell.
int Process_RunLine(std::string_view line);

// What each command was asked to do, for tests and the stand-ins' effects.
struct ProcessRecord {
    std::vector<std::string> argv;
    std::string output;  // firmware path of the captured output, if any
    int status = 0;
};
std::vector<ProcessRecord> Process_History();
void Process_ClearHistory();
