// The multi-purpose knob driven through the scope dispatcher of a firmware
// started once in this process: every knob function, one detent each way and
// the push, its limits, and the menu item that shows the value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "disp/menu_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/device_event.h"
#include "opt/kernel_key.h"
#include "opt/key_event.h"
#include "opt/key_mult_knob.h"
#include "opt/key_mult_knob_adjust.h"
#include "opt/key_pass_fail_menu.h"
#include "opt/sys_time.h"
#include "support/key_page_fixture.h"
#include "support/started_firmware.h"

namespace {

using testsupport::StartedFirmware;
// Built as a namespace-scope initialiser, so the environment is registered before any test runs.
// Googletest takes ownership of the object and deletes it; the pointer exists only to give the
// call a place to run.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(
    new StartedFirmware([](const testsupport::TempRoot& root) { root.write_file("/kvx4813r", ""); }));

// Returns the live setup by reference, so assigning to d() overwrites the whole running state in
// one copy. The fixture's save and restore rely on that.
DsoSetup& d() { return *get_dso_address(); }

// Filled by record_item and emptied by knob() before each key, so it holds only the redraws caused
// by the last key.
std::vector<int> g_items;  // menu items redrawn on the page under test
// The menu's item callbacks take no argument, so each slot needs a function of its own; the slot
// number is baked in as the template argument.
template <int K>
void record_item()
{
    g_items.push_back(K);
}
// Levels in the order they were written. Unlike g_items, knob() does not empty this, so a test
// that compares it must clear it first.
std::vector<int> g_contrast;
int record_contrast(int level)
{
    g_contrast.push_back(level);
    return 0;
}
void ignore_message(int, int) {}

enum : int { RIGHT = KEY_MULTI_RIGHT, LEFT = KEY_MULTI_LEFT, PUSH = KEY_MULTI_PUSH };

// One knob function: the page and id, the quantity (read and written as a
// 64-bit number), a start value and what one detent right, one left and the
// push give from it; the value at each bound, and the item that redraws it
// (-1: none).
struct KnobCase {
    const char* name;
    int page;
    int id;
    // A row sets either this or ref32 and leaves the other empty; read() and write() look at ref64
    // first. Both are functions rather than stored pointers, so the field is looked up in the live
    // setup at each use.
    std::function<DataItem64&()> ref64;  // for 64-bit quantities
    std::function<int&()> ref32;           // for the others
    // The three results are each measured from start, not one after another, because the test
    // writes start again before every key.
    std::int64_t start, right, left, push;
    std::int64_t min, max;
    int item;
    // Runs after the setup has been copied back and before any value is written. It fixes the
    // selections and neighbouring values that the row's expected bounds depend on.
    std::function<void()> prepare = {};
    bool rightLowers = false;  // a right turn moves toward the minimum
    bool wraps = false;        // past a bound to the other one
    std::int64_t maxStep = 0, minStep = 0;  // what a step past the max and the min gives, when wrapping
};

// Takes the row by value and hands back the changed copy, so a table row can set this flag without
// spelling out the defaulted fields before it.
KnobCase lowering(KnobCase c)
{
    c.rightLowers = true;
    return c;
}

// Marks a row whose bounds lead to each other. pastMax is the value expected after one step up
// from max, pastMin the one after one step down from min; without this mark the test expects the
// value to stay at the bound.
KnobCase wrapping(KnobCase c, std::int64_t pastMax, std::int64_t pastMin)
{
    c.wraps = true;
    c.maxStep = pastMax;
    c.minStep = pastMin;
    return c;
}

