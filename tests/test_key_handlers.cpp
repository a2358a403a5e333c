// The key handler table and the key filter, driven through the scope
// dispatcher of a firmware started once in this process: which handler a
// (page, key) pair reaches, as seen in the setup record and the FPGA log;
// refused keys; MENU ON/OFF; the key ring; volts/div fine and coarse steps;
// the LED word.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "board/sim_fpga.h"
#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_pause.h"
#include "opt/calculation_dac_volt.h"
#include "opt/fpga_event.h"
#include "opt/io_event.h"
#include "opt/device_event.h"
#include "opt/kernel_key.h"
#include "opt/pthread_event.h"
#include "opt/key_disp_mode.h"
#include "opt/key_channel_menu.h"
#include "opt/store_depth.h"
#include "opt/key_event.h"
#include "opt/key_menu_onoff.h"
#include "opt/key_panel_buttons.h"
#include "opt/key_trace.h"
#include "opt/key_vertical_knob.h"
#include "opt/register_run_queue.h"
#include "opt/key_mark_opt.h"
#include "opt/save_recall.h"
#include "support/key_page_fixture.h"
#include "support/message_capture.h"
#include "support/started_firmware.h"
#include "support/test_support.h"

int dso2_main(int argc, char** argv);

namespace {

using testsupport::StartedFirmware;
// A model with the menu key (the first model class has none).
const auto* const g_env = ::testing::AddGlobalTestEnvironment(
    new StartedFirmware([](const testsupport::TempRoot& root) { root.write_file("/kvx4813r", ""); }));

std::uint16_t last_write(unsigned reg)
{
    const auto log = board::sim_fpga().write_log(reg);
    return log.empty() ? 0xFFFF : log.back().value;
}

int led_byte_on_panel()
{
    int out = -1;
    for (const auto& e : board::sim_fpga().write_log(FPGA_WR_TRIG_PATH))
        if ((e.value & IO_SERIAL_MASK) == IO_SERIAL_LED) out = e.value & 0xFF;
    return out;
}

class Keys : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(StartedFirmware::s_exit, 0);
        m_setup = *get_dso_address();
        requst_keyboard(0);
        DsoSetup& d = *get_dso_address();
        d.menuId.value = MENU_ID_CH1;
        testsupport::plain_screen(d);
        d.ch[0].disp.value = 1;
        for (ChannelSetup& c : d.ch) c.bwLimit.max = 1;
        InitKeyIDQueue();
    }
    void TearDown() override
    {
        *get_dso_address() = m_setup;
    }
    DsoSetup m_setup{};
    testsupport::MessageCapture m_messages;
};

TEST_F(Keys, SlotLayout)
{
    const KeyEvent& t = *get_key_event_address();
    for (int m = 0; m < 64; ++m) EXPECT_EQ(t.handler[static_cast<std::size_t>(1 + m)], DoKeyCtrlMenuDisp) << m;
    for (int slot : {0, 65, 130, 195, 260, 325, 390, 455, 456, 650, 672, 678, 679, 697, 698, 700})
        EXPECT_EQ(t.handler[static_cast<std::size_t>(slot)], nop<void>) << slot;
    EXPECT_EQ(t.handler[658], DoKeyCh1);
    EXPECT_EQ(t.handler[660], DoKeyMath);
    EXPECT_EQ(t.handler[664], DoKeyRun_stop);
    EXPECT_EQ(t.handler[681], DoKeyCh1VerticVoltTurnRight);
    EXPECT_EQ(t.handler[694], DoKeyCh2_volt_base_turn_left);
}

