// The horizontal knobs, the single and dual window and the horizontal and
// display pages on the started firmware: the knob limits and steps at the
// ends of the time-base range, the zoom arithmetic, the page options.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/horiz_position.h"
#include "opt/kernel_recall.h"
#include "opt/kernel_run_param.h"
#include "opt/key_disp_mode.h"
#include "opt/key_display_menu.h"
#include "opt/key_event.h"
#include "opt/key_horiz_knob.h"
#include "opt/key_horiz_menu.h"
#include "opt/key_menu_onoff.h"
#include "opt/mark.h"
#include "opt/mult_win.h"
#include "opt/pthread_event.h"
#include "opt/store_depth.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_disp_event.h"
#include "support/firmware_process.h"
#include "support/message_capture.h"
#include "support/started_firmware.h"

namespace {

using testsupport::StartedFirmware;
// A model with the dual window and every record length.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(
    new StartedFirmware([](const testsupport::TempRoot& root) { root.write_file("/kvx4813r", ""); }));

int g_windowBarDraws = 0;
void count_window_bar() { ++g_windowBarDraws; }

std::int64_t T(int id) { return GetTimeBase248(id); }

class Horiz : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(StartedFirmware::s_exit, 0);
        m_setup = *get_dso_address();
        m_bar = e_show.status.showWindowBar;
        DsoSetup& d = dsetup();
        d.menuId.value = MENU_ID_HORIZ;
        d.dispMenu.value = 1;
        d.mulWin.value = 0;
        d.winSel.value = 0;
        d.dispFormat.value = 0;
        d.horizTbFine.value = 0;
        d.horizFineTbId.value = 0;
        d.horzTimeFineSwi.value = 0;
        d.runState.value = RUN_STATE_AUTO;
        Mark_ClrAll();
        ClrCancelAllMark();
    }
    void TearDown() override
    {
        *get_dso_address() = m_setup;
        e_show.status.showWindowBar = m_bar;
        Store_Init();
    }
    static DsoSetup& dsetup() { return *get_dso_address(); }
    // The dual view on the horizontal page 2 at 200 us/div with the zoom time
    // base `zoomTb`, auto-play off; the test puts the zoom window.
    static void auto_play_page(int zoomTb)
    {
        DsoSetup& d = dsetup();
        d.mulWin.value = 1;
        d.menuId.value = MENU_ID_HORIZ_PAGE2;
        d.horizTb.value = 15;
        d.minorTb.value = zoomTb;
        d.autoPlayOn = 0;
    }
    // Auto-play's key as its handler runs, under the display mutex.
    static void press_auto_play()
    {
        LockAutoDispMutex();
        DoKeyOption2InMenuHorizPage2();
        UnlockAutoDispMutex();
    }
    static bool auto_play_ended()
    {
        return testsupport::eventually([] { return CheckAutoPlay() == 0; }, std::chrono::seconds(10));
    }
    // Joins the worker of an auto-play that has ended: its last message is out.
    static void join_auto_play()
    {
        Pth_CancelPth(Pth_GetRecord()->autoPlayThread);
        Pth_GetRecord()->autoPlayThread = 0;
    }
    DsoSetup m_setup{};
    testsupport::MessageCapture m_messages;
    void (*m_bar)() = nullptr;
};

