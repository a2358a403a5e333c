// The save/recall top page's F3 and F4, driven through the scope dispatcher
// of a firmware started once in this process: F4 measures the two channels'
// amplitude ratio and phase, F3 leaves record mode for the CSV page. And the
// reference page's save and show keys where a reference cannot be.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/kernel_key.h"
#include "opt/kernel_physical.h"
#include "opt/key_event.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/save_recall.h"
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

// In the dual view, in XY and with the fine time base, F3 (save as the
// reference) and F4 (show it) on the reference page leave the reference as it
// was: not written, not shown; the dual view and XY say why.
TEST_F(SaveRecallTop, ReferenceKeysChangeNothingWhereNoReferenceCanBe)
{
    struct Case {
        const char* where;
        void (*set)(DsoSetup&);
        std::vector<int> messages;
    };
    const Case cases[] = {
        {"dual view", [](DsoSetup& s) { s.mulWin.value = 1; }, {MSG_NOT_IN_DUAL_WIN_REF}},
        {"XY", [](DsoSetup& s) { s.dispFormat.value = 1; }, {MSG_NOT_IN_XY}},
        {"fine time base", [](DsoSetup& s) { s.horizTbFine.value = 1; }, {}},
    };
    WaveCable& cable = *get_wave_cable_address();
    for (const Case& c : cases)
        for (const int k : {KEY_F3, KEY_F4}) {
            SCOPED_TRACE(std::string(c.where) + (k == KEY_F3 ? ", F3" : ", F4"));
            testsupport::plain_screen(d());
            d().horizTbFine.value = 0;
            d().waveSavRef.value = 1;  // reference A
            d().waveSavSrc.value = 0;
            d().refWave[REF_A].show.value = 0;
            cable.shownRefA = nullptr;
            c.set(d());
            m_messages.clear();
            d().menuId.value = MENU_ID_SAVE_RECALL_WAVE;
            Kernel_DoInputKey(k);
            EXPECT_EQ(m_messages.ids(), c.messages);
            EXPECT_EQ(d().refWave[REF_A].show.value, 0);
            EXPECT_EQ(cable.shownRefA, nullptr);
            EXPECT_FALSE(board::exists(std::string(SAVE_SAV_DIR) + "refa"));
        }
}

}  // namespace
