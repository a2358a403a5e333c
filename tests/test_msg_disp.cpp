// The message box: drawn into its overlay item, composed into the wave area
// by the display pass, and gone with the traces' background restored once
// the newest message's 5 s have passed; the position readouts; forced mode.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "disp/color_scheme.h"
#include "disp/disp_string.h"
#include "disp/msg_disp.h"
#include "disp/physical_param.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/language_res.h"
#include "opt/pthread_event.h"
#include "opt/pthread_timer.h"
#include "opt/save_recall.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_icon_ctrl.h"
#include "support/bar_screen.h"
#include "support/test_support.h"
#include "support/wave_area_state.h"

namespace {

// Each test starts from cleared wave buffers, a running wave display and no message. Creating a
// message fills the overlay item at once, but outside forced mode its pixels reach fb only through
// pass(), so tests compare one pass with another.
class MessageBox : public testsupport::BarScreenTest {
protected:
    MultFrames stack{};

    void SetUp() override
    {
        BarScreenTest::SetUp();
        d().dispPersist.value = 0;
        d().acqScan.value = 0;
        m_dso_color = d().colorScheme.value;

        for (std::uint8_t* b : {WaveArea_MainDispBuf(), WaveArea_MainBkgndBuf()})
            std::memset(b, 0, WAVE_MAIN_ROWS * WAVE_BUF_PITCH);
        // The display is handed the raw pointer into fb and later passes draw through it, so fb
        // must not be resized after this.
        testsupport::wave_display_up(fb.data(), 4000);  // the whole 4K record, as after a reset
        stack.capacity = MULT_FRAMES_MAX;
        Create_MsgShowArea(MSG_HIDE, 0);
    }
    void TearDown() override
    {
        // The timer and the forced mode are global and outlive the fixture; a deadline left
        // running could fire in the middle of the next test.
        CancleMsg5sPthread();
        disable_force_show_msg();
    }

    // One display pass, as the display thread makes it: under the display mutex.
    std::vector<std::uint8_t> pass()
    {
        // The message timer can change the overlay while a pass is composing it, so the lock
        // covers the whole draw. The return value is a copy of the screen, which later passes
        // leave alone.
        LockAutoDispMutex();
        const DispFrames frames{&stack, nullptr, nullptr};
        WDisp_WaveDisp(&frames);
        UnlockAutoDispMutex();
        return fb;
    }

    // Corners are inclusive and start inverted, so the first differing pixel sets all four. With
    // no difference x1 and y1 stay -1, so check changed before using them.
    struct Box {
        int x0 = SCREEN_WIDTH, y0 = SCREEN_HEIGHT, x1 = -1, y1 = -1;
        int changed = 0;
    };
    static Box changes(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
    {
        Box box;
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x)
                if (a[static_cast<std::size_t>(y * SCREEN_WIDTH + x)] != b[static_cast<std::size_t>(y * SCREEN_WIDTH + x)]) {
                    ++box.changed;
                    box.x0 = std::min(box.x0, x);
                    box.y0 = std::min(box.y0, y);
                    box.x1 = std::max(box.x1, x);
                    box.y1 = std::max(box.y1, y);
                }
        return box;
    }

