// The pages after an automatic setup, the default-setup, help and probe-check pages as built.
#include "disp/menu_autoset_disp.h"

#include <cstddef>

#include "disp/menu_disp.h"
#include "disp/other_show_event.h"
#include "init/dso.h"

namespace {

// The result pages of the automatic setup: action buttons but the last item;
// the button of the recognised kind starts pressed.
void build_autoset_page(int id, int lastButton, int activeItem)
{
    // The init zeroes every item's type and state, so the buttons and the pressed mark have to be
    // set after it.
    Init_CurrMenuList(id);
    for (int k = 0; k < lastButton; ++k) Menu_SetItemType(k, MENU_ITEM_ACTION_BUTTON, 80, 30);
    // With lastButton 4, items 0 to 3 are action buttons and items from 4 up to the one before
    // last are blanked; the loop does nothing when the last item follows directly.
    for (int k = lastButton; k < Get_WholeMenuListParam()->itemCount - 1; ++k) Menu_SetItemType(k, MENU_ITEM_EMPTY);
    Menu_SetItemType(Get_WholeMenuListParam()->itemCount - 1, MENU_ITEM_BUTTON, 100, 25);
    // A negative activeItem leaves no button pressed. The mark must be set before the page is
    // drawn to show up in it.
    if (activeItem >= 0) Menu_PageItem(activeItem).state = ITEM_STATE_ACTIVE;
    Menu_DrawWholePage();
}

// These are compared with GetAutoSetKind; a kind not listed falls back to button 0.
constexpr int kAutosetSinSingle = 3, kAutosetSquareSingle = 5, kAutosetSquareRising = 6, kAutosetSquareFalling = 7;

// The two help pages share this layout and differ just in the id, which selects their texts and
// heights.
void build_help_page(int id)
{
    Init_CurrMenuList(id);
    for (int k = 0; k <= 4; ++k) Menu_SetItemType(k, MENU_ITEM_ACTION_BUTTON, 104, 42);
    Menu_SetItemType(5, MENU_ITEM_EMPTY, 100, 25);
    Menu_DrawWholePage();
}

}  // namespace

void Menu_ShowAutoSetSquare()
{
    // Kind 6 starts button 2 pressed, for example, and an unlisted kind starts button 0.
    const int kind = GetAutoSetKind();
    const int active = kind == kAutosetSquareSingle    ? 1
                       : kind == kAutosetSquareRising  ? 2
                       : kind == kAutosetSquareFalling ? 3
                                                       : 0;
    build_autoset_page(MENU_ID_AUTOSET_SQUARE, 4, active);
}

void Menu_ShowAutoSetSin() { build_autoset_page(MENU_ID_AUTOSET_SIN, 2, GetAutoSetKind() == kAutosetSinSingle ? 1 : 0); }

void Menu_ShowAutoSetUnkonw()
{
    Init_CurrMenuList(MENU_ID_AUTOSET_UNKNOWN);
    // No kind recognised: the boxes show the signal's mean, peak-to-peak and frequency.
    const char* measured = Get_UnKnowAutoSetWaveMeasure();
    for (int k = 0; k <= 2; ++k) {
        Menu_SetItemType(k, MENU_ITEM_EDIT_BOX, 80, 30);
        // The three texts lie 20 bytes apart in one buffer, so item 2 reads from byte 40. The
        // pointer is stored, not the characters, so the buffer must outlive the page.
        Menu_PageItem(k).options[0].text = measured + static_cast<std::ptrdiff_t>(k) * 20;
    }
    Menu_SetItemType(3, MENU_ITEM_EMPTY);
    Menu_SetItemType(4, MENU_ITEM_BUTTON, 100, 25);
    Menu_DrawWholePage();
}

void Menu_ShowDefault()
{
    Init_CurrMenuList(MENU_ID_DEFAULT);
    Menu_SetItemType(0, MENU_ITEM_ACTION_BUTTON, 100, 30);
    Menu_SetItemType(1, MENU_ITEM_EMPTY);
    Menu_DrawWholePage();
}

void Menu_ShowHelpIndexPage() { build_help_page(MENU_ID_HELP_INDEX); }

void Menu_ShowHelpTopicPage() { build_help_page(MENU_ID_HELP_TOPIC); }

void Menu_ShowProbeCheck()
{
    Init_CurrMenuList(MENU_ID_PROBE_CHECK);
    Menu_SetItemType(0, MENU_ITEM_RADIO);
    for (int k = 1; k <= 3; ++k) Menu_SetItemType(k, MENU_ITEM_ACTION_BUTTON, 80, 28);
    Menu_SetItemType(4, MENU_ITEM_EMPTY);
    Menu_DrawWholePage();
}

// This stores function pointers and draws nothing; a page is built when its entry is called.
void link_menu_autoset_disp(MenuShowEvent* table)
{
    Menu_SetBuilder(table, MENU_ID_AUTOSET_SQUARE, Menu_ShowAutoSetSquare);
    Menu_SetBuilder(table, MENU_ID_AUTOSET_SIN, Menu_ShowAutoSetSin);
    Menu_SetBuilder(table, MENU_ID_AUTOSET_UNKNOWN, Menu_ShowAutoSetUnkonw);
    Menu_SetBuilder(table, MENU_ID_DEFAULT, Menu_ShowDefault);
    Menu_SetBuilder(table, MENU_ID_HELP_INDEX, Menu_ShowHelpIndexPage);
    Menu_SetBuilder(table, MENU_ID_HELP_TOPIC, Menu_ShowHelpTopicPage);
    Menu_SetBuilder(table, MENU_ID_PROBE_CHECK, Menu_ShowProbeCheck);
}
