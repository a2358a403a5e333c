// Icons: loading checks each file against its header; drawing skips
// transparent pixels and stays inside the area; the made set loads whole and
// keeps to the sizes the screen layout leaves for each icon.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "disp/icon.h"
#include "support/built_icons.h"
#include "support/test_support.h"

namespace {

// Builds icon files in memory, maps them to icon numbers and checks the pixels the drawing calls
// leave in a small buffer. ico() writes width and height as 32-bit numbers, low byte first, then
// one byte per pixel, so a 3 x 2 icon is 8 + 6 = 14 bytes. The Icons fixture writes such a file
// under a temporary root and maps it, and a Canvas then serves as the drawing target. MadeIcons
// fills the root with the built set instead and loads it with one Init_Icon() call. The mappings
// are shared by the whole process, so each test ends by dropping them.
std::string ico(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& pixels)
{
    std::string s;
    for (std::uint32_t v : {w, h})
        for (int k = 0; k < 4; ++k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
    s.append(pixels.begin(), pixels.end());
    return s;
}

// The area holds a raw pointer into buf, so a Canvas must not be copied or its buf resized: a
// copy's area would still point at the first one's pixels.
struct Canvas {
    std::vector<std::uint8_t> buf;
    DispArea area;
    Canvas(int w, int h, std::uint8_t bg) : buf(static_cast<std::size_t>(w * h), bg)
    {
        area = DispArea{buf.data(), w, h, 0, 0, buf.size()};
    }
    // Rows follow each other without padding: on a 5-wide canvas (3, 2) is byte 2 * 5 + 3 = 13.
    // The position is not range-checked.
    std::uint8_t at(int x, int y) const { return buf[static_cast<std::size_t>(y * area.width + x)]; }
};

class Icons : public ::testing::Test {
protected:
    testsupport::TempRoot root;
    // Runs before root is destroyed, so the icons are unmapped while their files still exist.
    void TearDown() override { UnMapAllIcon(); }
    // Returns what MapAllIcon() returns: 0 when the icon was taken, -1 when not. Each call
    // rewrites the same file, so a test that maps twice replaces the content of the first call.
    int map(const std::string& content, int id = ICON_CLOSE)
    {
        root.write_file("icon/test.ico", content);
        return MapAllIcon("icon/test.ico", id);
    }
};

// 3 x 2: a transparent pixel in the middle of the top row.
const std::vector<std::uint8_t> kPixels = {7, 255, 8, 9, 10, 11};

TEST_F(Icons, DrawsWithTransparency)
{
    ASSERT_EQ(map(ico(3, 2, kPixels)), 0);
    Canvas c(5, 4, 1);
    // At (1, 1) the icon covers x 1 to 3 and y 1 to 2, which leaves a border of background to
    // check on every side.
    Draw_Icon(&c.area, 1, 1, ICON_CLOSE);
    EXPECT_EQ(c.at(1, 1), 7);
    EXPECT_EQ(c.at(2, 1), 1);  // transparent: the background stays
    EXPECT_EQ(c.at(3, 1), 8);
    EXPECT_EQ(c.at(1, 2), 9);
    EXPECT_EQ(c.at(3, 2), 11);
    EXPECT_EQ(c.at(0, 0), 1);
    EXPECT_EQ(c.at(4, 3), 1);
    const IconSize size = Get_IconXYLen(ICON_CLOSE);
    EXPECT_EQ(size.width, 3);
    EXPECT_EQ(size.height, 2);
}

TEST_F(Icons, AllTransparentIconChangesNothing)
{
    ASSERT_EQ(map(ico(2, 2, {255, 255, 255, 255})), 0);
    Canvas c(4, 4, 3);
    Draw_Icon(&c.area, 0, 0, ICON_CLOSE);
    // The whole buffer is compared, so a single painted 255 would show.
    EXPECT_EQ(c.buf, std::vector<std::uint8_t>(16, 3));
}

TEST_F(Icons, DrawSelfDefTakesTheFirstColumnsOnly)
{
    ASSERT_EQ(map(ico(3, 2, kPixels)), 0);
    // A width of 0 means no columns; it does not stand for the icon's full width.
    Canvas none(4, 3, 1);
    Draw_IconSelfDef(&none.area, 0, 0, ICON_CLOSE, 0);
    EXPECT_EQ(none.buf, std::vector<std::uint8_t>(12, 1));

    Canvas one(4, 3, 1);
    Draw_IconSelfDef(&one.area, 0, 0, ICON_CLOSE, 1);
    EXPECT_EQ(one.at(0, 0), 7);
    // The second row starts at the fourth pixel, 9: the step between icon rows stays 3 although
    // only one column is drawn. With a step of 1 this would be the transparent 255 and the
    // background 1 would stay.
    EXPECT_EQ(one.at(0, 1), 9);
    EXPECT_EQ(one.at(1, 1), 1);

    Canvas wide(4, 3, 1);  // a width beyond the icon's is the icon's
    Draw_IconSelfDef(&wide.area, 0, 0, ICON_CLOSE, 50);
    EXPECT_EQ(wide.at(2, 1), 11);
    EXPECT_EQ(wide.at(3, 1), 1);
}

TEST_F(Icons, PartsOutsideTheAreaAreDropped)
{
    ASSERT_EQ(map(ico(3, 2, kPixels)), 0);
    // The 16 bytes of the area sit at 24 to 39, with 24 guard bytes on each side. The guard value
    // 0xEE is none of the icon's colours, so a write outside the area shows.
    std::vector<std::uint8_t> buf(64, 0xEE);
    DispArea area{buf.data() + 24, 4, 4, 0, 0, 16};
    std::fill(buf.begin() + 24, buf.begin() + 40, 0);
    // Column 0 and row 0 fall outside, leaving 10 at (0, 0) and 11 at (1, 0). The next call leaves
    // only the icon's first pixel, and the last one nothing.
    Draw_Icon(&area, -1, -1, ICON_CLOSE);
    Draw_Icon(&area, 3, 3, ICON_CLOSE);
    Draw_Icon(&area, 100, -100, ICON_CLOSE);
    for (std::size_t i = 0; i < buf.size(); ++i) {
        if (i < 24 || i >= 40) {
            EXPECT_EQ(buf[i], 0xEE) << i;
        }
    }
    EXPECT_EQ(buf[24 + 0], 10);          // (0,0) shows the icon's (1,1)
    EXPECT_EQ(buf[24 + 3 * 4 + 3], 7);   // (3,3) shows its (0,0)
}

// One rejected file; name appears in the failure messages. The content is a std::string because
// the bytes include zeros.
struct BadFile {
    const char* name;
    std::string content;
};

// Icons already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class BadIconFile : public Icons, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadIconFile, IsNotUsedAndTheSlotKeepsItsIcon)
{
    // A good icon goes in first, so that a refused file can be told from one that emptied the
    // slot. None of the bad files is 3 x 2.
    ASSERT_EQ(map(ico(3, 2, kPixels)), 0);
    EXPECT_EQ(map(GetParam().content), -1) << GetParam().name;
    const IconSize size = Get_IconXYLen(ICON_CLOSE);
    EXPECT_EQ(size.width, 3) << GetParam().name;
    EXPECT_EQ(size.height, 2) << GetParam().name;
}

// A file must be exactly 8 + width * height bytes: 4 x 4 with 10 pixels has 18 instead of 24, and
// 2 x 2 with 5 has 13 instead of 12. The two files beyond the screen carry all their pixels, so
// only their size can get them refused.
const BadFile kBadFiles[] = {
    {"short of its pixels", ico(4, 4, std::vector<std::uint8_t>(10, 1))},
    {"bytes beyond its pixels", ico(2, 2, std::vector<std::uint8_t>(5, 1))},
    {"shorter than its header", std::string("\x02\x00\x00", 3)},
    {"empty", ""},
    {"no width", ico(0, 4, {})},
    {"no height", ico(4, 0, {})},
    {"wider than the screen", ico(801, 1, std::vector<std::uint8_t>(801, 1))},
    {"taller than the screen", ico(1, 481, std::vector<std::uint8_t>(481, 1))},
    // 0x10000 x 0x10000 wraps to 0 in 32 bits: with the header that is 8 bytes.
    {"a size that wraps around", ico(0x10000, 0x10000, {})},
};

// The generated tests are numbered 0 to 8, not named after the entries, which is why the checks
// print the name.
INSTANTIATE_TEST_SUITE_P(Cases, BadIconFile, ::testing::ValuesIn(kBadFiles));

TEST_F(Icons, MissingOrUnreadableFilesLeaveTheIconEmpty)
{
    EXPECT_EQ(MapAllIcon("icon/none.ico", ICON_UP_ON), -1);
    // A directory can be opened for reading on Linux but holds no file content, so a successful
    // open alone must not count as an icon.
    std::filesystem::create_directories(root.host("icon/dir.ico"));
    EXPECT_EQ(MapAllIcon("icon/dir.ico", ICON_UP_ON), -1);
    EXPECT_EQ(Get_IconXYLen(ICON_UP_ON).width, 0);
    Canvas c(3, 3, 1);
    Draw_Icon(&c.area, 0, 0, ICON_UP_ON);
    EXPECT_EQ(c.buf, std::vector<std::uint8_t>(9, 1));
}

TEST_F(Icons, NumberZeroAndNumbersOutsideTheTableAreEmpty)
{
    ASSERT_EQ(map(ico(3, 2, kPixels)), 0);
    // The content is a valid icon, so only the number can be the reason for the refusal.
    EXPECT_EQ(map(ico(3, 2, kPixels), 0), -1);
    EXPECT_EQ(map(ico(3, 2, kPixels), ICON_COUNT), -1);
    Canvas c(3, 3, 1);
    // ICON_COUNT is the first number past the table. ICON_CLOSE is mapped meanwhile, so a bad
    // number that ended up at that icon would paint the canvas.
    for (int id : {0, -1, ICON_COUNT, 1000}) {
        Draw_Icon(&c.area, 0, 0, id);
        Draw_IconSelfDef(&c.area, 0, 0, id, 3);
        EXPECT_EQ(Get_IconXYLen(id).width, 0) << id;
        EXPECT_EQ(Get_IconXYLen(id).height, 0) << id;
    }
    EXPECT_EQ(c.buf, std::vector<std::uint8_t>(9, 1));
}

// ---- the made set -----------------------------------------------------------------

class MadeIcons : public Icons {
protected:
    void SetUp() override
    {
        // A fatal failure inside the helper would only leave the helper; the macro makes SetUp()
        // stop too, and the test body is then skipped. The files must be in the root before
        // Init_Icon() looks for them.
        ASSERT_NO_FATAL_FAILURE(testsupport::built_icons_up(root));
        Init_Icon();
    }
};

TEST_F(MadeIcons, EveryIconLoads)
{
    // Starts at 1 because number 0 stays empty. The file table is indexed by icon number, so a
    // failure names the file.
    for (int id = 1; id < ICON_COUNT; ++id) {
        const IconSize size = Get_IconXYLen(id);
        EXPECT_GT(size.width, 0) << m_apucIconFiles[static_cast<std::size_t>(id)];
        EXPECT_GT(size.height, 0) << m_apucIconFiles[static_cast<std::size_t>(id)];
    }
    EXPECT_EQ(Get_IconXYLen(ICON_NONE).width, 0);
}

// The range includes both ends and relies on the order of the icon numbers: an icon inserted
// between first and last falls under the same limit.
struct Limit {
    int first, last;  // icon numbers
    int maxWidth, maxHeight;
    const char* where;
};

// What the drawers leave for each icon.
const Limit kLimits[] = {
    {ICON_VERT_CH1, ICON_VERT_MATH_OUTOFRANGE, 15, 15, "trace markers: the 15-wide strip, pinned 15 from its end"},
    {ICON_CH1_COUPLING_DC, ICON_CH1_INVERTEDOFF, 40, 29, "information-bar symbols"},
    {ICON_CH2_INVERTEDOFF, ICON_CH2_INVERTEDOFF, 40, 29, "information-bar symbols"},
    {ICON_TRG_EDGE_SLOPE_RISING, ICON_TRG_VIDEO_SYNC_FIELD, 40, 29, "trigger symbols of the information bar"},
    {ICON_HORI_MAIN_ON, ICON_DISP_FORMAT_XY, 25, 28, "status cells of 25 pixels"},
    {ICON_ACQ_SAMPLE, ICON_DISP_PERSIST_OFF, 25, 28, "status cells of 25 pixels"},
    {ICON_ACQ_READY, ICON_ACQ_AUTO, 25, 28, "the run-state cell"},
    {ICON_SINGLE_SEQ, ICON_SINGLE_SEQ, 25, 28, "the run-state cell"},
    {ICON_KEYLOCK_ON, ICON_HOST_PC_DISCONNECTED, 25, 28, "status cells of 25 pixels"},
    {ICON_STAT_TRIG_TIME, ICON_STAT_TRIG_TIME, 26, 28, "left of the trigger-time box at x 34"},
    {ICON_DATA_ALL, ICON_DATA_WND1, 130, 28, "the window-bar cell"},
    {ICON_DATA_ALL_1, ICON_DATA_ALL_1, 130, 28, "the window-bar cell"},
    {ICON_UP_ON, ICON_DOWN_ON, 12, 40, "menu arrows at x 132 of a 144-wide item"},
    {ICON_CLOSE, ICON_CLOSE, 40, 28, "the menu title"},
    {ICON_DISP_CONTRAST_PROGRESS, ICON_DISP_CONTRAST_PROGRESS, 134, 20, "slider track at x 10 of an item"},
    {ICON_DISP_CONTRAST_POS, ICON_DISP_CONTRAST_POS, 14, 20, "slider knob at up to x 125"},
};

TEST_F(MadeIcons, KeepToTheSpaceTheLayoutLeaves)
{
    for (const Limit& l : kLimits)
        for (int id = l.first; id <= l.last; ++id) {
            const IconSize size = Get_IconXYLen(id);
            // An icon that failed to load has width 0 and passes here; EveryIconLoads is the test
            // that catches it.
            EXPECT_LE(size.width, l.maxWidth) << m_apucIconFiles[static_cast<std::size_t>(id)] << ": " << l.where;
            EXPECT_LE(size.height, l.maxHeight) << m_apucIconFiles[static_cast<std::size_t>(id)] << ": " << l.where;
        }
    // The window marker is drawn cut to a part of the whole record's width.
    EXPECT_GE(Get_IconXYLen(ICON_DATA_WND1).width, Get_IconXYLen(ICON_DATA_ALL).width);
    // The trigger-time item's buffer holds 1760 bytes and takes the plate's size.
    const IconSize plate = Get_IconXYLen(ICON_SMOOTH_BLOCK);
    // With one byte per pixel the product is the size in bytes; a 55 x 32 plate would fill the
    // buffer exactly.
    EXPECT_LE(plate.width * plate.height, 1760);
}

TEST_F(MadeIcons, UnmapAndMapAgainAroundVideo)
{
    const IconSize before = Get_IconXYLen(ICON_VERT_CH1);
    // Only the mappings go; the files stay in the root, so they can be mapped again without naming
    // them.
    UnMapAllIcon();
    EXPECT_EQ(Get_IconXYLen(ICON_VERT_CH1).width, 0);
    ReMapAll_Icon();
    EXPECT_EQ(Get_IconXYLen(ICON_VERT_CH1).width, before.width);
    EXPECT_EQ(Get_IconXYLen(ICON_VERT_CH1).height, before.height);
}

}  // namespace
