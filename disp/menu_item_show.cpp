// Menu item refresh: option states from the setup, the activation rule and
// the redraw of one item (plus the neighbours whose look depends on it).
#include "disp/menu_item_show.h"

#include <cstdio>
#include <cstring>

#include "disp/menu_item_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"

namespace {

MenuItemParam* item_at(int k)
{
    MenuListParam* list = Get_WholeMenuListParam();
    if (k < 0 || k >= MENU_ITEM_MAX) return nullptr;
    return &list->items[static_cast<std::size_t>(k)];
}

MenuOptionParam* option_at(MenuItemParam* item, int v)
{
    if (v < 0 || v >= MENU_OPTION_MAX) return nullptr;
    return &item->options[static_cast<std::size_t>(v)];
}

void set_item_and_options(MenuItemParam* item, int itemState, int optionState)
{
    item->state = itemState;
    for (int j = 0; j < item->optionCount && j < MENU_OPTION_MAX; ++j)
        item->options[static_cast<std::size_t>(j)].state = optionState;
}

void refresh_item(int k);

// Runs another item's refresh without letting it take the highlight.
void refresh_other(int k)
{
    const int loaded = Check_MenulistStat();
    Set_MenulistStat(0);
    refresh_item(k);
    Set_MenulistStat(loaded);
}

void draw_item(int k)
{
    if (MenuItemParam* item = item_at(k)) Draw_SingleMenuItem(item);
}

// A page's refresh of item k, ending with its activation; pages without a
// refresh of their own just activate.
void refresh_item(int k)
{
    MenuListParam* list = Get_WholeMenuListParam();
    ShowDrawLock lock;
    switch (list->menuId) {
    case MENU_ID_UTILITY:
        if (k == 0 || k == 2) {
            Show_MenuWhenAct(k);
            draw_item(5);
            return;
        }
        if (k == 1 || k == 3) {
            Show_MenuWhenAct(k);
            refresh_other(4);
            return;
        }
        break;
    case MENU_ID_CURSOR:
        if (k == 0) {
            Show_MenuWhenAct(0);
            refresh_other(1);
            refresh_other(3);
            return;
        }
        if (k == 1) {
            if (get_dso_address()->cursorType.value != 0)
                Show_MenuWhenAct(1);
            else
                draw_item(1);
            refresh_other(2);
            return;
        }
        break;
    case MENU_ID_MATH:
        if (k == 0) {
            Change_MathMenuStatus();
            for (int j = 1; j <= 3; ++j) draw_item(j);
        }
        break;
    case MENU_ID_ACQ:
        if (k == 0) {
            Change_AcqMenuStatus();
            for (int j = 1; j <= 3; ++j) draw_item(j);
        } else if (k == 1) {
            Change_AcqMenuStatus();
            draw_item(2);
        }
        break;
    case MENU_ID_SAVE_RECALL_SETUP:
        if (k == 0) {
            Change_SetupLocationStatus();
            refresh_other(1);
        }
        break;
    case MENU_ID_SAVE_REGULAR:
        if (k == 0) {
            Change_PFReLocationStatus();
            refresh_other(1);
        }
        break;
    default: break;
    }
    Show_MenuWhenAct(k);
}

}  // namespace

void Show_MenuItem0() { refresh_item(0); }
void Show_MenuItem1() { refresh_item(1); }
void Show_MenuItem2() { refresh_item(2); }
void Show_MenuItem3() { refresh_item(3); }
void Show_MenuItem4() { refresh_item(4); }
void Show_MenuItem5() { refresh_item(5); }

const std::array<void (*)(), MENU_SHOW_ITEMS> apMenuItemShowArray{
    Show_MenuItem0, Show_MenuItem1, Show_MenuItem2, Show_MenuItem3, Show_MenuItem4, Show_MenuItem5,
};

void Show_MenuWhenAct(int k)
{
    MenuItemParam* item = item_at(k);
    if (item == nullptr) return;
    ShowDrawLock lock;
    if (item->state == ITEM_STATE_DISABLED || Check_MenulistStat() == 0 || item->state == ITEM_STATE_ACTIVE) {
        Draw_SingleMenuItem(item);
        return;
    }
    MenuListParam* list = Get_WholeMenuListParam();
    for (int j = 0; j < list->itemCount && j < MENU_ITEM_MAX; ++j) {
        MenuItemParam* other = item_at(j);
        if (other->state != ITEM_STATE_ACTIVE) continue;
        other->state = ITEM_STATE_NORMAL;
        Draw_SingleMenuItem(other);
    }
    item->state = ITEM_STATE_ACTIVE;
    Draw_SingleMenuItem(item);
}

void Change_RadioItemState(MenuItemParam* item, int v)
{
    MenuOptionParam* chosen = option_at(item, v);
    if (chosen == nullptr) return;
    const int menuId = Get_WholeMenuListParam()->menuId;
    int first = 0, last = item->optionCount - 1;
    if ((menuId == MENU_ID_MATH || menuId == MENU_ID_MATH_PAGE2) && item->optionCount == 7) {
        const int m = Dso_GetMathType();
        first = m < 5 ? 0 : m - 4;
        last = m < 5 ? 4 : m;
    }
    if (item->state == ITEM_STATE_DISABLED) {
        chosen->state = OPT_STATE_DISABLED_CURRENT;
        return;
    }
    if (chosen->state == OPT_STATE_SELECTED || chosen->state == OPT_STATE_DISABLED) return;
    for (int j = first; j <= last; ++j) {
        MenuOptionParam* o = option_at(item, j);
        if (o != nullptr && o->state == OPT_STATE_SELECTED) o->state = OPT_STATE_NORMAL;
    }
    chosen->state = OPT_STATE_SELECTED;
}

