// The menu page model: tables, geometry, the common start of a page build,
// title and hidden bar, and the sub-table each area fills with its builders.
#include "disp/menu_disp.h"

#include <algorithm>
#include <cstring>

#include "disp/color_scheme.h"
#include "disp/icon.h"
#include "disp/menu_acq_disp.h"
#include "disp/menu_autoset_disp.h"
#include "disp/menu_channel_disp.h"
#include "disp/menu_cursor_disp.h"
#include "disp/menu_display_disp.h"
#include "disp/menu_horiz_disp.h"
#include "disp/menu_item_show.h"
#include "disp/menu_math_disp.h"
#include "disp/menu_measure_disp.h"
#include "disp/menu_pass_fail_disp.h"
#include "disp/menu_save_recall_disp.h"
#include "disp/menu_trig_disp.h"
#include "disp/menu_utility_disp.h"
#include "disp/menu_wave_record_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/key_acq_menu.h"
#include "opt/kvx_type.h"
#include "opt/language_res.h"
#include "opt/save_recall.h"
#include "opt/wave_disp_event.h"

namespace {
using Row = std::array<int, MENU_ITEM_MAX>;
}  // namespace

// Number of items per page, indexed by menu id. It bounds the drawing loop in Menu_ShowWholeList
// and must match the rows of the two tables below; id 20, with 9 items, is the longest.
const std::array<int, MENU_COUNT> m_aiMenuItemCnts = {
    0, 6, 6, 3, 5, 6, 6, 4, 5, 2, 6, 6, 4, 5, 5, 4, 4, 5, 4, 4, 9, 3, 6, 5, 3, 2, 5, 6, 5, 5, 5, 6,
    5, 5, 6, 6, 5, 5, 6, 3, 6, 4, 6, 6, 5, 6, 5, 6, 4, 4, 2, 5, 6, 4, 5, 4, 4, 5, 3, 5, 6, 6, 5, 3,
};

// Number of options per item, by menu id and item. Positions left out of a row are zero, so asking
// for an item past the page's end gives 0. Option texts are looked up for every slot regardless of
// this count.
const std::array<Row, MENU_COUNT> m_aiMenuUnitCnts = {{
    {},                                   // 0 none
    {3, 2, 2, 4, 2, 0},                   // 1 CH1
    {3, 2, 2, 4, 2, 0},                   // 2 CH2
    {2, 4, 1},                            // 3 horizontal
    {2, 9, 2, 2, 1},                      // 4 display
    {6, 5, 2, 2, 5, 0},                   // 5 edge trigger
    {6, 5, 2, 2, 5, 1},                   // 6 pulse trigger
    {0, 4, 1, 1},                         // 7
    {6, 5, 2, 2, 5},                      // 8 video trigger
    {1, 1},                               // 9 hold-off
    {1, 1, 1, 1, 1, 1},                   // 10 utility
    {2, 2, 2, 2, 0, 1},                   // 11
    {2, 2, 0, 1},                         // 12
    {1, 1, 1, 0, 1},                      // 13
    {3, 5, 2, 0, 0},                      // 14 cursors off
    {4, 5, 2, 1},                         // 15 cursors
    {7, 2, 5, 1},                         // 16 math
    {2, 3, 6, 6, 1},                      // 17 acquire
    {2, 10, 2, 1},                        // 18
    {3, 2, 3, 1},                         // 19
    {1, 1, 1, 1, 1, 1, 1, 1, 1},          // 20 measurement view
    {2, 33, 1},                           // 21 measurement set
    {6, 5, 2, 2, 5, 1},                   // 22 slope trigger
    {0, 2, 4, 1, 1},                      // 23
    {6, 2, 0},                            // 24
    {1, 0},                               // 25
    {4, 2, 5, 0, 1},                      // 26
    {4, 2, 4, 1, 5, 1},                   // 27
    {4, 2, 2, 5, 1},                      // 28
    {4, 2, 1, 5, 1},                      // 29
    {4, 2, 5, 0, 1},                      // 30
    {4, 2, 4, 1, 5, 1},                   // 31
    {4, 2, 2, 5, 1},                      // 32
    {4, 2, 1, 5, 1},                      // 33
    {1, 1, 1, 1, 1, 0},                   // 34
    {1, 1, 1, 1, 1, 0},                   // 35
    {3, 1, 4, 1, 1},                      // 36
    {4, 1, 1, 1, 0},                      // 37
    {6, 5, 2, 2, 1, 1},                   // 38
    {0, 5, 1},                            // 39
    {1, 1, 2, 2, 0, 1},                   // 40
    {7, 1, 1, 0},                         // 41
    {2, 1, 1, 1, 1, 1},                   // 42
    {1, 1, 1, 1, 1, 1},                   // 43
    {2, 2, 2, 2, 1},                      // 44
    {4, 2, 1, 0, 0, 1},                   // 45
    {1, 1, 2, 0, 1},                      // 46
    {1, 1, 1, 0, 0, 0},                   // 47
    {2, 3, 2, 1},                         // 48
    {2, 10, 2, 1},                        // 49
    {4, 0},                               // 50
    {4, 2, 1, 1, 2},                      // 51
    {4, 2, 1, 1, 1, 1},                   // 52
    {0, 1, 2, 1},                         // 53
    {4, 1, 1, 1, 0},                      // 54
    {2, 3, 0, 1},                         // 55
    {0, 4, 2, 1},                         // 56
    {5, 2, 1, 1, 0},                      // 57
    {4, 2, 1},                            // 58
    {1, 1, 1, 1, 1},                      // 59
    {1, 1, 1, 1, 1, 1},                   // 60
    {2, 1, 0, 1, 4, 1},                   // 61
    {2, 3, 1, 0, 1},                      // 62
    {4, 0, 1},                            // 63
}};

