// The board's programs, clock, pauses and probes, as the firmware reaches them.
//  - Commands: every command line the firmware would hand to the shell runs
//    here as an argument vector, so a file name is always one literal argument
//    and never becomes a command. On the simulated board the file utilities
//    (cp, mv, rm, mkdir, ls, df, sync, chmod, touch, mkfifo, uname, cat, echo,
//    true, false) are system calls on board paths, the programs that would
//    change the host (date, hwclock, mount, umount, reboot, amixer) are
//    stand-ins whose effect stays in the board root, and other programs start
//    by argument vector with the root as working directory (an argument naming
//    an absolute firmware path reaches them as the host path). No file under
//    the root is ever started: a program the firmware names by a path is the
//    host program a fixed table gives it (gpg's and the print filters'),
//    any other the host's program of its name.
//    Paths in arguments and in captured output are the firmware's own ("/...").
//  - The board's system clock, which `date` and `hwclock` set, and how long
//    its settling pauses last.
//  - Probes: reports the firmware offers the board's control interface (the
//    sample-buffer pool's counts, say), registered by name at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace board {

struct CommandOutput {
    std::string path{};    // firmware path the standard output goes to; empty: discarded
    bool append = false;   // ">>" rather than ">"
    // Outside programs only: seconds before a program that has not ended is
    // killed (0: the default bound, kCommandTimeLimitSeconds), and NAME=VALUE
    // entries added to its environment (a value that is an absolute firmware
    // path is handed over as the host path).
    int time_limit_s = 0;
    std::vector<std::string> env{};
    // Text fed to the (first) command's standard input, e.g. a passphrase for
    // "--passphrase-fd 0", which no other process can read; empty: no input.
    std::string input{};
    // When set, receives the status of every stage of a pipe, first to last
    // (a pipe's result is only its last stage's).
    std::vector<int>* stage_status = nullptr;
    // Outside programs only: the most bytes of output the last stage may give
    // (0: no bound). One that gives more is killed, what it gave beyond is not
    // written, and its status is kCommandOutputLimitStatus.
    std::uint64_t limit_bytes = 0;
};

inline constexpr int kCommandTimeLimitSeconds = 600;
// As a shell reports a program stopped at its file-size limit (SIGXFSZ).
inline constexpr int kCommandOutputLimitStatus = 128 + 25;

// One command; its exit status (0 success), -1 when it could not run. Every
// argument is literal. A program that is not there gives 127 (126 when it
// cannot be started).
int run_command(std::span<const std::string> argv, const CommandOutput& out);

// "a | b | c": the stages run together, each one's output the next one's input;
// `out` takes the last stage's output. The last stage's status.
int run_pipeline(std::span<const std::vector<std::string>> stages, const CommandOutput& out);

// A command line: split on blanks, "> file" and ">> file" honoured, wildcards
// expanded inside the board root, '...' and "..." quoting and backslash
// escapes (quoted wildcards stay literal), leading NAME=VALUE assignments, "|"
// pipes and the ";", "&&", "||" sequences. Anything else a shell would expand
// ($, backquotes, parentheses, "<", "&") is refused with -1 and nothing runs.
// With `utilities` only the file utilities and the stand-ins run; any other
// program is "not found" (127).
enum class CommandScope { any, utilities };
int run_command_line(std::string_view line, CommandScope scope);

// The firmware paths matching a wildcard pattern inside the board root, sorted
// (a relative pattern gives relative names); empty when nothing matches.
std::vector<std::string> glob_paths(std::string_view pattern);

// Asks every outside program still running to end.
void stop_commands();

// What each command was asked to do (the newest kCommandHistoryLimit).
inline constexpr std::size_t kCommandHistoryLimit = 10000;
struct CommandRecord {
    std::vector<std::string> argv;
    std::string output;  // firmware path of the captured output, if any
    int status = 0;      // -1: it could not run (a refused line has no argv)
    std::string line{};  // the command line it came from, else empty
};
std::vector<CommandRecord> command_history();
void clear_command_history();

// The board's system clock.
std::time_t board_time();

// How long the board takes. On the instrument each pause is as asked. The
// simulated board started with DSO_SHORT_PAUSES set (not "0") settles at once:
// a settling pause lasts a hundredth, and a pause that only gives a reader
// time to see a window lasts nothing.
unsigned settle_pause_us(unsigned us);
unsigned reading_pause_ms(unsigned ms);

// A probe answers with its report; registering a name again replaces it.
using Probe = std::function<std::string()>;
void register_probe(std::string name, Probe probe);
void unregister_probe(const std::string& name);
// The board side's question: the report, or nothing when no probe has the name.
std::optional<std::string> ask_probe(const std::string& name);

}  // namespace board
