// Entering FFT, in a firmware started once in this process: the trigger-time
// marker is drawn again in the FFT format, so it shows the frequency at the
// screen centre instead of keeping the YT trigger time.
#include <gtest/gtest.h>

#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/kernel_run_param.h"
#include "opt/key_disp_mode.h"
#include "support/started_firmware.h"

namespace {

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new testsupport::StartedFirmware());

int g_markerFormat = -1;  // the display format the marker was last drawn in
void note_marker() { g_markerFormat = GetWaveDispMode(); }

TEST(FftEntry, TheTriggerTimeMarkerIsDrawnInTheFftFormat)
{
    ASSERT_EQ(testsupport::StartedFirmware::s_exit, 0);
    const DsoSetup setup = dso();
    const ShowUnwaveAreaEvent show = e_show;
    e_show.other.createTrigTimeShowArea = note_marker;
    dso().dispFormat.value = 0;
    dso().acqStoreDepth.value = 0;
    EnterFFTMode(1);
    EXPECT_EQ(g_markerFormat, 2) << "the marker was not drawn again in FFT";
    e_show = show;
    dso() = setup;
    UpdateSysRunParam();
}

}  // namespace