// While stopped the trigger may go 5000 main divisions either way, fewer when
// that does not fit the position's word.
TEST_F(Horiz, StopBoundsOfTheTriggerPosition)
{
    struct Case {
        std::int64_t mainPs, windowPs;
        std::int32_t bound;
    };
    const Case cases[] = {
        {1000000, 1000000, 200000},             // 1 us both: 5000 divisions of 40 units
        {T(0), T(0), 200000},                   // the fastest time base
        {T(31), T(13), 2120000000},             // 40 s over 40 us: 53 divisions fit, 54 do not
        {T(15), T(6), 5000 * 40 * 1000},        // main 1000 times the window
        {T(15), 0, 0},                          // no window time base: no room
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mainPs << " over " << c.windowPs);
        EXPECT_EQ(Key_LimitHorizTimeWhenStop(c.mainPs, c.windowPs), c.bound);
    }

    DsoSetup& d = dsetup();
    d.runState.value = RUN_STATE_STOP;
    d.horizTb.value = 15;
    d.horizWinTb.value = 15;
    d.waveArea.trigHorizPos.value = 199990;
    HorizTimeChangeId(0, 100, 0);
    EXPECT_EQ(d.waveArea.trigHorizPos.max, 200000);
    EXPECT_EQ(d.waveArea.trigHorizPos.min, -200000);
    EXPECT_EQ(d.waveArea.trigHorizPos.value, 200000) << "a turn past the bound stops at it";
}

// One detent moves the trigger by one unit (1/40 division), accelerated
// a + 1 units; with the fine-time switch at 1 exactly one division.
TEST_F(Horiz, HorizontalPositionStepsByTheFineSwitchAndAcceleration)
{
    struct Case {
        int fineSwitch, accel, direction, moved;
    };
    const Case cases[] = {
        {0, 0, 0, 1}, {0, 10, 0, 11}, {0, 14, 1, -15}, {1, 0, 0, 40}, {1, 10, 1, -40}, {1, 20, 0, 40},
    };
    DsoSetup& d = dsetup();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "switch " << c.fineSwitch << " accel " << c.accel);
        d.horzTimeFineSwi.value = c.fineSwitch;
        d.waveArea.trigHorizPos.value = 100;
        HorizTimeChangeId(c.direction, c.accel, 0);
        EXPECT_EQ(d.waveArea.trigHorizPos.value - 100, c.moved);
    }
    d.waveArea.trigHorizPos.value = 77;
    CtrlHorizTime(2);
    EXPECT_EQ(d.waveArea.trigHorizPos.value, 0) << "the push centres the trigger";
    EXPECT_EQ(Dso_GetHorizTrigtime(), 0);
}

// The position change programs the trigger time: position x window time/div / 40.
TEST_F(Horiz, PositionTurnProgramsTheTriggerTime)
{
    DsoSetup& d = dsetup();
    d.horizTb.value = 15;
    d.horizWinTb.value = 15;
    d.waveArea.trigHorizPos.value = 0;
    d.horzTimeFineSwi.value = 1;
    CtrlHorizTime(0);
    EXPECT_EQ(d.waveArea.trigHorizPos.value, 40) << "a left turn raises the position by one division";
    EXPECT_EQ(Dso_GetHorizTrigtime(), T(15));
    CtrlHorizTime(1);
    CtrlHorizTime(1);
    EXPECT_EQ(d.waveArea.trigHorizPos.value, -40) << "a right turn lowers it";
    EXPECT_EQ(Dso_GetHorizTrigtime(), -T(15));
}

