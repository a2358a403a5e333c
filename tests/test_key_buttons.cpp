// The panel buttons that open pages, run a single acquisition, force a
// trigger or set the trigger level to the middle of the signal, and the
// option buttons of the measure pages, driven through the scope dispatcher of
// a firmware started once in this process.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/sim_fpga.h"
#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/calculation_dac_volt.h"
#include "opt/fpga_event.h"
#include "opt/kernel_key.h"
#include "opt/key_event.h"
#include "opt/key_measure_menu.h"
#include "opt/key_mult_knob.h"
#include "opt/key_panel_buttons.h"
#include "opt/measure_wave.h"
#include "opt/signal_analysis.h"
#include "support/key_page_fixture.h"
#include "support/message_capture.h"
#include "support/started_firmware.h"

namespace {

using testsupport::StartedFirmware;
// Registered while the program's globals are initialised, so it is in place before the first test
// runs. GoogleTest owns the environment from then on, so the pointer must never be deleted here.
// The callback receives the temporary root in which the firmware finds its files.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(
    new StartedFirmware([](const testsupport::TempRoot& root) { root.write_file("/kvx4813r", ""); }));

// Hands out the live record that the key handlers work on, not a copy. A write through it is what
// the next key press sees, and keeping an earlier state needs an explicit DsoSetup copy.
DsoSetup& d() { return *get_dso_address(); }

// All the tests share one running firmware, so each one starts from a known record with empty
// queues and puts the whole record back afterwards. State held outside the record has to be reset
// by hand in SetUp or TearDown.
class Buttons : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running against a firmware that did not
        // start.
        ASSERT_EQ(StartedFirmware::s_exit, 0);
        // Taken before any field is changed, because TearDown writes this copy back.
        m_setup = d();
        d().menuId.value = MENU_ID_CH1;
        testsupport::plain_screen(d());
        d().cursorType.value = 0;
        show(1, 1);
        // The 50% test counts on finding no measured pair at its start, and a pair left by earlier
        // work would move the trigger level there.
        InitExtremeQueue();
        InitKeyIDQueue();
    }
    void TearDown() override
    {
        // A test may end with SINGLE still pending or with a pair still queued. Both are cleared
        // before the record is put back, so neither reaches the next test.
        ClrSingleAcqFlag();
        InitExtremeQueue();
        d() = m_setup;
    }
    // Writes the display flags straight into the record. No key handler runs, so nothing is
    // toggled or redrawn by this step.
    static void show(int ch1, int ch2)
    {
        d().ch[0].disp.value = ch1;
        d().ch[1].disp.value = ch2;
    }
    // Fills the slots from the first one on. A shorter list leaves the remaining slots as they
    // were, and a list longer than measureItem would write past its end, so the callers pass eight
    // values.
    static void sources(std::initializer_list<int> srcs)
    {
        int slot = 0;
        for (int s : srcs) d().measureItem[slot++].src.value = s;
    }
    // Returns the source of every slot in order, so that one comparison also catches a change in a
    // slot the key should have left alone.
    static std::vector<int> sources()
    {
        std::vector<int> out;
        for (const MeasureItemSetup& m : d().measureItem) out.push_back(m.src.value);
        return out;
    }
    DsoSetup m_setup{};
    testsupport::MessageCapture m_messages;
};

TEST_F(Buttons, SlotsFollowTheKeyAndPageNumbering)
{
    const KeyEvent& t = *get_key_event_address();
    const struct {
        int slot;
        void (*handler)();
    } cases[] = {
        {653, DoKeyAcq},
        {654, DoKeyDisplay},
        {655, DoKeyHoriz},
        {657, DoKeyUtility},
        {661, DoKeyMeasure},
        {663, DoKeySingle_trig},
        {665, DoKeySet_trig_50p},
        {666, DoKeyForce_trig},
        {667, DoKeyCursor},
        {Key_ScopeSlot(KEY_F1, 20), DoKeyOptionsInMenuMeasureView},
        {Key_ScopeSlot(KEY_F5, 20), DoKeyOptionsInMenuMeasureView},
        {Key_ScopeSlot(KEY_F6, 20), DoKeyOption6InMenuMeasureView},
        {Key_ScopeSlot(KEY_F1, 21), DoKeyOption1InMenuMeasureSet},
        {Key_ScopeSlot(KEY_F3, 21), DoKeyOption3InMenuMeasureSet},
        {Key_ScopeSlot(KEY_F4, 21), DoKeyOption4InMenuMeasureSet},
        {Key_ScopeSlot(KEY_F6, 21), DoKeyOption6InMenuMeasureSet},
    };
    // Compares function pointers without calling them, so no page changes and no acquisition
    // starts here.
    for (const auto& c : cases) EXPECT_EQ(t.handler[static_cast<std::size_t>(c.slot)], c.handler) << c.slot;
    // An option key has 65 slots, of which the page picks one: 65 * (key - 1) + 1 + page. F1 is
    // key 2, so page 20 gives 65 + 1 + 20 = 86. F6 is key 7, so page 21 gives 390 + 1 + 21 = 412.
    EXPECT_EQ(Key_ScopeSlot(KEY_F1, 20), 86);
    EXPECT_EQ(Key_ScopeSlot(KEY_F6, 21), 412);
}