// A (page, key) pair reaches the handler that changes its field and no other.
TEST_F(Keys, PageAndKeyReachTheirHandler)
{
    struct Case {
        const char* name;
        int menu;
        int key;
        int ch;
        DataItem ChannelSetup::*field;
        int before;
        int after;
    };
    const std::vector<Case> cases = {
        {"CH1 page F1: coupling DC to AC", 1, KEY_F1, 0, &ChannelSetup::coup, 0, 1},
        {"CH1 page F1: coupling ground wraps to DC", 1, KEY_F1, 0, &ChannelSetup::coup, 2, 0},
        {"CH2 page F1: CH2 coupling", 2, KEY_F1, 1, &ChannelSetup::coup, 0, 1},
        {"CH1 page F2: bandwidth limit", 1, KEY_F2, 0, &ChannelSetup::bwLimit, 0, 1},
        {"CH2 page F3: fine", 2, KEY_F3, 1, &ChannelSetup::fine, 0, 1},
        {"CH1 page F4: probe 1000 wraps to 1", 1, KEY_F4, 0, &ChannelSetup::probe, 3, 0},
        {"CH1 page F5: inversion", 1, KEY_F5, 0, &ChannelSetup::rphase, 0, 1},
        {"CH1 page F6 has no handler", 1, KEY_F6, 0, &ChannelSetup::rphase, 0, 0},
        {"CH2 page F1 leaves CH1 alone", 2, KEY_F1, 0, &ChannelSetup::coup, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DsoSetup& d = *get_dso_address();
        d.ch[1].disp.value = 1;
        d.menuId.value = c.menu;
        (d.ch[c.ch].*c.field).value = c.before;
        Kernel_DoInputKey(c.key);
        EXPECT_EQ((d.ch[c.ch].*c.field).value, c.after);
        EXPECT_EQ(d.lastKey, c.key);
        (d.ch[c.ch].*c.field).value = 0;
    }
}

TEST_F(Keys, AnEmptySlotIsStillRecorded)
{
    DsoSetup& d = *get_dso_address();
    d.menuId.value = 9;  // hold-off page: F2 has no handler
    const DsoSetup before = d;
    Kernel_DoInputKey(KEY_F2);
    EXPECT_EQ(d.lastKey, KEY_F2);
    int n = 0;
    const auto ring = Key_GetKeyIDQueue(&n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(ring[0], KEY_F2);
    EXPECT_EQ(d.ch[0].coup.value, before.ch[0].coup.value);
}

TEST_F(Keys, CouplingIsProgrammedInTheFrontEnd)
{
    DsoSetup& d = *get_dso_address();
    d.ch[0].coup.value = 0;
    Kernel_DoInputKey(KEY_F1);  // AC
    ASSERT_EQ(d.ch[0].coup.value, 1);
    std::uint16_t fe = last_write(FPGA_WR_FRONT_END);
    EXPECT_EQ(fe & (IO_CH1_COUPLE_SW1 | IO_CH1_COUPLE_SW2 | IO_CH1_COUPLE_SW3), IO_CH1_COUPLE_SW1 | IO_CH1_COUPLE_SW2);
    Kernel_DoInputKey(KEY_F1);  // ground
    fe = last_write(FPGA_WR_FRONT_END);
    EXPECT_EQ(fe & (IO_CH1_COUPLE_SW1 | IO_CH1_COUPLE_SW2 | IO_CH1_COUPLE_SW3), IO_CH1_COUPLE_SW1);
}

TEST_F(Keys, TraceKeysShowThePageThenToggle)
{
    DsoSetup& d = *get_dso_address();
    d.menuId.value = MENU_ID_CH2;
    d.ch[0].disp.value = 0;
    Kernel_DoInputKey(KEY_CH1);
    EXPECT_EQ(d.menuId.value, MENU_ID_CH1);
    EXPECT_EQ(d.ch[0].disp.value, 1) << "another page on show: switched on, not toggled";
    Kernel_DoInputKey(KEY_CH1);
    EXPECT_EQ(d.ch[0].disp.value, 0);
    EXPECT_EQ(d.menuId.value, MENU_ID_CH1);
    EXPECT_EQ(Key_GetLedByte() & 0x10, 0) << "CH1 LED off";
    Kernel_DoInputKey(KEY_CH1);
    EXPECT_EQ(d.ch[0].disp.value, 1);
    EXPECT_NE(Key_GetLedByte() & 0x10, 0);
    EXPECT_EQ(led_byte_on_panel(), Key_GetLedByte());
}

TEST_F(Keys, LedWordFollowsRunStop)
{
    const bool stopped = CheckSysStateIsStop() != 0;
    Kernel_DoInputKey(KEY_RUN_STOP);
    ASSERT_NE(CheckSysStateIsStop() != 0, stopped);
    int leds = led_byte_on_panel();
    EXPECT_EQ((leds & 0x08) != 0, !stopped) << "stopped LED";
    EXPECT_EQ((leds & 0x04) != 0, stopped) << "running LED";
    Kernel_DoInputKey(KEY_RUN_STOP);
    leds = led_byte_on_panel();
    EXPECT_EQ((leds & 0x08) != 0, stopped);
    EXPECT_EQ((leds & 0x04) != 0, !stopped);
}

// With the menu hidden, a page button first brings the menu back (the key
// filter redraws the page and places the references again) and goes no
// further; that rebuild runs under the display mutex, as the handlers do, so
// the display pass never reads the record or the references half-changed.
TEST_F(Keys, AKeyThatBringsBackTheMenuRebuildsItUnderTheDisplayMutex)
{
    static int s_heldWhileBuilt = -1;
    DsoSetup& d = *get_dso_address();
    d.dispMenu.value = 0;
    MenuShowEntry& page = e_show.menu.entry[MENU_ID_CH1];
    const auto build = page.build;
    page.build = [] {
        const int r = TryLockAutoDispMutex();
        if (r == 0) UnlockAutoDispMutex();
        s_heldWhileBuilt = r == EBUSY ? 1 : 0;
    };
    Kernel_DoInputKey(KEY_F1);
    page.build = build;
    EXPECT_EQ(d.dispMenu.value, 1) << "the menu is shown again";
    EXPECT_EQ(s_heldWhileBuilt, 1) << "the page was rebuilt without the display mutex";
    EXPECT_EQ(TryLockAutoDispMutex(), 0) << "the dispatcher let the display mutex go";
    UnlockAutoDispMutex();
}

TEST_F(Keys, MaskedKeysShowTheirMessageAndChangeNothing)
{
    struct Case {
        const char* name;
        void (*state)(DsoSetup&);
        int key;
        int message;  // -1: refused without a message, which hides the box
    };
    const std::vector<Case> cases = {
        {"XY format refuses CURSOR", [](DsoSetup& d) { d.dispFormat.value = 1; }, KEY_CURSOR, MSG_NOT_IN_XY},
        {"XY format refuses MENU ON/OFF", [](DsoSetup& d) { d.dispFormat.value = 1; }, KEY_F0, MSG_NOT_IN_XY},
        {"alternate trigger refuses MATH", [](DsoSetup&) { Dso_EnableSwapTrig(); }, KEY_MATH, MSG_MATH_NOT_IN_ALT_TRIG},
        {"alternate trigger refuses SINGLE", [](DsoSetup&) { Dso_EnableSwapTrig(); }, KEY_SINGLE, MSG_NOT_IN_ALT_TRIG},
        {"alternate trigger refuses 50%", [](DsoSetup&) { Dso_EnableSwapTrig(); }, KEY_TRIG_50P, MSG_NOT_IN_ALT_TRIG},
        {"self-calibration refuses CH1 coupling", [](DsoSetup& d) { d.busyReason.value = 2; }, KEY_F1, -1},
        {"software update refuses F1", [](DsoSetup& d) { d.busyReason.value = 3; }, KEY_F1, -1},
        {"probe check refuses CH1", [](DsoSetup& d) { d.probeCheckOn = 1; }, KEY_CH1, -1},
        {"help window refuses RUN/STOP",
         [](DsoSetup& d) {
             d.textWinOn = 1;
             d.busyReason.value = 4;
         },
         KEY_RUN_STOP, -1},
        {"slope page 2 refuses F1", [](DsoSetup& d) { d.menuId.value = 23; }, KEY_F1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DsoSetup& d = *get_dso_address();
        const DsoSetup clean = d;
        c.state(d);
        const DsoSetup before = d;
        const bool wasStopped = CheckSysStateIsStop() != 0;
        m_messages.clear();
        int msg = -7;
        EXPECT_EQ(Check_KeyMark(c.key, &msg), 0);
        EXPECT_EQ(msg, c.message < 0 ? 0 : c.message);
        Kernel_DoInputKey(c.key);
        ASSERT_FALSE(m_messages.ids().empty());
        EXPECT_EQ(m_messages.ids().back(), c.message < 0 ? 0 : c.message);
        EXPECT_EQ(d.ch[0].coup.value, before.ch[0].coup.value);
        EXPECT_EQ(d.ch[0].disp.value, before.ch[0].disp.value);
        EXPECT_EQ(d.dispMenu.value, before.dispMenu.value);
        EXPECT_EQ(d.menuId.value, before.menuId.value);
        EXPECT_EQ(CheckSysStateIsStop() != 0, wasStopped);
        EXPECT_NE(d.lastKey, c.key) << "a refused key is not recorded";
        Dso_DisableSwapTrig();
        d = clean;
    }
}

// Through the real message box: a message left up by an earlier key goes when
// a key is refused without one.
TEST_F(Keys, ARefusalWithoutAMessageHidesTheBox)
{
    DsoSetup& d = *get_dso_address();
    e_show.msg.createMsgShowArea = m_messages.kept();
    CancleMsg5sPthread();  // no timer of an earlier message may hide the box meanwhile
    e_show.msg.createMsgShowArea(MSG_NOT_IN_XY, 0);
    ASSERT_EQ(d.waveArea.msgShow, 1);
    d.lastKey = 0;
    d.menuId.value = MENU_ID_TRIG_SLOPE_PAGE2;  // F1 there is dead
    Kernel_DoInputKey(KEY_F1);
    EXPECT_EQ(d.waveArea.msgShow, 0) << "the wave area no longer composes the box";
    EXPECT_EQ(d.msgId.value, 0);
    EXPECT_NE(d.lastKey, KEY_F1) << "the key itself stays refused";
}

TEST_F(Keys, SelfCalibrationStillBeepsForPressesOnly)
{
    DsoSetup& d = *get_dso_address();
    d.busyReason.value = 2;
    d.buzzer.value = 1;
    // Whether a beep was asked is seen in the device table's buzzer slot.
    static int beeps = 0;
    beeps = 0;
    DevEvent* dev = get_dev_event_address();
    const auto saved = dev->write_buzzer;
    dev->write_buzzer = [](int) {
        ++beeps;
        return 0;
    };
    int msg = 0;
    EXPECT_EQ(Check_KeyMark(KEY_CH1, &msg), 0);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(Check_KeyMark(KEY_CH1_VOLT_RIGHT, &msg), 0);
    EXPECT_EQ(beeps, 1) << "knob turns never beep";
    EXPECT_EQ(Check_KeyMark(KEY_F4, &msg), 1) << "F4 aborts the calibration";
    d.buzzer.value = 0;
    EXPECT_EQ(Check_KeyMark(KEY_F4, &msg), 1);
    EXPECT_EQ(beeps, 2);
    dev->write_buzzer = saved;
}

// The autoset text stays for the keys that follow an autoset and goes with any other.
TEST_F(Keys, KeysOutsideTheAutosetListCloseTheAutosetText)
{
    DsoSetup& d = *get_dso_address();
    d.waveArea.autoSetText = 1;
    int msg = 0;
    for (int key : {KEY_RUN_STOP, KEY_F5, KEY_CH1_VOLT_RIGHT, KEY_MULTI_PUSH}) {
        Check_KeyMark(key, &msg);
        EXPECT_EQ(d.waveArea.autoSetText, 1) << key;
    }
    Check_KeyMark(KEY_CH1, &msg);
    EXPECT_EQ(d.waveArea.autoSetText, 0);
}

TEST_F(Keys, MenuOnOffHidesAndShowsTheStrip)
{
    if (Get_KvxTypeNum() == 0) GTEST_SKIP() << "model class 0 has no MENU ON/OFF";
    DsoSetup& d = *get_dso_address();
    d.multKnobFunc.value = 5;
    Kernel_DoInputKey(KEY_F0);
    EXPECT_EQ(d.dispMenu.value, 0);
    EXPECT_EQ(d.multKnobFunc.value, 0) << "the knob function is parked while the menu is hidden";
    // With the menu hidden the first option press only shows the menu.
    d.ch[0].coup.value = 0;
    Kernel_DoInputKey(KEY_F1);
    EXPECT_EQ(d.dispMenu.value, 1);
    EXPECT_EQ(d.ch[0].coup.value, 0);
    Kernel_DoInputKey(KEY_F1);
    EXPECT_EQ(d.ch[0].coup.value, 1);
    // Hide and show again: the function comes back.
    d.multKnobFunc.value = 5;
    Kernel_DoInputKey(KEY_F0);
    Kernel_DoInputKey(KEY_F0);
    EXPECT_EQ(d.dispMenu.value, 1);
    EXPECT_EQ(d.multKnobFunc.value, 5);
    // Function 39 stays while hidden.
    d.multKnobFunc.value = 39;
    Kernel_DoInputKey(KEY_F0);
    EXPECT_EQ(d.multKnobFunc.value, 39);
    Kernel_DoInputKey(KEY_F0);
    // Dual window: message 81 and the menu stays.
    d.mulWin.value = 1;
    m_messages.clear();
    Kernel_DoInputKey(KEY_F0);
    EXPECT_EQ(d.dispMenu.value, 1);
    ASSERT_FALSE(m_messages.ids().empty());
    EXPECT_EQ(m_messages.ids().back(), MSG_MENU_STAYS_IN_DUAL_WIN);
}

// Knob function ids run past the bounds the item carries in the setup (the
// factory maximum is 50): hiding and showing the menu gives back the id itself.
TEST_F(Keys, MenuOnOffGivesBackKnobIdsPastTheItemBounds)
{
    if (Get_KvxTypeNum() == 0) GTEST_SKIP() << "model class 0 has no MENU ON/OFF";
    DsoSetup& d = *get_dso_address();
    for (int id : {50, 55, 57}) {
        d.multKnobFunc.value = id;
        Kernel_DoInputKey(KEY_F0);
        EXPECT_EQ(d.dispMenu.value, 0);
        EXPECT_EQ(d.multKnobFunc.value, 0) << id;
        Kernel_DoInputKey(KEY_F0);
        EXPECT_EQ(d.dispMenu.value, 1);
        EXPECT_EQ(d.multKnobFunc.value, id);
    }
}

TEST_F(Keys, KeyRing)
{
    InitKeyIDQueue();
    for (int k : {8, 8, 8}) PushKeyIDQueue(k);
    EXPECT_EQ(CheckKeyIDQueue(8, 3), 1);
    EXPECT_EQ(CheckKeyIDQueue(8, 4), 0) << "fewer ids than asked";
    int n = 0;
    Key_GetKeyIDQueue(&n);
    EXPECT_EQ(n, 3) << "the check leaves the ring as it was";
    InitKeyIDQueue();
    for (int k : {15, 8, 8, 8}) PushKeyIDQueue(k);
    EXPECT_EQ(CheckKeyIDQueue(8, 3), 0);
    InitKeyIDQueue();
    for (int k = 1; k <= 11; ++k) PushKeyIDQueue(k);
    EXPECT_EQ(PopKeyIDQueue(), 2) << "the eleventh key drops the oldest";
    while (!CheckKeyIDQueueEmpty()) PopKeyIDQueue();
    EXPECT_EQ(PopKeyIDQueue(), 0);
}

TEST_F(Keys, FineAndCoarseVoltsPerDiv)
{
    DsoSetup& d = *get_dso_address();
    ChannelSetup& c = d.ch[0];
    c.probe.value = 0;
    c.vb.min = 0;
    // Fine at 5 mV: 75 right steps reach 2 mV, then nothing moves.
    c.fine.value = 1;
    c.vb.value = 1;
    c.cntFine.value = 0;
    Kernel_DoInputKey(KEY_CH1_VOLT_RIGHT);
    EXPECT_EQ(c.cntFine.value, 1);
    EXPECT_EQ(cal_volt_base(c.cntFine.value, 0), 4960);
    for (int i = 1; i < 75; ++i) Kernel_DoInputKey(KEY_CH1_VOLT_RIGHT);
    EXPECT_EQ(c.vb.value, 0);
    EXPECT_EQ(c.cntFine.value, 0);
    Kernel_DoInputKey(KEY_CH1_VOLT_RIGHT);
    EXPECT_EQ(c.vb.value, 0);
    // Fine at 10 mV: one left step goes into the interval above.
    c.vb.value = 2;
    c.cntFine.value = 0;
    board::sim_fpga().clear_write_log();
    Kernel_DoInputKey(KEY_CH1_VOLT_LEFT);
    EXPECT_EQ(c.vb.value, 3);
    EXPECT_EQ(c.cntFine.value, 49);
    EXPECT_EQ(last_write(FPGA_WR_DAC_CH1_OFFSET), CalculateCh1VerticVoltDACOut() & 0xFFFF)
        << "the offset DAC follows the new scale";
    // Coarse just switched on at 16 mV: the first left turn lands on 20 mV.
    d.menuId.value = MENU_ID_CH1;
    c.fine.value = 1;
    Kernel_DoInputKey(KEY_F3);  // fine off: coarse flag set
    ASSERT_EQ(c.fine.value, 0);
    EXPECT_EQ(Key_GetGotoCoastAdjustFlag(), 1);
    c.vb.value = 3;
    c.cntFine.value = 20;
    Kernel_DoInputKey(KEY_CH1_VOLT_LEFT);
    EXPECT_EQ(c.vb.value, 3);
    EXPECT_EQ(c.cntFine.value, 0);
    c.vb.value = 3;
    c.cntFine.value = 20;
    Kernel_DoInputKey(KEY_CH1_VOLT_RIGHT);
    EXPECT_EQ(c.vb.value, 2);
}

TEST_F(Keys, BackToCoarseTheScaleIsAOneTwoFiveValue)
{
    DsoSetup& d = *get_dso_address();
    ChannelSetup& c = d.ch[0];
    c.probe.value = 0;
    d.menuId.value = MENU_ID_CH1;
    // 550 mV/div fine: 1 V/div less 45 fine steps of 10 mV.
    c.fine.value = 1;
    c.vb.value = 8;
    c.cntFine.value = 45;
    ASSERT_EQ(cal_volt_base(c.cntFine.value, 0), 550000);
    board::sim_fpga().clear_write_log();
    Kernel_DoInputKey(KEY_F3);  // coarse
    ASSERT_EQ(c.fine.value, 0);
    EXPECT_EQ(c.vb.value, 8);
    EXPECT_EQ(c.cntFine.value, 0);
    EXPECT_EQ(cal_volt_base(c.cntFine.value, 0), 1000000) << "the 1 V range the front end is on";
    EXPECT_EQ(last_write(FPGA_WR_DAC_CH1_OFFSET), CalculateCh1VerticVoltDACOut() & 0xFFFF)
        << "the offset DAC follows the new scale";
    // Fine again and back at a coarse value: nothing moves.
    Kernel_DoInputKey(KEY_F3);
    ASSERT_EQ(c.fine.value, 1);
    Kernel_DoInputKey(KEY_F3);
    EXPECT_EQ(c.vb.value, 8);
    EXPECT_EQ(c.cntFine.value, 0);
}

TEST_F(Keys, XYFineStepForcesTheBandwidthLimit)
{
    DsoSetup& d = *get_dso_address();
    ChannelSetup& c = d.ch[0];
    d.dispFormat.value = 1;
    c.fine.value = 1;
    c.vb.value = 5;
    c.cntFine.value = 0;
    c.bwLimit.value = 0;
    Kernel_DoInputKey(KEY_CH1_VOLT_RIGHT);
    EXPECT_EQ(c.bwLimit.value, 1);
}

// In XY a position knob moves the math trace of the picture with the channel
// (one step a detent, back to 0 on a push) when the math trace is shown, and
// leaves it alone when it is not.
TEST_F(Keys, XYPositionKnobStepsTheMathPositionWithTheChannel)
{
    DsoSetup& d = *get_dso_address();
    d.dispFormat.value = 1;
    ChannelSetup& m = d.ch[DSO_CH_MATH];
    struct Case {
        int mathShown;
        int key;
        int start, after;
    };
    const Case cases[] = {
        {1, KEY_CH1_POS_RIGHT, 10, 11}, {1, KEY_CH2_POS_LEFT, 10, 9}, {1, KEY_CH1_POS_PUSH, 10, 0},
        {0, KEY_CH1_POS_RIGHT, 10, 10},
    };
    for (const Case& c : cases) {
        m.disp.value = c.mathShown;
        m.pos.value = c.start;
        const int before = d.ch[c.key == KEY_CH2_POS_LEFT ? 1 : 0].pos.value;
        Kernel_ResetAccel();
        Kernel_DoInputKey(c.key);
        EXPECT_EQ(m.pos.value, c.after) << "key " << c.key << " math shown " << c.mathShown;
        if (c.mathShown == 1 && c.key != KEY_CH1_POS_PUSH) {
            EXPECT_EQ(m.pos.value - c.start, d.ch[c.key == KEY_CH2_POS_LEFT ? 1 : 0].pos.value - before)
                << "key " << c.key << ": the math trace steps as the channel does";
        }
    }
}

// A volts/div step redraws the slope page's level item, whose levels read in
// volts of the channel's scale.
TEST_F(Keys, VoltsPerDivStepRedrawsTheSlopeLevels)
{
    DsoSetup& d = *get_dso_address();
    static int redraws = 0;
    redraws = 0;
    auto& slot = e_show.menu.entry[MENU_ID_TRIG_SLOPE_PAGE2].item[1];
    const auto kept = slot;
    slot = [] { ++redraws; };
    d.menuId.value = MENU_ID_TRIG_SLOPE_PAGE2;
    d.ch[0].vb.value = 5;
    d.ch[0].fine.value = 0;
    Kernel_DoInputKey(KEY_CH1_VOLT_RIGHT);
    slot = kept;
    EXPECT_GE(redraws, 1);
}

TEST_F(Keys, FineRatio)
{
    ChannelSetup& c = get_dso_address()->ch[0];
    float f = 0;
    c.vb.value = 0;
    c.cntFine.value = 7;  // a stray count at the lowest range
    GetFineDivCtrlRatio(0, f);
    EXPECT_FLOAT_EQ(f, 1.0f) << "no entry below the lowest range";
    c.vb.value = 2;
    c.cntFine.value = 10;  // 10000 - 10 * 5000 / 50 = 9000
    GetFineDivCtrlRatio(0, f);
    EXPECT_FLOAT_EQ(f, 10000.0f / 9000.0f);
    c.cntFine.value = 50;  // equal to the count below: exactly 1
    GetFineDivCtrlRatio(0, f);
    EXPECT_FLOAT_EQ(f, 1.0f);
    GetFineDivCtrlRatio(2, f);
    EXPECT_FLOAT_EQ(f, 1.0f);
}

// ---- display formats ------------------------------------------------------------------------

TEST_F(Keys, RollCondition)
{
    struct Case {
        int format, trigMode, depth, tb, roll;
    };
    const std::vector<Case> cases = {
        {0, 0, 2, 23, 1}, {0, 1, 2, 23, 0}, {0, 0, 2, 22, 0}, {0, 0, 3, 23, 0},
        {0, 0, 3, 26, 1}, {1, 0, 2, 30, 0}, {2, 0, 0, 30, 0}, {0, 0, 5, 25, 0},
    };
    DsoSetup& d = *get_dso_address();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << c.format << " sweep " << c.trigMode << " depth " << c.depth
                                          << " tb " << c.tb);
        d.dispFormat.value = c.format;
        d.trigMode.value = c.trigMode;
        d.acqStoreDepth.value = c.depth;
        d.horizTb.value = c.tb;
        EXPECT_EQ(CheckScanAcqCondition(), c.roll);
    }
}

// At the boundary the direction of the turn decides: a turn back must not
// zero the persistence, nor a turn into roll restore it.
TEST_F(Keys, RollBoundaryFollowsTheTurn)
{
    DsoSetup& d = *get_dso_address();
    d.dispFormat.value = 0;
    d.trigMode.value = 0;
    d.acqStoreDepth.value = 0;
    d.dispPersist.max = 10;
    d.acqMode.value = 0;
    d.horizWinTb.value = 22;  // the last id before roll
    d.dispPersist.value = 3;
    SyncScanModeCondition(0);  // a right turn away from roll
    EXPECT_EQ(d.dispPersist.value, 3);
    SyncScanModeCondition(1);  // a left turn into roll
    EXPECT_EQ(d.dispPersist.value, 0);
    EXPECT_EQ(RestorePersistID(), 3);
    d.horizWinTb.value = 23;  // the first roll id
    SyncScanModeCondition(1);  // further into roll: the saved value is kept
    EXPECT_EQ(d.dispPersist.value, 0);
    SyncScanModeCondition(0);  // back out of roll
    EXPECT_EQ(d.dispPersist.value, 3);
    RestorePersist();
}

TEST_F(Keys, RollChangesWhileStoppedCancelOut)
{
    DsoSetup& d = *get_dso_address();
    d.runState.value = 0;  // stopped
    ASSERT_TRUE(CheckSysStateIsStop());
    d.dispFormat.value = 0;
    d.trigMode.value = 0;
    d.acqStoreDepth.value = 0;
    d.acqScan.value = 0;
    Init_ScanSwapModeQueue();
    d.horizTb.value = 23;
    SyncScanModeAuto();
    EXPECT_EQ(d.acqScan.value, 0) << "deferred while stopped";
    EXPECT_FALSE(CheckScanSwapModeQueueEmpty());
    d.horizTb.value = 22;
    d.acqScan.value = 1;  // as if the first change had been made
    SyncScanModeAuto();
    EXPECT_TRUE(CheckScanSwapModeQueueEmpty()) << "the opposite change empties the slot";
    d.acqScan.value = 0;
}

// Entering XY puts both time bases 7 steps above the record length's
// over-frequency time base; leaving XY gives the former ids back.
TEST_F(Keys, XYSavesAndRestoresTheTimeBases)
{
    DsoSetup& d = *get_dso_address();
    struct Case {
        int depth;
        int xyTb;
    };
    const Case cases[] = {{STORE_DEPTH_4K, 15}, {STORE_DEPTH_20K, 17}, {STORE_DEPTH_40K, 18}, {STORE_DEPTH_512K, 21}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        d.acqStoreDepth.value = c.depth;
        Store_Init();
        d.horizWinTb.value = 10;
        d.horizTb.value = 12;
        d.ch[2].disp.value = 1;
        EnterXYMode();
        EXPECT_TRUE(CheckIsModeXY());
        EXPECT_EQ(d.horizWinTb.value, c.xyTb);
        EXPECT_EQ(d.horizTb.value, c.xyTb);
        d.dispFormat.value = 0;
        ExitXYMode();
        EXPECT_EQ(d.horizWinTb.value, 10);
        EXPECT_EQ(d.horizTb.value, 12);
        EXPECT_EQ(d.ch[2].disp.value, 1);
        EXPECT_TRUE(CheckIsModeYT());
    }
    d.acqStoreDepth.value = STORE_DEPTH_4K;
    Store_Init();
}

TEST_F(Keys, FFTHoldsPeakDetectUntilLeft)
{
    DsoSetup& d = *get_dso_address();
    d.dispPersist.max = 10;
    d.dispPersist.value = 2;
    EnterFFTMode(1);
    EXPECT_TRUE(CheckIsModeFFT());
    EXPECT_EQ(d.dispPersist.value, 0);
    EXPECT_EQ(d.ch[2].disp.value, 1);
    SetAcqToPkXYModeFlg();
    d.acqMode.value = 0;
    ExitFFTMode();
    EXPECT_EQ(d.acqMode.value, 1);
    EXPECT_EQ(CheckAcqToPkXYModeFlg(), 0);
    EXPECT_EQ(d.dispPersist.value, 2);
    EXPECT_EQ(d.ch[2].disp.value, 0);
    EXPECT_TRUE(CheckIsModeYT());
}

TEST_F(Keys, FFTPointsPerColumn)
{
    DsoSetup& d = *get_dso_address();
    const std::vector<std::pair<int, float>> cases = {{0, 1.6f}, {1, 0.8f}, {2, 0.32f}, {3, 0.16f}, {9, 1.6f}};
    for (const auto& [factor, want] : cases) {
        d.mathFftFactor.value = factor;
        EXPECT_FLOAT_EQ(Get_FFTPerColPixelCnt(), want) << factor;
    }
}

TEST_F(Keys, SetupBankRestoresTheWholeRecord)
{
    DsoSetup& d = *get_dso_address();
    d.ch[0].coup.value = 2;
    d.dispMenu.value = 0;
    BankDsoParam();
    d.ch[0].coup.value = 0;
    DsoBankParamRestore();
    EXPECT_EQ(d.ch[0].coup.value, 2);
    EXPECT_EQ(d.dispMenu.value, 1) << "the menu strip is shown again";
    ContinueSysAcq();
}

}  // namespace