// Coarse steps at both ends of the range: nothing past the fastest or the
// slowest window time base; fine steps never below the fastest one.
TEST_F(Horiz, CoarseAndFineStepsAtTheEndsOfTheRange)
{
    DsoSetup& d = dsetup();
    struct Case {
        int fine;      // fine time base on
        int window, step, direction;
        int windowAfter, stepAfter;
    };
    const int top = d.horizWinTb.max;
    const int bottom = d.horizWinTb.min;
    const Case cases[] = {
        {0, bottom, 0, 0, bottom, 0},            // fastest: a right turn does nothing
        {0, bottom + 1, 0, 0, bottom, 0},
        {0, top, 0, 1, top, 0},                  // slowest: a left turn stays there
        {0, top - 1, 0, 1, top, 0},
        {1, bottom, 0, 0, bottom, 0},            // fine at the fastest: nothing
        {1, bottom + 1, 50, 0, bottom + 1, 50},  // T(1, 50) = T(0): nothing
        {1, top, 1, 1, top, 0},                  // the last fine step back to the slowest coarse value
        {1, top, 0, 1, top, 0},
        {1, 16, 0, 1, 17, 50},                   // T(17, 50) = T(16)
        {1, 17, 50, 1, 17, 49},
        {1, 17, 49, 0, 17, 50},
        {1, 18, 60, 0, 17, 1},                   // past the fine maximum into the next faster id
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "fine " << c.fine << " window " << c.window << " step " << c.step
                                          << " direction " << c.direction);
        d.horizTbFine.value = c.fine;
        d.horizWinTb.value = c.window;
        d.horizFineTbId.max = Key_FineTbMax(c.window);
        d.horizFineTbId.value = c.step;
        // No fine one-shot pending (the coarse one only acts on a fine step above 0).
        Key_SetTbGotoFineAdjust(0);
        ModifyTbInYTMode(c.direction == 0 ? 0 : 1);
        EXPECT_EQ(d.horizWinTb.value, c.windowAfter);
        EXPECT_EQ(d.horizFineTbId.value, c.stepAfter);
    }
    d.horizWinTb.value = 17;
    d.horizFineTbId.value = 49;
    EXPECT_EQ(GetTimeBaseVal(17, 49), T(16) + (T(17) - T(16)) / 50);
    float r = 0;
    GetFineTbCtrlRatio(&r);
    EXPECT_FLOAT_EQ(r, static_cast<float>(T(17)) / static_cast<float>(GetTimeBaseVal(17, 49)));
}

// Turning the time/div knob from the fastest to the slowest time base and
// back passes every id once; the main time base follows, never faster than
// the smallest acquisition time base; the clock divider follows the window.
TEST_F(Horiz, TimeDivKnobWalksTheWholeRange)
{
    DsoSetup& d = dsetup();
    d.horizWinTb.value = d.horizWinTb.min;
    Kernel_SetupSysTimeBase(d.horizWinTb.value);
    // Each detent redraws the held frame, whose zoom is limited against the
    // time base it was taken at: as if taken at the fastest one, the walk is
    // never held back.
    std::atomic_ref<std::int32_t>(get_horiz_position_event_address()->acqTb).store(d.horizWinTb.min);
    const int minAcq = Kernel_GetMinAcqTB(GetAcqFDAT());
    for (int id = d.horizWinTb.min + 1; id <= d.horizWinTb.max; ++id) {
        DoKeyTime_base_turn_left();
        ASSERT_EQ(d.horizWinTb.value, id);
        EXPECT_EQ(d.horizTb.value, std::max(id, minAcq)) << id;
        EXPECT_EQ(static_cast<std::uint32_t>(Sync_GetDivFreqCnt()), Calc_FpgaDivFreqFactor(id)) << id;
    }
    DoKeyTime_base_turn_left();
    EXPECT_EQ(d.horizWinTb.value, d.horizWinTb.max) << "no step past the slowest";
    for (int id = d.horizWinTb.max - 1; id >= d.horizWinTb.min; --id) {
        DoKeyTime_base_turn_right();
        ASSERT_EQ(d.horizWinTb.value, id);
    }
    DoKeyTime_base_turn_right();
    EXPECT_EQ(d.horizWinTb.value, d.horizWinTb.min) << "no step past the fastest";
}

// In peak detect the envelope is drawn only where the time base allows it:
// each time/div detent says so to the display.
TEST_F(Horiz, TimeDivDetentsTellTheDisplayWhetherPeakDetectHolds)
{
    DsoSetup& d = dsetup();
    d.acqMode.value = 1;
    d.acqStoreDepth.value = 0;
    const int boundary = Store_GetOverFreqAcqTB() + 2;  // the fastest time base with peak detect
    d.horizWinTb.value = boundary - 3;
    Kernel_SetupSysTimeBase(d.horizWinTb.value);
    std::atomic_ref<std::int32_t>(get_horiz_position_event_address()->acqTb).store(d.horizWinTb.min);
    WaveDispParam& p = get_disp_wave_event_address()->param;
    for (int step = 0; step < 6; ++step) {
        p.acqModeMenu = 7;  // neither answer
        DoKeyTime_base_turn_left();
        EXPECT_EQ(p.acqModeMenu, GetMainTimeBaseID() >= boundary ? 1 : 0) << "main time base " << GetMainTimeBaseID();
    }
    ASSERT_GE(GetMainTimeBaseID(), boundary);
    p.acqModeMenu = 7;
    for (int step = 0; step < 6; ++step) DoKeyTime_base_turn_right();
    EXPECT_EQ(p.acqModeMenu, 0) << "back below the boundary: no envelope";
}

