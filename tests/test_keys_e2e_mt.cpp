// From outside the running firmware: the panel stand-in's control socket
// presses RUN/STOP and turns the CH1 volts/div knob; the software FPGA's
// register log, read through the same socket, shows what the firmware did.
#include <gtest/gtest.h>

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
#include "support/firmware_process.h"
#include "support/test_support.h"

namespace {

using testsupport::FirmwareProcess;

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    return testsupport::eventually(done, limit);
}

std::vector<int> values_of(const std::string& reply)
{
    std::vector<int> out;
    if (reply.rfind("ok", 0) != 0) return out;
    std::istringstream in(reply.substr(2));
    for (int v = 0; in >> v;) out.push_back(v);
    return out;
}

constexpr int kRegCh1Offset = 36;
constexpr int kRegTrigPath = 65;
constexpr int kSerialMask = 0x0700;
constexpr int kSerialLed = 0x0100;
constexpr int kSerialCh1Gain = 0x0200;
constexpr int kLedStop = 0x08;
constexpr int kLedRun = 0x04;

// One firmware for the suite: its start-up takes a few seconds.
class PanelToFirmware : public ::testing::Test {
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
        // Start-up is over once the key LEDs were written.
        ASSERT_TRUE(eventually([&] { return !leds().empty(); })) << "start-up never lit the LEDs";
    }

    std::string ask(const std::string& request) { return client.request(request, 15000); }
    std::vector<int> writes(int reg) { return values_of(ask("writes " + std::to_string(reg))); }
    std::vector<int> serial(int selector)
    {
        std::vector<int> out;
        for (int v : writes(kRegTrigPath))
            if ((v & kSerialMask) == selector) out.push_back(v & 0xFF);
        return out;
    }
    std::vector<int> leds() { return serial(kSerialLed); }
    bool last_led_has(int bit, bool lit)
    {
        const auto l = leds();
        return !l.empty() && ((l.back() & bit) != 0) == lit;
    }

    static testsupport::TempRoot* s_root;
    static FirmwareProcess* s_firmware;
    board::SimControlClient client;
};
testsupport::TempRoot* PanelToFirmware::s_root = nullptr;
FirmwareProcess* PanelToFirmware::s_firmware = nullptr;

TEST_F(PanelToFirmware, RunStopStopsAndRestarts)
{
    ASSERT_TRUE(last_led_has(kLedRun, true)) << "the factory setup runs";
    ASSERT_EQ(ask("writes clear"), "ok");
    ASSERT_EQ(ask("key RUN_STOP click"), "ok");
    EXPECT_TRUE(eventually([&] { return last_led_has(kLedStop, true) && last_led_has(kLedRun, false); }))
        << "RUN/STOP did not stop the instrument";
    ASSERT_EQ(ask("wait"), "ok");
    ASSERT_EQ(ask("writes clear"), "ok");
    ASSERT_EQ(ask("key RUN_STOP click"), "ok");
    EXPECT_TRUE(eventually([&] { return last_led_has(kLedRun, true) && last_led_has(kLedStop, false); }))
        << "RUN/STOP did not restart the instrument";
    // The restart re-applies the run parameters: the front end and the DACs
    // are programmed again.
    EXPECT_TRUE(eventually([&] { return !writes(kRegCh1Offset).empty(); }));
}

TEST_F(PanelToFirmware, Ch1VoltsPerDivDetentReprogramsGainAndOffset)
{
    ASSERT_EQ(ask("writes clear"), "ok");
    // One detent each way, so one of them moves whatever the factory value is.
    ASSERT_EQ(ask("knob CH1_VOLT -1"), "ok");
    ASSERT_EQ(ask("wait"), "ok");
    EXPECT_TRUE(eventually([&] { return !writes(kRegCh1Offset).empty(); }))
        << "the CH1 offset DAC was not written";
    EXPECT_TRUE(eventually([&] { return !serial(kSerialCh1Gain).empty(); })) << "the CH1 gain was not written";
    const auto gainLeft = serial(kSerialCh1Gain);
    ASSERT_EQ(ask("writes clear"), "ok");
    ASSERT_EQ(ask("knob CH1_VOLT +1"), "ok");
    ASSERT_EQ(ask("wait"), "ok");
    EXPECT_TRUE(eventually([&] { return !writes(kRegCh1Offset).empty() && !serial(kSerialCh1Gain).empty(); }))
        << "turning back did not reprogram CH1";
    // CH2 was left alone.
    EXPECT_TRUE(values_of(ask("writes 32")).empty()) << "the CH2 offset DAC was written";
}

}  // namespace
