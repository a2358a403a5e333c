// The horizontal pages as built.
#include "disp/menu_horiz_disp.h"

#include "disp/menu_disp.h"

// Each builder resets the page to the common start, overrides the kind and box of the items that
// differ, and only then draws the page. The link step stores both builders in the menu sub-table
// under their page ids.
void Menu_ShowHoriz()
{
    Init_CurrMenuList(MENU_ID_HORIZ);
    Menu_SetItemType(1, MENU_ITEM_BUTTON, 104, 42);
    Menu_SetItemType(2, MENU_ITEM_BUTTON, 100, 25);
    Menu_DrawWholePage();
}

void Menu_ShowHorizPage2()
{
    Init_CurrMenuList(MENU_ID_HORIZ_PAGE2);
    Menu_SetItemType(0, MENU_ITEM_EDIT_BOX, 90, 25);
    Menu_SetItemType(1, MENU_ITEM_ACTION_BUTTON, 104, 42);
    Menu_SetItemType(4, MENU_ITEM_EMPTY);
    Menu_SetItemType(5, MENU_ITEM_BUTTON, 100, 25);
    Menu_DrawWholePage();
}

void link_menu_horiz_disp(MenuShowEvent* table)
{
    Menu_SetBuilder(table, MENU_ID_HORIZ, Menu_ShowHoriz);
    Menu_SetBuilder(table, MENU_ID_HORIZ_PAGE2, Menu_ShowHorizPage2);
}
