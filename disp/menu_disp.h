// The menu strip at the right edge of the screen: the constant page tables of
// all 64 pages, the one description of the page shown, the strip geometry,
// the common start of every page build, the title and the bar drawn while the
// menu is hidden. Each area's page builders live in disp/menu_<area>_disp.cpp.
//
// No lock of its own: pages are built and redrawn by the key handlers (key and
// display mutexes held), at start-up and by the screen re-initialisation.
#pragma once

#include <array>
#include <cstdint>

#include "disp/basic_draw.h"
#include "disp/disp_string.h"
#include "init/dso.h"

struct MenuShowEvent;

// ---- page ids --------------------------------------------------------------------
// Page ids (MenuId); MENU_ID_CH1 and MENU_ID_MEASURE_VIEW come with the setup record.
inline constexpr int MENU_ID_NONE = 0;
inline constexpr int MENU_ID_CH2 = 2;
inline constexpr int MENU_ID_HORIZ = 3;
inline constexpr int MENU_ID_DISPLAY = 4;
inline constexpr int MENU_ID_TRIG_EDGE = 5;
inline constexpr int MENU_ID_TRIG_PULSE = 6;
inline constexpr int MENU_ID_TRIG_PULSE_PAGE2 = 7;
inline constexpr int MENU_ID_TRIG_VIDEO = 8;
inline constexpr int MENU_ID_HOLDOFF = 9;
inline constexpr int MENU_ID_UTILITY = 10;
inline constexpr int MENU_ID_AUTOSET_SQUARE = 11;
inline constexpr int MENU_ID_AUTOSET_SIN = 12;
inline constexpr int MENU_ID_AUTOSET_UNKNOWN = 13;
inline constexpr int MENU_ID_CURSOR_OFF = 14;
inline constexpr int MENU_ID_CURSOR = 15;
inline constexpr int MENU_ID_MATH = 16;
inline constexpr int MENU_ID_ACQ = 17;
inline constexpr int MENU_ID_SAVE_RECALL_SETUP = 18;
inline constexpr int MENU_ID_SAVE_RECALL_WAVE = 19;
inline constexpr int MENU_ID_MEASURE_SET = 21;
inline constexpr int MENU_ID_TRIG_SLOPE = 22;
inline constexpr int MENU_ID_TRIG_SLOPE_PAGE2 = 23;
inline constexpr int MENU_ID_TRIG_SWAP = 24;
inline constexpr int MENU_ID_DEFAULT = 25;
inline constexpr int MENU_ID_SWAP_CH1_EDGE = 26;
inline constexpr int MENU_ID_SWAP_CH1_PULSE = 27;
inline constexpr int MENU_ID_SWAP_CH1_VIDEO = 28;
inline constexpr int MENU_ID_SWAP_CH1_OVERTIME = 29;
inline constexpr int MENU_ID_SWAP_CH2_EDGE = 30;
inline constexpr int MENU_ID_SWAP_CH2_PULSE = 31;
inline constexpr int MENU_ID_SWAP_CH2_VIDEO = 32;
inline constexpr int MENU_ID_SWAP_CH2_OVERTIME = 33;
inline constexpr int MENU_ID_HELP_INDEX = 34;
inline constexpr int MENU_ID_HELP_TOPIC = 35;
inline constexpr int MENU_ID_DISPLAY_PAGE2 = 36;
inline constexpr int MENU_ID_PROBE_CHECK = 37;
inline constexpr int MENU_ID_TRIG_OVERTIME = 38;
inline constexpr int MENU_ID_TRIG_OVERTIME_PAGE2 = 39;
inline constexpr int MENU_ID_HORIZ_PAGE2 = 40;
inline constexpr int MENU_ID_MATH_PAGE2 = 41;
inline constexpr int MENU_ID_UTILITY_PAGE2 = 42;
inline constexpr int MENU_ID_UTILITY_PAGE3 = 43;
inline constexpr int MENU_ID_PASS_FAIL_PAGE1 = 44;
inline constexpr int MENU_ID_PASS_FAIL_PAGE2 = 45;
inline constexpr int MENU_ID_PASS_FAIL_REGULAR = 46;
inline constexpr int MENU_ID_SAVE_RECALL = 47;
inline constexpr int MENU_ID_SAVE_RECALL_CSV = 48;
inline constexpr int MENU_ID_SAVE_REGULAR = 49;
inline constexpr int MENU_ID_WAVE_RECORD_CLOSE = 50;
inline constexpr int MENU_ID_WAVE_RECORD_REC = 51;
inline constexpr int MENU_ID_WAVE_RECORD_PLAY_PAGE1 = 52;
inline constexpr int MENU_ID_WAVE_RECORD_PLAY_PAGE2 = 53;
inline constexpr int MENU_ID_WAVE_RECORD_STORAGE = 54;
inline constexpr int MENU_ID_SAVE_RECALL_RECORD = 55;
inline constexpr int MENU_ID_MATH_FFT_PAGE2 = 56;
inline constexpr int MENU_ID_DIGITAL_FILTER = 57;
inline constexpr int MENU_ID_VIDEO = 58;
inline constexpr int MENU_ID_PRINTER_CONFIG = 59;
inline constexpr int MENU_ID_UTILITY_OPTION = 60;
inline constexpr int MENU_ID_BODE_ASSIANT = 61;
inline constexpr int MENU_ID_SAVE_WAVE = 62;
inline constexpr int MENU_ID_SAVE_WAVE_PAGE2 = 63;
inline constexpr int MENU_COUNT = 64;
inline constexpr int MENU_ITEM_MAX = 10;
inline constexpr int MENU_OPTION_MAX = 33;

