// Menu strip: page tables, geometry, the sub-table, item drawing pixel by
// pixel, the activation rule and the redraw of a single item.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "disp/color_scheme.h"
#include "disp/disp_string.h"
#include "disp/menu_channel_disp.h"
#include "disp/menu_save_recall_disp.h"
#include "disp/menu_measure_disp.h"
#include "disp/menu_disp.h"
#include "disp/menu_item_disp.h"
#include "disp/menu_item_show.h"
#include "opt/language_res.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/save_recall.h"
#include "opt/wave_disp_event.h"
#include "support/drawn_text.h"
#include "support/test_support.h"

namespace {

// Draws menu pages into a framebuffer held in memory and compares the layout, item states and
// pixels with values worked out here. The fixture loads the default setup, points e_show at its
// buffer and prepares the fonts. A page's build() fills the one global item list from the setup
// and paints it, while its item[k]() redraws a single entry and may move the highlight. Both read
// the setup when called, so a test changes dso() first, then calls, then reads the list and the
// pixels. Some tests instead call Init_CurrMenuList(), which only lays out the list, and fill the
// items by hand.
constexpr std::uint8_t kEdge = 131;

// Expected colours are looked up in the current scheme, so the checks hold for whatever indexes
// that scheme gives its roles.
std::uint8_t role(int r) { return Show_GetColor(r); }

// A palette index no colour role of the current scheme uses: marks pixels
// that were never painted.
std::uint8_t unpainted_colour()
{
    for (int v = 1; v < 255; ++v) {
        // These fixed indexes are excluded besides the roles; 131, 128 and 126 are drawn directly
        // as the edge line and the two sides of a sunken box.
        bool used = v == kEdge || v == 128 || v == 126 || v == 17;
        for (int r = 0; r < COLOR_ROLE_COUNT; ++r) used = used || role(r) == v;
        if (!used) return static_cast<std::uint8_t>(v);
    }
    return 0;
}

struct Rect {
    int x, y, w, h;
    // The right and bottom limits are exclusive: x 656 with width 144 covers columns 656 to 799.
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// Gives each test a default setup and an unpainted screen of its own. The item list, e_show and
// the language remain global, so a test that changes the language must put it back.
class Menu : public ::testing::Test {
protected:
    testsupport::TempRoot root;
    // Must stay declared before fb, whose initialiser fills the screen with this value; members
    // are initialised in declaration order.
    std::uint8_t kUnpainted = unpainted_colour();
    std::vector<std::uint8_t> fb = std::vector<std::uint8_t>(SCREEN_WIDTH * SCREEN_HEIGHT, kUnpainted);

    void SetUp() override
    {
        init_dso_group(&dso_group);
        set_dso_address(&dso_group.setup);
        RecallDefaultSetup_1();
        // With 0 here only a narrow bar is drawn in place of the menu, so the page tests need 1.
        dso().dispMenu.value = 1;
        link_show_unwavearea_lcd_event(&e_show);
        e_show.fbAddr = fb.data();
        e_show.dso = &dso();
        Init_Fonts();
        Init_MenuShowEventParam();
    }

    static DsoSetup& dso() { return dso_group.setup; }
    std::uint8_t at(int x, int y) const { return fb[static_cast<std::size_t>(y * SCREEN_WIDTH + x)]; }
    static MenuListParam& list() { return *Get_WholeMenuListParam(); }
    // Refers into the shared list, so a change made through it is what the next draw call uses.
    static MenuItemParam& item(int k) { return list().items[static_cast<std::size_t>(k)]; }
    static Rect screen_rect(const MenuItemParam& it) { return {it.area.x, it.area.y, it.area.width, it.area.height}; }

    // Pixels of the screen that differ from `before`, each of which must lie
    // inside one of `allowed`; returns how many changed.
    int changes_only_inside(const std::vector<std::uint8_t>& before, std::initializer_list<Rect> allowed) const
    {
        int changed = 0;
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * SCREEN_WIDTH + x);
                if (fb[i] == before[i]) continue;
                ++changed;
                bool inside = false;
                for (const Rect& r : allowed) inside = inside || r.contains(x, y);
                EXPECT_TRUE(inside) << "pixel (" << x << ", " << y << ") changed";
                // Stops at the first stray pixel, so one fault gives one message. The count
                // returned is then only partial.
                if (!inside) return changed;
            }
        return changed;
    }

    // The text drawn alone at (x, y) of an item-sized area (each character
    // centred in lineHeight, 0: the text's own height) must ink exactly the
    // same pixels of the screen over the text's box.
    void expect_text(const MenuItemParam& it, const char* text, AreaFont font, std::uint8_t colour, int x, int y,
                     int lineHeight = 0) const
    {
        testsupport::expect_text_drawn(fb, SCREEN_WIDTH, it.area, text, font, colour, x, y, lineHeight);
    }

    // The outlines of a bordered item: first outline on row 10, second on row 11.
    void expect_border(const MenuItemParam& it, bool active) const
    {
        // An active item takes roles 57 and 58 for its two outlines, any other item 59 and 60.
        const std::uint8_t c1 = role(active ? 57 : 59), c2 = role(active ? 58 : 60);
        const int x = it.area.x, y = it.area.y, h = it.area.height;
        // These columns lie near the two ends, clear of the centred caption, whose plate covers
        // part of the top outline.
        for (int c : {12, 140}) {
            EXPECT_EQ(at(x + c, y + 10), c1) << "top, column " << c;
            EXPECT_EQ(at(x + c, y + 11), c2) << "top, column " << c;
            EXPECT_EQ(at(x + c, y + h - 2), c1) << "bottom, column " << c;
            EXPECT_EQ(at(x + c, y + h - 1), c2) << "bottom, column " << c;
        }
        // Halfway down, column 6 shows the second outline colour, while column 0 belongs to the
        // edge line along the strip.
        EXPECT_EQ(at(x + 6, y + h / 2), c2);
        EXPECT_EQ(at(x, y + h / 2), kEdge);
        EXPECT_EQ(at(x, y), kEdge);
    }
};

// ---- tables ------------------------------------------------------------------------------