// Item heights in pixels, stacked downwards from the title by Init_CurrMenuList. A row's sum must
// fit in the buffer left below the title: CH1 gives 90 + 84 + 82 + 86 + 78 + 32 = 452. When one
// item grows, another has to shrink, or the check in Init_CurrMenuList fails.
const std::array<Row, MENU_COUNT> m_aiMenuItemHeight = {{
    {},
    {90, 84, 82, 86, 78, 32},
    {90, 84, 82, 86, 78, 32},
    {88, 332, 32},
    {84, 156, 96, 84, 32},
    {87, 85, 72, 72, 108, 28},
    {87, 85, 72, 68, 108, 32},
    {244, 80, 96, 32},
    {87, 85, 72, 64, 142},
    {94, 358},
    {102, 60, 92, 76, 80, 42},
    {94, 74, 84, 84, 84, 32},
    {94, 74, 252, 32},
    {84, 84, 84, 168, 32},
    {90, 176, 84, 70, 32},
    {105, 125, 222, 0},
    {175, 72, 163, 42},
    {80, 96, 138, 98, 40},
    {80, 162, 165, 45},
    {90, 64, 258, 40},
    {52, 52, 52, 52, 52, 52, 52, 52, 36},
    {76, 332, 44},
    {87, 85, 72, 68, 108, 32},
    {166, 90, 80, 84, 32},
    {87, 160, 205},
    {100, 352},
    {86, 86, 168, 80, 32},
    {86, 86, 72, 68, 108, 32},
    {86, 86, 72, 176, 32},
    {86, 86, 66, 178, 36},
    {86, 86, 168, 80, 32},
    {86, 86, 72, 68, 108, 32},
    {86, 86, 72, 176, 32},
    {86, 86, 66, 178, 36},
    {102, 60, 92, 76, 80, 42},
    {102, 60, 92, 76, 80, 42},
    {94, 84, 142, 90, 42},
    {105, 60, 90, 74, 123},
    {87, 85, 72, 72, 100, 36},
    {296, 120, 36},
    {88, 80, 88, 84, 80, 32},
    {175, 80, 80, 117},
    {84, 86, 88, 78, 74, 42},
    {102, 60, 92, 76, 80, 42},
    {84, 84, 164, 78, 42},
    {168, 84, 78, 40, 40, 42},
    {80, 80, 165, 85, 42},
    {102, 60, 92, 76, 80, 42},
    {80, 247, 80, 45},
    {80, 162, 165, 45},
    {82, 370},
    {82, 80, 74, 74, 142},
    {82, 82, 82, 82, 82, 42},
    {164, 82, 164, 42},
    {82, 82, 82, 82, 124},
    {80, 247, 80, 45},
    {268, 72, 70, 42},
    {175, 84, 86, 86, 21},
    {330, 82, 40},
    {90, 90, 90, 140, 42},
    {102, 60, 92, 76, 80, 42},
    {84, 90, 54, 54, 128, 42},
    {80, 156, 84, 90, 42},
    {320, 90, 42},
}};

