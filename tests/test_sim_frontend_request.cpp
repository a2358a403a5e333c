// The control request that sets the simulated front end's analogue errors:
// whole lane codes and offset-DAC zero words; a refused request changes
// nothing.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "board/sim_control.h"
#include "board/sim_fpga.h"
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

}  // namespace