// Dual window: the zoom window stays 1 to 9 steps faster than the main one.
TEST_F(Horiz, DualWindowTimeBasesKeepTheZoomRange)
{
    DsoSetup& d = dsetup();
    d.mulWin.value = 1;
    struct Case {
        int winSel, main, zoom, direction;
        int mainAfter, zoomAfter, msg;  // msg 0: none
    };
    const Case cases[] = {
        {1, 20, 11, 0, 20, 11, MSG_ZOOM_TB_LIMIT_FAR},   // delta 9: the zoom stays
        {1, 20, 19, 1, 20, 19, MSG_ZOOM_TB_LIMIT_NEAR},  // delta 1: the zoom stays
        {1, 20, 19, 0, 20, 18, 0},   // away from a limit: steps, no limit told
        {1, 20, 11, 1, 20, 12, 0},
        {1, 20, 15, 0, 20, 14, 0},
        {1, 20, 15, 1, 20, 16, 0},
        {0, 20, 15, 0, 19, 14, 0},   // main selected: both step
        {0, 20, 19, 1, 21, 19, 0},   // delta 1: only the main steps
        {0, 20, 11, 0, 19, 11, 0},   // delta 9: only the main steps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "sel " << c.winSel << " main " << c.main << " zoom " << c.zoom);
        m_messages.clear();
        d.winSel.value = c.winSel;
        d.horizTb.value = c.main;
        d.horizWinTb.value = c.main;
        d.minorTb.value = c.zoom;
        ChangeTbWhenDoubleWin(c.direction);
        EXPECT_EQ(d.horizTb.value, c.mainAfter);
        EXPECT_EQ(d.horizWinTb.value, c.mainAfter) << "the window follows the main time base";
        EXPECT_EQ(d.minorTb.value, c.zoomAfter);
        const auto m = m_messages.ids();
        if (c.msg != 0) EXPECT_EQ(m, std::vector<int>{c.msg});
        else EXPECT_TRUE(m.empty());
    }
}

TEST_F(Horiz, ZoomTimeBaseWhenTheDualViewComesOn)
{
    DsoSetup& d = dsetup();
    d.mulWin.value = 1;
    const int minAcq = Kernel_GetMinAcqTB(GetAcqFDAT());
    struct Case {
        int main, window, zoomBefore, zoomAfter;
    };
    const Case cases[] = {
        {20, 20, 3, 19},                            // one step faster whatever it was
        {20, 20, 25, 19},
        {minAcq + 6, minAcq - 1, 0, minAcq - 1},    // window below the acquisition: the window id
        {minAcq + 10, minAcq - 1, 0, minAcq + 1},   // more than 9 below: main - 9
        {d.minorTb.min, d.minorTb.min, 5, d.minorTb.min},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "main " << c.main << " window " << c.window);
        d.horizTb.value = c.main;
        d.horizWinTb.value = c.window;
        d.minorTb.value = c.zoomBefore;
        SetWinTbWhenToDubleWin();
        EXPECT_EQ(d.minorTb.value, c.zoomAfter);
    }
}

