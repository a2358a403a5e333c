// The run script on a root of its own, with this build: a signal to the script
// ends the guard, the page and the firmware; a second run on the same root is
// refused while the first one runs.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/firmware_process.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// A started run script, killed with its process group's members by pid at the end.
class Script {
public:
    Script(const fs::path& runRoot, const fs::path& errFile)
    {
        std::vector<std::string> env = testsupport::firmware_environment(runRoot.string());
        env.push_back("DSO_RUN_ROOT=" + runRoot.string());
        env.push_back("DSO_BUILD_DIR=" + testsupport::build_dir().string());
        env.push_back("DSO_RUN_SKIP_BUILD=1");
        env.push_back("DSO_WEB_PORT=0");
        std::vector<char*> envp;
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string bash = "/bin/bash";
        std::string script = (fs::path(testsupport::source_dir()) / "scripts" / "run.sh").string();
        std::vector<char*> argv = {bash.data(), script.data(), nullptr};
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        m_ok = posix_spawn(&m_pid, bash.c_str(), &files, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&files);
    }
    ~Script()
    {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool ok() const { return m_ok; }
    void signal(int sig) const { ::kill(m_pid, sig); }
    // Exit status within the limit, -1 otherwise.
    int wait_exit(std::chrono::seconds limit)
    {
        const bool ended = testsupport::eventually(
            [&] { return m_reaped || (m_reaped = ::waitpid(m_pid, &m_status, WNOHANG) == m_pid); }, limit);
        if (!ended) return -1;
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : 128 + WTERMSIG(m_status);
    }

private:
    pid_t m_pid = -1;
    bool m_ok = false;
    bool m_reaped = false;
    int m_status = 0;
};

// Programs whose working directory is the root (the script, the guard, the
// page and the firmware run there), by pid with their names.
std::vector<std::pair<pid_t, std::string>> processes_in(const fs::path& root)
{
    std::vector<std::pair<pid_t, std::string>> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code link;
        const fs::path cwd = fs::read_symlink(entry.path() / "cwd", link);
        if (link || cwd != root) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string command;
        std::getline(comm, command);
        out.emplace_back(static_cast<pid_t>(std::stoi(name)), command);
    }
    return out;
}

bool firmware_runs_in(const fs::path& root)
{
    for (const auto& [pid, name] : processes_in(root))
        if (name == "dso_firmware") return true;
    return false;
}

std::string file_text(const fs::path& p)
{
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RunScript : public ::testing::TestWithParam<int> {};

TEST_P(RunScript, ASignalEndsEveryProgramAndASecondRunIsRefused)
{
    ASSERT_FALSE(testsupport::source_dir().empty());
    testsupport::TempRoot dir;
    const fs::path runRoot = fs::path(dir.dir()) / "run-root";
    Script first(runRoot, fs::path(dir.dir()) / "first.err");
    ASSERT_TRUE(first.ok());
    // Up once the firmware's board has its control socket and both programs sit in the root.
    ASSERT_TRUE(testsupport::eventually(
        [&] { return fs::exists(runRoot / "sim" / "control") && firmware_runs_in(runRoot); },
        std::chrono::seconds(120)))
        << file_text(fs::path(dir.dir()) / "first.err");

    Script second(runRoot, fs::path(dir.dir()) / "second.err");
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.wait_exit(std::chrono::seconds(60)), 1);
    EXPECT_NE(file_text(fs::path(dir.dir()) / "second.err").find("in use"), std::string::npos);
    EXPECT_TRUE(fs::exists(runRoot / "sim" / "control")) << "the refused run touched the root in use";

    first.signal(GetParam());
    EXPECT_NE(first.wait_exit(std::chrono::seconds(60)), -1) << "the script did not end on the signal";
    EXPECT_TRUE(testsupport::eventually([&] { return processes_in(runRoot).empty(); }, std::chrono::seconds(30)))
        << "programs of the run outlived the script";
    for (const auto& [pid, name] : processes_in(runRoot)) ::kill(pid, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Signals, RunScript, ::testing::Values(SIGTERM, SIGINT));

}  // namespace
