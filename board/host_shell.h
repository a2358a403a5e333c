// The host shell's parts shared by the line runner (host_shell.cpp) and the
// file utilities (host_utils.cpp).
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>

namespace board::shell {

// Where a command's standard input comes from and its output goes.
struct Io {
    int in = -1;   // host descriptor; -1: empty input
    int out = -1;  // device-facade descriptor; -1: discarded
};

// Writes all of text to the output (a discarded output takes anything).
bool emit(const Io& io, std::string_view text);
// "program: text" on standard error, as the real utilities complain.
void complain(std::string_view program, std::string_view text);
std::string in_quotes(std::string_view name);
std::string error_text(int err);
std::string base_name(std::string_view path);
bool is_directory(const std::string& host);

// A host path a command wrote: the next "sync" flushes it.
void note_written(const std::string& host);

// The file utility of that name (null when there is none), and one run of it:
// its status, with its complaints on standard error.
struct Utility;
const Utility* find_utility(std::string_view name);
int run_utility(const Utility& utility, std::span<const std::string> argv, Io& io);

// The process is ending: no outside program starts any more, those running
// are asked to end (SIGTERM) and, still there after `limit`, killed; returns
// once all are reaped or another `limit` has passed.
void end_programs(std::chrono::milliseconds limit);

}  // namespace board::shell