TEST_F(Horiz, ZoomGeometry)
{
    DispWinPos out{};
    const DispWinPos a{0, 100}, b{150, 10};
    Mult_ValidWinMinorCal(&out, &a, &b);
    EXPECT_EQ(out.length, 0) << "disjoint ranges";

    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float zoom, pos;
        DispWinPos disp, data;
    };
    const Case cases[] = {
        {1.0f, 320.0f, {0, 3200}, {400, 2800}},
        {2.0f, 320.0f, {800, 1600}, {800, 1600}},
        {2.0f, 0.0f, {-800, 1600}, {400, 400}},      // the left end: valid from the record's data on
        {4.0f, 640.0f, {2800, 800}, {2800, 800}},    // the right end
        {10.0f, 640.0f, {3040, 320}, {3040, 320}},
        // What a recalled setup may hold: no overflow, the place held to the wave area.
        {2.0f, kInf, {2400, 1600}, {2400, 1200}},
        {2.0f, -1e30f, {-800, 1600}, {400, 400}},
        {2.0f, kNaN, {800, 1600}, {800, 1600}},
        {kNaN, 320.0f, {0, 3200}, {400, 2800}},
        {kInf, 320.0f, {1600, 0}, {1600, 0}},
        {1e-30f, 320.0f, {1600 - INT32_MAX / 2, INT32_MAX}, {400, 3200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "zoom " << c.zoom << " at " << c.pos);
        const MinorWinRange r = Mult_MinorWinRange({0, 3200}, {400, 3200}, c.zoom, c.pos, 640);
        EXPECT_EQ(r.disp.start, c.disp.start);
        EXPECT_EQ(r.disp.length, c.disp.length);
        EXPECT_EQ(r.data.start, c.data.start);
        EXPECT_EQ(r.data.length, c.data.length);
    }

    DsoSetup& d = dsetup();
    d.horizTb.value = 15;
    d.minorTb.value = 15;
    d.minorWinPos.value = 320.0f;
    EXPECT_FLOAT_EQ(GetWindowZoom(), 1.0f);
    float left = -1, right = -1;
    GetMinorWinFramePos(&left, 0);
    GetMinorWinFramePos(&right, 1);
    EXPECT_FLOAT_EQ(left, 320.0f - WINC_AREA_XLEN / 2.0f);
    EXPECT_FLOAT_EQ(right, 320.0f + WINC_AREA_XLEN / 2.0f) << "equal time bases: the frame spans the wave area";
    d.minorTb.value = 12;  // 20 us under 200 us
    EXPECT_FLOAT_EQ(GetWindowZoom(), 10.0f);
    GetMinorWinFramePos(&left, 0);
    EXPECT_FLOAT_EQ(left, 320.0f - WINC_AREA_XLEN / 20.0f);
}

// The zoom frame moves by 1/zoom columns, or 1/(depth/800) when the zoom is
// deeper than the record per column; it stops at the ends; the push centres it.
TEST_F(Horiz, ZoomFrameMovesAndStopsAtTheEnds)
{
    DsoSetup& d = dsetup();
    d.mulWin.value = 1;
    d.horizTb.value = 15;
    struct Case {
        int zoomTb;
        float step;
    };
    const Case cases[] = {{14, 1.0f / 2.5f}, {13, 1.0f / 5.0f}, {12, 1.0f / 5.0f}};  // 4K: 5 points a column
    for (const Case& c : cases) {
        d.minorTb.value = c.zoomTb;
        EXPECT_FLOAT_EQ(GetMinorWinMoveStep(), c.step) << c.zoomTb;
    }
    d.minorTb.value = 14;
    d.minorWinPos.value = 639.9f;
    CtrlMajorWinFrameMove(0, 1);
    EXPECT_FLOAT_EQ(d.minorWinPos.value, 640.0f);
    CtrlMajorWinFrameMove(0, 1);
    EXPECT_FLOAT_EQ(d.minorWinPos.value, 640.0f);
    d.minorWinPos.value = 0.1f;
    CtrlMajorWinFrameMove(1, 1);
    EXPECT_FLOAT_EQ(d.minorWinPos.value, 0.0f);
    CtrlMajorWinFrameMove(2, 0);
    EXPECT_FLOAT_EQ(d.minorWinPos.value, static_cast<float>(WINC_AREA_XLEN / 2));
}

