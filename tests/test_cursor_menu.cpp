// The cursor pages' options and the cursor and slope-level readouts, driven
// through the scope dispatcher of a firmware started once in this process.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "disp/cursor_disp.h"
#include "disp/menu_disp.h"
#include "disp/menu_item_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/kernel_key.h"
#include "opt/key_cursor_menu.h"
#include "opt/key_event.h"
#include "opt/key_mult_knob.h"
#include "opt/key_mult_knob_adjust.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/wave_icon_ctrl.h"
#include "support/key_page_fixture.h"
#include "support/started_firmware.h"

namespace {

using testsupport::StartedFirmware;
// Feeds keys to the dispatcher, or calls the readout functions directly, and checks the shared
// setup record, the overlay items and the texts that result. The environment registered here
// starts one firmware for the whole process, and googletest owns and deletes it. The tests
// therefore work on the same global records, and each sets the fields it depends on before it
// acts. Positions written to the setup are the input, and the expected strings follow from the
// scale chosen in the same test.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(
    new StartedFirmware([](const testsupport::TempRoot& root) { root.write_file("/kvx4813r", ""); }));

// Returns a reference to the firmware's own setup, so a value written through it is what the
// handlers and readouts see next.
DsoSetup& d() { return *get_dso_address(); }

class CursorPage : public testsupport::KeyPageTest {
protected:
    void SetUp() override
    {
        KeyPageTest::SetUp();
        // Set after the base set-up, so the test starts on the cursor page whatever page that
        // left.
        d().menuId.value = MENU_ID_CURSOR;
    }
    // The handler slot depends on the key and the page together, so the page is put back before
    // each key in case an earlier handler changed it.
    static void key(int k)
    {
        d().menuId.value = MENU_ID_CURSOR;
        Kernel_DoInputKey(k);
    }
    // The buffers start zeroed, so a readout that is not written stays an empty string; the checks
    // for "" on the unused axis rely on that.
    struct Texts {
        char t1[50] = {}, t2[50] = {}, v1[50] = {}, v2[50] = {}, dt[50] = {}, dv[50] = {}, hz[50] = {};
    };
    static Texts readouts()
    {
        Texts t;
        Create_CursorTextBoxData(t.t1, t.t2, t.v1, t.v2, t.dt, t.dv, t.hz);
        return t;
    }
};

// Compares the handler pointers in the key table without running them. F2 and F5 appear under both
// pages with different handlers, so a slot that ignored the page would fail; the knob's three keys
// are looked up with page 0.
TEST_F(CursorPage, OptionSlotsOfBothPages)
{
    const KeyEvent& t = *get_key_event_address();
    const struct {
        int key, page;
        void (*handler)();
    } cases[] = {
        {KEY_F1, MENU_ID_CURSOR, DoKeyOption1InMenuCursor},       {KEY_F2, MENU_ID_CURSOR, DoKeyOption2InMenuCursor},
        {KEY_F3, MENU_ID_CURSOR, DoKeyOption3InMenuCursor},       {KEY_F4, MENU_ID_CURSOR, DoKeyOption4InMenuCursor},
        {KEY_F5, MENU_ID_CURSOR, DoKeyOption5InMenuCursor},       {KEY_F6, MENU_ID_CURSOR, DoKeyOption6InMenuCursor},
        {KEY_F2, MENU_ID_CURSOR_OFF, DoKeyOption2InMenuCursorOff}, {KEY_F5, MENU_ID_CURSOR_OFF, DoKeyOption5InMenuCursorOff},
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.handler[static_cast<std::size_t>(Key_ScopeSlot(c.key, c.page))], c.handler) << c.key << " " << c.page;
    EXPECT_EQ(t.handler[static_cast<std::size_t>(Key_ScopeSlot(KEY_MULTI_RIGHT, 0))], DoKeyMultiknob1_turn_right);
    EXPECT_EQ(t.handler[static_cast<std::size_t>(Key_ScopeSlot(KEY_MULTI_LEFT, 0))], DoKeyMultiknob1_turn_left);
    EXPECT_EQ(t.handler[static_cast<std::size_t>(Key_ScopeSlot(KEY_MULTI_PUSH, 0))], DoKeyMultiknob1_push_down);
}