TEST(MenuTables, HeightsFillTheStripAndCountsGiveTheTextOrder)
{
    int items = 0, options = 0;
    for (int id = 1; id < MENU_COUNT; ++id) {
        int height = 0;
        for (int k = 0; k < MENU_ITEM_MAX; ++k) {
            const int h = m_aiMenuItemHeight[static_cast<std::size_t>(id)][static_cast<std::size_t>(k)];
            const int n = GetCurMenuUnitCnt(id, k);
            // Slots beyond the page's item count must be empty, since the layout walks all
            // MENU_ITEM_MAX slots and adds up their heights.
            if (k >= GetCurMenuItemCnt(id)) {
                EXPECT_EQ(h, 0) << id << "/" << k;
                EXPECT_EQ(n, 0) << id << "/" << k;
                continue;
            }
            height += h;
            options += n;
            EXPECT_LE(n, MENU_OPTION_MAX);
        }
        items += GetCurMenuItemCnt(id);
        // The screen has 480 rows and the title takes 28, which leaves 452. The video page fills
        // only 450, so its last two rows stay unpainted.
        EXPECT_EQ(height, id == MENU_ID_TRIG_VIDEO ? 450 : 452) << "page " << id;
    }
    EXPECT_EQ(items, 306);
    EXPECT_EQ(options, 639);
    // One title for each of the 63 pages after page 0, plus 306 item captions and 639 options,
    // makes 1008 texts.
    EXPECT_EQ(63 + items + options, 1008);
    EXPECT_EQ(m_aiMenuItemHeight[MENU_ID_CURSOR][3], 0);
    EXPECT_EQ(GetCurMenuCnt(), 64);
    EXPECT_EQ(GetCurMenuItemCnt(MENU_ID_NONE), 0);
    // Page numbers run from 0 to 63, so these are the nearest values outside; they count as pages
    // without items.
    for (int bad : {-1, 64}) EXPECT_EQ(GetCurMenuItemCnt(bad), 0);
    EXPECT_EQ(GetCurMenuUnitCnt(MENU_ID_CH1, 10), 0);
    EXPECT_EQ(GetCurMenuUnitCnt(MENU_ID_MEASURE_SET, 1), 33);
}

// ---- geometry and the sub-table ---------------------------------------------------------------

TEST_F(Menu, ItemsStackDownTheStripInsideOneBuffer)
{
    for (int id = 0; id < MENU_COUNT; ++id) {
        Init_CurrMenuList(id);
        EXPECT_EQ(list().menuId, id);
        EXPECT_EQ(list().headArea.x, 656);
        EXPECT_EQ(list().headArea.width, 144);
        EXPECT_EQ(list().headArea.height, 28);
        // Title and items share one pixel buffer: the title takes the first 144 * 28 = 4032 bytes
        // and each item follows straight after the one before. On the CH1 page item 0 is 90 rows
        // high, so item 1 starts at offset 4032 + 12960 = 16992 and at screen row 118.
        const std::uint8_t* expected = list().headArea.pixels + 144 * 28;
        int y = 28;
        for (int k = 0; k < MENU_ITEM_MAX; ++k) {
            const DispArea& a = item(k).area;
            EXPECT_EQ(a.pixels, expected) << id << "/" << k;
            EXPECT_EQ(a.x, 656);
            EXPECT_EQ(a.y, y);
            EXPECT_EQ(a.width, 144);
            EXPECT_EQ(item(k).optionCount, GetCurMenuUnitCnt(id, k));
            EXPECT_EQ(item(k).type, MENU_ITEM_RADIO);
            expected += 144 * a.height;
            y += a.height;
        }
        EXPECT_LE(y, 480);
        // Laying out a list leaves it marked as not loaded; a page's build() sets the mark at its
        // end.
        EXPECT_EQ(Check_MenulistStat(), 0);
    }
}

// The table has one entry per page. Each has its own builder, but all entries share the same six
// redraw functions, which therefore have to work from the current list and not from the page they
// were reached through.
TEST_F(Menu, SubTableHoldsBuildersAndTheSixRedrawsInEveryEntry)
{
    MenuShowEvent table;
    ASSERT_EQ(link_menu_show_event(&table), 0);
    EXPECT_EQ(table.entry[0].build, nop<void>);
    for (std::size_t id = 0; id < MENU_SHOW_ENTRIES; ++id) {
        if (id > 0) {
            EXPECT_NE(table.entry[id].build, nop<void>) << id;
        }
        // The slot number alone decides which item is redrawn; the entry it was taken from makes
        // no difference.
        for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(table.entry[id].item[k], apMenuItemShowArray[k]);
    }
    EXPECT_EQ(table.entry[MENU_ID_CH1].build, Menu_ShowCH1);
    EXPECT_EQ(table.entry[MENU_ID_SAVE_WAVE_PAGE2].build, Menu_ShowSaveWavePage2);
    EXPECT_EQ(table.entry[MENU_ID_MEASURE_VIEW].build, Menu_ShowMeasureView);
    EXPECT_EQ(apMenuItemShowArray[5], Show_MenuItem5);
}

TEST_F(Menu, NoPageBuilderLeavesTheStripAlone)
{
    const auto before = fb;
    e_show.menu.entry[MENU_ID_NONE].build();
    EXPECT_EQ(fb, before);
}

TEST_F(Menu, HiddenMenuBarIsOneColourBesideTheWaveArea)
{
    dso().dispMenu.value = 0;
    MenuDisp_MenuBar();
    EXPECT_EQ(m_MenuHeadArea.x, 784);
    EXPECT_EQ(m_MenuHeadArea.width, 16);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            // The bar covers columns 784 to 799 from row 28 down. Everything else must keep the
            // unpainted colour, the title rows above it included.
            const bool bar = x >= 784 && y >= 28;
            ASSERT_EQ(at(x, y), bar ? role(27) : kUnpainted) << x << ", " << y;
        }
}

