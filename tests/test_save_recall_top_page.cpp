// The save/recall top page's F3 and F4, driven through the scope dispatcher
// of a firmware started once in this process: F4 measures the two channels'
// amplitude ratio and phase, F3 leaves record mode for the CSV page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "disp/menu_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/kernel_key.h"
#include "opt/kernel_physical.h"
#include "opt/key_event.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "support/key_page_fixture.h"
#include "support/started_firmware.h"

namespace {

using testsupport::StartedFirmware;
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new StartedFirmware());

DsoSetup& d() { return *get_dso_address(); }

class SaveRecallTop : public testsupport::KeyPageTest {
protected:
    static void key(int k)
    {
        d().menuId.value = MENU_ID_SAVE_RECALL;
        Kernel_DoInputKey(k);
    }
};

// Both channels on the screen, CH2 half of CH1 and a quarter period later at
// the same volts/div: F4 gives a ratio of 0.5 and a phase near -90 degrees.
TEST_F(SaveRecallTop, F4MeasuresTheRatioAndPhaseOfTheTwoChannels)
{
    d().ch[1].vb.value = d().ch[0].vb.value;
    d().ch[1].cntFine.value = d().ch[0].cntFine.value;
    d().ch[1].probe.value = d().ch[0].probe.value;
    d().runState.value = RUN_STATE_AUTO;
    std::int16_t* a = RequestBuffFromMem();
    std::int16_t* b = RequestBuffFromMem();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const double pi = std::acos(-1.0);
    for (int k = 0; k < GetSingleMemSize(); ++k) {
        const double w = 2.0 * pi * k / 200.0;
        a[k] = static_cast<std::int16_t>(std::lround(80.0 * std::sin(w)));
        b[k] = static_cast<std::int16_t>(std::lround(40.0 * std::sin(w - pi / 2.0)));
    }
    MultFrames* stack = get_wave_cable_address()->dispStack;
    ASSERT_NE(stack, nullptr);
    ChsWave frame;
    frame.ch[CHS_CH1] = {a, 0};
    frame.ch[CHS_CH2] = {b, 0};
    ASSERT_EQ(PushMultFrames(stack, &frame), 1);
    Kernel_ResetBodeResults();
    key(KEY_F4);
    double ratio = 0, db = 0, half = 0, deg = 0;
    GetBodeRatioAndDelay(&ratio, &db, &half, &deg);
    EXPECT_NEAR(ratio, 0.5, 0.02);
    EXPECT_NEAR(db, -6.02, 0.2);
    EXPECT_NEAR(deg, -90.0, 3.0);
    ASSERT_EQ(PopMultFrames(stack, &frame), 1);
    ReturnBufToMem(a);
    ReturnBufToMem(b);
}

// With record mode on and nothing recording or playing, F3 turns record mode
// off and opens the CSV page.
TEST_F(SaveRecallTop, F3LeavesRecordModeForTheCsvPage)
{
    d().recordMode.value = 1;
    key(KEY_F3);
    EXPECT_EQ(d().recordMode.value, 0);
    EXPECT_EQ(d().menuId.value, MENU_ID_SAVE_RECALL_CSV);
}

}  // namespace
