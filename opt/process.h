// The command runner: every command line the firmware would hand to the shell
// goes to the board's command runner (board/host.h) as an argument vector, so a
// file name is always one literal argument and never becomes a command. The
// file utilities (cp, mv, rm, mkdir, ls, df, sync, chmod, touch, mkfifo, uname,
// cat, echo, true, false) and the programs that would change the host (date,
// hwclock, mount, umount, reboot, amixer) are the board's; paths in arguments
// and in captured output are the firmware's own ("/...").
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "board/host.h"

// Where a command's output goes, its time limit, environment and input.
using ProcessOutput = board::CommandOutput;
inline constexpr int kProcessTimeLimitSeconds = board::kCommandTimeLimitSeconds;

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

// A command line of the firmware's own (the guard's recovery line, the file
// list's "ls"): split on blanks, "> file" and ">> file" honoured,
// wildcards expanded inside the board root; never given to a shell.
// Also understood: '...' and "..." quoting and backslash escapes (quoted
// wildcards stay literal), leading NAME=VALUE assignments, "|" pipes and the
// ";", "&&", "||" sequences. Anything else a shell would expand ($, backquotes,
// parentheses, "<", "&") is refused with -1 and nothing runs.
int Process_RunLine(std::string_view line);

// The same for a line that comes from outside (a PC's debug request, an
// update package's command lines): with `utilities` only the file utilities
// and the stand-ins run, and any other program is "not found" (127), so the
// line cannot start host programs.
using ProcessScope = board::CommandScope;
int Process_RunLine(std::string_view line, ProcessScope scope);

// What each command was asked to do (the newest kProcessHistoryLimit), for
// tests and the stand-ins' effects.
inline constexpr std::size_t kProcessHistoryLimit = board::kCommandHistoryLimit;
using ProcessRecord = board::CommandRecord;
std::vector<ProcessRecord> Process_History();
void Process_ClearHistory();
