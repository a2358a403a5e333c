// The control request that sets the simulated front end's analogue errors:
// whole lane codes and offset-DAC zero words; a refused request changes
// nothing.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "board/sim_control.h"
#include "board/sim_fpga.h"
#include "board/sim_frontend.h"
#include "board/sim_panel.h"
#include "board/sim_trigger.h"

namespace {

class FrontEndRequest : public ::testing::Test {
protected:
    void SetUp() override { board::sim_frontend().reset(); }
    void TearDown() override { board::sim_frontend().reset(); }

    std::string ask(const std::string& request) { return board::sim_control_handle(request, panel, fpga); }

    board::SimFpga fpga;
    board::SimPanel panel{[](std::uint16_t) { return true; }};
};

TEST_F(FrontEndRequest, SetsAndReportsTheErrors)
{
    EXPECT_EQ(ask("frontend"), "ok lanes=0,0,0,0,0,0,0,0 zero=29520,29520");
    EXPECT_EQ(ask("frontend lanes=2,-1,3,-2,1,0,64,-64"), "ok lanes=2,-1,3,-2,1,0,64,-64 zero=29520,29520");
    EXPECT_EQ(ask("frontend zero=0,65535"), "ok lanes=2,-1,3,-2,1,0,64,-64 zero=0,65535");
    // Words beyond the DAC's ends make a front end calibration cannot zero.
    EXPECT_EQ(ask("frontend zero=-65536,131071"), "ok lanes=2,-1,3,-2,1,0,64,-64 zero=-65536,131071");
    const board::FrontEndParams p = board::sim_frontend().params();
    EXPECT_EQ(p.laneOffset, (std::array<int, 8>{2, -1, 3, -2, 1, 0, 64, -64}));
    EXPECT_EQ(p.offsetZeroWord, (std::array<int, 2>{-65536, 131071}));
}

TEST_F(FrontEndRequest, RefusesBadValuesAndChangesNothing)
{
    ASSERT_EQ(ask("frontend lanes=1,1,1,1,1,1,1,1 zero=30000,29000").rfind("ok", 0), 0u);
    const char* bad[] = {
        "frontend lanes=1,2,3",              // too few
        "frontend lanes=1,2,3,4,5,6,7,8,9",  // too many
        "frontend lanes=1,2,3,4,5,6,7,65",   // beyond a lane's range
        "frontend lanes=1,2,3,4,5,6,7,x",
        "frontend lanes=1,,3,4,5,6,7,8",
        "frontend lanes=",
        "frontend zero=29520",
        "frontend zero=29520,131072",
        "frontend zero=-65537,29520",
        "frontend zero=1.5,2",
        "frontend gain=3",
        "frontend lanes",
        "frontend zero=29500,29500 lanes=9",  // the good half is not applied either
    };
    for (const char* request : bad) EXPECT_EQ(ask(request).rfind("error: ", 0), 0u) << request;
    EXPECT_EQ(ask("frontend"), "ok lanes=1,1,1,1,1,1,1,1 zero=30000,29000");
}

// What self-calibration sees of a noisy source on CH1's connector in each
// state of the input relays: the grounded input (lane offsets) and the
// calibration input (zoom, gain, trigger) are away from the connector; the
// DC-coupled input (zero offsets, linearity) is the connector, as on the
// instrument, which is why the inputs must be disconnected first.
TEST_F(FrontEndRequest, OnlyAnInputOnItsConnectorSeesTheSourcesNoise)
{
    constexpr unsigned kSwitches = 64;
    constexpr std::uint16_t kDc = 0x0002 | 0x0004 | 0x0080, kAc = 0x0002 | 0x0004, kCal = 0x0040;
    struct Case {
        const char* state;
        std::uint16_t switches;
        double noise;
    };
    const Case cases[] = {
        {"grounded", 0x0000, 0.0},
        {"calibration input, DC", kDc | kCal, 0.0},
        {"calibration input, AC", kAc | kCal, 0.0},
        {"DC on the connector", kDc, 0.003},
        {"AC on the connector", kAc, 0.003},
    };
    fpga.set_signal(0, board::SignalSource{.shape = board::SignalShape::dc, .frequency_hz = 1000.0,
                                           .amplitude_v = 0.0, .offset_v = 0.0, .duty = 0.5, .noise_v = 0.003});
    for (const Case& c : cases) {
        fpga.write(kSwitches, c.switches);
        EXPECT_DOUBLE_EQ(board::sim_frontend().snapshot(fpga, 0).input.noise_v, c.noise) << c.state;
    }
}

}  // namespace
