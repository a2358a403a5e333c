// From outside the running firmware: the clock set from the utility page's
// date and time window (knob push, turn, push) and from the PC moves the
// board's clock and the information bar's date, never the host's clock.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "board/host_programs.h"
#include "disp/disp_string.h"
#include "host/pc_client.h"
#include "support/panel_firmware.h"
#include "support/screen_text.h"
#include "support/settings_layout.h"

namespace {

class ClockFromPanel : public testsupport::PanelFirmwareTest {
protected:
    static void SetUpTestSuite()
    {
        start_firmware([](const testsupport::TempRoot& root) {
            // A model whose date and time window edits its fields (feature class 4).
            root.write_file("/kvx5924r", "");
            testsupport::settings_layout_up(root);
        });
        Init_Fonts();  // our renderer draws the texts looked for
    }

    static std::tm board_now()
    {
        const std::time_t t = board::board_time();
        std::tm tm{};
        gmtime_r(&t, &tm);
        return tm;
    }
    // The information bar's date as the firmware writes it.
    static std::string bar_date(const std::tm& t)
    {
        static constexpr std::array<const char*, 12> kMonth{"Jan", "Feb", "Mar", "Apr", "May", "June",
                                                            "July", "Aug", "Sep", "Oct", "Nov", "Dec"};
        char text[48];
        std::snprintf(text, sizeof text, "%d-%s-%02d %02d:%02d", t.tm_mday, kMonth[static_cast<std::size_t>(t.tm_mon)],
                      t.tm_year + 1900 - 2000, t.tm_hour, t.tm_min);
        return text;
    }
    static bool bar_shows_board_date()
    {
        const testsupport::Glyphs g = testsupport::render_text(bar_date(board_now()), AreaFont{2, 7});
        const std::vector<std::uint8_t> pixels = screen();
        return !pixels.empty() && testsupport::text_in_region(pixels, kScreenWidth, g, {0, 449, 800, 480});
    }
    // Whether the wave area shows `text` in the text windows' font.
    static bool window_shows(const std::string& text)
    {
        const testsupport::Glyphs g = testsupport::render_text(text, AreaFont{2, 6});
        const std::vector<std::uint8_t> pixels = screen();
        return !pixels.empty() && testsupport::text_in_region(pixels, kScreenWidth, g, {0, 28, 800, 449});
    }
};

TEST_F(ClockFromPanel, DateTimeWindowSetsTheBoardClockAndTheBar)
{
    const std::time_t host_before = std::time(nullptr);
    const int year = board_now().tm_year + 1900;
    press("UTILITY");
    press("UTILITY");  // the second utility page
    press("F4");  // date and time window; the knob chooses the field (year first)
    // Each step waits for the window to show the one before it, so a key is
    // never pressed before the window is ready for it; the knob's edit shows
    // in the window before the push sets the clock.
    ASSERT_TRUE(eventually([&] { return window_shows(std::to_string(year)); })) << "the date and time window did not open";
    press("MULTI_PUSH");
    ASSERT_EQ(ask("knob MULTI +2"), "ok");
    ASSERT_EQ(ask("wait"), "ok");
    ASSERT_TRUE(eventually([&] { return window_shows(std::to_string(year + 2)); }))
        << "the knob did not move the year field two years on";
    press("MULTI_PUSH");  // sets the clock
    EXPECT_TRUE(eventually([&] { return board_now().tm_year + 1900 == year + 2; }))
        << "the board clock did not move two years on";
    EXPECT_EQ(board::rtc_offset(), board::clock_offset()) << "the hardware clock was not written";
    EXPECT_LT(std::llabs(static_cast<long long>(std::time(nullptr) - host_before)), 120) << "host clock moved";
    press("F4");  // closes the window
    press("F0");  // menu hidden: the information bar shows the date
    // The clock job redraws it every 3000 key ticks (30 s and more).
    EXPECT_TRUE(eventually(bar_shows_board_date, std::chrono::seconds(100)))
        << "the information bar does not show " << bar_date(board_now());
    press("F0");
}

TEST_F(ClockFromPanel, PcSetsTheBoardClockAndTheBar)
{
    host::PcClient pc;
    ASSERT_TRUE(eventually([&] { return pc.peer().connected() || pc.connect(s_root->dir()); }));
    ASSERT_TRUE(eventually([&] { return pc.ping(); }));
    ASSERT_TRUE(pc.set_clock({2034, 3, 9, 7, 45, 0}));
    const std::tm now = board_now();
    EXPECT_EQ(now.tm_year + 1900, 2034);
    EXPECT_EQ(now.tm_mon + 1, 3);
    EXPECT_EQ(now.tm_mday, 9);
    EXPECT_EQ(board::rtc_offset(), board::clock_offset());
    const auto back = pc.get_clock();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->year, 2034);
    EXPECT_EQ(back->hour, 7);
    press("F0");
    // The clock job redraws it every 3000 key ticks (30 s and more).
    EXPECT_TRUE(eventually(bar_shows_board_date, std::chrono::seconds(100)))
        << "the information bar does not show " << bar_date(board_now());
    press("F0");
}

}  // namespace
