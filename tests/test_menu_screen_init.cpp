// The redraw of everything outside the wave area, after a real start-up: it
// reloads the language texts and draws either the page of the setup or, with
// the menu hidden, the one-colour bar at the right edge.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "board/board_root.h"
#include "disp/color_scheme.h"
#include "disp/menu_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/device_event.h"
#include "opt/kernel_wiring.h"
#include "opt/language_res.h"
#include "support/started_firmware.h"
#include "support/test_support.h"

namespace {

using testsupport::StartedFirmware;

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new StartedFirmware());

class ScreenInit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(StartedFirmware::s_exit, 0);
        fb = get_fb_addr();
        ASSERT_NE(fb, nullptr);
    }
    std::uint8_t* fb = nullptr;
    std::uint8_t at(int x, int y) const { return fb[y * SCREEN_WIDTH + x]; }
    void paint_strip(std::uint8_t colour) const
    {
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = MENU_STRIP_X; x < SCREEN_WIDTH; ++x) fb[y * SCREEN_WIDTH + x] = colour;
    }
};

TEST_F(ScreenInit, HiddenMenuGetsTheBarAndShownMenuItsPage)
{
    DsoSetup& d = *get_dso_address();
    d.dispMenu.value = 0;
    paint_strip(7);
    InitLcdUnwaveareaShow(0, 0);
    const std::uint8_t bar = Show_GetColor(27);
    ASSERT_NE(bar, 7);
    for (int y = MENU_HEAD_HEIGHT; y < SCREEN_HEIGHT; ++y)
        for (int x = MENU_BAR_X; x < SCREEN_WIDTH; ++x) ASSERT_EQ(at(x, y), bar) << x << ", " << y;

    d.dispMenu.value = 1;
    d.menuId.value = MENU_ID_CH1;
    paint_strip(7);
    InitLcdUnwaveareaShow(0, 0);
    EXPECT_EQ(Get_WholeMenuListParam()->menuId, MENU_ID_CH1);
    EXPECT_EQ(at(MENU_STRIP_X, 0), Show_GetColor(5)) << "the title's left line";
    EXPECT_EQ(at(MENU_STRIP_X, MENU_HEAD_HEIGHT), 131) << "item 0's edge line";
}

TEST_F(ScreenInit, ReloadsTheLanguageTexts)
{
    DsoSetup& d = *get_dso_address();
    d.dispMenu.value = 1;
    d.menuId.value = MENU_ID_CH1;
    d.languageId.value = LANGUAGE_ENGLISH;
    // A language file that arrives after start-up is read by the next redraw.
    std::string file = "\xEF\xBB\xBF";
    for (int n = 1; n <= LANGUAGE_MENU_LINES + LANGUAGE_OTHER_LINES; ++n) file += "T" + std::to_string(n) + "\n";
    std::filesystem::create_directories(board::path("/OurLanguages"));
    std::FILE* f = board::fopen("/OurLanguages/English.lan", "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), f), file.size());
    std::fclose(f);
    InitLcdUnwaveareaShow(0, 0);
    EXPECT_STREQ(GetMenuListHeadStr(m_Language, MENU_ID_CH1), "T1");
    EXPECT_STREQ(Get_WholeMenuListParam()->headText, "T1");
}

}  // namespace