// Both areas point into m_MenuBuf and own no memory. InitMenuAreaParam sets them again whenever
// the menu may have been switched on or off.
DispArea m_MenuHeadArea;
DispArea m_MenuItemsArea;
const AreaFont m_MenuHeadAreaFont{1, 5};
constexpr int kHeadIconGap = 2, kHeadMargin = 3;
const AreaFont m_DefaultMenuItemAreaFont{2, 6};

char m_aucParamStr[50];
char m_aucParamStr1[50];
char m_aucParamStr2[50];
char m_aucParamStr3[50];
char m_aucParamStr4[200];

// Order is CH1, CH2, MATH, RefA, RefB; Create_SourceText refreshes it on each call.
std::array<int, 5> m_SourceStat{};

namespace {

constexpr std::size_t kHeadBytes = MENU_STRIP_WIDTH * MENU_HEAD_HEIGHT;  // 4032
// One buffer holds the title first and the items after it, 480 rows in all at strip width. Drawing
// happens here and reaches the screen by a separate copy.
std::array<std::uint8_t, MENU_STRIP_WIDTH * 480> m_MenuBuf{};

// The single description of the current page. Item references and pointers handed out refer to it,
// so the next Init_CurrMenuList changes what they show.
MenuListParam m_MenuList{};
// 0 while a page is being built and 1 once it is finished; Init_CurrMenuList clears it and
// Finish_LoadMenuList sets it.
int iFlagInitLoadMenu = 1;

DsoSetup* pt_g_dso = nullptr;
std::uint8_t* pt_g_lcd_fb = nullptr;
const int* p_menuid = nullptr;

DsoSetup* setup()
{
    // Looked up on first use, so the helpers also work before Init_MenuShowEventParam has run.
    if (pt_g_dso == nullptr) pt_g_dso = get_dso_address();
    return pt_g_dso;
}

constexpr int kLanguageRussian = 5;

std::uint8_t role(int r) { return Show_GetColor(r); }

void copy_to_screen(const DispArea* area)
{
    // Without a frame buffer the copy is skipped; what was drawn stays in the menu buffer.
    std::uint8_t* fb = Menu_FrameBuffer();
    if (fb != nullptr) DispOneArea2LCD(area, fb);
}

bool brand_is_oluv()
{
    char brand[32] = {};
    GetBrand(brand, sizeof brand, LOGOTYPE_DIS_FILE);
    return std::strcmp(brand, "OLUV") == 0;
}

}  // namespace

// ---- tables -------------------------------------------------------------------------

int GetCurMenuCnt() { return MENU_COUNT; }

// An id outside the table counts as a page with no items, so a caller looping over the result does
// nothing.
int GetCurMenuItemCnt(int menuId)
{
    if (menuId < 0 || menuId >= MENU_COUNT) return 0;
    return m_aiMenuItemCnts[static_cast<std::size_t>(menuId)];
}

int GetCurMenuUnitCnt(int menuId, int item)
{
    if (menuId < 0 || menuId >= MENU_COUNT || item < 0 || item >= MENU_ITEM_MAX) return 0;
    return m_aiMenuUnitCnts[static_cast<std::size_t>(menuId)][static_cast<std::size_t>(item)];
}

// ---- set-up -------------------------------------------------------------------------

