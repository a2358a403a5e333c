// Icons are drawn by several threads while the video hand-over drops and
// makes the mappings again; and two threads drawing one region under the
// drawing lock never interleave.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "disp/icon.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "support/readers_beside.h"
#include "support/test_support.h"

namespace {

std::string ico(std::uint32_t w, std::uint32_t h, std::uint8_t colour)
{
    std::string s;
    for (std::uint32_t v : {w, h})
        for (int k = 0; k < 4; ++k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
    s.append(static_cast<std::size_t>(w * h), static_cast<char>(colour));
    return s;
}

TEST(IconThreads, DrawingWhileTheMappingsAreRemade)
{
    testsupport::TempRoot root;
    root.write_file(m_apucIconFiles[ICON_VERT_CH1], ico(15, 15, 35));
    root.write_file(m_apucIconFiles[ICON_CLOSE], ico(14, 14, 135));
    Init_Icon();

    std::vector<testsupport::SharedRead> drawers;
    for (int t = 0; t < 3; ++t)
        drawers.emplace_back([t, buf = std::vector<std::uint8_t>(20 * 20, 0)]() mutable {
            DispArea area{buf.data(), 20, 20, 0, 0, buf.size()};
            Draw_Icon(&area, t, t, ICON_VERT_CH1);
            Draw_IconSelfDef(&area, 0, 0, ICON_CLOSE, 7);
            (void)Get_IconXYLen(ICON_CLOSE);
            // Whatever a drawer saw, it painted only the icons' colours.
            return std::all_of(buf.begin(), buf.end(), [](std::uint8_t v) { return v == 0 || v == 35 || v == 135; });
        });
    const auto saw = testsupport::write_beside_readers(
        50,
        [](int) {
            UnMapAllIcon();
            ReMapAll_Icon();
        },
        drawers);
    EXPECT_EQ(saw.wrong, 0) << "of " << saw.reads << " draws";
    EXPECT_EQ(Get_IconXYLen(ICON_VERT_CH1).width, 15);
    UnMapAllIcon();
}

TEST(DrawLock, OneRegionIsDrawnAndCopiedByOneThreadAtATime)
{
    // Each thread clears the shared area to its own colour and copies it; with
    // the lock every copy on the screen is of one colour only.
    std::vector<std::uint8_t> fb(SCREEN_WIDTH * SCREEN_HEIGHT, 0);
    std::vector<std::uint8_t> buf(REGION_ZOOM.width * REGION_ZOOM.height);
    DispArea area{buf.data(), REGION_ZOOM.width, REGION_ZOOM.height, REGION_ZOOM.x, REGION_ZOOM.y, buf.size()};
    std::atomic<bool> mixed{false};
    std::vector<std::thread> threads;
    for (int t = 1; t <= 3; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                ShowDrawLock lock;
                Erase_Area(&area, static_cast<std::uint8_t>(t));
                Draw_RectFill(&area, 10, 5, 100, 10, static_cast<std::uint8_t>(t));
                DispOneArea2LCD(&area, fb.data());
                const std::uint8_t first = fb[static_cast<std::size_t>(area.y * SCREEN_WIDTH + area.x)];
                for (int r = 0; r < area.height; ++r)
                    for (int c = 0; c < area.width; ++c)
                        if (fb[static_cast<std::size_t>((area.y + r) * SCREEN_WIDTH + area.x + c)] != first) mixed = true;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_FALSE(mixed.load());
}

}  // namespace