    // Waits (bounded) until the message timer has run.
    static bool wait_for_timer(std::uint64_t before)
    {
        // The caller must read the run count while the timer is still pending; taken after the
        // run, it would never change and the wait would end in false. The 20 s limit leaves ample
        // room for the 5 s deadline.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Timer_RunCount() == before || Timer_IsPending(TIMER_MSG_5S)) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
};

TEST_F(MessageBox, TimedMessageShowsInTheWaveAreaAndLeavesTheBackgroundRestored)
{
    const std::vector<std::uint8_t> before = pass();

    Create_MsgShowArea(5, 1);
    Create_MsgShowArea(13, 1);  // the newer one replaces the first and its deadline
    // A reference to the live item, so the checks after the timeout see what the timer changed.
    const WaveAreaTextItem& item = *TextInfo_Msg2DispPro();
    EXPECT_EQ(dso_group.setup.msgId.value, 13);
    EXPECT_STREQ(item.text, GetMsgTextStr(0, 13));
    EXPECT_EQ(item.shown, 1);
    EXPECT_EQ(dso_group.setup.waveArea.msgShow, 1);
    EXPECT_EQ(Timer_IsPending(TIMER_MSG_5S), 1);
    TextSize size;
    Get_StrLineXYLen(GetMsgTextStr(0, 13), AreaFont{2, 6}, &size);
    // The item is the measured text plus 24 columns and 2 rows.
    EXPECT_EQ(item.width, size.width + 24);
    EXPECT_EQ(item.height, size.height + 2);

    const std::vector<std::uint8_t> shown = pass();
    const Box box = changes(before, shown);
    ASSERT_GT(box.changed, 0);
    // The box's fill and text, inside one box of the item's size (corners are transparent).
    EXPECT_LE(box.x1 - box.x0 + 1, item.width);
    EXPECT_LE(box.y1 - box.y0 + 1, item.height);
    EXPECT_GE(box.x1 - box.x0 + 1, item.width - 2);
    // The middle column, one row below the top edge, avoids the transparent corners and has to
    // show the plain fill.
    const int cx = (box.x0 + box.x1) / 2;
    EXPECT_EQ(shown[static_cast<std::size_t>((box.y0 + 1) * SCREEN_WIDTH + cx)], Show_GetColor(46));
    int text = 0;
    for (std::uint8_t p : shown) text += p == Show_GetColor(47);
    EXPECT_GT(text, 0);
    // Centred in the wave area (menu shown: 641 columns from screen column 15).
    EXPECT_NEAR((box.x0 + box.x1) / 2.0, 15 + 320, 2.0);

    // Read right after the shown pass, well inside the 5 s, so exactly one more run is expected
    // although two messages were created.
    const std::uint64_t runs = Timer_RunCount();
    ASSERT_TRUE(wait_for_timer(runs));
    EXPECT_EQ(Timer_RunCount(), runs + 1);  // one deadline for both messages
    EXPECT_EQ(item.shown, 0);
    EXPECT_EQ(dso_group.setup.waveArea.msgShow, 0);
    // Zero differing pixels against the pass made before the first message proves that nothing of
    // the box is left behind.
    EXPECT_EQ(changes(before, pass()).changed, 0);
    EXPECT_EQ(dso_group.setup.msgId.value, 13);  // the last id stays
}

TEST_F(MessageBox, HideAndUntilReplacedModes)
{
    Create_MsgShowArea(7, 0);
    EXPECT_EQ(TextInfo_Msg2DispPro()->shown, 1);
    EXPECT_EQ(Timer_IsPending(TIMER_MSG_5S), 0);
    // Hiding wins over the timed mode: even with 1 as second argument no timer is started.
    Create_MsgShowArea(MSG_HIDE, 1);
    EXPECT_EQ(TextInfo_Msg2DispPro()->shown, 0);
    EXPECT_EQ(dso_group.setup.waveArea.msgShow, 0);
    EXPECT_EQ(Timer_IsPending(TIMER_MSG_5S), 0);
    Create_MsgShowArea(7, 2);  // drawn, neither shown nor timed
    EXPECT_EQ(TextInfo_Msg2DispPro()->shown, 0);
    EXPECT_EQ(Timer_IsPending(TIMER_MSG_5S), 0);
}

TEST_F(MessageBox, CancelledTimerLeavesTheMessageShown)
{
    Create_MsgShowArea(13, 1);
    CancleMsg5sPthread();
    CancleMsg5sPthread();  // harmless twice
    EXPECT_EQ(Timer_IsPending(TIMER_MSG_5S), 0);
    // Cancelling drops only the deadline; the message then stays until something replaces or hides
    // it.
    EXPECT_EQ(TextInfo_Msg2DispPro()->shown, 1);
}

TEST_F(MessageBox, PositionReadouts)
{
    DsoSetup& d = dso_group.setup;
    // A position of 25 is expected to read as 1000 thousandths of a division, 40 per step;
    // likewise -50 gives -2000 further down.
    d.ch[0].pos.value = 25;
    d.ch[0].cntFine.value = 0;
    d.ch[0].probe.value = 0;
    const std::string table = GetMsgTextStr(0, 28);
    char a[64] = {}, b[64] = {};
    PhysicalParam32 div{physical.entry[3].unitKind, physical.entry[3].zeroPrefix, physical.entry[3].basePrefix,
                        physical.entry[3].digits, 1000};
    show_physicalparam(&div, a);
    PhysicalParam volts = physical.entry[44];
    // Thousandths of a division times the volt base, divided by 1000; at exactly one division this
    // is the volt base itself.
    volts.value = 1000 * cal_volt_base(0, 0) / 1000;
    show_physicalparam2(&volts, b);
    EXPECT_EQ(Create_CHDivStr(28, 0), table + a + "(" + b + ")");
    // As the box shows it: the caption's own separator, no blanks added.
    d.ch[0].vb.value = 8;
    EXPECT_EQ(Create_CHDivStr(28, 0), table + "1.00div(1.00V)");

    d.dispFormat.value = 2;
    d.mathFftPos.value = -50;
    PhysicalParam32 fdiv = div;
    fdiv.value = -2000;
    char f[64] = {};
    show_physicalparam(&fdiv, f);
    EXPECT_EQ(Create_CHDivStr(30, 2), std::string(GetMsgTextStr(0, 30)) + f);  // no voltage part
}

TEST_F(MessageBox, LongTextIsCutToTheItemBuffer)
{
    std::string file = "\xEF\xBB\xBF";
    for (int n = 1; n <= kAllLanguageLines; ++n) file += std::string(400, 'W') + "\n";
    root.write_file("/OurLanguages/English.lan", file);
    // The new file takes effect only once the language tables are loaded again.
    init_language_res();
    Create_MsgShowArea(13, 0);
    const WaveAreaTextItem& item = *TextInfo_Msg2DispPro();
    // The margin alone is 24 wide, so a larger width means some text survived the cut. The area
    // check then keeps width times height within the item's buffer.
    EXPECT_GT(item.width, 24);
    EXPECT_LE(static_cast<std::size_t>(item.width) * static_cast<std::size_t>(item.height), MSG_BUF_BYTES);
    EXPECT_LT(std::strlen(item.text), 400u);
}

TEST_F(MessageBox, ForcedModeDrawsCentredOnTheScreenAndLeavesTheOverlay)
{
    enable_force_show_msg();
    // Mode 1 would normally show and time the message; in forced mode it does neither, and the box
    // is in fb without any pass().
    Create_MsgShowArea(109, 1);
    const WaveAreaTextItem& item = *TextInfo_Msg2DispPro();
    EXPECT_EQ(item.shown, 0);
    EXPECT_EQ(dso_group.setup.waveArea.msgShow, 0);
    EXPECT_EQ(Timer_IsPending(TIMER_MSG_5S), 0);
    // Centred in 640 columns starting at column 15 and in 480 rows: an item of 200 by 20 would
    // start at x 235, y 230.
    const int x = (640 - item.width) / 2 + 15;
    const int y = (480 - item.height) / 2;
    EXPECT_EQ(fb[static_cast<std::size_t>((y + 1) * SCREEN_WIDTH + x + item.width / 2)], Show_GetColor(46));
    // The row just above the box must still be 0, which pins its top edge.
    EXPECT_EQ(fb[static_cast<std::size_t>((y - 1) * SCREEN_WIDTH + x + item.width / 2)], 0);
}

}  // namespace