// Saves the setup and the two hooks it replaces, then puts them back after each test, because all
// tests share one started firmware. Menu entries are saved only for pages a test passes to
// watch_items().
class Knob : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed start ends SetUp here, and googletest then skips the test body.
        ASSERT_EQ(StartedFirmware::s_exit, 0);
        // Taken before the screen, trigger and channel settings below are changed. A test that
        // copies m_setup back therefore also drops those settings and must set again whichever it
        // needs.
        m_setup = d();
        m_msg = e_show.msg.createMsgShowArea;
        m_contrast = get_dev_event_address()->set_lcd_contrast;
        e_show.msg.createMsgShowArea = ignore_message;
        get_dev_event_address()->set_lcd_contrast = record_contrast;
        testsupport::plain_screen(d());
        d().swapTrig = 0;
        d().ch[0].disp.value = 1;
        d().ch[1].disp.value = 1;
    }
    void TearDown() override
    {
        // Only pages that were watched have a saved entry, so only those are written back.
        for (int page : m_pages) e_show.menu.entry[static_cast<std::size_t>(page)] = m_entries[page];
        d() = m_setup;
        e_show.msg.createMsgShowArea = m_msg;
        get_dev_event_address()->set_lcd_contrast = m_contrast;
        // Acceleration is kept outside DsoSetup's saved copy as far as these tests handle it, so
        // it is reset on its own and does not carry over to the next test.
        Kernel_ResetAccel();
    }
    // Records the item redraws of `page` instead of drawing them.
    void watch_items(int page)
    {
        // Saves a page's entry on the first call only. The cursor page is watched by several table
        // rows in one test; saving again would store the recorders as the original, and TearDown
        // would put those back.
        if (m_entries.count(page) == 0) {
            m_entries[page] = e_show.menu.entry[static_cast<std::size_t>(page)];
            m_pages.push_back(page);
        }
        auto& e = e_show.menu.entry[static_cast<std::size_t>(page)];
        // Slot n gets the recorder that pushes n, so g_items can be compared directly with the
        // item numbers in the table.
        e.item = {record_item<0>, record_item<1>, record_item<2>, record_item<3>, record_item<4>, record_item<5>};
    }
    // One detent (no acceleration) or the push, with the page and id set.
    static void knob(int page, int id, int key)
    {
        d().menuId.value = page;
        d().multKnobFunc.value = id;
        // Keeps every call to a single step. Without the reset a second turn in a row would count
        // as a fast one and take eleven steps, as the acceleration test below shows.
        Kernel_ResetAccel();
        g_items.clear();
        Kernel_DoInputKey(key);
    }

    DsoSetup m_setup{};
    void (*m_msg)(int, int) = nullptr;
    int (*m_contrast)(int) = nullptr;
    std::map<int, MenuShowEntry> m_entries;
    std::vector<int> m_pages;
};

// Widens an int quantity to 64 bits, so one comparison in the table test serves both kinds of row.
std::int64_t read(const KnobCase& c) { return c.ref64 ? c.ref64().value : c.ref32(); }
// The narrowing cast loses nothing as long as a ref32 row keeps its start and bounds within int.
void write(const KnobCase& c, std::int64_t v)
{
    if (c.ref64)
        c.ref64().value = v;
    else
        c.ref32() = static_cast<int>(v);
}

// Accessor for a setup member that is a bare number, with no DataItem around it. It captures the
// member pointer, not an address, and reaches through d() on each call.
template <typename T>
std::function<T&()> field(T DsoSetup::*member)
{
    return [member]() -> T& { return d().*member; };
}