TEST_F(Menu, EveryPageBuildsDrawsItsRowsAndEndsLoaded)
{
    for (int id = 1; id < MENU_COUNT; ++id) {
        // Wiped before each page, so that pixels left by the previous page cannot satisfy the
        // checks.
        std::fill(fb.begin(), fb.end(), kUnpainted);
        // Set before the build, because drawing reads the current page from the setup as well as
        // from the list.
        dso().menuId.value = id;
        e_show.menu.entry[static_cast<std::size_t>(id)].build();
        EXPECT_EQ(Check_MenulistStat(), 1) << id;
        EXPECT_EQ(list().menuId, id);
        EXPECT_EQ(at(656, 0), role(5)) << "title of page " << id;
        // Every item starts with the edge line (the cursor page's item 0 draws the others).
        const int drawn = std::min(list().itemCount, id == MENU_ID_MEASURE_VIEW ? 9 : 6);
        for (int k = 0; k < drawn; ++k) {
            // An item of height 0 has no row of its own; its y is already that of the item after
            // it.
            if (item(k).area.height == 0) continue;
            EXPECT_EQ(at(656, item(k).area.y), kEdge) << id << "/" << k;
        }
        // Only the automatic-setup results start with a pressed button: the recognised kind's.
        int active = 0;
        for (int k = 0; k < list().itemCount; ++k) active += item(k).state == ITEM_STATE_ACTIVE ? 1 : 0;
        EXPECT_EQ(active, id == MENU_ID_AUTOSET_SQUARE || id == MENU_ID_AUTOSET_SIN ? 1 : 0) << id;
        // This page ends at row 28 + 450 = 478, so rows 478 and 479 are never painted.
        if (id == MENU_ID_TRIG_VIDEO) {
            for (int x = 656; x < 800; ++x) {
                ASSERT_EQ(at(x, 478), kUnpainted);
                ASSERT_EQ(at(x, 479), kUnpainted);
            }
        }
    }
}

// ---- item drawing --------------------------------------------------------------------------

TEST_F(Menu, PageWithEveryItemTypeMatchesItsPixels)
{
    // With these heights the items start at rows 28, 118, 202, 284, 370 and 448, and the last one
    // ends at 480.
    Init_CurrMenuList(MENU_ID_CH1);  // 90 84 82 86 78 32
    const AreaFont font = m_DefaultMenuItemAreaFont;

    MenuItemParam& radio = item(0);
    radio.topic = "Coupling";
    radio.options[0].text = "DC";
    radio.options[1].text = "AC";
    radio.options[2].text = "GND";
    Change_RadioItemState(&radio, 1);

    MenuItemParam& edit = item(1);
    edit.type = MENU_ITEM_EDIT_BOX;
    edit.topic = "Probe";
    edit.boxWidth = 100;
    edit.boxHeight = 30;
    edit.options[0].text = "10X";

    MenuItemParam& buttons = item(2);
    buttons.type = MENU_ITEM_BUTTON;
    buttons.topic = "Alone";
    // The count of one matters: a lone button is drawn without caption and border, and drawing it
    // clears the topic.
    buttons.optionCount = 1;
    buttons.boxWidth = 120;
    buttons.boxHeight = 40;
    buttons.options[0].text = "Next";

    MenuItemParam& action = item(3);
    action.type = MENU_ITEM_ACTION_BUTTON;
    action.optionCount = 1;
    action.boxWidth = 120;
    action.boxHeight = 40;
    action.options[0].text = "Save";

    MenuItemParam& select = item(4);
    select.type = MENU_ITEM_SELECT_BUTTON;
    select.topic = "File";
    // Deliberately more than one, to show that drawing a select button cuts the count to 1.
    select.optionCount = 3;
    select.boxWidth = 110;
    select.boxHeight = 24;
    select.options[0].text = "A1";

    MenuItemParam& empty = item(5);
    empty.type = MENU_ITEM_EMPTY;
    empty.topic = "never";

    // Marks the list as loaded; without it the next call would draw the item but not make it
    // active.
    Set_MenulistStat(1);
    Show_MenuWhenAct(0);  // the radio item drawn active
    for (int k = 1; k < 6; ++k) Draw_SingleMenuItem(&item(k));

    // Radio, active: highlighted outlines, caption on its plate, marked options.
    expect_border(radio, true);
    {
        TextSize cap;
        Get_StrLineXYLen("Coupling", font, &cap);
        // Captions are centred in 155 columns although the item is 144 wide, so they sit a little
        // right of the middle: a 61-pixel caption starts at column 47.
        const int cx = (155 - cap.width) / 2;
        EXPECT_EQ(at(656 + cx - 5, 28 + 10), role(3)) << "plate of the active caption";
        EXPECT_EQ(at(656 + cx + cap.width + 4, 28 + 10), role(3));
        EXPECT_EQ(radio.topicColor, role(9));
        char line[32];
        for (int j = 0; j < 3; ++j) {
            const MenuOptionParam& o = radio.options[static_cast<std::size_t>(j)];
            std::snprintf(line, sizeof line, "%s", o.text);
            EXPECT_EQ(o.x, 8);
            TextSize own;
            Get_StrLineXYLen(o.text, font, &own);
            // The text begins after the round marker, hence the added marker width. Option 1 was
            // selected above and is the one drawn in role 12.
            expect_text(radio, line, font, j == 1 ? role(12) : role(11), o.x + MENU_RADIO_MARKER_WIDTH, o.y, own.height);
        }
        EXPECT_LT(radio.options[0].y, radio.options[1].y);
        // The options have to begin below the caption, which takes the top rows of the item.
        EXPECT_GE(radio.options[0].y, 20);
    }

    // Edit box: normal outlines, caption, the sunken box and its text.
    expect_border(edit, false);
    {
        TextSize cap;
        Get_StrLineXYLen("Probe", font, &cap);
        expect_text(edit, "Probe", font, role(8), (155 - cap.width) / 2, 0);
        // A box of 100 by 30 in the 84-row item gives column 22 and row 17 + 21 = 38, so its upper
        // edge is row 38 and its lower edge row 68.
        const int bx = (144 - 100) / 2, by = (84 - 30 - 20) / 2 + 21;
        EXPECT_EQ(at(656 + bx + 50, edit.area.y + by), 128) << "box top";
        EXPECT_EQ(at(656 + bx + 50, edit.area.y + by + 30), 126) << "box bottom";
        expect_text(edit, "10X", font, role(11), edit.options[0].x, edit.options[0].y);
    }

    // A single button: no caption, no border, one raised button.
    {
        EXPECT_EQ(buttons.topic, nullptr);
        EXPECT_EQ(at(656 + 140, buttons.area.y + 10), role(1)) << "no border";
        const MenuOptionParam& o = buttons.options[0];
        EXPECT_EQ(o.x, 12);
        // Integer division makes this 41 / 2 = 20, then 20 - 10 + 12 = 22, so the button's upper
        // edge is on row 22 of the item.
        EXPECT_EQ(o.y, (82 - 1 - 40) / 2 - 10 + 12);
        EXPECT_EQ(at(656 + o.x + 60, buttons.area.y + o.y), role(19)) << "button top";
        TextSize t;
        Get_StrLineXYLen("Next", font, &t);
        expect_text(buttons, "Next", font, role(11), o.x + (120 - t.width) / 2, o.y + (40 - t.height) / 2);
    }

    // Action button, item normal: outline roles 37 and 38, label centred.
    {
        // Half of the 46 spare rows plus 6 puts the action button on row 29, by a different rule
        // from the plain button above.
        const int bx = 12, by = (86 - 40) / 2 + 6;
        EXPECT_EQ(at(656 + bx + 60, action.area.y + by), role(37));
        EXPECT_EQ(at(656 + 140, action.area.y + 10), role(1)) << "no item border";
        TextSize t;
        Get_StrLineXYLen("Save", font, &t);
        // The label is centred in the button height less 12 rows, so it sits above the true
        // middle.
        expect_text(action, "Save", font, role(11), bx + (120 - t.width) / 2, by + (40 - t.height - 12) / 2);
    }

    // Select box: its count forced to 1; sunken box with option 0 in it.
    {
        EXPECT_EQ(select.optionCount, 1);
        const MenuOptionParam& o = select.options[0];
        EXPECT_EQ(at(656 + o.x + 50, select.area.y + o.y), 128);
        EXPECT_EQ(at(656 + o.x + 50, select.area.y + o.y + 24), 126);
        expect_border(select, false);
    }

    // Empty: background and edge line only.
    for (int y = 0; y < empty.area.height; ++y)
        for (int x = 0; x < 144; ++x)
            ASSERT_EQ(at(656 + x, empty.area.y + y), x == 0 ? kEdge : role(1)) << x << ", " << y;
}

