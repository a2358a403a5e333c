// From outside the running firmware through the panel stand-in: the CH1 page's
// coupling option and the CH1 trace key, seen in the software FPGA's register
// log (front-end word and LED byte).
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/board_root.h"
#include "board/sim_control.h"
#include "support/test_support.h"

extern char** environ;

namespace {

class FirmwareProcess {
public:
    explicit FirmwareProcess(const std::string& root)
    {
        const std::string program =
            (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "dso_firmware").string();
        std::vector<std::string> env = {"DSO_ROOT=" + root};
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string_view(*e).rfind("DSO_", 0) != 0) env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string arg0 = program;
        char* argv[] = {arg0.data(), nullptr};
        m_ok = ::posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0;
    }
    ~FirmwareProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool started() const { return m_ok; }

private:
    pid_t m_pid = -1;
    bool m_ok = false;
};

// Polls `done` every 20 ms for at most `limit`; true once it held.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

std::vector<int> values_of(const std::string& reply)
{
    std::vector<int> out;
    if (reply.rfind("ok", 0) != 0) return out;
    std::istringstream in(reply.substr(2));
    for (int v = 0; in >> v;) out.push_back(v);
    return out;
}

constexpr int kRegFrontEnd = 64;
constexpr int kRegTrigPath = 65;
constexpr int kSerialMask = 0x0700;
constexpr int kSerialLed = 0x0100;
constexpr int kLedCh1 = 0x10;
// CH1 coupling switches of the front-end word.
constexpr int kCh1CoupleMask = 0x0002 | 0x0004 | 0x0080;
constexpr int kCh1CoupleAc = 0x0002 | 0x0004;
constexpr int kCh1CoupleGnd = 0x0002;

class ChannelPage : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_root = new testsupport::TempRoot();
        board::set_root(s_root->dir());
        s_firmware = new FirmwareProcess(s_root->dir());
    }
    static void TearDownTestSuite()
    {
        delete s_firmware;
        s_firmware = nullptr;
        delete s_root;
        s_root = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_firmware->started());
        ASSERT_TRUE(eventually([&] { return client.connected() || client.connect(board::sim_control_socket_path()).empty(); }))
            << "the simulated board's control socket never came up";
        ASSERT_TRUE(eventually([&] { return !leds().empty(); })) << "start-up never lit the LEDs";
    }
    std::string ask(const std::string& request) { return client.request(request, 15000); }
    std::vector<int> writes(int reg) { return values_of(ask("writes " + std::to_string(reg))); }
    std::vector<int> leds()
    {
        std::vector<int> out;
        for (int v : writes(kRegTrigPath))
            if ((v & kSerialMask) == kSerialLed) out.push_back(v & 0xFF);
        return out;
    }
    bool ch1_coupling_is(int bits)
    {
        const auto fe = writes(kRegFrontEnd);
        return !fe.empty() && (fe.back() & kCh1CoupleMask) == bits;
    }
    bool ch1_led(bool lit)
    {
        const auto l = leds();
        return !l.empty() && ((l.back() & kLedCh1) != 0) == lit;
    }
    void press(const std::string& key)
    {
        ASSERT_EQ(ask("key " + key + " click"), "ok");
        ASSERT_EQ(ask("wait"), "ok");
    }

    static testsupport::TempRoot* s_root;
    static FirmwareProcess* s_firmware;
    board::SimControlClient client;
};
testsupport::TempRoot* ChannelPage::s_root = nullptr;
FirmwareProcess* ChannelPage::s_firmware = nullptr;

// CH1 opens its page (CH1 stays on), F1 steps the coupling DC, AC, ground,
// each programmed in the front end; CH1 pressed on its own page switches the
// trace and its LED off and on again.
TEST_F(ChannelPage, CouplingAndTraceKeyFromThePanel)
{
    ASSERT_TRUE(ch1_coupling_is(0x0002 | 0x0004 | 0x0080)) << "the factory setup couples CH1 to DC";
    ASSERT_TRUE(ch1_led(true));
    press("CH2");  // another page on show first
    press("CH1");
    ASSERT_TRUE(eventually([&] { return ch1_led(true); })) << "from another page CH1 shows its page, the trace stays on";
    ASSERT_EQ(ask("writes clear"), "ok");
    press("F1");
    EXPECT_TRUE(eventually([&] { return ch1_coupling_is(kCh1CoupleAc); })) << "AC coupling not programmed";
    ASSERT_EQ(ask("writes clear"), "ok");
    press("F1");
    EXPECT_TRUE(eventually([&] { return ch1_coupling_is(kCh1CoupleGnd); })) << "ground coupling not programmed";
    ASSERT_EQ(ask("writes clear"), "ok");
    press("CH1");
    EXPECT_TRUE(eventually([&] { return ch1_led(false); })) << "CH1 on its own page switches the trace off";
    ASSERT_EQ(ask("writes clear"), "ok");
    press("CH1");
    EXPECT_TRUE(eventually([&] { return ch1_led(true); }));
}

}  // namespace
