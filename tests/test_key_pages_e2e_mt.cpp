// From outside the running firmware through the panel stand-in: the CH1 page's
// coupling option and the CH1 trace key, seen in the software FPGA's register
// log (front-end word and LED byte).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/panel_firmware.h"

namespace {

constexpr int kRegFrontEnd = 64;
constexpr int kLedCh1 = 0x10;
// CH1 coupling switches of the front-end word.
constexpr int kCh1CoupleMask = 0x0002 | 0x0004 | 0x0080;
constexpr int kCh1CoupleAc = 0x0002 | 0x0004;
constexpr int kCh1CoupleGnd = 0x0002;

class ChannelPage : public testsupport::PanelFirmwareTest {
protected:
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
};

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
