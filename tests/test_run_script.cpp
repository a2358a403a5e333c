// The run script on a root of its own, with this build: a signal to the script
// ends the guard, the page and the firmware; a second run on the same root is
// refused while the first one runs; the root keeps the instrument's memory from
// one run to the next, and the terminal gets the address, not the programs'
// output.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "init/dso.h"
#include "opt/save_recall.h"
#include "support/firmware_process.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// A started run script, killed with its process group's members by pid at the end.
class Script {
public:
    Script(const fs::path& runRoot, const fs::path& errFile, const fs::path& outFile = "/dev/null",
           const std::vector<std::string>& extraEnv = {})
    {
        std::vector<std::string> env = testsupport::firmware_environment(runRoot.string());
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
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
        posix_spawn_file_actions_addopen(&files, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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

// One request on the root's control socket; its reply line ("" when none).
std::string control(const fs::path& root, const std::string& request)
{
    const std::string path = (root / "sim" / "control").string();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return {};
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return {};
    std::string got;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        const std::string line = request + "\n";
        if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
            char buf[1024];
            ssize_t n = 0;
            while (got.find('\n') == std::string::npos && (n = ::recv(fd, buf, sizeof buf, 0)) > 0)
                got.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return got.substr(0, got.find('\n'));
}

// CH2's shown flag in the run setup the instrument saved (-1 without a whole one).
int saved_ch2_shown(const fs::path& root)
{
    const std::string image = file_text(root / "param" / "sav" / fs::path(SAVE_RUN_SETUP_FILE).filename());
    if (image.size() != sizeof(DsoSetup)) return -1;
    DsoSetup d{};
    std::memcpy(&d, image.data(), sizeof d);
    return d.ch[DSO_CH2].disp.value;
}

// Up once the firmware's start-up trace ends with its last step.
bool up(const fs::path& root, const fs::path& trace)
{
    return firmware_runs_in(root) && file_text(trace).find("started\n") != std::string::npos;
}

void stop(Script& s, const fs::path& root)
{
    s.signal(SIGTERM);
    EXPECT_NE(s.wait_exit(std::chrono::seconds(60)), -1) << "the script did not end on the signal";
    EXPECT_TRUE(testsupport::eventually([&] { return processes_in(root).empty(); }, std::chrono::seconds(30)));
    for (const auto& [pid, name] : processes_in(root)) ::kill(pid, SIGKILL);
}

TEST(RunScriptRoot, TheInstrumentKeepsItsMemoryFromOneRunToTheNext)
{
    ASSERT_FALSE(testsupport::source_dir().empty());
    testsupport::TempRoot dir;
    const fs::path base(dir.dir());
    const fs::path runRoot = base / "run-root";
    const fs::path disk = runRoot / "mnt" / "udisk" / "notes.txt";
    {
        const fs::path trace = base / "first.trace";
        Script first(runRoot, base / "first.err", base / "first.out", {"DSO_STARTUP_TRACE=" + trace.string()});
        ASSERT_TRUE(first.ok());
        ASSERT_TRUE(testsupport::eventually([&] { return up(runRoot, trace); }, std::chrono::seconds(120)))
            << file_text(base / "first.err");
        // CH2 (off in a new instrument) switched on from the panel; the
        // instrument saves its run setup a few seconds after the key.
        ASSERT_NE(saved_ch2_shown(runRoot), 1);
        ASSERT_EQ(control(runRoot, "key CH2"), "ok");
        ASSERT_TRUE(testsupport::eventually([&] { return saved_ch2_shown(runRoot) == 1; }, std::chrono::seconds(90)))
            << "the run setup with CH2 on was not saved";
        { std::ofstream(disk) << "kept\n"; }
        stop(first, runRoot);

        // The terminal: the page's address and how to stop, not the programs' output.
        const std::string out = file_text(base / "first.out");
        EXPECT_NE(out.find("front panel: http://"), std::string::npos) << out;
        EXPECT_NE(out.find("stop with Ctrl-C"), std::string::npos) << out;
        EXPECT_EQ(out.find("echo"), std::string::npos) << out;
        EXPECT_EQ(out.find("firmware connected"), std::string::npos) << out;
        EXPECT_EQ(file_text(base / "first.err").find("ls: "), std::string::npos) << file_text(base / "first.err");
        EXPECT_NE(file_text(runRoot / "sim" / "guard.out").find("firmware connected"), std::string::npos);
        EXPECT_TRUE(fs::exists(runRoot / "sim" / "firmware.log"));
        EXPECT_TRUE(fs::exists(runRoot / "sim" / "web.log"));
    }
    {
        const fs::path trace = base / "second.trace";
        Script second(runRoot, base / "second.err", base / "second.out", {"DSO_STARTUP_TRACE=" + trace.string()});
        ASSERT_TRUE(second.ok());
        ASSERT_TRUE(testsupport::eventually([&] { return up(runRoot, trace); }, std::chrono::seconds(120)))
            << file_text(base / "second.err");
        EXPECT_EQ(saved_ch2_shown(runRoot), 1) << "the saved setup was lost";
        EXPECT_EQ(file_text(disk), "kept\n") << "the USB disk was emptied";
        EXPECT_NE(file_text(base / "second.out").find("kept from the last run"), std::string::npos);
        stop(second, runRoot);
    }
}

}  // namespace
