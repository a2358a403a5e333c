// The acquire page's type and record-length options with their rules, DEFAULT
// SETUP and its undo, the probe check, RUN/STOP, HELP, the frequency-response
// assistant's switch and the keys that have no handler, driven through the
// scope dispatcher of a firmware started once in this process.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/i2c.h"
#include "opt/kernel_key.h"
#include "opt/key_acq_menu.h"
#include "opt/key_autoset_menu.h"
#include "opt/key_bode_menu.h"
#include "opt/key_disp_mode.h"
#include "opt/key_event.h"
#include "opt/key_horiz_knob.h"
#include "opt/key_panel_buttons.h"
#include "opt/kernel_recall.h"
#include "opt/save_recall.h"
#include "board/sim_fpga.h"
#include "support/key_page_fixture.h"
#include "support/message_capture.h"
#include "support/started_firmware.h"

namespace {

using testsupport::StartedFirmware;
const auto* const g_env = ::testing::AddGlobalTestEnvironment(
    new StartedFirmware([](const testsupport::TempRoot& root) { root.write_file("/kvx4813r", ""); }));

int g_statusRedraws = 0;
void count_status() { ++g_statusRedraws; }

DsoSetup& d() { return *get_dso_address(); }

class PanelSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(StartedFirmware::s_exit, 0);
        m_setup = d();
        m_status = e_show.status.showAcqStatus;
        e_show.status.showAcqStatus = count_status;
        g_statusRedraws = 0;
        d().menuId.value = MENU_ID_CH1;
        testsupport::plain_screen(d());
        d().probeCheckOn = 0;
        d().acqScan.value = 0;
        d().acqType.value = 0;
        d().acqMode.value = 0;
        d().acqStoreDepth.value = 0;
        d().acqStoreDepth.max = 5;
        I2c_SetHardwareVersionItem(HW_ITEM_BUF, "3");  // the model with 2M has the larger external RAM
        // Window time bases 15 and 16 hold 1M and 2M back: a faster one.
        d().horizTb.value = 12;
        d().horizWinTb.value = 12;
        d().recordMode.value = 0;
        d().pfEnable.value = 0;
        d().filterType.value = 0;
        d().swapTrig = 0;
        show(1, 0);
        set_acq_sps_type_disp(0);
        ClrProbeChkFlag();
        InitKeyIDQueue();
    }
    void TearDown() override
    {
        ClrProbeChkFlag();
        set_acq_sps_type_disp(0);
        d() = m_setup;
        e_show.status.showAcqStatus = m_status;
    }
    static void show(int ch1, int ch2)
    {
        d().ch[0].disp.value = ch1;
        d().ch[1].disp.value = ch2;
        d().ch[2].disp.value = 0;
    }
    // A key as the key thread hands it on: under the key mutex, which comes
    // before the display mutex the handler takes (a recall takes both).
    static void input_key(int key)
    {
        ASSERT_EQ(LockKeyOnMutex(), 0);
        Kernel_DoInputKey(key);
        UnlockKeyOnMutex();
    }
    static void press_on(int page, int key)
    {
        d().menuId.value = page;
        input_key(key);
    }
    // The factory record of this instrument, the live record left as it was.
    static DsoSetup factory()
    {
        const DsoSetup live = d();
        get_save_recall_event_address()->recallDefault();
        const DsoSetup out = d();
        d() = live;
        return out;
    }
    bool shown(int id) const
    {
        for (int m : m_messages.ids())
            if (m == id) return true;
        return false;
    }
    DsoSetup m_setup{};
    testsupport::MessageCapture m_messages;
    void (*m_status)() = nullptr;
};

