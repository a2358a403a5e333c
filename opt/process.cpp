// The firmware's command runner: hands each command to the board's runner.
#include "opt/process.h"

int Process_Run(std::span<const std::string> argv, const ProcessOutput& out)
{
    return board::run_command(argv, out);
}

int Process_Run(std::initializer_list<std::string_view> argv, const ProcessOutput& out)
{
    // The runner takes a span of strings, so the views are copied into owned strings that live
    // until the call returns.
    const std::vector<std::string> args(argv.begin(), argv.end());
    return board::run_command(args, out);
}

int Process_RunPipe(std::span<const std::vector<std::string>> stages, const ProcessOutput& out)
{
    return board::run_pipeline(stages, out);
}

std::vector<std::string> Process_Glob(std::string_view pattern)
{
    return board::glob_paths(pattern);
}

void Process_StopAll()
{
    board::stop_commands();
}

int Process_RunLine(std::string_view line)
{
    // The any scope does not narrow which programs may run; a line from outside belongs in the
    // overload that takes a scope.
    return board::run_command_line(line, board::CommandScope::any);
}

int Process_RunLine(std::string_view line, ProcessScope scope)
{
    return board::run_command_line(line, scope);
}

std::vector<ProcessRecord> Process_History()
{
    // Returned by value, so clearing the history later does not empty the caller's list.
    return board::command_history();
}

void Process_ClearHistory()
{
    board::clear_command_history();
}
