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
#include "support/panel_firmware.h"

namespace {

constexpr int kRegCh1Offset = 36;
constexpr int kSerialCh1Gain = 0x0200;
constexpr int kLedStop = 0x08;
constexpr int kLedRun = 0x04;

class PanelToFirmware : public testsupport::PanelFirmwareTest {
protected:
    bool last_led_has(int bit, bool lit)
    {
        const auto l = leds();
        return !l.empty() && ((l.back() & bit) != 0) == lit;
    }
};

TEST_F(PanelToFirmware, RunStopStopsAndRestarts)
{
    // The run LED is lit by the key thread's first LED refresh after start-up.
    ASSERT_TRUE(eventually([&] { return last_led_has(kLedRun, true); })) << "the factory setup runs";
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
