// A recall re-initialises the software wave events while the display thread
// reads the interpolation flag for its pacing, unlocked: the flag is written
// whole, as the acquisition thread writes it per frame.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "init/dso.h"
#include "opt/interpolate.h"
#include "opt/wave_soft_event.h"
#include "support/acq_board.h"

namespace {

TEST(WaveSoftInitThreads, InterpolationFlagReadWhileARecallReinitialises)
{
    DsoSetup setup{};
    ASSERT_NO_FATAL_FAILURE(testsupport::auto_acq_up(setup));
    std::atomic<bool> done{false};
    std::atomic<bool> bad{false};
    std::thread display([&] {
        while (!done) {
            const int on = CheckInterpolateOn();
            if (on != 0 && on != 1) bad = true;
        }
    });
    for (int i = 0; i < 200; ++i) InitWaveSoftEvent();
    done = true;
    display.join();
    EXPECT_FALSE(bad);
    EXPECT_EQ(CheckInterpolateOn(), 0);
    testsupport::fpga_down();
}

}  // namespace
