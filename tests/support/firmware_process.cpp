/*
 * Starts programs of the build as child processes for tests and gives the tests ways to look at
 * and stop them. Paths come from the location of the running test binary, so the working directory
 * does not matter. The constructor builds the child's environment and spawns it, then hands the
 * pid to m_exit, which the destructor and signal() consult before they send anything. The polling
 * and stack-dump helpers stand apart and hold no state.
 */
#include "support/firmware_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

extern char** environ;

namespace testsupport {

// Two parents up from the resolved executable: /b/tests/unit gives /b.
std::filesystem::path build_dir() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path(); }

std::string build_program(const char* name) { return (build_dir() / name).string(); }

std::string source_dir()
{
    std::ifstream cache(build_dir() / "CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    // A cache file that cannot be opened yields no lines, so the result is empty.
    for (std::string line; std::getline(cache, line);)
        if (line.rfind(key, 0) == 0) return line.substr(key.size());
    return {};
}

std::vector<std::string> firmware_environment(const std::string& root)
{
    std::vector<std::string> env = {"DSO_ROOT=" + root};
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string_view(*e).rfind("DSO_", 0) != 0) env.emplace_back(*e);
    return env;
}

std::string process_stacks(pid_t pid, const std::string& scratch)
{
    if (pid <= 0) return {};
    std::vector<std::string> args = {"timeout", "60", "gdb", "-p", std::to_string(pid), "-batch", "-nx",
                                     "-ex",     "thread apply all bt 16"};
    // These pointers refer into args, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the open, or stderr would join the old stdout instead of the file.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t gdb = -1;
    // Waiting for the exit makes the file complete before it is read; the 60 s timeout bounds the
    // wait.
    if (::posix_spawnp(&gdb, "timeout", &actions, nullptr, argv.data(), environ) == 0) ::waitpid(gdb, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(scratch);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last check after the deadline, so even a zero limit tests the condition once.
    return done();
}

FirmwareProcess::FirmwareProcess(const std::string& root, std::vector<std::string> extraEnv, const char* name,
                                 std::vector<std::string> args, const std::string& output)
    : m_program(build_program(name))
{
    std::vector<std::string> env = firmware_environment(root);
    // Added after the filter, so DSO_ variables given here do reach the child.
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    // Pointers are taken only once env has stopped growing, since growth may move the strings.
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string arg0 = m_program;
    std::vector<char*> argv = {arg0.data()};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    pid_t pid = -1;
    m_ok = ::posix_spawn(&pid, m_program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (m_ok) m_exit = host::ChildExit(pid);
}

FirmwareProcess::~FirmwareProcess()
{
    // kill() with 0 or -1 would hit a whole group or more, and a reaped pid may already belong to
    // another process.
    if (pid() > 0 && !m_exit.reaped()) {
        ::kill(pid(), SIGKILL);
        m_exit.wait(std::chrono::seconds(30));
    }
}

void FirmwareProcess::signal(int sig) const
{
    if (pid() > 0 && !m_exit.reaped()) ::kill(pid(), sig);
}

}  // namespace testsupport