// F5 from each start: the record lengths it passes through, in order, and
// whether it says that 1M was stepped over.
TEST_F(PanelSetup, RecordLengthStepsOverTheLengthsNotAllowed)
{
    struct Case {
        const char* name;
        int mode;
        int ch1, ch2;
        int start;
        std::vector<int> after;
        bool msg80;
    };
    const Case cases[] = {
        {"sample, one channel: 20K is never offered", 0, 1, 0, 0, {2, 3, 4, 5, 0}, false},
        {"average from 40K: past 512K, 1M and 2M back to 4K", 2, 1, 0, 2, {0}, true},
        {"both channels from 512K: 1M and 2M stepped over", 0, 1, 1, 3, {0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d().acqMode.value = c.mode;
        d().acqAvgCnt.value = 5;
        show(c.ch1, c.ch2);
        d().acqStoreDepth.value = c.start;
        m_messages.clear();
        for (int expected : c.after) {
            press_on(MENU_ID_ACQ, KEY_F5);
            EXPECT_EQ(d().acqStoreDepth.value, expected);
        }
        EXPECT_EQ(shown(MSG_1M_NOT_AVAILABLE), c.msg80);
        if (c.mode == 2) {
            EXPECT_EQ(d().acqAvgCnt.value, 0) << "40K allows at most 16 averages: back to 4";
        }
        EXPECT_EQ(Get_WholeMenuListParam()->menuId, MENU_ID_ACQ) << "the page was built again";
    }
}

TEST_F(PanelSetup, RecordLengthRefusals)
{
    struct Case {
        const char* name;
        void (*arrange)();
        int msg;  // 0: refused without a message
    };
    const Case cases[] = {
        {"FFT format", [] { d().dispFormat.value = 2; }, MSG_NOT_IN_FFT_LENGTH},
        {"alternate trigger at 4K", [] { d().swapTrig = 1; }, MSG_LENGTH_FIXED_IN_ALT_TRIG},
        {"digital filter on", [] { d().filterType.value = 1; }, 0},
        {"waveform record on", [] { d().recordMode.value = 1; }, 0},
        {"equivalent time shown", [] { set_acq_sps_type_disp(1); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DsoSetup before = d();
        m_messages.clear();
        c.arrange();
        press_on(MENU_ID_ACQ, KEY_F5);
        EXPECT_EQ(d().acqStoreDepth.value, 0);
        if (c.msg != 0) {
            EXPECT_TRUE(shown(c.msg));
        } else {
            EXPECT_TRUE(m_messages.ids().empty());
        }
        d() = before;
        set_acq_sps_type_disp(0);
    }
}

TEST_F(PanelSetup, AcquisitionTypeTogglesAndEquivalentTimeHoldsTheOtherOptions)
{
    // A model without equivalent time keeps real time.
    d().acqType.max = 0;
    press_on(MENU_ID_ACQ, KEY_F1);
    EXPECT_EQ(get_acq_sps_type_disp(), 0);
    EXPECT_EQ(d().acqType.value, 0);

    d().acqType.max = 1;
    press_on(MENU_ID_ACQ, KEY_F1);
    EXPECT_EQ(get_acq_sps_type_disp(), 1);
    EXPECT_EQ(d().acqType.value, 1) << "the acquisition itself is equivalent time";
    const DsoSetup before = d();
    for (int key : {KEY_F2, KEY_F3, KEY_F4, KEY_F5}) press_on(MENU_ID_ACQ, key);
    EXPECT_EQ(d().acqMode.value, before.acqMode.value);
    EXPECT_EQ(d().acqAvgCnt.value, before.acqAvgCnt.value);
    EXPECT_EQ(d().acqStoreDepth.value, before.acqStoreDepth.value);
    press_on(MENU_ID_ACQ, KEY_F1);
    EXPECT_EQ(get_acq_sps_type_disp(), 0);
    EXPECT_EQ(d().acqType.value, 0);

    d().swapTrig = 1;
    press_on(MENU_ID_ACQ, KEY_F1);
    EXPECT_EQ(get_acq_sps_type_disp(), 0) << "alternate trigger only says why";
    EXPECT_TRUE(shown(MSG_EQUIV_OFF_IN_ALT_TRIG));
}

TEST_F(PanelSetup, LongRecordFallsBackWhenNoLongerAllowed)
{
    d().acqStoreDepth.value = 5;
    show(1, 1);
    Key_SyncStoreIDIs1M();
    EXPECT_EQ(d().acqStoreDepth.value, 3);
    d().acqStoreDepth.value = 4;
    show(1, 0);
    Key_SyncStoreIDIs1M();
    EXPECT_EQ(d().acqStoreDepth.value, 4) << "still allowed: kept";
}

// What the FPGA was last told about the record: the store class of register 0
// and the pre-trigger and acquisition counters (registers 13..15, 19..21).
std::vector<unsigned> fpga_record()
{
    const board::SimFpga& f = board::sim_fpga();
    std::vector<unsigned> out{static_cast<unsigned>(f.written(0) >> 13) & 3u};
    for (unsigned reg : {13u, 14u, 15u, 19u, 20u, 21u}) out.push_back(f.written(reg));
    return out;
}

// While running, a trace key or a time/div turn that leaves 1M or 2M not
// allowed falls back to 512K and re-programs the FPGA for it; stopped, the
// length stays until RUN.
TEST_F(PanelSetup, TraceKeysAndTimeDivFallBackFromALongRecordWhileRunning)
{
    struct Case {
        const char* name;
        int depth;
        bool running;
        int key;          // a trace key, or 0 for a time/div turn
        int winTb;        // window time base before
        int direction;    // of the time/div turn (1 slower)
        int wantDepth;
    };
    const Case cases[] = {
        {"CH2 on at 1M", 4, true, KEY_CH2, 12, 0, 3},
        {"CH2 on at 2M", 5, true, KEY_CH2, 12, 0, 3},
        {"MATH on at 1M", 4, true, KEY_MATH, 12, 0, 3},
        {"CH2 on at 1M, stopped", 4, false, KEY_CH2, 12, 0, 4},
        {"CH1 off at 1M: still allowed", 4, true, KEY_CH1, 12, 0, 4},
        {"to 200 us/div at 1M", 4, true, 0, 14, 1, 3},
        {"to 500 us/div at 2M", 5, true, 0, 15, 1, 3},
        {"to 200 us/div at 2M: allowed", 5, true, 0, 14, 1, 5},
        {"to 100 us/div at 1M: allowed", 4, true, 0, 13, 1, 4},
        {"to 200 us/div at 1M, stopped", 4, false, 0, 14, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(1, 0);
        d().mathMode.value = 0;
        d().horizTb.value = c.winTb;
        d().horizWinTb.value = c.winTb;
        d().acqStoreDepth.value = c.depth;
        d().runState.value = c.running ? RUN_STATE_AUTO : RUN_STATE_STOP;
        Main_RecallInit();
        ASSERT_EQ(d().acqStoreDepth.value, c.depth);
        const auto before = fpga_record();
        if (c.key != 0) {
            press_on(MENU_ID_CH1, c.key);
        } else {
            DoKeyToModifyTimeBase(c.direction);
            EXPECT_EQ(d().horizWinTb.value, c.winTb + 1) << "the knob did not step";
        }
        EXPECT_EQ(d().acqStoreDepth.value, c.wantDepth);
        if (c.wantDepth != 3) continue;
        // The FPGA acquires 512K now: the record it was given is the one a
        // full re-application of these settings gives, and not the long one.
        const auto after = fpga_record();
        EXPECT_NE(after, before);
        Main_RecallInit();
        EXPECT_EQ(after, fpga_record()) << "the FPGA was left set up for the long record";
    }
}

// A recalled or written main time base faster than the time/div knob goes
// stops where the knob stops, at every record length, with one channel and
// with two; a slower one stays.
TEST_F(PanelSetup, ARecalledMainTimeBaseStopsWhereTheTimeDivKnobStops)
{
    struct Case {
        int depth;
        int ch2;
    };
    const Case cases[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << (c.ch2 != 0 ? ", two channels" : ", one channel"));
        show(1, c.ch2);
        d().runState.value = RUN_STATE_AUTO;
        d().horizTb.value = d().horizWinTb.value = 12;
        d().acqStoreDepth.value = c.depth;
        Main_RecallInit();
        ASSERT_EQ(d().acqStoreDepth.value, c.depth);
        for (int i = 0; i < 40; ++i) DoKeyToModifyTimeBase(0);
        const int stop = d().horizTb.value;
        ASSERT_EQ(d().acqStoreDepth.value, c.depth);
        if (c.depth == 0 && c.ch2 == 0) {
            EXPECT_EQ(stop, 6) << "200 ns at 4K";
        }
        const int window = d().horizWinTb.value;
        d().horizTb.value = 0;
        Main_RecallInit();
        EXPECT_EQ(d().horizTb.value, stop) << "the recall left the main time base faster than the knob goes";
        EXPECT_EQ(d().horizWinTb.value, window);
        d().horizTb.value = stop + 2;
        d().horizWinTb.value = stop + 2;
        Main_RecallInit();
        EXPECT_EQ(d().horizTb.value, stop + 2);
    }
}

// A recalled or written setup's window and zoom time bases keep to the main
// as the time/div knob keeps them (4K, one channel: the least main is 6,
// 200 ns, with two channels 7): the window never slower than the main, faster
// only while the main is at the least; in the dual view the window is the
// main and the zoom 1 to 9 steps faster.
TEST_F(PanelSetup, ARecalledSetupKeepsItsTimeBasesAsTheKnobKeepsThem)
{
    struct Case {
        const char* name;
        int dual, main, window, zoom;
        int wantMain, wantWindow, wantZoom;
    };
    const Case cases[] = {
        {"window slower than the main", 0, 12, 20, 14, 12, 12, 14},
        {"window faster than a main above the least", 0, 20, 10, 14, 20, 20, 14},
        {"window faster than the least main", 0, 6, 2, 14, 6, 2, 14},
        {"window faster than the two channels' least main", 0, 7, 5, 14, 7, 5, 14},
        {"window faster than a main just above the least", 0, 8, 5, 14, 8, 8, 14},
        {"main faster than the least", 0, 0, 3, 14, 6, 3, 14},
        {"as the knob leaves them", 0, 12, 12, 14, 12, 12, 14},
        {"dual: window apart from the main", 1, 20, 10, 15, 20, 20, 15},
        {"dual: zoom slower than the main", 1, 20, 20, 25, 20, 20, 19},
        {"dual: zoom as slow as the main", 1, 20, 20, 20, 20, 20, 19},
        {"dual: zoom over 9 steps faster", 1, 20, 20, 5, 20, 20, 11},
        {"dual: main faster than the least", 1, 2, 2, 0, 6, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d().mulWin.max = 1;
        d().mulWin.value = c.dual;
        d().dispFormat.value = 0;
        d().horizTb.value = c.main;
        d().horizWinTb.value = c.window;
        d().minorTb.value = c.zoom;
        Main_RecallInit();
        EXPECT_EQ(d().horizTb.value, c.wantMain);
        EXPECT_EQ(d().horizWinTb.value, c.wantWindow);
        EXPECT_EQ(d().minorTb.value, c.wantZoom);
    }
    d().mulWin.value = 0;
}

// XY takes both channels: entering it leaves 1M or 2M for 512K.
TEST_F(PanelSetup, EnteringXYFallsBackFromALongRecord)
{
    for (int depth : {4, 5}) {
        SCOPED_TRACE(depth);
        // XY turned CH2 on and moved the time base: one channel again, at the fast time base.
        show(1, 0);
        d().horizTb.value = d().horizWinTb.value = 12;
        d().dispFormat.value = 0;
        d().acqStoreDepth.value = depth;
        d().runState.value = RUN_STATE_AUTO;
        Main_RecallInit();
        ASSERT_EQ(d().acqStoreDepth.value, depth);
        EnterXYMode();
        EXPECT_EQ(d().acqStoreDepth.value, 3);
        d().dispFormat.value = 0;
        Main_RecallInit();
    }
}

// DEFAULT SETUP gives the factory setup, twice in a row still undoes to the
// setup from before the first press, and keeps the colour scheme.
TEST_F(PanelSetup, DefaultSetupAndItsUndo)
{
    const DsoSetup f = factory();
    d().ch[0].vb.value = f.ch[0].vb.value + 2;
    d().horizWinTb.value = d().horizTb.value = f.horizWinTb.value + 3;  // as the time/div knob leaves them
    d().dispPersist.value = 5;
    d().colorScheme.value = 3;
    // A model that limits the menu item to 0 still has its menu shown after the undo.
    d().dispMenu.max = 0;
    const DsoSetup user = d();

    press_on(MENU_ID_CH1, KEY_DEFAULT);
    EXPECT_EQ(d().menuId.value, MENU_ID_DEFAULT);
    EXPECT_TRUE(shown(MSG_DEFAULT_SETUP_RECALLED));
    EXPECT_EQ(d().ch[0].vb.value, f.ch[0].vb.value);
    EXPECT_EQ(d().horizWinTb.value, f.horizWinTb.value);
    EXPECT_EQ(d().dispPersist.value, f.dispPersist.value);
    EXPECT_EQ(d().colorScheme.value, 3) << "the colour scheme stays";

    input_key(KEY_DEFAULT);
    input_key(KEY_F1);
    EXPECT_EQ(d().ch[0].vb.value, user.ch[0].vb.value);
    EXPECT_EQ(d().horizWinTb.value, user.horizWinTb.value);
    EXPECT_EQ(d().dispPersist.value, user.dispPersist.value);
    EXPECT_EQ(d().dispMenu.value, 1);
}

// Item 3 (CH2 x1): the test runs on the factory setup with CH2 alone; accept
// gives the earlier setup back with CH2's probe at x1 and the CH1 page.
TEST_F(PanelSetup, ProbeCheckAcceptSetsTheCheckedProbe)
{
    d().ch[1].probe.value = 1;
    d().ch[0].pos.value = 40;
    d().horizWinTb.value = d().horizTb.value = factory().horizWinTb.value + 2;  // as the time/div knob leaves them
    const DsoSetup user = d();
    input_key(KEY_PROBE_CHECK);
    EXPECT_EQ(d().menuId.value, MENU_ID_PROBE_CHECK);
    EXPECT_EQ(d().probeCheckOn, 1);
    d().probeCheckItem.value = 3;
    input_key(KEY_F2);
    ASSERT_EQ(TestProbeChk(), 1);
    EXPECT_EQ(d().ch[0].disp.value, 0);
    EXPECT_EQ(d().ch[1].disp.value, 1);
    EXPECT_EQ(d().ch[1].pos.value, -50);
    EXPECT_EQ(d().ch[1].probe.value, 0);
    EXPECT_EQ(d().trigSrc.value, 1);
    EXPECT_EQ(d().menuId.value, MENU_ID_PROBE_CHECK);

    const int before = d().ch[1].pos.value;
    input_key(KEY_F2);
    EXPECT_EQ(d().ch[1].pos.value, before) << "a second start does nothing";

    input_key(KEY_F3);
    EXPECT_EQ(TestProbeChk(), 0);
    EXPECT_EQ(d().probeCheckOn, 0);
    EXPECT_EQ(d().menuId.value, MENU_ID_CH1);
    EXPECT_EQ(d().ch[1].probe.value, 0);
    EXPECT_EQ(d().ch[0].pos.value, user.ch[0].pos.value);
    EXPECT_EQ(d().ch[0].disp.value, user.ch[0].disp.value);
    EXPECT_EQ(d().horizWinTb.value, user.horizWinTb.value);
}

// Every way out of a running test leaves the user's setup in force, never
// the factory setup the test ran on; keys other than the page's four do not
// reach anything while it runs.
TEST_F(PanelSetup, AbandonedProbeCheckRestoresTheEarlierSetup)
{
    const int userTb = factory().horizWinTb.value + 2;
    struct Case {
        const char* name;
        int key;
        int page;
    };
    const Case cases[] = {
        {"cancel", KEY_F4, MENU_ID_UTILITY},
        {"another probe chosen", KEY_F1, MENU_ID_PROBE_CHECK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d().horizWinTb.value = d().horizTb.value = userTb;  // as the time/div knob leaves them
        d().ch[0].pos.value = 40;
        input_key(KEY_PROBE_CHECK);
        d().probeCheckItem.value = 0;
        input_key(KEY_F2);
        ASSERT_EQ(TestProbeChk(), 1);
        ASSERT_NE(d().horizWinTb.value, userTb);
        input_key(KEY_CH2);
        input_key(KEY_ACQ);
        EXPECT_EQ(d().menuId.value, MENU_ID_PROBE_CHECK) << "other keys are held off";
        input_key(c.key);
        EXPECT_EQ(TestProbeChk(), 0);
        EXPECT_EQ(d().horizWinTb.value, userTb);
        EXPECT_EQ(d().ch[0].pos.value, 40);
        EXPECT_EQ(d().menuId.value, c.page);
        d().probeCheckOn = 0;
    }
    d().probeCheckItem.value = 0;
    press_on(MENU_ID_PROBE_CHECK, KEY_F1);
    EXPECT_EQ(d().probeCheckItem.value, 1);
}

TEST_F(PanelSetup, RunStopDoesNothingOverATextWindowOrAPlayback)
{
    d().runState.value = RUN_STATE_AUTO;
    d().textWinOn = 1;
    input_key(KEY_RUN_STOP);
    EXPECT_EQ(CheckSysStateIsStop(), 0);
    d().textWinOn = 0;
    d().recordMode.value = 2;
    input_key(KEY_RUN_STOP);
    EXPECT_EQ(CheckSysStateIsStop(), 0);
    EXPECT_EQ(g_statusRedraws, 0);

    d().recordMode.value = 0;
    d().pfStart.value = 1;
    input_key(KEY_RUN_STOP);
    EXPECT_NE(CheckSysStateIsStop(), 0);
    EXPECT_EQ(d().pfStart.value, 0) << "a running pass/fail test stops";
    EXPECT_EQ(g_statusRedraws, 1) << "the acquisition-state cell";
    d().acqStoreDepth.value = 5;
    show(1, 1);
    input_key(KEY_RUN_STOP);
    EXPECT_EQ(CheckSysStateIsStop(), 0);
    EXPECT_EQ(d().acqStoreDepth.value, 3) << "a 2M no longer allowed falls back on restart";
}

TEST_F(PanelSetup, HelpOpensTheTopicPageAndExitReturns)
{
    press_on(MENU_ID_ACQ, KEY_HELP);
    EXPECT_EQ(d().menuId.value, MENU_ID_HELP_TOPIC);
    EXPECT_TRUE(shown(MSG_HELP_PRESS_A_KEY));
    m_messages.clear();
    input_key(KEY_HELP);
    EXPECT_EQ(m_messages.ids(), std::vector<int>{MSG_HIDE})
        << "already in the help: refused, the message box only hidden";
    input_key(KEY_F5);
    EXPECT_EQ(d().menuId.value, MENU_ID_ACQ);
}

TEST_F(PanelSetup, AssistantSwitchesOnOnlyWhereUsable)
{
    d().runState.value = RUN_STATE_AUTO;
    d().dispPersist.value = 0;
    d().bodeAssiantSwi.value = 0;
    press_on(MENU_ID_BODE_ASSIANT, KEY_F1);
    EXPECT_EQ(d().bodeAssiantSwi.value, 0) << "CH2 is off";
    show(1, 1);
    input_key(KEY_F1);
    EXPECT_EQ(d().bodeAssiantSwi.value, 1);
    EXPECT_TRUE(shown(MSG_BODE_ASSISTANT_ON));
    d().dispPersist.value = 3;
    SyncBodeAssiant();
    EXPECT_EQ(d().bodeAssiantSwi.value, 0) << "persistence breaks a condition";
    input_key(KEY_F6);
    EXPECT_EQ(d().menuId.value, MENU_ID_UTILITY_OPTION);
    input_key(KEY_F2);
    EXPECT_EQ(d().menuId.value, MENU_ID_BODE_ASSIANT);
}

int g_clockCell = 0;
void count_clock_cell() { ++g_clockCell; }

// MENU OFF draws the information bar's last cell (the clock while no menu is
// shown) in the same press, not at the clock's next half-minute redraw;
// MENU ON gives the knob its function back.
TEST_F(PanelSetup, MenuOffDrawsTheLastInformationCellAtOnce)
{
    void (*const probe)() = e_show.measure.showProbe;
    e_show.measure.showProbe = count_clock_cell;
    g_clockCell = 0;
    d().multKnobFunc.value = 5;
    input_key(KEY_F0);
    EXPECT_EQ(d().dispMenu.value, 0);
    EXPECT_EQ(g_clockCell, 1);
    EXPECT_EQ(d().multKnobFunc.value, 0) << "the knob has nothing to adjust without the menu";
    input_key(KEY_F0);
    EXPECT_EQ(d().dispMenu.value, 1);
    EXPECT_EQ(d().multKnobFunc.value, 5);
    e_show.measure.showProbe = probe;
}

// A panel key whose slot holds no handler changes nothing and shows nothing.
TEST_F(PanelSetup, KeysWithoutAHandlerChangeNothing)
{
    const KeyEvent& t = *get_key_event_address();
    int empty = 0;
    for (int key = KEY_TRIG; key <= KEY_ID_MAX; ++key) {
        const int slot = Key_ScopeSlot(key, 0);
        if (t.handler[static_cast<std::size_t>(slot)] != nop<void>) continue;
        ++empty;
        SCOPED_TRACE(key);
        d().lastKey = key;
        const DsoSetup before = d();
        m_messages.clear();
        input_key(key);
        EXPECT_EQ(std::memcmp(&before, &d(), sizeof(DsoSetup)), 0);
        EXPECT_TRUE(m_messages.ids().empty());
    }
    EXPECT_GE(empty, 3) << "29, 35 and 36 have none";
}

}  // namespace