int Menu_GetCurrentId()
{
    // The id is read live through p_menuid once that is set, so a change in the setup is seen at
    // once. A value outside the tables becomes MENU_ID_NONE, which makes the result usable as an
    // index.
    const int id = p_menuid != nullptr ? *p_menuid : setup()->menuId.value;
    return id >= 0 && id < MENU_COUNT ? id : MENU_ID_NONE;
}

std::uint8_t* Menu_FrameBuffer()
{
    // A null address is fetched again on the next call, but a non-null one is kept until
    // Init_MenuShowEventParam replaces it.
    if (pt_g_lcd_fb == nullptr) pt_g_lcd_fb = e_show.fbAddr;
    return pt_g_lcd_fb;
}

void Init_MenuShowEventParam()
{
    ShowUnwaveAreaEvent* show = get_show_unwavearea_lcd_event_address();
    pt_g_lcd_fb = show->fbAddr;
    // The setup pointer comes first because the menu id pointer and the colour scheme below are
    // taken from it. When the display event carries no setup, the global one is used.
    pt_g_dso = show->dso != nullptr ? show->dso : get_dso_address();
    p_menuid = &pt_g_dso->menuId.value;
    m_dso_color = pt_g_dso->colorScheme.value;
    InitMenuAreaParam();
}

// Chooses between the wide strip, with the menu on, and the narrower bar, with it off. Both use
// the same bytes of m_MenuBuf, so switching changes the row width and makes earlier contents
// meaningless until they are redrawn. The byte capacity stays that of the strip in both cases.
void InitMenuAreaParam()
{
    std::uint8_t* items = m_MenuBuf.data() + kHeadBytes;
    const std::size_t itemBytes = m_MenuBuf.size() - kHeadBytes;
    if (Dso_CheckIsMenuOn()) {
        m_MenuHeadArea = DispArea{m_MenuBuf.data(), MENU_STRIP_WIDTH, MENU_HEAD_HEIGHT, MENU_STRIP_X, 0, kHeadBytes};
        m_MenuItemsArea = DispArea{items, MENU_STRIP_WIDTH, MENU_ITEMS_HEIGHT, MENU_STRIP_X, MENU_HEAD_HEIGHT, itemBytes};
    } else {
        m_MenuHeadArea = DispArea{m_MenuBuf.data(), MENU_BAR_WIDTH, MENU_HEAD_HEIGHT, MENU_BAR_X, 0, kHeadBytes};
        m_MenuItemsArea = DispArea{items, MENU_BAR_WIDTH, MENU_ITEMS_HEIGHT, MENU_BAR_X, MENU_HEAD_HEIGHT, itemBytes};
    }
}

void MenuDisp_MenuBar()
{
    ShowDrawLock lock;
    InitMenuAreaParam();
    // The fill covers the title bytes too, but just the items area is copied out, so the title row
    // on the screen is left as it was.
    m_MenuBuf.fill(role(27));
    copy_to_screen(&m_MenuItemsArea);
}

// ---- the page description -------------------------------------------------------------

MenuListParam* Get_WholeMenuListParam() { return &m_MenuList; }

void Set_MenulistStat(int flag) { iFlagInitLoadMenu = flag; }
void Finish_LoadMenuList() { iFlagInitLoadMenu = 1; }
int Check_MenulistStat() { return iFlagInitLoadMenu; }

