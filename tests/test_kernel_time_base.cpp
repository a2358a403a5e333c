// The kernel's time-base setter on a firmware started once in this process:
// what follows the new time base besides the two ids.
#include <gtest/gtest.h>

#include "init/dso.h"
#include "opt/digital_filter.h"
#include "opt/horiz_position.h"
#include "opt/kernel_run_param.h"
#include "opt/sync_event.h"
#include "support/started_firmware.h"

namespace {

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new testsupport::StartedFirmware());

// Autoset and self-calibration set the time base through the kernel: the
// digital filter's corner frequencies are those of the new sample rate.
TEST(KernelTimeBase, TheFilterCornersFollowTheNewTimeBase)
{
    ASSERT_EQ(testsupport::StartedFirmware::s_exit, 0);
    const DsoSetup saved = dso();
    HorizPositionEvent& h = *get_horiz_position_event_address();
    const int savedAcqTb = h.acqTb;
    for (int tb : {6, 12, 20}) {
        // As the acquisition record has it once a frame at that time base came in.
        h.acqTb = tb;
        Kernel_SetupSysTimeBase(tb);
        const int acqTb = Dso_GetAcqTB();
        const double expected = DFilter_CornerHz(50, Sync_SamplePeriodPs(acqTb, Dso_GetAcqFDAT()));
        ASSERT_GT(expected, 0.0);
        EXPECT_DOUBLE_EQ(DFilter_CachedHz(acqTb, 50), expected) << "time base " << tb;
        EXPECT_DOUBLE_EQ(DFilter_CachedHz(acqTb, 98), expected * 99.0 / 51.0) << "time base " << tb;
    }
    h.acqTb = savedAcqTb;
    dso() = saved;
}

}  // namespace
