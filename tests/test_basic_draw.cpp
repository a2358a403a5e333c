// Pixel tests of the drawing primitives: each case draws into a small area
// and compares with a picture, one character per pixel ('.' = 0, digits the
// colour).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "disp/basic_draw.h"

namespace {

// One zeroed byte per pixel, with an area that points into the vector's own storage. A copied
// Canvas would keep an area aimed at the source's buffer, so each test builds its own and passes
// the address of its area.
struct Canvas {
    std::vector<std::uint8_t> buf;
    DispArea area;
    Canvas(int w, int h) : buf(static_cast<std::size_t>(w * h), 0)
    {
        // Set in the constructor body because the pointer and byte count come from buf, which must
        // already have its final size. Resizing buf later could leave the area with a dangling
        // pointer.
        area = DispArea{buf.data(), w, h, 0, 0, buf.size()};
    }
    std::string picture() const
    {
        std::string out;
        for (int y = 0; y < area.height; ++y) {
            for (int x = 0; x < area.width; ++x) {
                const std::uint8_t v = buf[static_cast<std::size_t>(y * area.width + x)];
                // Both arms are char, so one character is appended per pixel. Colour 3 becomes
                // '3', but 10 would become ':', so the pictures can only show colours 1 to 9 as
                // digits.
                out += v == 0 ? '.' : static_cast<char>('0' + v);
            }
            out += '\n';
        }
        return out;
    }
};

// Ends every line with a newline, the last one included, because picture() does the same. For
// example, {"..", "11"} becomes "..\n11\n", and a missing final newline would make every
// comparison fail.
std::string rows(std::initializer_list<const char*> lines)
{
    std::string out;
    for (const char* l : lines) out += std::string(l) + "\n";
    return out;
}

// The expected text must have h lines of w characters, since picture() prints the whole canvas and
// the strings are compared exactly.
struct PrimitiveCase {
    const char* name;
    int w, h;
    std::function<void(const DispArea*)> draw;
    std::string expected;
};

class Primitive : public ::testing::TestWithParam<PrimitiveCase> {};

// Runs once per entry of kCases on a fresh, zeroed canvas, so no case sees pixels of another. The
// whole picture is compared, which also catches stray pixels beside the intended shape.
TEST_P(Primitive, DrawsThePicture)
{
    const PrimitiveCase& c = GetParam();
    Canvas canvas(c.w, c.h);
    c.draw(&canvas.area);
    EXPECT_EQ(canvas.picture(), c.expected) << c.name;
}

// Lines take x, y, length and colour. A length above the area's full extent is expected to draw
// nothing, even where part of it would fit: 6 pixels on a width of 5 leave the row empty. The last
// argument of the arc calls picks the quadrant, where 2 is upper left and 4 lower right.
const PrimitiveCase kCases[] = {
    {"hline of the full width fills the row", 5, 2, [](const DispArea* a) { Draw_HLine(a, 0, 1, 5, 1); },
     rows({".....", "11111"})},
    {"hline one longer than the width draws nothing", 5, 2, [](const DispArea* a) { Draw_HLine(a, 0, 1, 6, 1); },
     rows({".....", "....."})},
    {"hline of length 0 draws nothing", 3, 1, [](const DispArea* a) { Draw_HLine(a, 0, 0, 0, 1); },
     rows({"..."})},
    {"vline of the full height", 2, 3, [](const DispArea* a) { Draw_VLine(a, 1, 0, 3, 2); },
     rows({".2", ".2", ".2"})},
    {"vline one longer than the height draws nothing", 2, 3,
     [](const DispArea* a) { Draw_VLine(a, 1, 0, 4, 2); }, rows({"..", "..", ".."})},
    {"rect fill", 5, 4, [](const DispArea* a) { Draw_RectFill(a, 1, 1, 3, 2, 3); },
     rows({".....", ".333.", ".333.", "....."})},
    {"rect border", 6, 5, [](const DispArea* a) { Draw_RectBorder(a, 1, 1, 4, 3, 1); },
     rows({"......", ".1111.", ".1..1.", ".1111.", "......"})},
    {"edit box border lies one pixel outside on the bottom and right", 7, 6,
     [](const DispArea* a) { Draw_EditBoxBorder(a, 1, 1, 4, 3, 1, 2); },
     rows({".......", ".11112.", ".1...2.", ".1...2.", ".2222..", "......."})},
    {"arc of radius 0 plots nothing", 3, 3, [](const DispArea* a) { Draw_90DArcBorder(a, 1, 1, 0, 1, 4); },
     rows({"...", "...", "..."})},
    {"arc of radius 1 plots two points", 3, 3, [](const DispArea* a) { Draw_90DArcBorder(a, 1, 1, 1, 1, 4); },
     rows({"...", "..1", ".1."})},
    {"arc of radius 1 upper left", 3, 3, [](const DispArea* a) { Draw_90DArcBorder(a, 1, 1, 1, 1, 2); },
     rows({".1.", "1..", "..."})},
    {"arc of radius 3 lower right leaves out its end points", 7, 7,
     [](const DispArea* a) { Draw_90DArcBorder(a, 3, 3, 3, 1, 4); },
     rows({".......", ".......", ".......", ".......", "......1", ".....1.", "....1.."})},
    {"arc of an unknown quadrant draws nothing", 3, 3,
     [](const DispArea* a) { Draw_90DArcBorder(a, 1, 1, 1, 1, 5); }, rows({"...", "...", "..."})},
    {"corner fill outside the arc", 7, 7, [](const DispArea* a) { Draw_90DArcFill(a, 3, 3, 3, 1, 4); },
     rows({".......", ".......", ".......", ".......", "......1", ".....11", "....111"})},
    {"rounded button fill", 10, 8, [](const DispArea* a) { Draw_ButtonFill(a, 3, 0, 0, 10, 8, 1, 2); },
     rows({"1112222111", "1122222211", "1222222221", "2222222222", "2222222222", "1222222221",
           "1122222211", "1112222111"})},
    {"button fill of radius 0 is a plain rectangle", 4, 3,
     [](const DispArea* a) { Draw_ButtonFill(a, 0, 0, 0, 4, 3, 1, 2); }, rows({"2222", "2222", "2222"})},
    {"button border: first colour left and top, bottom line two longer", 8, 6,
     [](const DispArea* a) { Draw_ButtonBorder(a, 2, 0, 0, 8, 6, 1, 2); },
     rows({".111112.", "1......2", "1......2", "1......2", "1......2", ".1222222"})},
    {"button with border is the fill then the outline", 8, 6,
     [](const DispArea* a) { Draw_ButtonWithBorder(a, 2, 0, 0, 8, 6, 3, 4, 1, 2); },
     rows({"31111123", "14444442", "14444442", "14444442", "14444442", "31222222"})},
    {"tab rounded on the left, open on the right", 8, 6,
     [](const DispArea* a) { Draw_TwoCircleAngleRectBorder(a, 2, 0, 0, 8, 6, 3); },
     rows({".3333333", "3.......", "3.......", "3.......", "3.......", ".3333333"})},
    {"fill and erase cover the whole area", 3, 2,
     [](const DispArea* a) {
         // The two colours differ so that the picture proves the order: a pixel the erase missed
         // would still show 1, and one that neither call reached would show '.'.
         Draw_FillBuf(a, 1);
         Erase_Area(a, 2);
     },
     rows({"222", "222"})},
};

// GoogleTest names this suite Cases/Primitive, so the plain tests below, in suite Primitive, do
// not clash with it although they use another fixture.
INSTANTIATE_TEST_SUITE_P(Cases, Primitive, ::testing::ValuesIn(kCases));

// 0x105 is 261, and the conversion to eight bits keeps 261 - 256 = 5, the value expected in the
// buffer.
TEST(Primitive, ColourArgumentsKeepTheirLowByte)
{
    Canvas canvas(2, 1);
    Draw_HLine(&canvas.area, 0, 0, 2, static_cast<std::uint8_t>(0x105));
    EXPECT_EQ(canvas.buf[0], 5);
}

TEST(Primitive, PixelAddressIsRowMajor)
{
    // Width and height differ so that a swapped formula shows up: row-major gives 2 * 7 + 4 = 18,
    // while column-major would give 4 * 3 + 2 = 14.
    Canvas canvas(7, 3);
    EXPECT_EQ(XYPositionToShiftAddr(&canvas.area, 4, 2), canvas.buf.data() + 2 * 7 + 4);
    Draw_OneDot(XYPositionToShiftAddr(&canvas.area, 4, 2), 9);
    EXPECT_EQ(canvas.buf[18], 9);
}

// ---- clipping: nothing a primitive does reaches outside its area ---------------

// An area in the middle of a larger buffer whose margins must stay untouched.
struct Guarded {
    // The buffer holds 24 + 2 * 64 = 152 bytes, with the area at offsets 64 to 87. A stray write
    // is noticed only if it lands within 64 bytes of the area.
    static constexpr int kW = 6, kH = 4, kMargin = 64;
    std::vector<std::uint8_t> buf = std::vector<std::uint8_t>(kW * kH + 2 * kMargin, 0xEE);
    // Must stay declared after buf, because members are initialised in declaration order and this
    // one reads buf.data(). The byte count is that of the area alone, so the margins are out of
    // bounds for the primitives.
    DispArea area{buf.data() + kMargin, kW, kH, 0, 0, kW * kH};
    // Clears only the middle, so that painted() starts at 0 while the margins keep 0xEE.
    Guarded() { std::fill(buf.begin() + kMargin, buf.begin() + kMargin + kW * kH, 0); }
    bool margins_intact() const
    {
        // Checks both margins in one pass from the outer ends inward: i = 0 looks at bytes 0 and
        // 151, i = 63 at bytes 63 and 88.
        for (int i = 0; i < kMargin; ++i)
            if (buf[static_cast<std::size_t>(i)] != 0xEE || buf[buf.size() - 1 - static_cast<std::size_t>(i)] != 0xEE)
                return false;
        return true;
    }
    int painted() const
    {
        int n = 0;
        // The comparison binds tighter than +=, so each non-zero pixel adds 1. A draw in colour 0
        // would not be counted, which is why the cases use other colours.
        for (int i = 0; i < kW * kH; ++i) n += buf[static_cast<std::size_t>(kMargin + i)] != 0;
        return n;
    }
};

struct ClipCase {
    const char* name;
    std::function<void(const DispArea*)> draw;
    int painted;  // pixels inside the area that the draw reaches
};

class Clipping : public ::testing::TestWithParam<ClipCase> {};

// Both checks are needed: intact margins alone would also hold for a primitive that drew nothing.
TEST_P(Clipping, StaysInsideTheArea)
{
    Guarded g;
    GetParam().draw(&g.area);
    EXPECT_TRUE(g.margins_intact()) << GetParam().name;
    EXPECT_EQ(g.painted(), GetParam().painted) << GetParam().name;
}

// Unlike an overlong line, a shape that merely starts or ends outside is clipped. The line from x
// = 4 with length 6 keeps columns 4 and 5, hence 2. The dot at x = 6 would land on offset 6, the
// first pixel of row 1, if only the buffer size were checked. In the far corner fill, even pixel
// (0, 0) is about 70.7 from the centre, beyond radius 60, so all 24 are painted.
const ClipCase kClipCases[] = {
    {"rect fill far larger than the area", [](const DispArea* a) { Draw_RectFill(a, -5, -5, 100, 100, 1); }, 24},
    {"rect fill wholly below the area", [](const DispArea* a) { Draw_RectFill(a, 0, 4, 6, 3, 1); }, 0},
    {"hline starting past the right edge", [](const DispArea* a) { Draw_HLine(a, 4, 0, 6, 1); }, 2},
    {"hline on a row above the area", [](const DispArea* a) { Draw_HLine(a, 0, -1, 6, 1); }, 0},
    {"vline starting above the area", [](const DispArea* a) { Draw_VLine(a, 0, -2, 4, 1); }, 2},
    {"vline left of the area", [](const DispArea* a) { Draw_VLine(a, -1, 0, 4, 1); }, 0},
    {"dot outside", [](const DispArea* a) { Draw_OneDot(XYPositionToShiftAddr(a, 6, 0), 1); }, 0},
    {"corner fill centred far outside", [](const DispArea* a) { Draw_90DArcFill(a, -50, -50, 60, 1, 4); }, 24},
    {"arc across the corner", [](const DispArea* a) { Draw_90DArcBorder(a, 0, 0, 20, 1, 2); }, 0},
    {"button larger than the area", [](const DispArea* a) { Draw_ButtonWithBorder(a, 8, -3, -3, 40, 30, 1, 2, 3, 4); },
     24},
    {"extreme coordinates", [](const DispArea* a) { Draw_RectFill(a, INT32_MAX - 1, INT32_MIN, 5, 5, 1); }, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, Clipping, ::testing::ValuesIn(kClipCases));

TEST(Clipping, BufferSmallerThanTheGeometryBoundsEveryWrite)
{
    // Width and height claim more than the buffer holds: only the buffer is drawn.
    std::vector<std::uint8_t> buf(10, 0);
    // The geometry claims 16 pixels but the last field grants 10 bytes, so pixel (3, 3) at offset
    // 15 has no address.
    DispArea area{buf.data(), 4, 4, 0, 0, 10};
    Draw_FillBuf(&area, 1);
    Draw_RectFill(&area, 0, 0, 4, 4, 2);
    EXPECT_EQ(DispArea_Bytes(&area), 10u);
    EXPECT_EQ(XYPositionToShiftAddr(&area, 3, 3), nullptr);
    EXPECT_EQ(std::count(buf.begin(), buf.end(), 2), 8);  // two whole rows
}

TEST(Clipping, AreaWithoutPixelsDrawsNothing)
{
    // The geometry is valid here, so only the null pointer and the zero byte count can stop the
    // drawing.
    DispArea area{nullptr, 10, 10, 0, 0, 0};
    Draw_FillBuf(&area, 1);
    Draw_RectFill(&area, 0, 0, 5, 5, 1);
    Draw_ButtonBorder(&area, 2, 0, 0, 8, 8, 1, 2);
    EXPECT_EQ(XYPositionToShiftAddr(&area, 0, 0), nullptr);
}

TEST(DispAreaGeometry, ResizesWithinItsBuffer)
{
    std::vector<std::uint8_t> buf(15 * 436);
    DispArea area{buf.data(), 15, 436, 0, 21, buf.size()};
    // The new size needs 15 * 266 = 3990 bytes of the 6540 available, so the area can shrink and
    // move without a new buffer.
    DispArea_SetGeometry(&area, 0, 191, 15, 266);
    EXPECT_EQ(area.y, 191);
    EXPECT_EQ(area.height, 266);
}

TEST(DispAreaGeometryDeathTest, LargerThanItsBufferStops)
{
    std::vector<std::uint8_t> buf(16);
    DispArea area{buf.data(), 4, 4, 0, 0, buf.size()};
    // 5 * 4 = 20 pixels exceed the 16 bytes, and the call is expected to end the process rather
    // than return. GoogleTest runs the statement in a child process, so the test itself goes on.
    EXPECT_DEATH(DispArea_SetGeometry(&area, 0, 0, 5, 4), "");
}

}  // namespace