// The steps form one chain from type 0: each F1 starts from the type the last one left, and the
// fourth wraps from 3 to 0, which also takes the knob away from the cursors.
TEST_F(CursorPage, TypeStepsThroughTheKindsAndGivesTheKnobToTheCursors)
{
    struct Step {
        int type;
        int knob;
        int shown;  // overlay item shown, -1 none
    } steps[] = {
        {1, MULT_KNOB_CURSOR, WAVE_ICON_XCURSOR},
        {2, MULT_KNOB_CURSOR, WAVE_ICON_YCURSOR},
        {3, MULT_KNOB_CURSOR, WAVE_ICON_TRACK_CURSOR},
        {0, MULT_KNOB_NONE, -1},
    };
    d().cursorType.value = 0;
    d().cursorSrc.value = 0;
    for (const Step& s : steps) {
        key(KEY_F1);
        EXPECT_EQ(d().cursorType.value, s.type);
        EXPECT_EQ(d().multKnobFunc.value, s.knob) << s.type;
        // All three overlay items are checked at each step, so the kind just left must be hidden
        // as well as the new one shown; -1 matches none of them.
        for (int item : {WAVE_ICON_XCURSOR, WAVE_ICON_YCURSOR, WAVE_ICON_TRACK_CURSOR})
            EXPECT_EQ(GetWaveAreaIconItem(item), item == s.shown ? 1 : 0) << "type " << s.type << " item " << item;
    }
}

// F3 steps the source up and F2 down over 0 to 4, wrapping at both ends: 4 goes to 0, then 0 back
// to 4.
TEST_F(CursorPage, SourceWrapsAndIsLeftAloneWhileCursorsAreOffOrInXy)
{
    d().cursorType.value = 1;
    d().cursorSrc.value = 4;
    key(KEY_F3);
    EXPECT_EQ(d().cursorSrc.value, 0) << "RefB wraps to CH1";
    key(KEY_F2);
    EXPECT_EQ(d().cursorSrc.value, 4);
    d().cursorSrc.value = 1;
    key(KEY_F3);
    EXPECT_EQ(d().cursorSrc.value, 2);
    EXPECT_EQ(d().multKnobFunc.value, MULT_KNOB_NONE) << "the math trace is not shown";

    for (int format : {0, 1}) {
        d().dispFormat.value = format;
        // Format 0 is tried with the cursors off and format 1 with them on, so each pass has just
        // one reason for the keys to be ignored.
        d().cursorType.value = format == 0 ? 0 : 1;
        d().cursorSrc.value = 2;
        d().waveArea.cursorSel.value = 0;
        for (int k : {KEY_F2, KEY_F3, KEY_F4}) key(k);
        EXPECT_EQ(d().cursorSrc.value, 2) << "format " << format;
        EXPECT_EQ(d().waveArea.cursorSel.value, 0) << "format " << format;
    }
}

TEST_F(CursorPage, F4ChoosesWhichCursorTheKnobMoves)
{
    d().cursorType.value = 2;
    d().cursorSrc.value = 0;
    d().waveArea.cursorSel.value = 0;
    for (int expected : {1, 2, 0}) {
        // Cleared before each press, so the check below shows that every F4 hands the knob to the
        // cursors, not only the first.
        d().multKnobFunc.value = MULT_KNOB_NONE;
        key(KEY_F4);
        EXPECT_EQ(d().waveArea.cursorSel.value, expected);
        EXPECT_EQ(d().multKnobFunc.value, MULT_KNOB_CURSOR);
    }
}