// Common start of every page build. It recomputes the areas, clears the old page, marks the build
// as running, then fills in texts, colours, fonts and geometry from the tables. Item types, states
// and box sizes are left at zero for the builder to set afterwards. The id must be inside the
// tables.
void Init_CurrMenuList(int menuId)
{
    DSO_CHECK(menuId >= 0 && menuId < MENU_COUNT);
    InitMenuAreaParam();
    // Clearing everything keeps greyed items, pressed buttons and box sizes of the previous page
    // from leaking into this one.
    std::memset(static_cast<void*>(&m_MenuList), 0, sizeof m_MenuList);
    Set_MenulistStat(0);
    const auto id = static_cast<std::size_t>(menuId);
    MenuListParam& list = m_MenuList;
    list.menuId = menuId;
    list.headArea = m_MenuHeadArea;
    list.headFont = m_MenuHeadAreaFont;
    list.headText = GetMenuListHeadStr(m_Language, menuId);
    list.itemCount = m_aiMenuItemCnts[id];

    std::size_t offset = kHeadBytes;
    int screenY = MENU_HEAD_HEIGHT;
    // Runs over all item slots, not just itemCount. Slots past the page's end have height 0, so
    // they get an empty area and do not move the offset.
    for (std::size_t k = 0; k < MENU_ITEM_MAX; ++k) {
        MenuItemParam& item = list.items[k];
        const int height = m_aiMenuItemHeight[id][k];
        item.optionCount = m_aiMenuUnitCnts[id][k];
        item.topic = GetMenuItemTopicStr(m_Language, menuId, static_cast<int>(k));
        item.topicColor = role(8);
        const std::size_t bytes = static_cast<std::size_t>(MENU_STRIP_WIDTH * height);
        // Tested before the area is formed, so an item cannot reach past the buffer. For CH1, item
        // 1 starts 90 rows after the title both in the buffer and on the screen, as item 0 is 90
        // high; offset and screenY must advance together.
        DSO_CHECK(offset + bytes <= m_MenuBuf.size());
        item.area = DispArea{m_MenuBuf.data() + offset, MENU_STRIP_WIDTH, height, MENU_STRIP_X, screenY, bytes};
        offset += bytes;
        screenY += height;
        item.topicFont = m_DefaultMenuItemAreaFont;
        item.optionFont = m_DefaultMenuItemAreaFont;
        for (int j = 0; j < MENU_OPTION_MAX; ++j) {
            MenuOptionParam& option = item.options[static_cast<std::size_t>(j)];
            // The pointer is kept for drawing, and a builder may replace it later, as the pages
            // with measured values or trace names do.
            option.text = GetMenuItemUnitStr(m_Language, menuId, static_cast<int>(k), j);
            option.color = role(11);
        }
    }
}

void Menu_ShowHead()
{
    ShowDrawLock lock;
    MenuListParam& list = m_MenuList;
    const DispArea* area = &list.headArea;
    // Before the first Init_CurrMenuList the area has no pixels, and there is nothing to draw on.
    if (area->pixels == nullptr) return;
    Draw_FillBuf(area, role(2));
    Draw_HLine(area, 0, 0, area->width, role(5));
    Draw_VLine(area, 0, 0, area->height, role(5));
    const IconSize icon = Get_IconXYLen(ICON_CLOSE);
    Draw_Icon(area, area->width - icon.width - 2, (MENU_HEAD_HEIGHT - icon.height) / 2, ICON_CLOSE);
    if (list.headText != nullptr) {
        TextSize size;
        Get_StrLineXYLen(list.headText, list.headFont, &size);
        // Centred beside the close icon; a title too wide for that starts at
        // the left edge so it stays clear of the icon.
        const int iconLeft = area->width - icon.width - 2 - kHeadIconGap;
        // With an area 144 wide and an icon of 20, a title of 100 starts at (144 - 100 - 20) / 2 =
        // 12 and ends at 112, left of the limit 120. A title of 118 would end at 121, so it takes
        // the larger of 3 and 120 - 118 = 2, which is 3.
        int x = (area->width - size.width - icon.width) / 2;
        if (x + size.width > iconLeft) x = std::max(kHeadMargin, iconLeft - size.width);
        DispPosition at{x, (MENU_HEAD_HEIGHT - size.height) / 2};
        Draw_OneLineString(list.headText, area, list.headFont, role(7), &at, size.height);
    }
    copy_to_screen(area);
}

void Menu_ShowWholeList()
{
    Menu_ShowHead();
    const int count = m_MenuList.itemCount;
    // Each item's refresh function draws its own slot. The second limit keeps the index inside
    // apMenuItemShowArray even for a longer item count.
    for (int k = 0; k < count && k < MENU_SHOW_ITEMS; ++k) apMenuItemShowArray[static_cast<std::size_t>(k)]();
}