TEST_F(Horiz, MarksToggleJumpAndClear)
{
    for (int p : {200, 100, 300}) Mark_SetClr(p);
    EXPECT_EQ(Mark_GetValidMarkPointCnt(), 3);
    EXPECT_EQ(Mark_GetMarkPointPos(1), 100);
    EXPECT_EQ(Mark_GetMarkPointPos(3), 300);
    Mark_SetClr(200);
    EXPECT_EQ(Mark_GetMarkPointPos(2), 300);
    Mark_SetClr(200);
    EXPECT_EQ(Mark_Jump(200, 1), 100);
    EXPECT_EQ(Mark_Jump(200, 0), 300);
    EXPECT_EQ(Mark_Jump(300, 1), 200);
    EXPECT_EQ(Mark_Jump(300, 0), 300) << "no mark right of the last one";
    Mark_ClrAll();
    EXPECT_EQ(CheckHaveMarkPoint(), 0);
    EXPECT_EQ(Mark_Jump(50, 0), 50);
    EXPECT_EQ(Mark_GetMarkPointPos(1), -1);
    for (int p = 0; p < 101; ++p) Mark_SetClr(p);
    EXPECT_EQ(Mark_GetValidMarkPointCnt(), MARK_POINT_MAX) << "the 101st finds no room";
    Mark_ClrAll();
}

// F4 toggles the mark at the zoom frame; F5 twice shows and removes the
// clear-all prompt; F5 then F4 clears every mark with message 73.
TEST_F(Horiz, MarkOptionsOfTheHorizontalPage)
{
    DsoSetup& d = dsetup();
    DoKeyOption4InMenuHoriz();
    EXPECT_EQ(m_messages.ids(), std::vector<int>{MSG_ONLY_IN_DUAL_YT_MARK}) << "no marks outside the dual view";
    d.mulWin.value = 1;
    d.minorWinPos.value = 123.7f;
    DoKeyOption4InMenuHoriz();
    d.minorWinPos.value = 300.0f;
    DoKeyOption4InMenuHoriz();
    EXPECT_EQ(Mark_GetValidMarkPointCnt(), 2);
    DoKeyOption3InMenuHoriz();  // to the mark on the left
    EXPECT_FLOAT_EQ(d.minorWinPos.value, 123.0f);
    DoKeyOption3InMenuHoriz();
    EXPECT_EQ(m_messages.ids().back(), MSG_NO_EARLIER_MARK);
    DoKeyOption2InMenuHoriz();
    EXPECT_FLOAT_EQ(d.minorWinPos.value, 300.0f);

    d.lastKey = KEY_F1;
    DoKeyOption5InMenuHoriz();
    EXPECT_EQ(CheckCancelAllMark(), 1);
    d.lastKey = KEY_F5;
    DoKeyOption5InMenuHoriz();
    EXPECT_EQ(CheckCancelAllMark(), 0) << "F5 again removes the prompt";
    d.lastKey = KEY_F1;
    DoKeyOption5InMenuHoriz();
    d.lastKey = KEY_F5;
    DoKeyOption4InMenuHoriz();
    EXPECT_EQ(Mark_GetValidMarkPointCnt(), 0);
    EXPECT_EQ(m_messages.ids().back(), MSG_ALL_MARKS_CLEARED);
}

// Auto-play started one step short of the end runs one step and reports 79.
TEST_F(Horiz, AutoPlayOneStepShortOfTheEnd)
{
    DsoSetup& d = dsetup();
    auto_play_page(14);
    d.minorWinPos.value = 640.0f - GetMinorWinMoveStep() / 2;
    // Pressed as a key handler runs, with the display mutex held: the worker's
    // step redraws under it, so it waits until the handler is done.
    LockAutoDispMutex();
    DoKeyOption2InMenuHorizPage2();
    EXPECT_EQ(d.winSel.value, 1) << "auto-play moves the zoom window";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FLOAT_EQ(std::atomic_ref<float>(d.minorWinPos.value).load(), 640.0f - GetMinorWinMoveStep() / 2)
        << "a step drew while a key handler held the display";
    UnlockAutoDispMutex();
    ASSERT_TRUE(auto_play_ended());
    join_auto_play();
    EXPECT_EQ(m_messages.ids().back(), MSG_AUTO_PLAY_AT_END);
    EXPECT_FLOAT_EQ(std::atomic_ref<float>(d.minorWinPos.value).load(), 640.0f);
    EXPECT_EQ(std::atomic_ref<std::int32_t>(d.autoPlayOn).load(), 0);

    DoKeyOption2InMenuHorizPage2();
    EXPECT_EQ(m_messages.ids().back(), MSG_AUTO_PLAY_AT_END) << "at the end it does not start";
    EXPECT_EQ(CheckAutoPlay(), 0);
}