enum MenuItemType : int {
    MENU_ITEM_RADIO = 0,
    MENU_ITEM_EDIT_BOX = 1,
    MENU_ITEM_BUTTON = 2,
    MENU_ITEM_EMPTY = 3,
    MENU_ITEM_ACTION_BUTTON = 4,
    MENU_ITEM_CURSOR_PARAM = 6,
    MENU_ITEM_PROGRESS = 7,
    MENU_ITEM_SLOPE_CURSOR = 8,
    MENU_ITEM_SELECT_BUTTON = 9,
    MENU_ITEM_LABEL = 10,
};

enum MenuItemState : int {
    ITEM_STATE_NORMAL = 0,
    ITEM_STATE_ACTIVE = 1,
    ITEM_STATE_DISABLED = 2,
    ITEM_STATE_DISPLAY = 3,
};

enum MenuOptionState : int {
    OPT_STATE_NORMAL = 0,
    OPT_STATE_SELECTED = 1,
    OPT_STATE_DISABLED = 2,
    OPT_STATE_BOTH = 4,
    OPT_STATE_MEAS_CH1 = 6,
    OPT_STATE_MEAS_CH2 = 7,
    OPT_STATE_DISABLED_CURRENT = 9,
};

// ---- the page description ---------------------------------------------------------
struct MenuOptionParam {
    int color;              // palette index, low byte used
    int state;              // MenuOptionState
    const char* text;       // language slot, value buffer or literal
    int x, y;               // text position inside the item, computed at each draw
    const char* valueText;  // second text of a label item
};

struct MenuItemParam {
    DispArea area;
    int boxWidth, boxHeight;
    int state;       // MenuItemState
    int type;        // MenuItemType
    int showArrows;  // a radio item draws the scroll arrows
    const char* topic;
    int topicColor;
    AreaFont topicFont;
    int optionCount;
    int curOption;   // read by the cursor-parameter and slope-cursor items (2: both)
    AreaFont optionFont;
    std::array<MenuOptionParam, MENU_OPTION_MAX> options;
    int progressKind;  // 0 contrast, 1 grid brightness, 2 trace colour
};