// The trigger at column 0 and 2 ms/div.
TEST_F(CursorPage, TimeReadoutsWithTheirDifferenceAndReciprocal)
{
    d().cursorType.value = 1;
    d().cursorSrc.value = 0;
    d().waveArea.trigHorizPos.value = 0;
    Dso_SetTrigHorizDispPos(0);
    // Looks the time base up by value, 2 ms in picoseconds, so the test does not depend on its
    // place in the table; -1 stops at the assertion before it can be stored as an index.
    const int tb = [] {
        for (int id = 0; id < TIME_BASE_CNT; ++id)
            if (GetTimeBaseVal(id, 0) == 2'000'000'000) return id;
        return -1;
    }();
    ASSERT_GE(tb, 0);
    d().horizWinTb.value = tb;
    d().horizTb.value = tb;
    if (Dso_GetWindowTBID() != tb) GTEST_SKIP() << "the window time base is not the horizontal one here";
    // A column is 1000 units and a division 40 columns, so 75000 is 75 columns or 1.875 divisions,
    // which at 2 ms each gives 3.750 ms.
    d().waveArea.xCursor1.value = 75000;
    d().waveArea.xCursor2.value = -75000;
    Texts t = readouts();
    EXPECT_STREQ(t.t1, "3.750ms");
    EXPECT_STREQ(t.t2, "-3.750ms");
    EXPECT_STREQ(t.dt, "7.500ms");
    EXPECT_STREQ(t.hz, "133Hz") << "133333 mHz in three digits";
    // 75000 and 75500 both fall in column 75, so the difference is zero and has no reciprocal to
    // show.
    d().waveArea.xCursor2.value = 75500;
    t = readouts();
    EXPECT_STREQ(t.hz, "?") << "both cursors in one column";
    EXPECT_STREQ(t.dt, "0.000s");
    EXPECT_STREQ(t.v1, "") << "time cursors write no voltages";
}

TEST_F(CursorPage, VoltageReadoutsOfAChannelWithItsProbe)
{
    d().cursorType.value = 2;
    d().cursorSrc.value = 0;
    ChannelSetup& c = d().ch[0];
    c.pos.value = 0;
    c.probe.value = 1;  // 10x
    // The table is in microvolts. The fallback index 0 cannot pass unnoticed, because the
    // assertion on the scale below fails if 100 mV was not found.
    c.vb.value = [] {
        for (int id = 0; id < VOLT_BASE_CNT; ++id)
            if (volt_base[id] == 100000) return id;
        return 0;
    }();
    c.cntFine.value = 0;
    ASSERT_EQ(Dso_GetChVbVal(0, nullptr), 1'000'000) << "100 mV/div at the input, 1 V/div with the probe";
    // A division is 25 rows, so 100 is four divisions above the zero line: 4.00V at 1 V/div, and
    // 8.00V between the two cursors.
    d().waveArea.yCursor1.value = 100;
    d().waveArea.yCursor2.value = -100;
    const Texts t = readouts();
    EXPECT_STREQ(t.v1, "4.00V");
    EXPECT_STREQ(t.v2, "-4.00V");
    EXPECT_STREQ(t.dv, "8.00V");
    EXPECT_STREQ(t.t1, "");
}

TEST_F(CursorPage, AReferenceFromTheMathTraceReadsInDivisions)
{
    RefWaveRecord& r = get_dso_group_address()->refWave[0];
    const RefWaveHeader saved = r.head;
    r.head.dispFormat = 0;
    // With no volts/div index in the header there is no voltage scale, so the same 100 rows read
    // as 4.00div.
    r.head.vbId = -1;
    r.head.pos = 0;
    RefWaveRecord* shown = e_show.refA;
    e_show.refA = &r;
    d().cursorType.value = 2;
    d().cursorSrc.value = 3;
    d().waveArea.yCursor1.value = 100;
    d().waveArea.yCursor2.value = 0;
    const Texts t = readouts();
    EXPECT_STREQ(t.v1, "4.00div");
    EXPECT_STREQ(t.dv, "4.00div");
    // The reference record and e_show outlive this test, so both are put back. The checks above
    // are EXPECTs, which do not return early, so a failed one still reaches these lines.
    e_show.refA = shown;
    r.head = saved;
}

// Calls the state function directly on a local item, without a key. Dual window disables the item
// and both options, still marking the current one; with the single window back, the result depends
// on curOption.
TEST_F(CursorPage, AReferenceSourceInDualWindowMakesTheItemDisabled)
{
    MenuItemParam item{};
    item.optionCount = 2;
    d().cursorType.value = 1;
    d().cursorSrc.value = 3;
    d().refWave[0].show.value = 1;
    m_SourceStat = {1, 1, 0, 1, 0};
    d().mulWin.value = 1;
    d().waveArea.cursorSel.value = 1;
    EXPECT_EQ(Set_CursorMenuStat(&item), 9);
    EXPECT_EQ(item.state, ITEM_STATE_DISABLED);
    EXPECT_EQ(item.options[1].state, OPT_STATE_DISABLED_CURRENT);
    EXPECT_EQ(item.options[0].state, OPT_STATE_DISABLED);
    d().mulWin.value = 0;
    item.curOption = 2;
    EXPECT_EQ(Set_CursorMenuStat(&item), 4);
    EXPECT_EQ(item.options[0].state, OPT_STATE_BOTH);
    item.curOption = 1;
    EXPECT_EQ(Set_CursorMenuStat(&item), 0);
    EXPECT_EQ(item.options[1].state, OPT_STATE_SELECTED);
}

// Levels count 25 to a division. For source 2, 50 is two divisions and reads 400mV, so a division
// is 200 mV; source 3 reads five times as much for the same level, and source 4 reads zero
// whatever the level.
TEST_F(CursorPage, SlopeLevelsByTriggerSource)
{
    struct Case {
        int src;
        int level1, level2;
        const char *text1, *text2;
    } cases[] = {
        {2, 50, -25, "400mV", "-200mV"},
        {3, 50, 10, "2.00V", "400mV"},
        {4, 50, 10, "0.00V", "0.00V"},
    };
    for (const Case& c : cases) {
        d().trigSrc.value = c.src;
        d().waveArea.slopeTrigPos1.value = c.level1;
        d().waveArea.slopeTrigPos2.value = c.level2;
        char l1[50] = {}, l2[50] = {};
        Create_SlopeTrigTextBoxData(l1, l2);
        EXPECT_STREQ(l1, c.text1) << c.src;
        EXPECT_STREQ(l2, c.text2) << c.src;
    }
    // A channel source: the level from the channel's zero line, in its scale with the probe.
    d().trigSrc.value = 0;
    d().ch[0].pos.value = 25;
    // The trace sits at 25 and the level at 50, so the difference is 25, exactly one division, and
    // the value must equal the channel's volts/div.
    d().waveArea.slopeTrigPos1.value = 50;
    Get_SlopeTrigVoltValue();
    EXPECT_EQ(e_show.physical->entry[47].value, Dso_GetChVbVal(0, nullptr)) << "one division above the trace";
}

// The cursor page drawn: the readouts reach the screen through the item's
// drawer, and the knob's move redraws them.
TEST_F(CursorPage, KnobMovesTheCursorAndTheItemShowsTheNewReadout)
{
    d().cursorType.value = 2;
    d().cursorSrc.value = 0;
    d().waveArea.cursorSel.value = 0;
    d().waveArea.yCursor1.value = 10;
    Kernel_DoInputKey(KEY_CURSOR);
    ASSERT_EQ(d().multKnobFunc.value, MULT_KNOB_CURSOR);
    // Without acceleration carried over from earlier turns, one detent moves the cursor by one
    // row, from 10 to 11.
    Kernel_ResetAccel();
    Kernel_DoInputKey(KEY_MULTI_RIGHT);
    EXPECT_EQ(d().waveArea.yCursor1.value, 11);
    std::int64_t v = 0;
    Cal_CursorVolt(&v, Dso_GetChVbVal(0, nullptr), 11, d().ch[0].pos.value);
    char expected[50] = {};
    // Works on a copy of the entry, so the firmware's formatting fields are used for the expected
    // text while its stored value stays untouched.
    PhysicalParam p = e_show.physical->entry[53];
    p.value = v;
    show_physicalparam2(&p, expected);
    EXPECT_STREQ(uStr_v1, expected) << "the item was redrawn with the moved cursor";
}

}  // namespace