// The page is drawn while auto-play runs to its end: the worker clears the
// flag without the display mutex while a key handler draws the page from it,
// and once it has ended the page shows it off.
TEST_F(Horiz, PageDrawnWhileAutoPlayEnds)
{
    DsoSetup& d = dsetup();
    auto_play_page(14);
    d.minorWinPos.value = 640.0f - 3 * GetMinorWinMoveStep();
    press_auto_play();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (CheckAutoPlay() != 0 && std::chrono::steady_clock::now() < until) {
        // As a key handler draws the page.
        LockAutoDispMutex();
        ShowCurrMenuList();
        UnlockAutoDispMutex();
    }
    ASSERT_EQ(CheckAutoPlay(), 0);
    join_auto_play();
    LockAutoDispMutex();
    ShowCurrMenuList();
    UnlockAutoDispMutex();
    EXPECT_EQ(Get_WholeMenuListParam()->items[2].state, ITEM_STATE_NORMAL) << "the auto-play button is not lit";
}

// A recall from the PC link's thread while auto-play runs rebuilds the
// instrument from the new setup: the auto-play of the old one ends with it,
// and nothing moves the recalled window afterwards.
TEST_F(Horiz, RecallFromAnotherThreadEndsAutoPlay)
{
    DsoSetup& d = dsetup();
    auto_play_page(10);
    d.minorWinPos.value = 0.0f;
    press_auto_play();
    ASSERT_EQ(CheckAutoPlay(), 1);
    const auto moved = [&] { return std::atomic_ref<float>(d.minorWinPos.value).load() > 0.0f; };
    ASSERT_TRUE(testsupport::eventually(moved, std::chrono::seconds(10))) << "auto-play never stepped";

    std::thread pcLink([] { Dso_RecallInit(); });
    pcLink.join();
    EXPECT_EQ(CheckAutoPlay(), 0);
    EXPECT_EQ(Pth_GetRecord()->autoPlayThread, pthread_t{0}) << "the worker is joined";
    EXPECT_EQ(std::atomic_ref<std::int32_t>(d.autoPlayOn).load(), 0);
}

TEST_F(Horiz, FineTimeBaseOptionOnlyWhereAllowed)
{
    DsoSetup& d = dsetup();
    d.menuId.value = MENU_ID_HORIZ_PAGE2;
    d.acqScan.value = 1;
    DoKeyOption3InMenuHorizPage2();
    EXPECT_EQ(d.horizTbFine.value, 0) << "not in roll mode";
    d.acqScan.value = 0;
    DoKeyOption3InMenuHorizPage2();
    EXPECT_EQ(d.horizTbFine.value, 1);
    EXPECT_EQ(Key_GetTbGotoFineAdjustFlag(), 1);
    d.horizFineTbId.value = 7;
    DoKeyOption3InMenuHorizPage2();
    EXPECT_EQ(d.horizTbFine.value, 0);
    EXPECT_EQ(d.horizFineTbId.value, 0) << "switching off cancels the fine step";
    EXPECT_EQ(Key_GetTbGotoCoastAdjustFlag(), 1);
    DoKeyOption4InMenuHorizPage2();
    EXPECT_EQ(d.horzTimeFineSwi.value, 1);
}

