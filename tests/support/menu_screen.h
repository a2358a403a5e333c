// A test of the menu pages as the build's language files make them, without
// the firmware started: the language files copied into a root of the test's
// own (built_languages_up), the group's factory setup with the menu shown and
// the pages drawn into a screen of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "disp/disp_string.h"
#include "disp/menu_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/language_res.h"
#include "opt/save_recall.h"
#include "support/built_languages.h"
#include "support/screen_text.h"
#include "support/test_support.h"

namespace testsupport {

class MenuScreenTest : public ::testing::Test {
protected:
    // The group linked to the screen; then the factory setup with the menu
    // shown in `language`, the fonts, that language's texts and the pages loaded.
    void screen_up(int language)
    {
        init_dso_group(&dso_group);
        set_dso_address(&dso_group.setup);
        link_show_unwavearea_lcd_event(&e_show);
        e_show.fbAddr = fb.data();
        e_show.dso = &d();
        language_up(language);
    }
    static void language_up(int language)
    {
        RecallDefaultSetup_1();
        d().dispMenu.value = 1;
        d().languageId.value = language;
        Init_Fonts();
        init_language_res();
        Init_MenuShowEventParam();
    }

    static DsoSetup& d() { return dso_group.setup; }
    static MenuItemParam& item(int k) { return Get_WholeMenuListParam()->items[static_cast<std::size_t>(k)]; }

    // Page `id` built and drawn.
    static void build(int id)
    {
        d().menuId.value = id;
        e_show.menu.entry[static_cast<std::size_t>(id)].build();
        ASSERT_EQ(Get_WholeMenuListParam()->menuId, id);
    }

    // Item k shows the text, in its caption's font when the text is its caption.
    bool shows(int k, const std::string& text) const
    {
        const DispArea& a = item(k).area;
        const Region region{a.x, a.y, a.x + a.width, a.y + a.height};
        const char* topic = item(k).topic;
        const AreaFont font = topic != nullptr && text == topic ? item(k).topicFont : item(k).optionFont;
        return text_in_region(fb, SCREEN_WIDTH, render_text(text, font), region);
    }

    TempRoot root;
    std::vector<std::uint8_t> fb = std::vector<std::uint8_t>(SCREEN_WIDTH * SCREEN_HEIGHT, 0);
};

}  // namespace testsupport