// ---- shared options and model limits ------------------------------------------------------

void Create_SourceText(MenuItemParam* item)
{
    DsoSetup* d = setup();
    // Channels and math go through Disp_CheckCh, while the two references are read straight from
    // the setup.
    m_SourceStat = {Disp_CheckCh(0), Disp_CheckCh(1), Disp_CheckCh(2), d->refWave[0].show.value,
                    d->refWave[1].show.value};
    static constexpr std::array<const char*, 5> kNames{"CH1", "CH2", "MATH", "RefA", "RefB"};
    // The brand is read just when the language matches, since the test stops at the first false
    // part.
    const bool fromLanguage = m_Language == kLanguageRussian && brand_is_oluv();
    const bool dual = Dso_CheckIsDoubleWin() != 0;
    for (int k = 0; k < 5; ++k) {
        // The references, k 3 and 4, count as not shown in double-window mode even when switched
        // on. RefA then gets word 4 of the other-words table instead of its name.
        const bool shown = m_SourceStat[static_cast<std::size_t>(k)] != 0 && (k < 3 || !dual);
        const char* text = nullptr;
        if (!shown)
            text = GetOtherWordsStr(m_Language, k + 1);
        else if (fromLanguage)
            text = GetMenuItemUnitStr(m_Language, MENU_ID_CURSOR, 1, k);
        else
            text = kNames[static_cast<std::size_t>(k)];
        item->options[static_cast<std::size_t>(k)].text = text;
    }
}

namespace {

void disable_item(MenuItemParam& item) { item.state = ITEM_STATE_DISABLED; }

}  // namespace

// Changes one option and leaves the item's own state alone, so callers that grey a whole item set
// both.
void Menu_SetOptionState(MenuItemParam& item, int j, int state)
{
    DSO_CHECK(j >= 0 && j < MENU_OPTION_MAX);
    item.options[static_cast<std::size_t>(j)].state = state;
}

// Works on the current page, so it has to run between Init_CurrMenuList and the drawing. On other
// pages it changes nothing; the model kind is returned either way.
int Limit_20MHzLimitByKvxType()
{
    const int kind = Get_KvxTypeNum();
    MenuListParam& list = m_MenuList;
    if ((list.menuId == MENU_ID_CH1 || list.menuId == MENU_ID_CH2) && kind == 0) {
        disable_item(list.items[1]);
        Menu_SetOptionState(list.items[1], 1, OPT_STATE_DISABLED);
    }
    return kind;
}

int Limit_EqualSpsByKvxType()
{
    const int kind = Get_KvxTypeNum();
    MenuListParam& list = m_MenuList;
    if (list.menuId == MENU_ID_ACQ && (kind == 0 || kind == 1)) {
        // For kinds 0 and 1 the item is fixed: option 0 is greyed but still marked as the current
        // one, and option 1 is plainly greyed.
        disable_item(list.items[0]);
        Menu_SetOptionState(list.items[0], 0, OPT_STATE_DISABLED_CURRENT);
        Menu_SetOptionState(list.items[0], 1, OPT_STATE_DISABLED);
    }
    return kind;
}

int Limit_DepthStoreByKvxType()
{
    const int kind = Get_KvxTypeNum();
    MenuListParam& list = m_MenuList;
    if (list.menuId != MENU_ID_ACQ) return kind;
    MenuItemParam& depth = list.items[3];
    // Kind 0 has the whole item fixed on option 0. Kinds 1 to 6 keep the item usable and lose just
    // option 1, and other kinds are left untouched.
    if (kind == 0) {
        disable_item(depth);
        Menu_SetOptionState(depth, 0, OPT_STATE_DISABLED_CURRENT);
        for (int j = 1; j <= 4; ++j) Menu_SetOptionState(depth, j, OPT_STATE_DISABLED);
    } else if (kind >= 1 && kind <= 6) {
        // The record-length key never steps to 20K (only a PC write or a
        // recall sets it), and the board's RAM, not the model table, bounds
        // the longer ones: the page greys what the key cannot reach.
        Menu_SetOptionState(depth, 1, OPT_STATE_DISABLED);
    }
    return kind;
}

