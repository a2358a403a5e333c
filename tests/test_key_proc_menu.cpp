// The acquire page's mode and averages options, the digital-filter page's
// options and the utility pages' way to it, driven through the dispatcher of
// a firmware started once in this process.
#include <gtest/gtest.h>

#include <vector>

#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/average_opt.h"
#include "opt/kernel_key.h"
#include "opt/key_event.h"
#include "opt/key_proc_menu.h"
#include "opt/key_mult_knob.h"
#include "opt/register_run_queue.h"
#include "opt/wave_disp_event.h"
#include "support/key_page_fixture.h"
#include "support/test_support.h"

namespace {

using testsupport::StartedFirmware;
const auto* const g_env = ::testing::AddGlobalTestEnvironment(
    new StartedFirmware([](const testsupport::TempRoot& root) { root.write_file("/kvx4813r", ""); }));

// CH1 alone, out of roll, in real time, with the shortest record.
class ProcKeys : public testsupport::KeyPageTest {
protected:
    void SetUp() override
    {
        KeyPageTest::SetUp();
        d().acqScan.value = 0;
        d().acqType.value = 0;
        d().acqStoreDepth.value = 0;
        d().ch[1].disp.value = 0;
    }
    void TearDown() override
    {
        if (CheckAvgOptOn()) Avg_AverageLogout();
        KeyPageTest::TearDown();
    }
    static DsoSetup& d() { return *get_dso_address(); }
    static void on_page(int page) { d().menuId.value = page; }
    static void setup_averaging()
    {
        d().acqMode.value = 2;
        Avg_AverageLogin();
    }
};

TEST_F(ProcKeys, AcquireF2StepsTheModeAndAveragingFollows)
{
    on_page(MENU_ID_ACQ);
    d().acqMode.value = 0;
    Kernel_DoInputKey(KEY_F2);
    EXPECT_EQ(d().acqMode.value, 1);
    EXPECT_EQ(CheckAvgOptOn(), 0);
    Kernel_DoInputKey(KEY_F2);
    EXPECT_EQ(d().acqMode.value, 2);
    EXPECT_EQ(CheckAvgOptOn(), 1);
    EXPECT_EQ(get_disp_wave_event_address()->param.acqModeMenu, 2);
    Kernel_DoInputKey(KEY_F2);
    EXPECT_EQ(d().acqMode.value, 0);
    EXPECT_EQ(CheckAvgOptOn(), 0);
    EXPECT_EQ(get_disp_wave_event_address()->param.acqModeMenu, 0);
}

TEST_F(ProcKeys, AverageIsRefusedInRollMode)
{
    on_page(MENU_ID_ACQ);
    d().acqMode.value = 1;
    d().acqScan.value = 1;
    Kernel_DoInputKey(KEY_F2);
    EXPECT_EQ(d().acqMode.value, 0);
    EXPECT_EQ(CheckAvgOptOn(), 0);
    EXPECT_EQ(m_messages.ids(), std::vector<int>{MSG_AVERAGE_NOT_IN_ROLL});
}

TEST_F(ProcKeys, AveragesStepOverTheCountsTheRecordLengthRefuses)
{
    on_page(MENU_ID_ACQ);
    d().acqMode.value = 2;
    d().acqStoreDepth.value = 2;  // 40K: at most 16
    d().acqAvgCnt.value = 2;      // 16
    Kernel_DoInputKey(KEY_F4);
    EXPECT_EQ(d().acqAvgCnt.value, 0);  // past 32, 64 and 128 to 4
    Kernel_DoInputKey(KEY_F3);
    EXPECT_EQ(d().acqAvgCnt.value, 2);  // back past 128, 64, 32 to 16
    d().acqStoreDepth.value = 0;
    Kernel_DoInputKey(KEY_F4);
    EXPECT_EQ(d().acqAvgCnt.value, 3);
    d().acqMode.value = 0;  // averages only act in average mode
    Kernel_DoInputKey(KEY_F4);
    EXPECT_EQ(d().acqAvgCnt.value, 3);
}

// A channel's scale or position changed while averaging: the display thread
// is asked to restart it, so frames of the old setting leave the average.
TEST_F(ProcKeys, VerticalKnobsPostTheAveragingRestart)
{
    setup_averaging();
    Init_AvgLoginQueue();
    Kernel_DoInputKey(KEY_CH1_VOLT_RIGHT);
    EXPECT_EQ(CheckAvgLoginQueueEmpty(), 0);
    Init_AvgLoginQueue();
    Kernel_DoInputKey(KEY_CH1_POS_RIGHT);
    EXPECT_EQ(CheckAvgLoginQueueEmpty(), 0);
    Init_AvgLoginQueue();
    Avg_AverageLogout();
    Kernel_DoInputKey(KEY_CH1_POS_LEFT);
    EXPECT_EQ(CheckAvgLoginQueueEmpty(), 1);
}

TEST_F(ProcKeys, FilterPageOptions)
{
    on_page(MENU_ID_DIGITAL_FILTER);
    d().filterType.value = 0;
    d().filterCh.value = 0;
    Kernel_DoInputKey(KEY_F1);  // option 1: low pass
    EXPECT_EQ(d().filterType.value, 1);
    Kernel_DoInputKey(KEY_F3);  // option 3: CH2 is off, the channel stays
    EXPECT_EQ(d().filterCh.value, 0);
    d().ch[1].disp.value = 1;
    Kernel_DoInputKey(KEY_F3);
    EXPECT_EQ(d().filterCh.value, 1);
    Kernel_DoInputKey(KEY_F4);  // option 4: the upper corner on the knob
    EXPECT_EQ(Get_MultKnobParam(), MULT_KNOB_DFILTER_FREQ1);
    Ctrl_MutlKnobParm(0);
    Kernel_DoInputKey(KEY_F5);  // option 5: a low pass has no second corner
    EXPECT_EQ(Get_MultKnobParam(), 0);
    const int up = d().filter1UpFreqId.value;
    Key_AdjustDFilterCorner(MULT_KNOB_DFILTER_FREQ1, 1, 3);
    EXPECT_EQ(d().filter1UpFreqId.value, up - 3);
    d().acqStoreDepth.value = 2;  // the filter works with the shortest record only
    Kernel_DoInputKey(KEY_F1);
    EXPECT_EQ(d().filterType.value, 1);
}

TEST_F(ProcKeys, UtilityPagesLeadToTheFilterPage)
{
    on_page(MENU_ID_UTILITY);
    Kernel_DoInputKey(KEY_F6);
    EXPECT_EQ(d().menuId.value, MENU_ID_UTILITY_PAGE2);
    Kernel_DoInputKey(KEY_F6);
    EXPECT_EQ(d().menuId.value, MENU_ID_UTILITY_PAGE3);
    Kernel_DoInputKey(KEY_F6);
    EXPECT_EQ(d().menuId.value, MENU_ID_UTILITY_PAGE2);
    Kernel_DoInputKey(KEY_F6);  // the previous page was 43: back to page 1
    EXPECT_EQ(d().menuId.value, MENU_ID_UTILITY);
    Kernel_DoInputKey(KEY_F6);
    Kernel_DoInputKey(KEY_F6);
    Kernel_DoInputKey(KEY_F3);
    EXPECT_EQ(d().menuId.value, MENU_ID_DIGITAL_FILTER);
}

}  // namespace
