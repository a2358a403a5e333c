// Texts drawn from two threads at once: the multi-line drawer's flag must not
// make a single-line drawer of another thread take its UTF-8 text as converted.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "disp/disp_string.h"
#include "init/dso.h"

namespace {

// Draws a multi-line and a single-line text on one thread to get reference images, then repeats
// both drawings on two threads and counts the rounds whose pixels differ. Each thread owns its
// canvas, so what the two can still share is state inside the drawers.
constexpr int kWidth = 120;
constexpr int kHeight = 80;
constexpr int kRounds = 40;

struct Canvas {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kWidth * kHeight, 0xEE);
    // Points into pixels, so pixels must be declared first, and a copied Canvas would still draw
    // into the original's buffer.
    DispArea area{pixels.data(), kWidth, kHeight, 0, 0, pixels.size()};
    void clear() { std::fill(pixels.begin(), pixels.end(), 0xEE); }
};

// Split because the \x87 escape would otherwise take A, B and C as further hex digits.
const char* const kMulti = "\xE4\xB8\xAD\xE6\x96\x87" "ABC\nDEF";  // 中文ABC, DEF
const char* const kLine = "\xE4\xB8\xAD" "x";                        // 中x

void draw_multi(Canvas& c)
{
    DispPosition pos{0, 0};
    Draw_MultiString(kMulti, &c.area, AreaFont{2, 6}, 3, &pos, 60, 1);
}
void draw_line(Canvas& c)
{
    const DispPosition pos{0, 0};
    Draw_OneLineString(kLine, &c.area, AreaFont{2, 6}, 3, &pos, 21);
}

TEST(DispStringThreads, SingleLinesDrawnBesideMultiLineTextsStayIntact)
{
    static DsoSetup setup{};
    std::memset(&setup, 0, sizeof setup);
    set_dso_address(&setup);
    Init_Fonts();

    Canvas refMulti, refLine;
    draw_multi(refMulti);
    draw_line(refLine);

    // Each counter is written by one thread and read after the joins, so neither needs to be
    // atomic.
    int multiWrong = 0, lineWrong = 0;
    std::thread multi([&] {
        Canvas c;
        for (int i = 0; i < kRounds; ++i) {
            c.clear();
            draw_multi(c);
            multiWrong += c.pixels != refMulti.pixels;
        }
    });
    std::thread line([&] {
        Canvas c;
        for (int i = 0; i < kRounds; ++i) {
            c.clear();
            draw_line(c);
            lineWrong += c.pixels != refLine.pixels;
        }
    });
    multi.join();
    line.join();
    EXPECT_EQ(multiWrong, 0);
    EXPECT_EQ(lineWrong, 0);
    EXPECT_EQ(multi_flag, 0);
}

}  // namespace