// Several bounds, such as trigHoldTime.max, are read from the live setup while the table is built.
// It must therefore be called from a running test, after the firmware has started, and cannot be a
// static table.
std::vector<KnobCase> cases()
{
    auto wa = [](DataItem WaveAreaIcon::*m) { return [m]() -> int& { return (d().waveArea.*m).value; }; };
    auto item = [](DataItem DsoSetup::*m) { return [m]() -> int& { return (d().*m).value; }; };
    // Takes a plain function pointer, so only a lambda without captures can be passed; the rows
    // reach their item through d().
    auto time = [](DataItem64& (*get)()) { return [get]() -> DataItem64& { return get(); }; };
    const DataItem& line = d().trig.videoLine;
    const DataItem& line1 = d().swapTrigCh[0].videoLine;
    const DataItem& line2 = d().swapTrigCh[1].videoLine;
    auto no_zero = [](int v) { return v == 0 ? 1 : v; };
    // Works out as 320 - 320 = 0, times 1000 = 0: the push is expected to bring a time cursor to
    // 0.
    const int timeCursorPush = (640 / 2 - 320) * 1000;  // single window, zoom window at the middle
    // The numbers in a row read start, right, left, push, min, max, item. For contrast, 8 goes to
    // 9 or 7, the push gives 8, turns stop at 0 and 15, and item 3 is redrawn.
    return {
        {"contrast", MENU_ID_DISPLAY, MULT_KNOB_CONTRAST, {}, item(&DsoSetup::contrast), 8, 9, 7, 8, 0, 15, 3},
        {"grid brightness", MENU_ID_DISPLAY_PAGE2, MULT_KNOB_GRID_BRIGHT, {}, wa(&WaveAreaIcon::gridBright), 5, 6, 4,
         8, 0, 15, 1},
        {"waveform brightness", MENU_ID_DISPLAY_PAGE2, MULT_KNOB_WAVE_BRIGHT, {}, wa(&WaveAreaIcon::chColor), 12, 13,
         11, 8, 0, 15, 3},
        {"hold-off", MENU_ID_HORIZ_PAGE2, MULT_KNOB_HOLDOFF, time([]() -> DataItem64& { return d().trigHoldTime; }),
         {}, 1000000, 1020000, 980000, 100000, 100000, d().trigHoldTime.max, 0},
        {"pulse width", MENU_ID_TRIG_PULSE_PAGE2, MULT_KNOB_PULSE_WIDTH,
         time([]() -> DataItem64& { return d().trig.pulseTime; }), {}, 1000000, 1010000, 990000, 20000, 20000,
         d().trig.pulseTime.max, 2},
        {"slope time", MENU_ID_TRIG_SLOPE_PAGE2, MULT_KNOB_SLOPE_TIME,
         time([]() -> DataItem64& { return d().trigSlopeTime; }), {}, 500000, 510000, 490000, 20000, 20000,
         d().trigSlopeTime.max, 3},
        {"over-time", MENU_ID_TRIG_OVERTIME, MULT_KNOB_OVERTIME,
         time([]() -> DataItem64& { return d().trig.overtimeTime; }), {}, 2000000, 2010000, 1990000, 20000, 20000,
         d().trig.overtimeTime.max, 4},
        {"CH1 alternate pulse width", MENU_ID_SWAP_CH1_PULSE, MULT_KNOB_SWAP_CH1_PULSE,
         time([]() -> DataItem64& { return d().swapTrigCh[0].pulseTime; }), {}, 500000, 510000, 490000, 20000,
         20000, d().swapTrigCh[0].pulseTime.max, 3},
        {"CH2 alternate pulse width", MENU_ID_SWAP_CH2_PULSE, MULT_KNOB_SWAP_CH2_PULSE,
         time([]() -> DataItem64& { return d().swapTrigCh[1].pulseTime; }), {}, 500000, 510000, 490000, 20000,
         20000, d().swapTrigCh[1].pulseTime.max, 3},
        {"CH1 alternate over-time", MENU_ID_SWAP_CH1_OVERTIME, MULT_KNOB_SWAP_CH1_OVERTIME,
         time([]() -> DataItem64& { return d().swapTrigCh[0].overtimeTime; }), {}, 500000, 510000, 490000, 20000,
         20000, d().swapTrigCh[0].overtimeTime.max, 2},
        {"CH2 alternate over-time", MENU_ID_SWAP_CH2_OVERTIME, MULT_KNOB_SWAP_CH2_OVERTIME,
         time([]() -> DataItem64& { return d().swapTrigCh[1].overtimeTime; }), {}, 500000, 510000, 490000, 20000,
         20000, d().swapTrigCh[1].overtimeTime.max, 2},
        wrapping({"video line", MENU_ID_TRIG_VIDEO, MULT_KNOB_VIDEO_LINE, {},
                  [] () -> int& { return d().trig.videoLine.value; }, 5, 6, 4, line.min, line.min, line.max, -1},
                 no_zero(line.min), line.max),
        wrapping({"CH1 alternate video line", MENU_ID_SWAP_CH1_VIDEO, MULT_KNOB_SWAP_CH1_VIDEO_LINE, {},
                  [] () -> int& { return d().swapTrigCh[0].videoLine.value; }, 5, 6, 4, line1.min, line1.min,
                  line1.max, -1},
                 no_zero(line1.min), line1.max),
        wrapping({"CH2 alternate video line", MENU_ID_SWAP_CH2_VIDEO, MULT_KNOB_SWAP_CH2_VIDEO_LINE, {},
                  [] () -> int& { return d().swapTrigCh[1].videoLine.value; }, 5, 6, 4, line2.min, line2.min,
                  line2.max, -1},
                 no_zero(line2.min), line2.max),
        lowering({"first time cursor", MENU_ID_CURSOR, MULT_KNOB_CURSOR, {}, wa(&WaveAreaIcon::xCursor1), 75000,
                  74000, 76000, timeCursorPush, -320000, 320000, 2, [] {
                      // Type 1 puts the knob on the time cursors and selection 0 on the first of
                      // them; 1 picks the second, and 2 moves both, as a later test does.
                      d().cursorType.value = 1;
                      d().waveArea.cursorSel.value = 0;
                  }}),
        lowering({"second time cursor", MENU_ID_CURSOR, MULT_KNOB_CURSOR, {}, wa(&WaveAreaIcon::xCursor2), -75000,
                  -76000, -74000, timeCursorPush, -320000, 320000, 2, [] {
                      d().cursorType.value = 1;
                      d().waveArea.cursorSel.value = 1;
                  }}),
        {"first voltage cursor", MENU_ID_CURSOR, MULT_KNOB_CURSOR, {}, wa(&WaveAreaIcon::yCursor1), -100, -99, -101,
         0, -104, 104, 2, [] {
             // Type 2 puts the same knob function on the voltage cursors, which rise with a right
             // turn, while the time and tracking cursors fall.
             d().cursorType.value = 2;
             d().waveArea.cursorSel.value = 0;
         }},
        {"second voltage cursor", MENU_ID_CURSOR, MULT_KNOB_CURSOR, {}, wa(&WaveAreaIcon::yCursor2), 100, 101, 99, 0,
         -104, 104, 2, [] {
             d().cursorType.value = 2;
             d().waveArea.cursorSel.value = 1;
         }},
        lowering({"first tracking cursor", MENU_ID_CURSOR, MULT_KNOB_CURSOR, {}, wa(&WaveAreaIcon::trackCursorX1),
                  75000, 74000, 76000, timeCursorPush, -320000, 320000, 2, [] {
                      d().cursorType.value = 3;
                      d().waveArea.cursorSel.value = 0;
                  }}),
        {"first slope level", MENU_ID_TRIG_SLOPE_PAGE2, MULT_KNOB_SLOPE_LEVEL, {}, wa(&WaveAreaIcon::slopeTrigPos1),
         40, 41, 39, 0, d().waveArea.slopeTrigPos1.min, d().waveArea.slopeTrigPos1.max, 1, [] {
             // Window 0 makes the knob move the first level. The second is parked at -40, well
             // away from the start value 40, so a single step does not bring the two together.
             d().waveArea.slopeWin.value = 0;
             d().waveArea.slopeTrigPos2.value = -40;
             d().trigSrc.value = 0;
             d().ch[0].pos.value = 0;
         }},
        {"second slope level", MENU_ID_TRIG_SLOPE_PAGE2, MULT_KNOB_SLOPE_LEVEL, {}, wa(&WaveAreaIcon::slopeTrigPos2),
         -40, -39, -41, 0, d().waveArea.slopeTrigPos2.min, d().waveArea.slopeTrigPos2.max, 1, [] {
             d().waveArea.slopeWin.value = 1;
             // This row takes the second level up to its own maximum, so the first is parked at
             // its maximum beforehand.
             d().waveArea.slopeTrigPos1.value = d().waveArea.slopeTrigPos1.max;
             d().trigSrc.value = 0;
             d().ch[0].pos.value = 0;
         }},
        wrapping({"measurement slot", MENU_ID_MEASURE_VIEW, MULT_KNOB_MEASURE, {}, item(&DsoSetup::measureCurOption),
                  3, 4, 2, 3, 0, 7, -1},
                 0, 7),
        wrapping({"measurement kind", MENU_ID_MEASURE_SET, MULT_KNOB_MEASURE_SET, {},
                  [] () -> int& { return d().measureItem[2].item.value; }, 5, 6, 4, 5, 0, 32, 1,
                  [] { d().measureCurOption.value = 2; }},
                 0, 32),
        {"waveform file number", MENU_ID_SAVE_WAVE, MULT_KNOB_STORE_PLACE, {}, item(&DsoSetup::waveSaveFileNum), 5, 6,
         4, 5, 0, 999, 2},
        {"record interval", MENU_ID_WAVE_RECORD_REC, MULT_KNOB_REC_INTERVAL, {}, field(&DsoSetup::recordInterval), 5,
         6, 4, 5, 1, 1000000, 2},
        {"last frame to record", MENU_ID_WAVE_RECORD_REC, MULT_KNOB_REC_END, {}, field(&DsoSetup::recordEndFrame), 20,
         21, 19, 20, 1, 1000, 3},
        {"play interval", MENU_ID_WAVE_RECORD_PLAY_PAGE1, MULT_KNOB_PLAY_INTERVAL, {}, field(&DsoSetup::playInterval),
         5, 6, 4, 5, 1, 1000000, 2},
        {"first frame to play", MENU_ID_WAVE_RECORD_PLAY_PAGE1, MULT_KNOB_PLAY_START, {},
         field(&DsoSetup::playStartFrame), 5, 6, 4, 5, 1, 10, 3, [] {
             // The expected upper bound of 10 is playEndFrame, not the 20 recorded frames; the two
             // differ so that the test can tell which one limits the knob.
             d().recordEndFrame = 20;
             d().playEndFrame = 10;
         }},
        {"last frame to play", MENU_ID_WAVE_RECORD_PLAY_PAGE1, MULT_KNOB_PLAY_END, {}, field(&DsoSetup::playEndFrame),
         10, 11, 9, 10, 5, 20, 4, [] {
             // Here the bounds are playStartFrame below and recordEndFrame above, hence 5 and 20
             // in the row.
             d().recordEndFrame = 20;
             d().playStartFrame = 5;
         }},
        {"frame being played", MENU_ID_WAVE_RECORD_PLAY_PAGE2, MULT_KNOB_PLAY_FRAME, {}, field(&DsoSetup::playCurFrame),
         7, 8, 6, 7, 5, 10, 1, [] {
             // The frame being played is held between the first and last frame to play, so these
             // two values are the row's bounds 5 and 10.
             d().playStartFrame = 5;
             d().playEndFrame = 10;
         }},
        {"first frame to store", MENU_ID_WAVE_RECORD_STORAGE, MULT_KNOB_SAVE_START, {},
         field(&DsoSetup::saveStartFrame), 5, 6, 4, 5, 1, 10, 1, [] { d().saveEndFrame = 10; }},
        {"last frame to store", MENU_ID_WAVE_RECORD_STORAGE, MULT_KNOB_SAVE_END, {}, field(&DsoSetup::saveEndFrame), 10,
         11, 9, 10, 5, 20, 2, [] {
             // Same rule as for playing: the last frame to store runs from saveStartFrame, 5, up
             // to recordEndFrame, 20.
             d().recordEndFrame = 20;
             d().saveStartFrame = 5;
         }},
        {"math position", MENU_ID_MATH_PAGE2, MULT_KNOB_MATH_POS, {}, [] () -> int& { return d().ch[DSO_CH_MATH].pos.value; },
         10, 11, 9, 0, d().ch[DSO_CH_MATH].pos.min, d().ch[DSO_CH_MATH].pos.max, 1,
         [] { d().ch[DSO_CH_MATH].disp.value = 1; }},
        {"year", MENU_ID_UTILITY_PAGE2, MULT_KNOB_SYS_YEAR, {}, [] () -> int& { return Get_StaticSysTime()->year.value; },
         2020, 2021, 2019, 2020, 2009, 3000, -1},
    };
}