// Covers the drawing cases the CH1 page test leaves out: a slider with its number, label rows with
// value boxes, and an action button whose label needs two lines.
TEST_F(Menu, SliderLabelRowsAndTwoLineActionButton)
{
    Init_CurrMenuList(MENU_ID_DISPLAY);  // 84 156 96 84 32
    const AreaFont font = m_DefaultMenuItemAreaFont;
    MenuItemParam& slider = item(0);
    slider.type = MENU_ITEM_PROGRESS;
    slider.optionCount = 2;
    // The step from 9 to 10 adds a digit. The positions fit 4 + 8 * level, less 4 for two digits:
    // 9 gives 76, and 10 gives 84 - 4 = 80.
    for (int v : {9, 10}) {
        dso().contrast.value = v;
        Draw_SingleMenuItem(&slider);
        EXPECT_EQ(slider.options[0].x, v == 9 ? 76 : 80);
        expect_text(slider, std::to_string(v).c_str(), font, role(11), slider.options[0].x, 22);
    }
    // A stored level outside the slider's 0..15 (a foreign setup) is drawn at
    // the nearer end.
    struct Level {
        int stored, shown, x;
    };
    // The huge levels must be limited before the position is computed, since eight times
    // 1500000000 does not fit in an int. 16 is the first value past the end.
    for (const Level c : {Level{1500000000, 15, 120}, Level{-1500000000, 0, 4}, Level{16, 15, 120}}) {
        for (int kind = 0; kind < 3; ++kind) {
            // All three settings get the same bad level, so each slider kind has to limit the one
            // it reads.
            dso().contrast.value = dso().waveArea.gridBright.value = dso().waveArea.chColor.value = c.stored;
            slider.progressKind = kind;
            Draw_SingleMenuItem(&slider);
            EXPECT_EQ(slider.options[0].x, c.x) << c.stored << " kind " << kind;
            expect_text(slider, std::to_string(c.shown).c_str(), font, role(11), c.x, 22);
        }
    }
    slider.progressKind = 0;

    MenuItemParam& labels = item(1);
    labels.type = MENU_ITEM_LABEL;
    labels.topic = nullptr;
    labels.optionCount = 2;
    labels.boxWidth = 140;
    labels.boxHeight = 24;
    labels.options[0].text = "Ver";
    labels.options[0].valueText = "1.0";
    labels.options[0].color = role(11);
    labels.options[1].text = "SN";
    labels.options[1].color = role(11);
    Draw_SingleMenuItem(&labels);
    EXPECT_EQ(labels.options[0].x, 0);
    // The last row is pushed to the bottom of the 156-row item: two rows take 48, the remaining
    // 107 go between them, and the second row starts at 131.
    EXPECT_EQ(labels.options[1].y, 24 + (155 - 48));
    // The value box starts at column 60 and takes the rest of the 140 columns, so this probes the
    // middle of its upper edge.
    EXPECT_EQ(at(656 + 60 + 40, labels.area.y), 128) << "value box outline";
    expect_text(labels, "Ver", font, role(11), 6, 0);
    TextSize v;
    Get_StrLineXYLen("1.0", font, &v);
    expect_text(labels, "1.0", font, role(11), 60 + (80 - v.width) / 2, (24 - v.height) / 2);
    EXPECT_EQ(at(656 + 140, labels.area.y + 10), role(1)) << "no border";

    MenuItemParam& action = item(2);
    action.type = MENU_ITEM_ACTION_BUTTON;
    action.optionCount = 1;
    action.boxWidth = 60;
    action.boxHeight = 40;
    action.options[0].text = "Recall Factory";
    action.state = ITEM_STATE_ACTIVE;
    Draw_SingleMenuItem(&action);
    // The 60 by 40 button lands at column 42 and row 28 + 6 = 34, so the first text line starts on
    // row 32.
    const int bx = (144 - 60) / 2, by = (96 - 40) / 2 + 6;
    TextSize l1, l2;
    Get_StrLineXYLen("Recall", font, &l1);
    Get_StrLineXYLen("Factory", font, &l2);
    ASSERT_GE(l2.width, 40);
    expect_text(action, "Recall", font, role(11), bx + (60 - l1.width) / 2, by - 2);
    // The second line starts directly under the first, and each line is centred on its own width.
    expect_text(action, "Factory", font, role(11), bx + (60 - l2.width) / 2, by - 2 + l1.height);
    // A pressed button is outlined in role 39, where a normal one uses role 37.
    EXPECT_EQ(at(656 + bx + 30, action.area.y + by), role(39)) << "pressed button outline";
}

