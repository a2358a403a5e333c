// A recall re-initialises the software wave events while the display thread
// reads the interpolation flag for its pacing, unlocked: the flag is written
// whole, as the acquisition thread writes it per frame.
#include <gtest/gtest.h>

#include "init/dso.h"
#include "opt/interpolate.h"
#include "opt/wave_soft_event.h"
#include "support/acq_board.h"
#include "support/readers_beside.h"

namespace {

TEST(WaveSoftInitThreads, InterpolationFlagReadWhileARecallReinitialises)
{
    DsoSetup setup{};
    ASSERT_NO_FATAL_FAILURE(testsupport::auto_acq_up(setup));
    const auto display = [] {
        const int on = CheckInterpolateOn();
        return on == 0 || on == 1;
    };
    const auto saw = testsupport::write_beside_reader(200, [](int) { InitWaveSoftEvent(); }, display);
    EXPECT_EQ(saw.wrong, 0) << "of " << saw.reads << " reads";
    EXPECT_EQ(CheckInterpolateOn(), 0);
    testsupport::fpga_down();
}

}  // namespace