TEST_F(Knob, EveryFunctionStepsOnceEachWayStopsAtItsBoundsAndRedrawsItsItem)
{
    for (const KnobCase& c : cases()) {
        SCOPED_TRACE(c.name);
        // Each row starts from the saved state, so values left by an earlier row cannot affect it.
        // The menu flag and prepare() come after the copy because it would overwrite them.
        d() = m_setup;
        d().dispMenu.value = 1;
        if (c.prepare) c.prepare();
        watch_items(c.page);
        struct Step {
            const char* what;
            std::int64_t from;
            int key;
            std::int64_t expect;
        };
        // The bound steps pick the key by direction, not by side. For a time cursor, which a right
        // turn lowers, the step toward 320000 is a left turn and must leave 320000. For a wrapping
        // row such as the measurement slot, a right turn from 7 must give 0.
        const Step steps[] = {
            {"one detent right", c.start, RIGHT, c.right},
            {"one detent left", c.start, LEFT, c.left},
            {"the push", c.start, PUSH, c.push},
            {"toward the maximum at it", c.max, c.rightLowers ? LEFT : RIGHT, c.wraps ? c.maxStep : c.max},
            {"toward the minimum at it", c.min, c.rightLowers ? RIGHT : LEFT, c.wraps ? c.minStep : c.min},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            write(c, s.from);
            knob(c.page, c.id, s.key);
            EXPECT_EQ(read(c), s.expect);
            // A turn must redraw its item even at a bound, where the value stays the same. The
            // push is not checked for a redraw.
            if (c.item >= 0 && s.key != PUSH) {
                EXPECT_NE(std::find(g_items.begin(), g_items.end(), c.item), g_items.end())
                    << "item " << c.item << " of page " << c.page << " not redrawn";
            }
        }
    }
}