// One space splits there and two spaces split at the second. With no space or with three, both
// parts come back empty, so a caller has to be ready for empty lines.
TEST(MenuSplit, LabelsSplitAtTheirOnlyOrSecondSpace)
{
    struct Case {
        const char* text;
        const char* first;
        const char* second;
    };
    for (const Case& c : {Case{"Save Setup", "Save", "Setup"}, Case{"Load From Disk", "Load From", "Disk"},
                          Case{"Nospace", "", ""}, Case{"a b c d", "", ""}}) {
        char l1[49], l2[49];
        Split_ButtonMutiLineStr(c.text, l1, l2);
        EXPECT_STREQ(l1, c.first) << c.text;
        EXPECT_STREQ(l2, c.second) << c.text;
    }
    // Four bytes hold three characters and the terminator, so longer parts are cut and still end
    // properly.
    char tiny1[4], tiny2[4];
    Split_ButtonMutiLineStr("abcdef ghijkl", tiny1, tiny2);
    EXPECT_STREQ(tiny1, "abc");
    EXPECT_STREQ(tiny2, "ghi");
}

// When the options do not fit below each other, narrow neighbours share a row at columns 8 and 77,
// while an option too wide for half the strip takes a row alone.
TEST_F(Menu, RadioFallsBackToTwoColumnsPairingOnlyNarrowNeighbours)
{
    Init_CurrMenuList(MENU_ID_HORIZ);
    MenuItemParam& it = item(0);  // 88 rows
    // Reduced so that five options cannot stand in one column, which forces the two-column layout.
    it.area.height = 60;
    it.optionCount = 5;
    const char* texts[] = {"A", "B", "A very wide option", "C", "D"};
    for (int j = 0; j < 5; ++j) it.options[static_cast<std::size_t>(j)].text = texts[j];
    Set_MenuItemRadioContentTypeset(MENU_ID_HORIZ, &it);
    EXPECT_EQ(it.options[0].x, 8);
    EXPECT_EQ(it.options[1].x, 77);
    EXPECT_EQ(it.options[1].y, it.options[0].y);
    EXPECT_EQ(it.options[2].x, 8);
    EXPECT_GT(it.options[2].y, it.options[0].y);
    // The wide option breaks the pairing, so C starts a new row at the left and D joins it. The
    // rows are A and B, the wide one, then C and D.
    EXPECT_EQ(it.options[3].x, 8);
    EXPECT_GT(it.options[3].y, it.options[2].y);
    EXPECT_EQ(it.options[4].x, 77);
    EXPECT_EQ(it.options[4].y, it.options[3].y);
}

// A list longer than its item shows a window of options that must contain the current one; first
// and last are both included.
TEST_F(Menu, LongListsShowTheWindowAroundTheCurrentValue)
{
    Init_CurrMenuList(MENU_ID_MEASURE_SET);
    dso().measureCurOption.value = 0;
    // The window follows the kind stored in the current slot, here slot 0.
    dso().measureItem[0].item.value = 20;
    OptionWindow w = Menu_RadioVisibleOptions(MENU_ID_MEASURE_SET, &item(1));
    // Sixteen options are visible and the current one becomes the last: 20 - 15 = 5. A value that
    // already fits, such as 3 below, keeps the window at 0 to 15.
    EXPECT_EQ(w.first, 5);
    EXPECT_EQ(w.last, 20);
    dso().measureItem[0].item.value = 3;
    w = Menu_RadioVisibleOptions(MENU_ID_MEASURE_SET, &item(1));
    EXPECT_EQ(w.first, 0);
    EXPECT_EQ(w.last, 15);

    Init_CurrMenuList(MENU_ID_MATH);
    dso().mathMode.value = 6;
    w = Menu_RadioVisibleOptions(MENU_ID_MATH, &item(0));
    // Five options are visible here: a type below 5 starts the window at 0, and a type of 6 starts
    // it at 2 and ends it at 6.
    EXPECT_EQ(w.first, Dso_GetMathType() < 5 ? 0 : Dso_GetMathType() - 4);
    EXPECT_EQ(w.last - w.first, 4);
}

// The text of each cursor source depends on whether it is shown, on the two-window mode, on the
// language and on the brand file. Each case changes some of these and expects all five texts.
TEST_F(Menu, TraceNamesFollowWhatIsShownAndTheDualWindow)
{
    Init_CurrMenuList(MENU_ID_CURSOR);
    // CH1, the third source and the first reference are shown, the other two are not. A hidden
    // source takes its text from GetOtherWordsStr() at its own index plus one.
    Disp_EnableCh(0);
    Disp_CancelCh(1);
    Disp_EnableCh(2);
    dso().refWave[0].show.value = 1;
    dso().refWave[1].show.value = 0;
    struct Case {
        // With 1 the first reference is treated as hidden too, although its show flag is set, so
        // it gets word 4 in place of RefA.
        int dual;
        int language;
        // Only Russian together with OLUV_X takes the names of shown sources from the language
        // table; either one alone keeps the fixed names.
        const char* brand;
        std::array<const char*, 5> names;
    };
    const int en = 0, ru = 5;
    const std::array<Case, 4> cases{{
        {0, en, "OLUV_X", {"CH1", GetOtherWordsStr(en, 2), "MATH", "RefA", GetOtherWordsStr(en, 5)}},
        {1, en, "BRAND_X", {"CH1", GetOtherWordsStr(en, 2), "MATH", GetOtherWordsStr(en, 4), GetOtherWordsStr(en, 5)}},
        {0, ru, "BRAND_X", {"CH1", GetOtherWordsStr(ru, 2), "MATH", "RefA", GetOtherWordsStr(ru, 5)}},
        {0, ru, "OLUV_X",
         {GetMenuItemUnitStr(ru, MENU_ID_CURSOR, 1, 0), GetOtherWordsStr(ru, 2),
          GetMenuItemUnitStr(ru, MENU_ID_CURSOR, 1, 2), GetMenuItemUnitStr(ru, MENU_ID_CURSOR, 1, 3),
          GetOtherWordsStr(ru, 5)}},
    }};
    // The language is global, so the old value is restored after the loop. The checks inside do
    // not stop the test, so that line is reached after a mismatch as well.
    const int saved = m_Language;
    for (const Case& c : cases) {
        dso().mulWin.value = c.dual;
        m_Language = c.language;
        // Rewritten for each case, so the texts have to follow the file's present content and not
        // a brand read earlier.
        root.write_file("/logotype.dis", c.brand);
        Create_SourceText(&item(1));
        for (std::size_t k = 0; k < 5; ++k) {
            const char* got = item(1).options[k].text;
            const char* want = c.names[k];
            if (want == nullptr || got == nullptr)
                EXPECT_EQ(got, want) << c.brand << " option " << k;
            else
                EXPECT_STREQ(got, want) << c.brand << " option " << k;
        }
    }
    m_Language = saved;
    // The flags left by the last case, which has one window, match what was switched on at the
    // top, in source order.
    EXPECT_EQ(m_SourceStat, (std::array<int, 5>{1, 0, 1, 1, 0}));
}