struct MenuListParam {
    int menuId;
    int itemCount;
    DispArea headArea;
    AreaFont headFont;
    const char* headText;
    std::array<MenuItemParam, MENU_ITEM_MAX> items;
};

// ---- constant page tables -----------------------------------------------------------
extern const std::array<int, MENU_COUNT> m_aiMenuItemCnts;
extern const std::array<std::array<int, MENU_ITEM_MAX>, MENU_COUNT> m_aiMenuUnitCnts;
extern const std::array<std::array<int, MENU_ITEM_MAX>, MENU_COUNT> m_aiMenuItemHeight;

// ---- strip geometry and fonts ---------------------------------------------------------
inline constexpr int MENU_STRIP_X = 656;
inline constexpr int MENU_STRIP_WIDTH = 144;
inline constexpr int MENU_HEAD_HEIGHT = 28;
inline constexpr int MENU_ITEMS_HEIGHT = 452;
inline constexpr int MENU_BAR_X = 784;
inline constexpr int MENU_BAR_WIDTH = 16;

extern DispArea m_MenuHeadArea;
extern DispArea m_MenuItemsArea;
extern const AreaFont m_MenuHeadAreaFont;
extern const AreaFont m_DefaultMenuItemAreaFont;

// Value buffers that option texts may point at while they show numbers.
extern char m_aucParamStr[50];
extern char m_aucParamStr1[50];
extern char m_aucParamStr2[50];
extern char m_aucParamStr3[50];
extern char m_aucParamStr4[200];

// Trace-name flags read by Create_SourceText: CH1, CH2, math, RefA, RefB shown.
extern std::array<int, 5> m_SourceStat;

// ---- operations -------------------------------------------------------------------------
int link_menu_show_event(MenuShowEvent* table);
void Init_MenuShowEventParam();
void InitMenuAreaParam();
void MenuDisp_MenuBar();

int GetCurMenuCnt();
// 0 for an id outside 0..63 or an item outside 0..9.
int GetCurMenuItemCnt(int menuId);
int GetCurMenuUnitCnt(int menuId, int item);

MenuListParam* Get_WholeMenuListParam();
void Init_CurrMenuList(int menuId);
void Menu_ShowHead();
void Menu_ShowWholeList();
void Set_MenulistStat(int flag);
void Finish_LoadMenuList();
int Check_MenulistStat();

void Create_SourceText(MenuItemParam* item);
int Limit_20MHzLimitByKvxType();
int Limit_EqualSpsByKvxType();
int Limit_DepthStoreByKvxType();
// Greys the record lengths 512K, 1M and 2M of the acquire page's record-length
// item that the present settings do not allow.
void Menu_CheckLongRecordOptions(MenuItemParam* depth);

// The setup's page id; MENU_ID_NONE when the word is outside 0..63.
int Menu_GetCurrentId();
// The frame buffer the strip is copied to (from e_show).
std::uint8_t* Menu_FrameBuffer();

// ---- what the page builders share ---------------------------------------------------
// Each area's builders live beside its other page code and store themselves in
// the menu sub-table through their area's link step; they start from
// Init_CurrMenuList and set only what differs from the common start.

// Item k (0..9) of the page being built.
MenuItemParam& Menu_PageItem(int k);
// Sets item k's kind and, for a boxWidth above 0, its box.
void Menu_SetItemType(int k, int type, int boxWidth = 0, int boxHeight = 0);
void Menu_SetOptionState(MenuItemParam& item, int j, int state);
// Greys item k and each of its options.
void Menu_DisableWithOptions(int k);
// The end of an ordinary page's build: drawn whole, then marked loaded.
void Menu_DrawWholePage();
// A record longer than 4K is set.
bool Menu_LongRecord();
// The setup record the pages show.
DsoSetup* Menu_Setup();
// Stores page menuId's builder in the menu sub-table.
void Menu_SetBuilder(MenuShowEvent* table, int menuId, void (*build)());