// Pass/fail tolerances are 16-bit words, chosen by the rule page's selection.
TEST_F(Knob, PassFailTolerancesStepWithinTheirBounds)
{
    watch_items(MENU_ID_PASS_FAIL_REGULAR);
    struct Case {
        int sel;
        std::int16_t DsoSetup::*field;
        int max;
        int item;
    };
    // Selection 1 steps the vertical tolerance up to 200 and redraws item 0; selection 2 steps the
    // horizontal one up to 320 and redraws item 1.
    for (const Case& c : {Case{1, &DsoSetup::pfRegVert, 200, 0}, Case{2, &DsoSetup::pfRegHoriz, 320, 1}}) {
        Key_SetPassFailRuleSel(c.sel);
        d().*c.field = 5;
        // The function id is 0 here: the page and the rule selection alone decide what the knob
        // changes.
        knob(MENU_ID_PASS_FAIL_REGULAR, 0, RIGHT);
        EXPECT_EQ(d().*c.field, 6);
        // Compares the whole list, so a redraw of any other watched item, or a second redraw of
        // this one, fails too.
        EXPECT_EQ(g_items, std::vector<int>{c.item});
        knob(MENU_ID_PASS_FAIL_REGULAR, 0, LEFT);
        EXPECT_EQ(d().*c.field, 5);
        d().*c.field = static_cast<std::int16_t>(c.max);
        knob(MENU_ID_PASS_FAIL_REGULAR, 0, RIGHT);
        EXPECT_EQ(d().*c.field, c.max);
        // 1 is the lower bound, so the left turn must not reach 0.
        d().*c.field = 1;
        knob(MENU_ID_PASS_FAIL_REGULAR, 0, LEFT);
        EXPECT_EQ(d().*c.field, 1);
        knob(MENU_ID_PASS_FAIL_REGULAR, 0, PUSH);
        EXPECT_EQ(d().*c.field, 1) << "the push does nothing";
    }
    Key_SetPassFailRuleSel(1);
}