void Change_RadioItemStateInMeasureSet(MenuItemParam* item, int kind)
{
    DsoSetup* d = get_dso_address();
    const int slot = d->measureCurOption.value;
    if (slot < 0 || slot >= 8) return;
    const int channel = d->measureItem[static_cast<std::size_t>(slot)].src.value;
    const int mark = channel == 0 ? OPT_STATE_MEAS_CH1 : OPT_STATE_MEAS_CH2;
    const int v = d->measureItem[static_cast<std::size_t>(slot)].item.value;
    const int first = v < 16 ? 0 : v - 15;
    const int last = v < 16 ? 15 : v;
    for (int j = first; j <= last; ++j) {
        MenuOptionParam* o = option_at(item, j);
        if (o == nullptr) continue;
        o->state = OPT_STATE_NORMAL;
        for (const MeasureItemSetup& s : d->measureItem) {
            if (s.item.value == j && s.src.value == channel) {
                o->state = mark;
                break;
            }
        }
    }
    if (MenuOptionParam* o = option_at(item, kind)) o->state = OPT_STATE_SELECTED;
}

namespace {

// Stand-ins for the acquire menu's checks until that menu exists: the
// displayed sample-rate type is the setup's, and every average count is
// allowed at every record length.
int acq_sps_type_shown() { return get_dso_address()->acqType.value; }
bool avg_count_allowed(int /*count*/, int /*depthId*/) { return true; }

}  // namespace

void Change_AcqMenuStatus()
{
    DsoSetup* d = get_dso_address();
    MenuListParam* list = Get_WholeMenuListParam();
    if (list->menuId != MENU_ID_ACQ) return;
    MenuItemParam* mode = item_at(1);
    MenuItemParam* averages = item_at(2);
    MenuItemParam* depth = item_at(3);
    const int shown = acq_sps_type_shown();
    const bool equivalent = d->acqType.value == 1 || shown == 1;
    if (d->acqMode.value == 0 || d->acqMode.value == 1 || equivalent) {
        set_item_and_options(averages, ITEM_STATE_DISABLED, OPT_STATE_DISABLED);
        if (MenuOptionParam* o = option_at(averages, d->acqAvgCnt.value)) o->state = OPT_STATE_DISABLED_CURRENT;
    } else if (d->acqMode.value == 2) {
        averages->state = ITEM_STATE_NORMAL;
        for (int j = 0; j < averages->optionCount && j < MENU_OPTION_MAX; ++j)
            averages->options[static_cast<std::size_t>(j)].state =
                avg_count_allowed(j, d->acqStoreDepth.value) ? OPT_STATE_NORMAL : OPT_STATE_DISABLED;
        Change_RadioItemState(averages, d->acqAvgCnt.value);
    }
    if (equivalent) {
        set_item_and_options(mode, ITEM_STATE_DISABLED, OPT_STATE_DISABLED);
        set_item_and_options(depth, ITEM_STATE_DISABLED, OPT_STATE_DISABLED);
        if (MenuOptionParam* o = option_at(mode, d->acqMode.value)) o->state = OPT_STATE_DISABLED_CURRENT;
        if (MenuOptionParam* o = option_at(depth, d->acqStoreDepth.value)) o->state = OPT_STATE_DISABLED_CURRENT;
    } else {
        set_item_and_options(mode, ITEM_STATE_NORMAL, OPT_STATE_NORMAL);
        set_item_and_options(depth, ITEM_STATE_NORMAL, OPT_STATE_NORMAL);
        Limit_DepthStoreByKvxType();
        Change_RadioItemState(mode, d->acqMode.value);
        Change_RadioItemState(depth, d->acqStoreDepth.value);
    }
}

void Change_MathMenuStatus()
{
    MenuListParam* list = Get_WholeMenuListParam();
    list->items[0].showArrows = 1;
    if (get_dso_address()->mathMode.value == 6) {
        list->items[1].type = MENU_ITEM_RADIO;
        list->items[2].type = MENU_ITEM_RADIO;
    } else {
        for (int j = 1; j <= 3; ++j) list->items[static_cast<std::size_t>(j)].type = MENU_ITEM_EMPTY;
    }
}

namespace {

void location_status(int medium, int slot)
{
    MenuItemParam* locations = item_at(1);
    if (medium == 1) {
        set_item_and_options(locations, ITEM_STATE_DISABLED, OPT_STATE_DISABLED);
        return;
    }
    set_item_and_options(locations, ITEM_STATE_NORMAL, OPT_STATE_NORMAL);
    Change_RadioItemState(locations, slot);
}

}  // namespace

void Change_SetupLocationStatus()
{
    const DsoSetup* d = get_dso_address();
    location_status(d->setupMedium.value, d->setupSlot.value);
}

void Change_PFReLocationStatus()
{
    const DsoSetup* d = get_dso_address();
    location_status(d->pfRegMedium.value, d->pfRegSlot.value);
}

void Create_SaveWaveLoactionStr(const char** text, int n)
{
    std::memset(m_aucParamStr, 0, sizeof m_aucParamStr);
    std::snprintf(m_aucParamStr, sizeof m_aucParamStr, "%d", n);
    *text = m_aucParamStr;
}

void Menu_FormatInterval(char* out, std::size_t size, int ms)
{
    if (ms <= 999)
        std::snprintf(out, size, "%d ms", ms);
    else
        std::snprintf(out, size, "%0.3f s", ms / 1000.0);
}

void Menu_FormatTolerance(char* out, std::size_t size, int tolerance, double perDivision)
{
    std::snprintf(out, size, "%0.3fdiv", tolerance / perDivision);
}

const char* Menu_PrintScaleText(int setting) { return setting == 1 ? "100%" : "50%"; }