namespace {

// FFT cursors read the frequency of the spectral line under them wherever
// the spectrum's window starts: the centre column reads the same frequency
// at zoom x1 and x2, and the left edge at x2 (its window starting at bin 256)
// reads what the column of bin 256 reads at x1.
TEST_F(CursorPage, FftCursorFrequenciesCountFromTheWindowStart)
{
    d().cursorType.value = 1;
    d().cursorSrc.value = 2;
    d().dispFormat.value = 2;
    d().waveArea.trigHorizPos.value = 0;
    Dso_SetTrigHorizDispPos(0);
    d().mathFftHorizPos.value = 0;
    const auto read_at = [](int factor, int x1, int x2) {
        d().mathFftFactor.value = factor;
        d().waveArea.xCursor1.value = x1;
        d().waveArea.xCursor2.value = x2;
        return readouts();
    };
    // x1: 1.6 bins a column, bin 256 is 160 columns right of the left edge.
    const Texts wide = read_at(0, 0, 160000);
    // 320000 is the left edge, half of 640 columns. At x2 the window holds 512 of the 1024 bins
    // around the centre, so it starts at 512 - 256 = 256.
    const Texts zoomed = read_at(1, 0, 320000);
    // Two empty strings would compare equal, so a readout that was never written has to be ruled
    // out first.
    ASSERT_STRNE(wide.t1, "");
    EXPECT_STREQ(zoomed.t1, wide.t1) << "centre column";
    EXPECT_STREQ(zoomed.t2, wide.t2) << "the zoomed window's first bin";
    EXPECT_STRNE(zoomed.t2, "0.000Hz");
}

}  // namespace