TEST_F(Knob, ContrastIsWrittenToTheLcd)
{
    d().contrast.value = 8;
    // The table test also turns contrast and leaves its levels here, so the list is emptied before
    // the keys that count.
    g_contrast.clear();
    knob(MENU_ID_DISPLAY, MULT_KNOB_CONTRAST, RIGHT);
    knob(MENU_ID_DISPLAY, MULT_KNOB_CONTRAST, PUSH);
    // The turn from the maximum must add nothing, leaving 9 from the first turn and 8 from the
    // push.
    d().contrast.value = d().contrast.max;
    knob(MENU_ID_DISPLAY, MULT_KNOB_CONTRAST, RIGHT);
    EXPECT_EQ(g_contrast, (std::vector<int>{9, 8})) << "a turn at the bound writes nothing";
}

// A function that does not belong to the page does nothing.
TEST_F(Knob, AFunctionOfAnotherPageChangesNothing)
{
    d().contrast.value = 8;
    d().waveArea.gridBright.value = 5;
    // Tries a function on a neighbouring page in both directions, then contrast on a channel page.
    // Both values must stay as set, so the page and the id have to match before anything moves.
    knob(MENU_ID_DISPLAY, MULT_KNOB_GRID_BRIGHT, RIGHT);
    knob(MENU_ID_DISPLAY_PAGE2, MULT_KNOB_CONTRAST, RIGHT);
    knob(MENU_ID_CH1, MULT_KNOB_CONTRAST, RIGHT);
    EXPECT_EQ(d().contrast.value, 8);
    EXPECT_EQ(d().waveArea.gridBright.value, 5);
}

