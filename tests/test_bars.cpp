// The bars around the wave area on the screen: the trace markers at their
// rows, the information bar's channel scale, the status bar's time-base
// texts, the window bar's marker and the zoom factor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "disp/arrow_disp.h"
#include "disp/color_scheme.h"
#include "disp/disp_string.h"
#include "disp/icon.h"
#include "disp/measure_disp.h"
#include "disp/physical_param.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/stat_disp.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/language_res.h"
#include "opt/save_recall.h"
#include "support/built_icons.h"
#include "support/bar_screen.h"
#include "support/marker_language.h"
#include "support/test_support.h"

namespace {

// Bytes of an icon file: width and height as 32-bit numbers, low byte first, then one colour byte
// for each pixel. A width of 20 is stored as 14 00 00 00 in hex.
std::string ico(int w, int h, std::uint8_t colour)
{
    std::string s;
    for (int v : {w, h})
        for (int k = 0; k < 4; ++k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
    s.append(static_cast<std::size_t>(w * h), static_cast<char>(colour));
    return s;
}

// Fixture for the bar tests: it draws into the frame buffer and reads single pixels back. Icons
// are flat blocks of one colour, so a pixel's value tells which icon was drawn there.
class Bars : public testsupport::BarScreenTest {
protected:
    void SetUp() override
    {
        BarScreenTest::SetUp();
        // The global colour scheme has to agree with the setup's before a test asks for a colour.
        m_dso_color = d().colorScheme.value;
    }
    void TearDown() override { UnMapAllIcon(); }

    // The buffer holds one byte per pixel, row after row. Nothing checks the range, so x and y
    // must lie on the screen.
    std::uint8_t at(int x, int y) const { return fb[static_cast<std::size_t>(y * SCREEN_WIDTH + x)]; }

    // The file goes under the test's temporary root, while the mapping gets the relative path. A
    // failed assertion leaves only this helper, not the test that called it.
    void map_icon(int id, int w, int h, std::uint8_t colour)
    {
        const std::string path = "icon/test" + std::to_string(id) + ".ico";
        root.write_file(path, ico(w, h, colour));
        ASSERT_EQ(MapAllIcon(path.c_str(), id), 0);
    }

    // The text drawn alone at (x, y) of an area of the place's size matches the
    // screen there pixel for pixel: ink where the reference has ink, none elsewhere.
    void expect_text(const ScreenRegion& place, const std::string& text, std::uint8_t colour, int x, int y) const
    {
        TextSize size;
        Get_StrLineXYLen(text.c_str(), AreaFont{2, 6}, &size);
        // With no width the loops below would compare nothing and the check would pass.
        ASSERT_GT(size.width, 0) << text;
        // The reference starts as all zeros, so the text colour passed in must not be 0, or blank
        // pixels would count as ink.
        std::vector<std::uint8_t> ref(static_cast<std::size_t>(place.width * place.height), 0);
        DispArea area{ref.data(), place.width, place.height, 0, 0, ref.size()};
        // x and y count from the place's corner; only the screen lookup adds place.x and place.y.
        DispPosition pos{x, y};
        Draw_OneLineString(text.c_str(), &area, AreaFont{2, 6}, colour, &pos, size.height);
        int inked = 0;
        for (int r = y; r < y + size.height; ++r)
            for (int c = x; c < x + size.width; ++c) {
                // Only "is it the text colour" is compared, so the screen's background may differ
                // from the reference's zeros.
                const bool want = ref[static_cast<std::size_t>(r * place.width + c)] == colour;
                inked += want;
                ASSERT_EQ(at(place.x + c, place.y + r) == colour, want) << text << " (" << c << ", " << r << ")";
            }
        // Guards against a reference without ink, which would match an empty screen.
        EXPECT_GT(inked, 0);
    }
};

// In the single window a marker's row is 211 - 2 x position: 50 gives 111. Position 110 would give
// -9 and is pinned to 0, -110 would give 431 and is pinned to 421. In the dual window the zero row
// is 126 and the lower limit 251. A pinned marker also changes its icon.
TEST_F(Bars, MarkerRowsArePinnedAtTheLimits)
{
    struct Case {
        int position;
        bool dual;
        int y;
        bool out;
    };
    for (const Case& c : {Case{0, false, 211, false}, Case{110, false, 0, true}, Case{-110, false, 421, true},
                          Case{50, false, 111, false}, Case{-150, true, 251, true}, Case{0, true, 126, false},
                          Case{200, true, 0, true}}) {
        const ArrowPlace p = cal_vertic_arrow_y_postion(0, c.position, c.dual);
        EXPECT_EQ(p.y, c.y) << c.position << (c.dual ? " dual" : " single");
        EXPECT_EQ(p.icon, c.out ? 56 : 55) << c.position;
    }
    // Other markers have icons of their own: index 4 far beyond the top gives 62, index 2 at zero
    // gives 63.
    EXPECT_EQ(cal_vertic_arrow_y_postion(4, 500, false).icon, 62);
    EXPECT_EQ(cal_vertic_arrow_y_postion(2, 0, false).icon, 63);
}

TEST_F(Bars, MarkersAreDrawnAtTheirRowsOnTheScreen)
{
    // Three colours keep the icons apart: 7 is CH1 in range, 8 is CH1 pinned, 9 is CH2 pinned.
    map_icon(55, 15, 15, 7);
    map_icon(56, 15, 15, 8);
    map_icon(58, 15, 15, 9);
    d().ch[0].disp.value = 1;
    d().ch[1].disp.value = 0;  // its flag comes with its show operation
    d().ch[0].pos.value = 0;
    d().ch[1].pos.value = 150;  // beyond the top
    Init_ArrowShowEventParam();
    const std::uint8_t bg = Show_GetColor(45);
    EXPECT_EQ(at(0, 21 + 100), bg);  // the init draws no marker
    e_show.arrow.ch1Show();
    // The marker bar starts at screen row 21 and has 436 rows, the lowest pinned row 421 plus the
    // icon's 15. Column 7 is the middle of the icon, which at position 0 covers rows 211 to 225.
    for (int r = 0; r < 436; ++r) {
        const bool marker = r >= 211 && r < 226;
        EXPECT_EQ(at(7, 21 + r), marker ? 7 : bg) << r;
    }
    e_show.arrow.ch2Show();
    // Both markers are checked, since drawing CH2's must leave CH1's in place.
    EXPECT_EQ(at(7, 21 + 0), 9);  // pinned at the top in its out-of-range form
    EXPECT_EQ(at(7, 21 + 211), 7);
    e_show.arrow.ch1Close();
    EXPECT_EQ(at(7, 21 + 211), bg);
    e_show.arrow.closeAll();
    EXPECT_EQ(at(7, 21 + 0), bg);
    EXPECT_EQ(VerticArrow_IsShown(1), 1);  // closing all keeps the flags
}

TEST_F(Bars, RefMarkersStayOffInTheDualWindow)
{
    d().mulWin.value = 1;
    d().refWave[0].show.value = 0;
    Init_ArrowShowEventParam();
    // The show operation itself has to refuse: marker 3 must not even get its shown flag.
    e_show.arrow.refAShow();
    EXPECT_EQ(VerticArrow_IsShown(3), 0);
}

TEST_F(Bars, Ch1ScaleOfOneVoltWithTenTimesProbe)
{
    map_icon(1, 20, 15, 3);
    map_icon(9, 20, 15, 4);
    map_icon(12, 20, 15, 5);
    d().ch[0].disp.value = 1;
    d().ch[0].coup.value = 0;
    d().ch[0].bwLimit.value = 0;
    d().ch[0].rphase.value = 0;
    d().ch[0].probe.value = 1;  // 10x
    d().ch[0].cntFine.value = 0;
    // The range is searched by its value, 1000000 for one volt, so the test does not depend on the
    // table's order. The loop stops at the first match with vb still set to it, and the text below
    // is made from that setting.
    int oneVolt = -1;
    for (int id = 0; id < VOLT_BASE_CNT && oneVolt < 0; ++id) {
        d().ch[0].vb.value = id;
        if (cal_volt_base(0, 0) == 1000000) oneVolt = id;
    }
    ASSERT_GE(oneVolt, 0);
    char text[64] = {};
    Measure_ChannelScaleText(0, text, sizeof text);
    EXPECT_STREQ(text, "10.0V");

    Init_MeasureShowEventParam();
    e_show.measure.showCh1();
    // The icons are 15 rows high and centred in the 31-row cell, so row 8 is their top row.
    EXPECT_EQ(at(15 + 5, 449 + 8), 3);   // DC coupling icon
    EXPECT_EQ(at(15 + 29, 449 + 8), 4);  // no bandwidth limit
    EXPECT_EQ(at(15 + 53, 449 + 8), 5);  // not inverted
    TextSize size;
    Get_StrLineXYLen("10.0V", AreaFont{2, 6}, &size);
    const ScreenRegion cell{15, 449, 156, 31};
    // The text is centred in a field 82 wide and 22 high that starts at column 72, row 8 of the
    // cell.
    expect_text(cell, "10.0V", COLOR_CH1_TEXT, 72 + (82 - size.width) / 2, (31 - 15) / 2 + (22 - size.height) / 2);
    e_show.measure.ch1Close();
    // Closing the channel paints its cell back to the bar's colour.
    EXPECT_EQ(at(15 + 5, 449 + 8), Show_GetColor(26));
}

// Time bases are looked up by their value in picoseconds, then checked twice: as a string and as
// pixels. The texts keep three significant digits, so 2000 ps reads 2.00ns and 400000 ps reads
// 400ns.
TEST_F(Bars, StatusBarShowsTheMainTimeBase)
{
    struct Case {
        std::int64_t ps;
        const char* text;
    };
    const std::vector<Case> cases{{2000, "2.00ns"}, {400000, "400ns"}, {8000000000LL, "8.00ms"},
                                  {2000000000000LL, "2.00s"}};
    Init_StatusShowEventParam();
    for (const Case& c : cases) {
        int id = -1;
        for (int k = 0; k < TIME_BASE_CNT && id < 0; ++k)
            if (GetTimeBaseVal(k, 0) == c.ps) id = k;
        // Without this an unknown value would go on as index -1.
        ASSERT_GE(id, 0) << c.text;
        d().horizTb.value = id;
        char text[64] = {};
        Stat_TimeBaseText(0, text, sizeof text);
        EXPECT_STREQ(text, c.text);
        e_show.status.showMainTimeBase();
        TextSize size;
        Get_StrLineXYLen(c.text, AreaFont{2, 6}, &size);
        // The cell starts at column 273; the text is centred in a field 100 wide and 22 high at
        // (26, 3) inside it.
        const ScreenRegion cell{15 + 258, 0, 130, 28};
        expect_text(cell, c.text, 135, 26 + (100 - size.width) / 2, 3 + (22 - size.height) / 2);
    }
    d().dispFormat.value = 1;  // XY: disabled colour
    e_show.status.showMainTimeBase();
    int disabled = 0;
    for (int y = 0; y < 28; ++y)
        for (int x = 273; x < 403; ++x) disabled += at(x, y) == 162;
    EXPECT_GT(disabled, 0);
}

TEST_F(Bars, InfinitePersistenceIsDrawn)
{
    // A width of 0 would mean that the font has no glyphs for this text, so nothing could appear
    // on the bar.
    TextSize size;
    Get_StrLineXYLen(PersistTimeLib[8], AreaFont{2, 6}, &size);
    EXPECT_GT(size.width, 0);
    d().dispPersist.value = 8;
    // The init call alone draws the status bar, so the persistence has to be set before it.
    Init_StatusShowEventParam();
    int ink = 0;
    for (int y = 0; y < 28; ++y)
        for (int x = 15 + 75; x < 15 + 125; ++x) ink += at(x, y) == 30;
    EXPECT_GT(ink, 0);
}

// The marker shows the displayed part of the record, scaled to a bar of 100: head 3000 and length
// 1000 of 4000 give x 75 and width 25. The width is at least 2, and head 5000 is pulled back to 98
// so that 98 + 2 ends at the bar's edge. An empty record fills the bar. When the display is longer
// than the record the roles swap: 2000 of 4000 gives 50, and partOfRecord is false.
TEST_F(Bars, WindowBarMarkerStaysInTheBar)
{
    struct Case {
        StatDataWin disp, acq;
        int x, width;
        bool part;
    };
    for (const Case& c : {Case{{0, 1000}, {0, 4000}, 0, 25, true}, Case{{3000, 1000}, {0, 4000}, 75, 25, true},
                          Case{{0, 0}, {0, 4000}, 0, 2, true}, Case{{5000, 1000}, {0, 4000}, 98, 2, true},
                          Case{{0, 0}, {0, 0}, 0, 100, true}, Case{{0, 4000}, {0, 2000}, 0, 50, false}}) {
        const WinBarPlace p = Stat_WindowBarPlace(c.disp, c.acq, 100, 100);
        EXPECT_EQ(p.x, c.x) << c.disp.head << "/" << c.disp.length << " of " << c.acq.length;
        EXPECT_EQ(p.width, c.width) << c.disp.head << "/" << c.disp.length << " of " << c.acq.length;
        EXPECT_EQ(p.partOfRecord, c.part);
    }
}

// Three significant digits up to 100; from there on whole numbers, with no decimal point.
TEST_F(Bars, ZoomFactorTexts)
{
    for (auto [f, text] : {std::pair{12.5f, "12.5 X"}, std::pair{2.5f, "2.50 X"}, std::pair{100.0f, "100 X"},
                           std::pair{1000.0f, "1000 X"}}) {
        char out[32] = {};
        Zoom_FactText(f, out, sizeof out);
        EXPECT_STREQ(out, text);
    }
}

// The trigger cell's symbol, drawn with the icons the build makes, stands
// clear of the level's capsule on every row, whatever the trigger type and
// the symbol it shows: six blank columns at least, more than the bar's font
// leaves between two letters (four), so symbol and capsule never read as
// joined.
TEST_F(Bars, TriggerSymbolStandsClearOfTheLevelCapsule)
{
    // A fatal failure inside the helper would only leave the helper; the macro ends the test too.
    ASSERT_NO_FATAL_FAILURE(testsupport::built_icons_up(root));
    Init_Icon();
    struct Case {
        const char* what;
        int type, flag, videoSyn;
    };
    const Case cases[] = {
        {"rising edge", 0, 0, 0},  {"falling edge", 0, 1, 0},   {"positive pulse", 2, 0, 0},
        {"negative pulse", 2, 1, 0}, {"video, all lines", 1, 0, 0}, {"video, odd field", 1, 0, 2},
        {"slope, rising", 3, 0, 0}, {"slope, falling", 3, 1, 0},  {"over-time, negative", 4, 1, 0},
    };
    Init_MeasureShowEventParam();
    const std::uint8_t bar = Show_GetColor(26), capsule = Show_GetColor(24);
    const int cellLeft = 15 + 320, cellRight = cellLeft + 166;
    d().trigSrc.value = 0;
    for (const Case& c : cases) {
        d().trig.type.value = c.type;
        // One flag goes to every polarity setting, so whichever of them the trigger type reads
        // holds the case's value.
        d().trig.edgeSlope.value = d().trig.pulseNeg.value = d().trig.overtimeNeg.value = c.flag;
        d().trigSlopeSet.value = c.flag;
        d().trig.videoSyn.value = c.videoSyn;
        e_show.measure.showTrigInfo();
        int rows = 0;
        for (int y = 449; y < 480; ++y) {
            // Goes right to the capsule's first pixel, then back left over bar-coloured pixels to
            // the symbol's last ink. With the capsule at column 60 and ink at 53 the gap is 60 -
            // 53 - 1 = 6, just enough.
            int left = cellLeft;
            while (left < cellRight && at(left, y) != capsule) ++left;
            int ink = left - 1;
            while (ink >= cellLeft && at(ink, y) == bar) --ink;
            // Rows without a capsule, or with nothing to its left, have no gap to measure.
            if (left == cellRight || ink < cellLeft) continue;
            ++rows;
            EXPECT_GE(left - ink - 1, 6) << c.what << ": the symbol's ink at column " << ink - cellLeft
                                         << " of row " << y - 449 << ", the capsule from column " << left - cellLeft;
        }
        // Enough rows must have been measured, or a missing symbol would pass with every row
        // skipped.
        EXPECT_GT(rows, 8) << c.what << ": no symbol beside the capsule";
    }
}

}  // namespace