namespace {

// The FFT tracking cursor takes its Y from the spectrum under it: index
// start + M/2 - X * M / 640000 of the FFT window (zoom x2: start 256, 512
// lines), not the time-domain sample of the same column.
TEST_F(CursorPage, FftTrackingCursorReadsTheSpectrumUnderIt)
{
    d().cursorType.value = 3;
    d().cursorSrc.value = 2;
    d().dispFormat.value = 2;
    d().mathMode.value = 6;
    d().ch[2].disp.value = 1;
    d().mathFftFactor.value = 1;
    d().mathFftHorizPos.value = 0;
    std::int16_t* b = RequestBuffFromMem();
    ASSERT_NE(b, nullptr);
    // Each sample names its index in eighths, less 64: the time-domain read
    // of the same column lands far from the spectrum's line.
    for (int k = 0; k < GetSingleMemSize(); ++k) b[k] = static_cast<std::int16_t>(k / 8 - 64);
    MultFrames* stack = get_wave_cable_address()->dispStack;
    ASSERT_NE(stack, nullptr);
    ChsWave frame;
    frame.ch[CHS_MATH] = {b, 0};
    ASSERT_EQ(PushMultFrames(stack, &frame), 1);
    struct Case {
        int x;
        int y;
    };
    // With start 256 and M 512 the index is 512 - X * 512 / 640000: X 100000 gives 432 and so -10,
    // X 0 gives 512 and 0, X -200000 gives 672 and 20.
    for (const Case c : {Case{100000, 432 / 8 - 64}, Case{0, 512 / 8 - 64}, Case{-200000, 672 / 8 - 64}}) {
        d().waveArea.trackCursorX1.value = c.x;
        AdjustXCursorVal_XY(3, &d().waveArea.trackCursorX1, &d().waveArea.trackCursorY1);
        EXPECT_EQ(d().waveArea.trackCursorY1.value, c.y) << "cursor at " << c.x;
    }
    // The frame comes off the stack before its buffer goes back to the pool, so the stack does not
    // keep a frame whose samples may be handed out again.
    ASSERT_EQ(PopMultFrames(stack, &frame), 1);
    ReturnBufToMem(frame.ch[CHS_MATH].samples);
}

}  // namespace