TEST_F(Knob, AccelerationStepsSeveralTimesPerDetent)
{
    d().trigHoldTime.value = 1000000;
    d().menuId.value = MENU_ID_HORIZ_PAGE2;
    d().multKnobFunc.value = MULT_KNOB_HOLDOFF;
    // The keys are sent directly because knob() would reset acceleration before each one. The
    // first detent adds 20000 and the second eleven times that, giving 1240000; the value stays
    // within one decade, so the step size does not change.
    Kernel_ResetAccel();
    Kernel_DoInputKey(RIGHT);
    Kernel_DoInputKey(RIGHT);  // the next scan: acceleration 10, eleven steps
    EXPECT_EQ(d().trigHoldTime.value, 1000000 + 20000 + 11 * 20000);
}

TEST_F(Knob, BothTimeCursorsKeepTheirDistanceAtABound)
{
    d().cursorType.value = 1;
    // Selection 2 moves both cursors. A right turn lowers them, and the first is already at its
    // minimum, so the second must stay as well or the distance would shrink. The left turn then
    // raises both by 1000.
    d().waveArea.cursorSel.value = 2;
    d().waveArea.xCursor1.value = d().waveArea.xCursor1.min;
    d().waveArea.xCursor2.value = 0;
    knob(MENU_ID_CURSOR, MULT_KNOB_CURSOR, RIGHT);
    EXPECT_EQ(d().waveArea.xCursor1.value, d().waveArea.xCursor1.min);
    EXPECT_EQ(d().waveArea.xCursor2.value, 0) << "a right turn moves neither";
    knob(MENU_ID_CURSOR, MULT_KNOB_CURSOR, LEFT);
    EXPECT_EQ(d().waveArea.xCursor1.value, d().waveArea.xCursor1.min + 1000);
    EXPECT_EQ(d().waveArea.xCursor2.value, 1000);
}

TEST_F(Knob, VideoVolumeMovesTwoLevelsAndStopsAtItsBounds)
{
    DataItem& v = d().videoVoice;
    // The range is set here so the numbers do not depend on the firmware's own. Direction 0 goes
    // 0, 2, then 3, because 4 is past the bound; direction 1 goes 1, then 0 instead of -1.
    v.min = 0;
    v.max = 3;
    v.value = 0;
    d().menuId.value = MENU_ID_VIDEO;
    d().multKnobFunc.value = MULT_KNOB_VIDEO_VOLUME;
    dokey_multiknob1_turn_function_video(0);
    EXPECT_EQ(v.value, 2);
    dokey_multiknob1_turn_function_video(0);
    EXPECT_EQ(v.value, 3);
    dokey_multiknob1_turn_function_video(1);
    EXPECT_EQ(v.value, 1);
    dokey_multiknob1_turn_function_video(1);
    EXPECT_EQ(v.value, 0);
}