// This page has nine items instead of six: eight measurement slots of 52 rows, and a last item
// that fills what remains.
TEST_F(Menu, MeasurementViewDrawsEightSlotsAndItsLastItem)
{
    for (MeasureItemSetup& s : dso().measureItem) s.item.value = 0;
    // Slots 1 and 2 measure the same kind on different channels, so only the channel can explain
    // their different caption colours, 250 and 35. An unused slot gets 125.
    dso().measureItem[1].item.value = 4;
    dso().measureItem[1].src.value = 1;
    dso().measureItem[2].item.value = 4;
    dso().measureItem[2].src.value = 0;
    dso().measureCurOption.value = 1;
    dso().menuId.value = MENU_ID_MEASURE_VIEW;
    e_show.menu.entry[MENU_ID_MEASURE_VIEW].build();
    EXPECT_EQ(list().itemCount, 9);
    EXPECT_EQ(item(0).topicColor, 125);
    EXPECT_EQ(item(1).topicColor, 250);
    EXPECT_EQ(item(2).topicColor, 35);
    for (int k = 0; k < 8; ++k) {
        const MenuItemParam& it = item(k);
        EXPECT_EQ(it.area.height, 52);
        // Integer division gives 5 / 2 = 2, so the value box starts on row 23 of the slot and its
        // lower edge is 27 rows further down.
        const int by = (52 - 27 - 20) / 2 + 21;
        EXPECT_EQ(at(656 + 2 + 70, it.area.y + by), 128) << "value box of slot " << k;
        EXPECT_EQ(at(656 + 2 + 70, it.area.y + by + 27), 126) << "value box of slot " << k;
        EXPECT_EQ(at(656, it.area.y + 1), kEdge);
        EXPECT_EQ(it.options[0].state, OPT_STATE_BOTH);
        EXPECT_EQ(it.options[0].text, nullptr) << "the value lives only while drawing";
    }
    EXPECT_EQ(at(656, item(8).area.y), kEdge);
    // The slots end at 28 + 8 * 52 = 444, so the last item takes the remaining 36 rows.
    EXPECT_EQ(item(8).area.y + item(8).area.height, 480);
    EXPECT_EQ(Check_MenulistStat(), 1);
}

// ---- option states ---------------------------------------------------------------------------

TEST_F(Menu, SelectingAnOptionKeepsDisabledAndMarkedOnes)
{
    Init_CurrMenuList(MENU_ID_DISPLAY);
    MenuItemParam& it = item(1);  // nine options
    it.options[2].state = OPT_STATE_DISABLED;
    // Selecting clears the option selected before, but this state is set by other rules and must
    // outlast the changes below.
    it.options[5].state = OPT_STATE_BOTH;
    Change_RadioItemState(&it, 3);
    EXPECT_EQ(it.options[3].state, OPT_STATE_SELECTED);
    Change_RadioItemState(&it, 2);  // disabled: nothing changes
    EXPECT_EQ(it.options[2].state, OPT_STATE_DISABLED);
    EXPECT_EQ(it.options[3].state, OPT_STATE_SELECTED);
    // Moves the selection: option 3 goes back to normal, while the disabled and the specially
    // marked options keep their states.
    Change_RadioItemState(&it, 4);
    EXPECT_EQ(it.options[3].state, OPT_STATE_NORMAL);
    EXPECT_EQ(it.options[4].state, OPT_STATE_SELECTED);
    EXPECT_EQ(it.options[5].state, OPT_STATE_BOTH);
    Change_RadioItemState(&it, 40);  // outside the options: ignored
    Change_RadioItemState(&it, -1);
    EXPECT_EQ(it.options[4].state, OPT_STATE_SELECTED);

    it.state = ITEM_STATE_DISABLED;
    // In a disabled item the new option is marked as the greyed current one, and the old selection
    // is not cleared.
    Change_RadioItemState(&it, 6);
    EXPECT_EQ(it.options[6].state, OPT_STATE_DISABLED_CURRENT);
    EXPECT_EQ(it.options[4].state, OPT_STATE_SELECTED);
}