// A button from a page: the page it shows and the knob function it leaves.
TEST_F(Buttons, ButtonsShowTheirPages)
{
    struct Case {
        const char* name;
        int from;
        int key;
        int page;
        int knob;  // -1: not asked
    };
    // Three of the UTILITY rows walk the cycle 10, 42, 43 and back to 10. The row from page 17
    // shows that a page outside the cycle enters it at 10.
    const Case cases[] = {
        {"ACQUIRE", MENU_ID_CH1, KEY_ACQ, MENU_ID_ACQ, -1},
        {"DISPLAY gives the knob to the contrast", MENU_ID_CH1, KEY_DISPLAY, MENU_ID_DISPLAY, MULT_KNOB_CONTRAST},
        {"HORIZ", MENU_ID_ACQ, KEY_HORIZ, MENU_ID_HORIZ, -1},
        {"CURSOR with the cursors off frees the knob", MENU_ID_CH1, KEY_CURSOR, MENU_ID_CURSOR, MULT_KNOB_NONE},
        {"MEASURE", MENU_ID_CH2, KEY_MEASURE, MENU_ID_MEASURE_VIEW, MULT_KNOB_MEASURE},
        {"UTILITY from page 10", MENU_ID_UTILITY, KEY_UTILITY, MENU_ID_UTILITY_PAGE2, -1},
        {"UTILITY from page 42", MENU_ID_UTILITY_PAGE2, KEY_UTILITY, MENU_ID_UTILITY_PAGE3, -1},
        {"UTILITY from page 43", MENU_ID_UTILITY_PAGE3, KEY_UTILITY, MENU_ID_UTILITY, -1},
        {"UTILITY from page 17", MENU_ID_ACQ, KEY_UTILITY, MENU_ID_UTILITY, -1},
        {"measure view F6: the set page", MENU_ID_MEASURE_VIEW, KEY_F6, MENU_ID_MEASURE_SET, MULT_KNOB_MEASURE_SET},
        {"measure set F6: back to the view", MENU_ID_MEASURE_SET, KEY_F6, MENU_ID_MEASURE_VIEW, MULT_KNOB_MEASURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d().menuId.value = c.from;
        // Both values are markers: the knob function and the pending action must be changed by the
        // key itself for the checks below to pass.
        d().multKnobFunc.value = 99;
        d().utilityPendingAction = 5;
        Kernel_DoInputKey(c.key);
        EXPECT_EQ(d().menuId.value, c.page);
        // The record's menuId could change without the page being drawn, so the id held by the
        // built menu list is compared as well.
        EXPECT_EQ(Get_WholeMenuListParam()->menuId, c.page) << "the page was built";
        if (c.knob >= 0) {
            EXPECT_EQ(d().multKnobFunc.value, c.knob);
        }
        if (c.key == KEY_UTILITY) {
            EXPECT_EQ(d().utilityPendingAction, 0);
        }
    }
}

TEST_F(Buttons, MeasureFollowsASingleShownChannel)
{
    struct Case {
        int ch1, ch2;
        std::vector<int> after;
    };
    // Exactly one shown channel pulls all eight slots to itself. With both or neither shown there
    // is no single choice, and the mixed sources must survive unchanged.
    const Case cases[] = {
        {0, 1, {1, 1, 1, 1, 1, 1, 1, 1}},
        {1, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {1, 1, {0, 1, 0, 1, 1, 0, 0, 1}},
        {0, 0, {0, 1, 0, 1, 1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "CH1 " << c.ch1 << " CH2 " << c.ch2);
        show(c.ch1, c.ch2);
        // A mixed pattern is loaded again for each case, since the case before may have made all
        // slots equal. It differs from both uniform results, so a missing rewrite and an unwanted
        // one are both noticed.
        sources({0, 1, 0, 1, 1, 0, 0, 1});
        Kernel_DoInputKey(KEY_MEASURE);
        EXPECT_EQ(sources(), c.after);
    }
}

TEST_F(Buttons, MeasureViewOptionsOnlyShowTheirMessage)
{
    for (int key : {KEY_F1, KEY_F2, KEY_F3, KEY_F4, KEY_F5}) {
        d().menuId.value = MENU_ID_MEASURE_VIEW;
        // A full copy is needed because d() refers to the record the key may change.
        const DsoSetup before = d();
        m_messages.clear();
        Kernel_DoInputKey(key);
        // The whole list is compared, so a second message or a different one fails as well as
        // none.
        EXPECT_EQ(m_messages.ids(), std::vector<int>{MSG_USE_KNOB_TO_CHOOSE_MEASURE}) << key;
        EXPECT_EQ(d().menuId.value, MENU_ID_MEASURE_VIEW);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(d().measureItem[i].item.value, before.measureItem[i].item.value);
            EXPECT_EQ(d().measureItem[i].src.value, before.measureItem[i].src.value);
        }
    }
}

TEST_F(Buttons, MeasureSetSourceFollowsTheOnlyShownChannel)
{
    struct Case {
        const char* name;
        int ch1, ch2;
        std::vector<int> after;
    };
    // In each case F1 steps slot 3 from CH1 to CH2. Only when CH2 alone is shown does the new
    // source spread to the other slots; in the last row the slot now names a hidden channel and
    // the rest stay on CH1.
    const Case cases[] = {
        {"only CH2 shown: every slot to CH2", 0, 1, {1, 1, 1, 1, 1, 1, 1, 1}},
        {"both shown: the selected slot only", 1, 1, {0, 0, 0, 1, 0, 0, 0, 0}},
        {"only CH1 shown, slot moved to CH2: the slot only", 1, 0, {0, 0, 0, 1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.ch1, c.ch2);
        sources({0, 0, 0, 0, 0, 0, 0, 0});
        // A slot other than the first, so a handler that ignored the selection and wrote slot 0
        // would be caught.
        d().measureCurOption.value = 3;
        d().menuId.value = MENU_ID_MEASURE_SET;
        Kernel_DoInputKey(KEY_F1);
        EXPECT_EQ(sources(), c.after);
        EXPECT_EQ(d().menuId.value, MENU_ID_MEASURE_SET);
        EXPECT_EQ(d().multKnobFunc.value, MULT_KNOB_MEASURE_SET);
    }
    // The source wraps back to CH1.
    show(1, 1);
    // The loop's last case left slot 3 on CH2 and the set page open, so this press steps it from 1
    // back to 0.
    Kernel_DoInputKey(KEY_F1);
    EXPECT_EQ(d().measureItem[3].src.value, 0);
}

TEST_F(Buttons, MeasureSetKindStepsBothWaysWithWrap)
{
    struct Case {
        int key;
        int before;
        int after;
    };
    // F2 and F3 step one kind back, F4 and F5 one kind forward. NONE and LFF are the two ends of
    // the list, so the F3 and F5 rows cross the wrap in opposite directions.
    const Case cases[] = {
        {KEY_F2, MEAS_KIND_PERIOD, MEAS_KIND_FREQ}, {KEY_F3, MEAS_KIND_NONE, MEAS_KIND_LFF},
        {KEY_F4, MEAS_KIND_FREQ, MEAS_KIND_PERIOD}, {KEY_F5, MEAS_KIND_LFF, MEAS_KIND_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        d().menuId.value = MENU_ID_MEASURE_SET;
        d().measureCurOption.value = 5;
        d().measureItem[5].item.value = c.before;
        // The neighbouring slot gets a known kind, so a write that lands one slot too low shows
        // up.
        d().measureItem[4].item.value = MEAS_KIND_MEAN;
        Kernel_DoInputKey(c.key);
        EXPECT_EQ(d().measureItem[5].item.value, c.after);
        EXPECT_EQ(d().measureItem[4].item.value, MEAS_KIND_MEAN) << "another slot";
    }
    // A selected slot read from a foreign setup: the first slot, no stray write.
    d().measureCurOption.value = 12;
    // Index 12 lies past the eight slots. Slot 0 starts at FREQ so that the forward step of F4 to
    // PERIOD proves where the write went.
    d().measureItem[0].item.value = MEAS_KIND_FREQ;
    Kernel_DoInputKey(KEY_F4);
    EXPECT_EQ(d().measureItem[0].item.value, MEAS_KIND_PERIOD);
}

TEST_F(Buttons, SetTo50PercentNeedsMeasuredExtremes)
{
    d().waveArea.trigLevelPos.value = 7;
    d().trig.level.value = 1234;
    // The log keeps earlier writes, so only a change in its length tells whether this key wrote
    // the DAC.
    const std::size_t dacWrites = board::sim_fpga().write_log(FPGA_WR_DAC_TRIG).size();
    Kernel_DoInputKey(KEY_TRIG_50P);
    EXPECT_EQ(d().waveArea.trigLevelPos.value, 7) << "no extremes yet: nothing happens";
    EXPECT_EQ(d().trig.level.value, 1234);
    EXPECT_EQ(board::sim_fpga().write_log(FPGA_WR_DAC_TRIG).size(), dacWrites);

    struct Case {
        int min, max, pos;
    };
    // The odd sums fix the rounding: -40 + 61 = 21 gives 10, while -61 + 40 = -21 gives -11, where
    // plain integer division would give -10.
    const Case cases[] = {{-40, 61, 10}, {-61, 40, -11}, {-50, 50, 0}, {20, 30, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max);
        const std::size_t writes = board::sim_fpga().write_log(FPGA_WR_DAC_TRIG).size();
        // One pair is queued for each press. The key consumes it, so without this push the later
        // cases would meet an empty queue and change nothing.
        PushToExtremeQueue(ExtremePair{c.min, c.max});
        Kernel_DoInputKey(KEY_TRIG_50P);
        EXPECT_EQ(d().waveArea.trigLevelPos.value, c.pos) << "the sum halved toward minus infinity";
        // Computed after the key, from the position it has just set, so the stored level has to
        // agree with the new position and not the old one.
        EXPECT_EQ(d().trig.level.value, CalculateTrigVolt());
        EXPECT_EQ(d().trig.level.copy, d().trig.level.value);
        EXPECT_EQ(CheckExtremeQIsEmpty(), 1) << "the pair is used up";
        EXPECT_GT(board::sim_fpga().write_log(FPGA_WR_DAC_TRIG).size(), writes) << "the trigger DAC is written";
    }
}

TEST_F(Buttons, ForceTrigProgramsOneForcedTrigger)
{
    const std::size_t before = board::sim_fpga().write_log(FPGA_WR_CTRL).size();
    Kernel_DoInputKey(KEY_FORCE_TRIG);
    const auto log = board::sim_fpga().write_log(FPGA_WR_CTRL);
    bool forced = false;
    // Only writes made after the key are looked at. The mask drops the higher control bits, and
    // one write with 5 in the low three bits is enough.
    for (std::size_t i = before; i < log.size(); ++i) forced = forced || (log[i].value & 7) == 5;
    EXPECT_TRUE(forced);
}

TEST_F(Buttons, SingleArmsOneAcquisitionAndRunStopEndsIt)
{
    // Starting from stop shows that SINGLE itself sets the acquisition going.
    d().runState.value = RUN_STATE_STOP;
    Kernel_DoInputKey(KEY_SINGLE);
    EXPECT_EQ(CheckSingleAcq(), 1);
    EXPECT_EQ(d().runState.value, RUN_STATE_AUTO);
    ExitSingleAcq();
    EXPECT_EQ(CheckSingleAcq(), 0);

    Kernel_DoInputKey(KEY_SINGLE);
    // Without a pending SINGLE, the check after RUN/STOP would pass without proving anything.
    ASSERT_EQ(CheckSingleAcq(), 1);
    Kernel_DoInputKey(KEY_RUN_STOP);
    EXPECT_NE(CheckSysStateIsStop(), 0);
    EXPECT_EQ(CheckSingleAcq(), 0) << "RUN/STOP ends a pending SINGLE";
}

// Switching CH2 on from the panel draws its scale cell in the information bar
// again (cell 1 from column 175, its scale button 72..154).
TEST_F(Buttons, Ch2KeyRedrawsTheCh2InformationCell)
{
    ASSERT_NE(e_show.fbAddr, nullptr);
    // Counts pixels of the CH2 text colour in rows 453 to 475 and columns 247 to 328, with 800
    // pixels to a row. Counting a colour keeps the test independent of the text and font drawn.
    auto ch2_text_pixels = [] {
        int n = 0;
        for (int y = 453; y < 476; ++y)
            for (int x = 175 + 72; x < 175 + 154; ++x) n += e_show.fbAddr[y * 800 + x] == COLOR_CH2_TEXT;
        return n;
    };
    show(1, 0);
    // The CH2 page must already be on show, because from another page the key only switches the
    // channel on and does not toggle it.
    d().menuId.value = MENU_ID_CH2;
    Kernel_DoInputKey(KEY_CH2);  // on show: toggled on
    ASSERT_EQ(d().ch[1].disp.value, 1);
    EXPECT_GT(ch2_text_pixels(), 0);
    Kernel_DoInputKey(KEY_CH2);  // off: the cell is cleared
    ASSERT_EQ(d().ch[1].disp.value, 0);
    EXPECT_EQ(ch2_text_pixels(), 0);
    // A second switch-on shows that the cell is drawn again after it was cleared, not just left
    // over from the first time.
    Kernel_DoInputKey(KEY_CH2);
    EXPECT_GT(ch2_text_pixels(), 0);
}

}  // namespace