// Adds greying and never takes any away, so it can follow Limit_DepthStoreByKvxType without
// undoing it. The three lengths are tested independently: options 3, 4 and 5 stand for 512K, 1M
// and 2M.
void Menu_CheckLongRecordOptions(MenuItemParam* depth)
{
    if (check_store_depth_512K_valid() == 0) Menu_SetOptionState(*depth, 3, OPT_STATE_DISABLED);
    if (check_store_depth_1M_valid() == 0) Menu_SetOptionState(*depth, 4, OPT_STATE_DISABLED);
    if (check_store_depth_2M_valid() == 0) Menu_SetOptionState(*depth, 5, OPT_STATE_DISABLED);
}

// ---- what the page builders share -------------------------------------------------------

MenuItemParam& Menu_PageItem(int k)
{
    // The reference points into the shared page, so changes through it take effect at the next
    // draw and last until the next Init_CurrMenuList.
    DSO_CHECK(k >= 0 && k < MENU_ITEM_MAX);
    return m_MenuList.items[static_cast<std::size_t>(k)];
}

void Menu_SetItemType(int k, int type, int boxWidth, int boxHeight)
{
    MenuItemParam& item = Menu_PageItem(k);
    item.type = type;
    // A width of 0 or less keeps the box size already stored, which is zero right after the init.
    // The height is taken only together with a positive width.
    if (boxWidth > 0) {
        item.boxWidth = boxWidth;
        item.boxHeight = boxHeight;
    }
}

void Menu_DisableWithOptions(int k)
{
    MenuItemParam& item = Menu_PageItem(k);
    item.state = ITEM_STATE_DISABLED;
    // Goes by the item's option count, so an item with none has just its own state changed.
    for (int j = 0; j < item.optionCount && j < MENU_OPTION_MAX; ++j) Menu_SetOptionState(item, j, OPT_STATE_DISABLED);
}

void Menu_DrawWholePage()
{
    // The finished flag is set after the drawing, so item functions called from here still see
    // Check_MenulistStat return 0.
    Menu_ShowWholeList();
    Finish_LoadMenuList();
}

// Any record length index above 0 counts as long; index 0 is the normal record.
bool Menu_LongRecord() { return Dso_GetStoreDepthID() > 0; }

DsoSetup* Menu_Setup() { return setup(); }

void Menu_SetBuilder(MenuShowEvent* table, int menuId, void (*build)())
{
    // The id is used directly as the index, so MENU_ID_NONE and ids past the sub-table are
    // refused. A second call for the same id replaces the first builder.
    DSO_CHECK(table != nullptr && menuId > MENU_ID_NONE && menuId < MENU_SHOW_ENTRIES);
    table->entry[static_cast<std::size_t>(menuId)].build = build;
}

// ---- the menu sub-table ---------------------------------------------------------------------

int link_menu_show_event(MenuShowEvent* table)
{
    *table = MenuShowEvent{};
    // Every entry gets the same item refresh functions, including ids without a builder. The table
    // is cleared before this and the areas fill it afterwards; clearing it later would erase their
    // builders.
    for (MenuShowEntry& entry : table->entry)
        for (std::size_t k = 0; k < MENU_SHOW_ITEMS; ++k) entry.item[k] = apMenuItemShowArray[k];
    // Each area stores its own pages' builders.
    link_menu_channel_disp(table);
    // Each call writes the entries of its own pages, so their order matters only if two areas
    // claim the same id, where the later one wins.
    link_menu_display_disp(table);
    link_menu_acq_disp(table);
    link_menu_math_disp(table);
    link_menu_cursor_disp(table);
    link_menu_measure_disp(table);
    link_menu_autoset_disp(table);
    link_menu_utility_disp(table);
    link_menu_pass_fail_disp(table);
    link_menu_save_recall_disp(table);
    link_menu_trig_disp(table);
    link_menu_wave_record_disp(table);
    link_menu_horiz_disp(table);
    return 0;
}