// In the list of kinds, those that other slots already measure on the current slot's channel are
// marked. Kinds measured on the other channel are not.
TEST_F(Menu, MeasurementKindsOfTheSlotsChannelAreMarked)
{
    Init_CurrMenuList(MENU_ID_MEASURE_SET);
    for (MeasureItemSetup& s : dso().measureItem) s.item.value = 0;
    // Slot 2 is being edited and measures CH2, so only entries with source 1 can cause a mark.
    dso().measureCurOption.value = 2;
    dso().measureItem[2].item.value = 4;  // slot 2: kind 4 on CH2
    dso().measureItem[2].src.value = 1;
    // Slots 0 and 5 both hold kind 7 on CH2; the double entry still gives one ordinary CH2 mark.
    dso().measureItem[0].item.value = 7;
    dso().measureItem[0].src.value = 1;
    dso().measureItem[5].item.value = 7;
    dso().measureItem[5].src.value = 1;
    dso().measureItem[6].item.value = 9;
    dso().measureItem[6].src.value = 0;
    Change_RadioItemStateInMeasureSet(&item(1), 4);
    // The slot's own kind also matches its channel, but the selected state takes precedence over
    // the mark.
    EXPECT_EQ(item(1).options[4].state, OPT_STATE_SELECTED);
    EXPECT_EQ(item(1).options[7].state, OPT_STATE_MEAS_CH2);
    EXPECT_EQ(item(1).options[9].state, OPT_STATE_NORMAL);
    EXPECT_EQ(Get_UnitColorStat(OPT_STATE_MEAS_CH2), 250);
    EXPECT_EQ(Get_UnitColorStat(OPT_STATE_MEAS_CH1), 35);
}

// The item states are worked out afresh from the setup on each call, so going from one mode to
// another must also undo earlier greying.
TEST_F(Menu, AcquirePageGreysWhatTheModeCannotUse)
{
    Init_CurrMenuList(MENU_ID_ACQ);
    dso().acqType.value = 0;
    // Outside average mode the count in item 2 has no effect. The item is greyed, but its stored
    // choice, option 2, stays recognisable as the greyed current one.
    dso().acqMode.value = 0;
    dso().acqAvgCnt.value = 2;
    dso().acqStoreDepth.value = 0;
    Change_AcqMenuStatus();
    EXPECT_EQ(item(2).state, ITEM_STATE_DISABLED);
    EXPECT_EQ(item(2).options[2].state, OPT_STATE_DISABLED_CURRENT);
    EXPECT_EQ(item(2).options[0].state, OPT_STATE_DISABLED);
    EXPECT_EQ(item(1).options[0].state, OPT_STATE_SELECTED);

    dso().acqMode.value = 2;  // average
    Change_AcqMenuStatus();
    EXPECT_EQ(item(2).state, ITEM_STATE_NORMAL);
    EXPECT_EQ(item(2).options[2].state, OPT_STATE_SELECTED);
    EXPECT_EQ(item(1).options[2].state, OPT_STATE_SELECTED);
    EXPECT_EQ(item(1).options[0].state, OPT_STATE_NORMAL);

    dso().acqType.value = 1;  // equivalent time
    Change_AcqMenuStatus();
    // Equivalent time overrides the rule before it: item 2 is greyed although average mode is
    // still set.
    for (int k : {1, 2, 3}) EXPECT_EQ(item(k).state, ITEM_STATE_DISABLED) << k;
    EXPECT_EQ(item(1).options[2].state, OPT_STATE_DISABLED_CURRENT);
    EXPECT_EQ(item(3).options[0].state, OPT_STATE_DISABLED_CURRENT);
    EXPECT_EQ(item(3).options[1].state, OPT_STATE_DISABLED);
}

// On this model class certain items are greyed by the page builder itself, so a freshly built page
// shows the limits without any further call.
TEST_F(Menu, ModelLimitsGreyTheirItemsWhileThePageIsBuilt)
{
    SaveRecall_ResetModelClass();
    // The expectations below hold for model type 0 only, so the test stops here if the reset gives
    // another type.
    ASSERT_EQ(Get_KvxTypeNum(), 0);
    dso().menuId.value = MENU_ID_CH1;
    e_show.menu.entry[MENU_ID_CH1].build();
    EXPECT_EQ(item(1).state, ITEM_STATE_DISABLED);
    EXPECT_EQ(item(1).options[1].state, OPT_STATE_DISABLED);
    EXPECT_EQ(item(1).topicColor, role(10));

    dso().menuId.value = MENU_ID_ACQ;
    e_show.menu.entry[MENU_ID_ACQ].build();
    EXPECT_EQ(item(0).state, ITEM_STATE_DISABLED);
    EXPECT_EQ(item(0).options[0].state, OPT_STATE_DISABLED_CURRENT);
    EXPECT_EQ(item(0).options[1].state, OPT_STATE_DISABLED);
    EXPECT_EQ(item(3).state, ITEM_STATE_DISABLED);
    // Option 0 is the depth in use; the four others are greyed, so no other depth can be chosen.
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(item(3).options[static_cast<std::size_t>(j)].state, OPT_STATE_DISABLED);

    Init_CurrMenuList(MENU_ID_HORIZ);  // other pages are left alone
    // Both limits check which page is loaded. Called on another page they must not touch its
    // items, which share the same slots in the list.
    Limit_20MHzLimitByKvxType();
    Limit_DepthStoreByKvxType();
    for (int k = 0; k < list().itemCount; ++k) EXPECT_EQ(item(k).state, ITEM_STATE_NORMAL);
}

// Redrawing the medium item also refreshes the location item below it, which makes sense only for
// internal storage. The highlight stays on the item that was asked for.
TEST_F(Menu, StorageOnUsbGreysTheInternalLocations)
{
    dso().menuId.value = MENU_ID_SAVE_RECALL_SETUP;
    e_show.menu.entry[MENU_ID_SAVE_RECALL_SETUP].build();
    // Changed after the build, so the greying checked below can come only from the redraw.
    dso().setupMedium.value = 1;
    auto before = fb;
    e_show.menu.entry[MENU_ID_SAVE_RECALL_SETUP].item[0]();
    changes_only_inside(before, {screen_rect(item(0)), screen_rect(item(1))});
    EXPECT_EQ(item(1).state, ITEM_STATE_DISABLED);
    EXPECT_EQ(item(1).options[3].state, OPT_STATE_DISABLED);
    EXPECT_EQ(item(0).state, ITEM_STATE_ACTIVE);

    dso().setupMedium.value = 0;
    // The slot is changed along with the medium, so the refreshed item has to read the new slot
    // and cannot just restore its old look.
    dso().setupSlot.value = 7;
    e_show.menu.entry[MENU_ID_SAVE_RECALL_SETUP].item[0]();
    EXPECT_EQ(item(1).state, ITEM_STATE_NORMAL) << "refreshed without taking the highlight";
    EXPECT_EQ(item(1).options[7].state, OPT_STATE_SELECTED);
    EXPECT_EQ(item(1).options[3].state, OPT_STATE_NORMAL);
    EXPECT_EQ(item(0).state, ITEM_STATE_ACTIVE);
}

