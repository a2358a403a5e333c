// Menu texts reach their places: with a language file whose line n reads
// "L<n>", every page's title, captions and options carry the line numbers the
// page tables give, and the drawn title and captions show them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disp/color_scheme.h"
#include "disp/disp_string.h"
#include "disp/icon.h"
#include "disp/menu_disp.h"
#include "disp/menu_item_disp.h"
#include "disp/menu_item_show.h"
#include "opt/language_res.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/save_recall.h"
#include "support/drawn_text.h"
#include "support/marker_language.h"
#include "support/menu_screen.h"
#include "support/test_support.h"

namespace {

constexpr int kMenuLines = 1008;

std::string marker(int n) { return "L" + std::to_string(n); }

class MenuLanguage : public testsupport::MenuScreenTest {
protected:
    void SetUp() override
    {
        testsupport::marker_language_file(root);
        screen_up(LANGUAGE_ENGLISH);
    }
    std::uint8_t at(int x, int y) const { return fb[static_cast<std::size_t>(y * SCREEN_WIDTH + x)]; }

    // Inked pixels of `text` drawn alone at (x, y) of an area of the given
    // place and size are inked on the screen too, and nowhere else in its box.
    void expect_text(const DispArea& place, const char* text, AreaFont font, std::uint8_t colour, int x, int y,
                     int lineHeight = 0) const
    {
        testsupport::expect_text_drawn(fb, SCREEN_WIDTH, place, text, font, colour, x, y, lineHeight);
    }
};

TEST_F(MenuLanguage, EveryTitleCaptionAndOptionComesFromItsLine)
{
    // Spot checks of the order: page 1 starts the file, page 2 follows page
    // 1's 20 lines, the last option of page 63 is the last menu line.
    Init_CurrMenuList(MENU_ID_CH1);
    MenuListParam& list = *Get_WholeMenuListParam();
    EXPECT_STREQ(list.headText, "L1");
    EXPECT_STREQ(list.items[0].topic, "L2");
    EXPECT_STREQ(list.items[0].options[2].text, "L5");
    EXPECT_STREQ(list.items[1].topic, "L6");
    Init_CurrMenuList(MENU_ID_CH2);
    EXPECT_STREQ(list.headText, "L21");
    Init_CurrMenuList(MENU_ID_SAVE_WAVE_PAGE2);  // items of 4, 0 and 1 options
    EXPECT_STREQ(list.items[2].options[0].text, marker(kMenuLines).c_str());
    EXPECT_STREQ(list.items[2].topic, marker(kMenuLines - 1).c_str());
    EXPECT_STREQ(list.items[1].topic, marker(kMenuLines - 2).c_str());

    int line = 1;
    for (int id = 1; id < MENU_COUNT; ++id) {
        Init_CurrMenuList(id);
        EXPECT_STREQ(list.headText, marker(line++).c_str()) << "page " << id;
        for (int k = 0; k < list.itemCount; ++k) {
            const MenuItemParam& item = list.items[static_cast<std::size_t>(k)];
            EXPECT_STREQ(item.topic, marker(line++).c_str()) << "page " << id << " item " << k;
            for (int j = 0; j < item.optionCount; ++j)
                EXPECT_STREQ(item.options[static_cast<std::size_t>(j)].text, marker(line++).c_str())
                    << "page " << id << " item " << k << " option " << j;
        }
    }
    EXPECT_EQ(line - 1, kMenuLines);
}

TEST_F(MenuLanguage, BuiltPageShowsTitleCaptionsAndOptionsInPlace)
{
    dso_group.setup.menuId.value = MENU_ID_CH1;
    e_show.menu.entry[MENU_ID_CH1].build();
    const MenuListParam& list = *Get_WholeMenuListParam();
    TextSize title;
    Get_StrLineXYLen("L1", list.headFont, &title);
    const IconSize close = Get_IconXYLen(ICON_CLOSE);
    expect_text(list.headArea, "L1", list.headFont, Show_GetColor(7), (144 - title.width - close.width) / 2,
                (28 - title.height) / 2);
    EXPECT_EQ(list.items[1].options[1].color, Show_GetColor(13)) << "greyed option of the greyed item";
    // The coupling item marks the setup's coupling (DC), the others stay plain.
    EXPECT_EQ(list.items[0].options[0].state, OPT_STATE_SELECTED);
    EXPECT_EQ(list.items[0].options[0].color, Show_GetColor(12));
    EXPECT_EQ(list.items[0].options[1].color, Show_GetColor(11));
    for (int k = 0; k < 5; ++k) {
        const MenuItemParam& item = list.items[static_cast<std::size_t>(k)];
        TextSize cap;
        Get_StrLineXYLen(item.topic, item.topicFont, &cap);
        // Normal items in role 8; the greyed bandwidth-limit item in role 10.
        EXPECT_EQ(item.topicColor, Show_GetColor(item.state == ITEM_STATE_DISABLED ? 10 : 8));
        expect_text(item.area, item.topic, item.topicFont, static_cast<std::uint8_t>(item.topicColor),
                    (155 - cap.width) / 2, 0);
        for (int j = 0; j < item.optionCount; ++j) {
            const MenuOptionParam& o = item.options[static_cast<std::size_t>(j)];
            // The marker comes first, the text after it centred in its own height.
            TextSize own;
            Get_StrLineXYLen(o.text, item.optionFont, &own);
            expect_text(item.area, o.text, item.optionFont, static_cast<std::uint8_t>(o.color),
                        o.x + MENU_RADIO_MARKER_WIDTH, o.y, own.height);
        }
    }
}

}  // namespace