TEST_F(Horiz, PersistenceAndRefreshOptionsWrap)
{
    DsoSetup& d = dsetup();
    d.menuId.value = MENU_ID_DISPLAY;
    d.dispPersist.value = 8;
    d.acqScan.value = 0;
    DoKeyOption3InMenuDisplay();
    EXPECT_EQ(d.dispPersist.value, 0) << "infinite wraps to auto";
    DoKeyOption2InMenuDisplay();
    EXPECT_EQ(d.dispPersist.value, 8);
    d.mulWin.value = 1;
    DoKeyOption3InMenuDisplay();
    EXPECT_EQ(d.dispPersist.value, 8) << "no persistence in the dual view";
    EXPECT_EQ(m_messages.ids().back(), MSG_NOT_IN_DUAL_WIN_PERSIST);
    d.mulWin.value = 0;
    d.dispFormat.value = 2;
    DoKeyOption3InMenuDisplay();
    EXPECT_EQ(m_messages.ids().back(), MSG_NOT_IN_FFT_PERSIST);
    d.dispFormat.value = 0;

    d.menuId.value = MENU_ID_DISPLAY_PAGE2;
    d.screenFreshId.value = 0;
    DoKeyOption3InMenuDisplay2();
    EXPECT_EQ(d.screenFreshId.value, 3);
    DoKeyOption4InMenuDisplay2();
    EXPECT_EQ(d.screenFreshId.value, 0);
    d.waveArea.gridKind.value = 2;
    DoKeyOption1InMenuDisplay2();
    EXPECT_EQ(d.waveArea.gridKind.value, 0);
    DoKeyOption1InMenuDisplay();
    EXPECT_EQ(d.dispMode.value, m_setup.dispMode.value == 0 ? 1 : 0);
}

TEST_F(Horiz, XYEnteredFromFFTReturnsToFFT)
{
    DsoSetup& d = dsetup();
    d.menuId.value = MENU_ID_DISPLAY;
    d.filterType.value = 0;
    d.dispFormat.value = 2;
    d.horizWinTb.value = 10;
    d.horizTb.value = 10;
    DoKeyOption4InMenuDisplay();
    EXPECT_TRUE(CheckIsModeXY());
    EXPECT_EQ(d.horizWinTb.value, Store_GetOverFreqAcqTB() + 7);
    DoKeyOption4InMenuDisplay();
    EXPECT_TRUE(CheckIsModeFFT());
    EXPECT_EQ(d.horizWinTb.value, 10);
}

// The window bar is redrawn when the horizontal window changed, in the single
// view only, and that clears the change.
TEST_F(Horiz, WindowBarFollowsTheHorizontalWindow)
{
    e_show.status.showWindowBar = count_window_bar;
    g_windowBarDraws = 0;
    Horiz_ResetWinChgFlag();
    Set_WinBarChange();
    ShowStatWinBarPro();
    EXPECT_EQ(g_windowBarDraws, 0) << "the flag of the setup alone does not redraw";
    HorizDispWin rec{};
    std::int32_t interpolating = -1;
    Horiz_HorizCalculate(&interpolating, &rec);
    EXPECT_EQ(Horiz_CheckWinChg(), 1);
    dsetup().mulWin.value = 1;
    ShowStatWinBarPro();
    EXPECT_EQ(g_windowBarDraws, 0) << "no window bar in the dual view";
    dsetup().mulWin.value = 0;
    ShowStatWinBarPro();
    EXPECT_EQ(g_windowBarDraws, 1);
    EXPECT_EQ(Horiz_CheckWinChg(), 0);
    EXPECT_EQ(Check_WinBarChange(), 0);

    HorizWinRange window{}, record{};
    Horiz_GetWinInfo(&window, &record);
    EXPECT_EQ(record.head, 0);
    EXPECT_EQ(record.length, get_horiz_position_event_address()->acqPoints);
    if (interpolating == 0) {
        EXPECT_EQ(window.head, rec.head);
        EXPECT_EQ(window.length, rec.length);
    }
}

}  // namespace