// Items 1 and 2 each have a dependent item, 4 and 5, that is repainted with them. When the
// highlight moves, the item that loses it is repainted as well.
TEST_F(Menu, UtilityRefreshRedrawsItsDependentItemOnly)
{
    dso().menuId.value = MENU_ID_UTILITY;
    e_show.menu.entry[MENU_ID_UTILITY].build();
    auto before = fb;
    e_show.menu.entry[MENU_ID_UTILITY].item[1]();
    changes_only_inside(before, {screen_rect(item(1)), screen_rect(item(4))});
    EXPECT_EQ(item(1).state, ITEM_STATE_ACTIVE);
    EXPECT_EQ(item(4).state, ITEM_STATE_NORMAL);
    before = fb;
    e_show.menu.entry[MENU_ID_UTILITY].item[2]();
    // Three areas may change: item 1 loses the highlight, item 2 gains it, and item 5 is refreshed
    // along with item 2.
    changes_only_inside(before, {screen_rect(item(1)), screen_rect(item(2)), screen_rect(item(5))});
    EXPECT_EQ(item(2).state, ITEM_STATE_ACTIVE);
    EXPECT_EQ(item(1).state, ITEM_STATE_NORMAL);
}

// The corner frequency is text made at run time. Without a language there is no text slot to put
// it in, so the option must point at another buffer instead of staying null.
TEST_F(Menu, FilterCornerWithoutLanguageTextsGoesToAValueBuffer)
{
    // No language was ever loaded here: the option has no text slot of its own.
    ASSERT_EQ(*GetMenuItemUnitStrPointer(m_Language, MENU_ID_DIGITAL_FILTER, 2, 0), nullptr);
    dso().filterType.value = 1;
    dso().filter1UpFreqId.value = 98;
    dso().menuId.value = MENU_ID_DIGITAL_FILTER;
    e_show.menu.entry[MENU_ID_DIGITAL_FILTER].build();
    ASSERT_EQ(item(2).type, MENU_ITEM_EDIT_BOX);
    ASSERT_NE(item(2).options[0].text, nullptr);
    EXPECT_STREQ(item(2).options[0].text, "49.5MHz");
}

// The interval switches from whole milliseconds to seconds with three decimals at exactly 1000, so
// 999 and 1000 test both sides.
TEST(MenuValueTexts, IntervalAndLocation)
{
    char out[32];
    Menu_FormatInterval(out, sizeof out, 999);
    EXPECT_STREQ(out, "999 ms");
    Menu_FormatInterval(out, sizeof out, 1000);
    EXPECT_STREQ(out, "1.000 s");
    // The tolerance is the first number divided by the second: 25 / 50 = 0.500 div, and 3 / 40 =
    // 0.075 div below.
    Menu_FormatTolerance(out, sizeof out, 25, 50.0);
    EXPECT_STREQ(out, "0.500div");
    Menu_FormatTolerance(out, sizeof out, 3, 40.0);
    EXPECT_STREQ(out, "0.075div");
    EXPECT_STREQ(Menu_PrintScaleText(1), "100%");
    EXPECT_STREQ(Menu_PrintScaleText(0), "50%");
    const char* text = nullptr;
    Create_SaveWaveLoactionStr(&text, 17);
    // The text is not copied for the caller; the pointer leads into the shared buffer and is good
    // only until that buffer is written again.
    EXPECT_EQ(text, m_aucParamStr);
    EXPECT_STREQ(text, "17");
}

// ---- redraw of one item -------------------------------------------------------------------------

TEST_F(Menu, RedrawOfOneItemChangesOnlyThatItemAndMovesTheHighlight)
{
    dso().menuId.value = MENU_ID_CH1;
    e_show.menu.entry[MENU_ID_CH1].build();
    // Gives each item something to draw, since no language is loaded here to supply the texts.
    for (int k = 0; k < 6; ++k) {
        item(k).topic = "Item";
        item(k).options[0].text = "One";
    }
    auto before = fb;
    e_show.menu.entry[MENU_ID_CH1].item[2]();
    // At least one pixel has to change, otherwise a redraw that did nothing would pass the area
    // check.
    EXPECT_GT(changes_only_inside(before, {screen_rect(item(2))}), 0);
    EXPECT_EQ(item(2).state, ITEM_STATE_ACTIVE);
    expect_border(item(2), true);

    before = fb;
    e_show.menu.entry[MENU_ID_CH1].item[2]();  // already active: redrawn alone
    changes_only_inside(before, {screen_rect(item(2))});

    before = fb;
    e_show.menu.entry[MENU_ID_CH1].item[4]();
    // Moving the highlight repaints two items: the one that had it, back to normal outlines, and
    // the new one.
    changes_only_inside(before, {screen_rect(item(2)), screen_rect(item(4))});
    EXPECT_EQ(item(2).state, ITEM_STATE_NORMAL);
    EXPECT_EQ(item(4).state, ITEM_STATE_ACTIVE);
    expect_border(item(2), false);
    expect_border(item(4), true);

    // A disabled item is redrawn but never takes the highlight.
    item(1).state = ITEM_STATE_DISABLED;
    before = fb;
    e_show.menu.entry[MENU_ID_CH1].item[1]();
    changes_only_inside(before, {screen_rect(item(1))});
    EXPECT_EQ(item(1).state, ITEM_STATE_DISABLED);
    // The highlight stays where it was, because a disabled item neither takes it nor removes it
    // from another.
    EXPECT_EQ(item(4).state, ITEM_STATE_ACTIVE);
    EXPECT_EQ(item(1).topicColor, role(10));

    // While a page is being built nothing becomes active.
    Set_MenulistStat(0);
    // With the list marked as not loaded this only paints: item 0 stays normal and item 4 keeps
    // the highlight, so building a page cannot move it.
    e_show.menu.entry[MENU_ID_CH1].item[0]();
    EXPECT_EQ(item(0).state, ITEM_STATE_NORMAL);
    EXPECT_EQ(item(4).state, ITEM_STATE_ACTIVE);
}

}  // namespace