// ---- the adjusters' own steps ----------------------------------------------------------------

TEST(KnobSteps, HoldOffStepsAFiftiethOfItsDecade)
{
    // From 150000 the decade is 100000 and a fiftieth of it 2000, giving 152000. At 1000000 the
    // step is 20000 both ways, so going down from a decade's start still uses that decade's step.
    // One below max is clamped to max, and direction 2 returns min.
    const std::int64_t min = 100000, max = 10'000'000'000'000;
    struct Case {
        std::int64_t from;
        int direction;
        std::int64_t to;
    } cases[] = {
        {998000, 0, 1000000},   {1000000, 0, 1020000},  {1000000, 1, 980000}, {100000, 1, 100000},
        {150000, 0, 152000},    {10000000, 0, 10200000}, {max, 0, max},        {max - 1, 0, max},
        {5000000, 2, min},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Change_HoldOffValue(c.from, c.direction, min, max), c.to) << c.from << " " << c.direction;
}

TEST(KnobSteps, PulseTimesStepTenNanosecondsBelowAMicrosecondAndAPercentAbove)
{
    // From 20000000 the step is a hundredth of the decade, 100000. Below 1000000 it is 10000 and
    // the result lands on a multiple of that: 505000 up gives 510000, not 515000. Going down from
    // 1005000 gives 995000, which crosses into that range and becomes 990000.
    const std::int64_t min = 20000, max = 10'000'000'000'000;
    struct Case {
        std::int64_t from;
        int direction;
        std::int64_t to;
    } cases[] = {
        {1010000, 1, 1000000}, {990000, 0, 1000000}, {1000000, 0, 1010000}, {1005000, 1, 990000},
        {500000, 0, 510000},   {505000, 0, 510000},  {30000, 1, 20000},     {20000, 1, 20000},
        {max, 0, max},         {700000, 2, min},     {20000000, 0, 20100000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Change_PulseTimeValue(c.from, c.direction, min, max), c.to) << c.from << " " << c.direction;
}

TEST(KnobSteps, VideoLineWrapsAndSkipsZero)
{
    ASSERT_EQ(StartedFirmware::s_exit, 0);
    // The results fit a line at 1 with bounds 0 and 525: a step down skips 0 and lands on 525, a
    // step up from there comes round to 1, and direction 2 sets the minimum, 0.
    DataItem line{1, 525, 0};
    MultiKnob_SetLines(1, &line);
    EXPECT_EQ(line.value, 525);
    MultiKnob_SetLines(0, &line);
    EXPECT_EQ(line.value, 1) << "525 wraps to 0, which is skipped";
    MultiKnob_SetLines(2, &line);
    EXPECT_EQ(line.value, 0);
}

TEST(KnobSteps, EqualSlopeLevelsMoveTogetherDown)
{
    ASSERT_EQ(StartedFirmware::s_exit, 0);
    // This is a plain TEST without the Knob fixture, so it saves the setup itself and copies it
    // back at the end.
    const DsoSetup saved = d();
    d().waveArea.slopeWin.value = 0;
    d().waveArea.slopeTrigPos1.value = 20;
    d().waveArea.slopeTrigPos2.value = 20;
    Kernel_ResetAccel();
    // Window 0 moves the first level from 20 to 19. The second would then lie above it, so it is
    // pushed to 18, one below, and both displayed positions must follow.
    MultiKnob_AdjustSlopeLevels(1);
    EXPECT_EQ(d().waveArea.slopeTrigPos1.value, 19);
    EXPECT_EQ(d().waveArea.slopeTrigPos2.value, 18);
    EXPECT_EQ(d().waveArea.slopeV1Pos.value, 19);
    EXPECT_EQ(d().waveArea.slopeV2Pos.value, 18);
    d() = saved;
}

}  // namespace
