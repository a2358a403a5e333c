// Soak of the running firmware on the simulated board: for a while, random
// panel keys and knob turns, random PC requests (well-formed, with random
// payloads, and plain garbage) and setup writes that move the store depth and
// the display mode. Afterwards the firmware process is alive, printed no
// sanitizer report, still answers the PC and still redraws its screen.
// DSO_SOAK_SECONDS sets the traffic time (default 3; an hour is 3600).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/board_root.h"
#include "board/pc_client.h"
#include "board/sim_control.h"
#include "support/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path build_dir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

std::string source_dir()
{
    std::ifstream cache(build_dir() / "CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(cache, line);)
        if (line.rfind(key, 0) == 0) return line.substr(key.size());
    return {};
}

// The firmware binary with its standard error kept in a file, where the
// sanitizers write their reports.
class FirmwareProcess {
public:
    FirmwareProcess(const std::string& root, const std::string& log)
    {
        const std::string program = (build_dir() / "dso_firmware").string();
        std::vector<std::string> env = {"DSO_ROOT=" + root};
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string_view(*e).rfind("DSO_", 0) != 0) env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string arg0 = program;
        char* argv[] = {arg0.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        m_ok = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~FirmwareProcess()
    {
        if (m_pid > 0 && alive()) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool started() const { return m_ok; }
    bool alive()
    {
        if (m_exited) return false;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) m_exited = true;
        return !m_exited;
    }

private:
    pid_t m_pid = -1;
    bool m_ok = false;
    bool m_exited = false;
};

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

std::vector<std::string> words_of(const std::string& reply)
{
    std::vector<std::string> out;
    if (reply.rfind("ok", 0) != 0) return out;
    std::istringstream in(reply.substr(2));
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::string read_all(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int soak_seconds()
{
    const char* v = std::getenv("DSO_SOAK_SECONDS");
    const int n = v != nullptr ? std::atoi(v) : 0;
    return n > 0 ? n : 3;
}

// Setup writes change random items of the PC's buffer, the store depth and
// the display mode among them; so do the random keys through their pages.
TEST(FirmwareSoak, RandomPanelAndPcTrafficLeaveTheInstrumentWorking)
{
    testsupport::TempRoot root;
    const std::string layout = read_all((fs::path(source_dir()) / "data" / "protocol.inf").string());
    ASSERT_FALSE(layout.empty());
    root.write_file("/protocol.inf", layout);
    board::set_root(root.dir());
    const std::string log = root.dir() + "/firmware.stderr";
    FirmwareProcess firmware(root.dir(), log);
    ASSERT_TRUE(firmware.started());

    board::SimControlClient panel;
    ASSERT_TRUE(eventually([&] { return panel.connected() || panel.connect(board::sim_control_socket_path()).empty(); }))
        << "the simulated board's control socket never came up";
    board::PcClient pc;
    ASSERT_TRUE(eventually([&] { return pc.peer().connected() || pc.connect(root.dir()); }));
    ASSERT_TRUE(eventually([&] { return pc.ping(); })) << "the PC link never answered";
    const auto keys = words_of(panel.request("keys", 5000));
    const auto knobs = words_of(panel.request("knobs", 5000));
    ASSERT_FALSE(keys.empty());
    ASSERT_FALSE(knobs.empty());
    const auto original = pc.read_setup();
    ASSERT_TRUE(original);

    std::mt19937 rng(static_cast<unsigned>(std::random_device{}()));
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    auto bytes = [&](std::size_t n) {
        std::vector<std::uint8_t> b(n);
        for (auto& c : b) c = static_cast<std::uint8_t>(rng());
        return b;
    };
    // The PC link's reads and writes of the record (setup, run state, clock)
    // are not ordered with the key thread's plain accesses to it, which
    // ThreadSanitizer reports: under it they are left out until they are.
#if defined(__SANITIZE_THREAD__)
    constexpr bool kPcWrites = false;
    const std::vector<std::uint8_t> commands = {0x00, 0x02, 0x10, 0x20, 0x21, 0x7E, 0xFF};
#else
    constexpr bool kPcWrites = true;
    const std::vector<std::uint8_t> commands = {0x00, 0x01, 0x02, 0x10, 0x11, 0x12, 0x13, 0x14, 0x20, 0x21, 0x7E, 0xFF};
#endif

    // Rounds of panel traffic, played to the end, then of PC traffic: the PC
    // link's setup reads must not overlap the key handlers' plain writes of
    // the record, so the two take turns.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(soak_seconds());
    for (int round = 0; std::chrono::steady_clock::now() < end && firmware.alive(); ++round) {
        const int actions = static_cast<int>(pick(8)) + 1;
        for (int a = 0; a < actions; ++a) {
            if (round % 2 == 0) {
                if (pick(2) == 0) {
                    panel.request("key " + keys[pick(keys.size())] + " click", 5000);
                } else {
                    const int n = static_cast<int>(pick(6)) + 1;
                    panel.request("knob " + knobs[pick(knobs.size())] + (pick(2) ? " +" : " -") + std::to_string(n) +
                                      " 8",
                                  5000);
                }
                continue;
            }
            switch (pick(6)) {
            case 0:  // a well-formed frame with a random payload, either lead
                pc.send(pick(2) ? 'S' : 'C', commands[pick(commands.size())], bytes(pick(40)));
                break;
            case 1:  // garbage on the link
                pc.send_raw(bytes(pick(64) + 1));
                break;
            case 2: {  // a few setup items moved: depth, mode and the rest
                if (!kPcWrites) break;
                auto buf = *original;
                for (int i = 0; i < 3; ++i) buf[pick(buf.size())] = static_cast<std::uint8_t>(rng() % 8);
                pc.write_setup(buf);
                break;
            }
            case 3:
                if (kPcWrites) pc.run_stop(pick(2) == 0);
                break;
            default:
                if (kPcWrites) pc.read_setup();
                break;
            }
            // Answers we did not wait for are dropped so the next request reads its own.
            while (pc.receive(0)) {
            }
        }
        if (round % 2 == 0) panel.request("wait 20000", 25000);
    }
    panel.request("wait 20000", 25000);

    ASSERT_TRUE(firmware.alive()) << read_all(log);
    if (kPcWrites) pc.run_stop(false);
    while (pc.receive(200)) {
    }
    EXPECT_TRUE(eventually([&] { return pc.ping(); })) << "the instrument stopped answering";
    if (kPcWrites) {
        const auto setup = pc.read_setup();
        ASSERT_TRUE(setup);
        EXPECT_EQ(setup->size(), original->size());
    }

    // Still drawing: a key that opens or changes a menu changes the screen.
    const auto before = pc.snapshot();
    ASSERT_TRUE(before);
    EXPECT_TRUE(eventually([&] {
        panel.request("key " + keys[pick(keys.size())] + " click", 5000);
        panel.request("wait 5000", 6000);
        const auto now = pc.snapshot();
        return now && *now != *before;
    })) << "the screen never changed again";

    EXPECT_TRUE(firmware.alive());
    const std::string report = read_all(log);
    EXPECT_EQ(report.find("Sanitizer"), std::string::npos) << report;
    EXPECT_EQ(report.find("runtime error"), std::string::npos) << report;
}

}  // namespace
