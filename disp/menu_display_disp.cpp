// The DISPLAY pages as built: the contrast, grid-brightness and trace-colour bars.
#include "disp/menu_display_disp.h"

#include "disp/menu_disp.h"

// Each builder starts from the common page of Init_CurrMenuList, changes only the items that
// differ, and draws last. The link step files both builders under their page ids, and the menu
// code then runs them through the sub-table.
void Menu_ShowDisplay()
{
    Init_CurrMenuList(MENU_ID_DISPLAY);
    Menu_PageItem(1).showArrows = 1;
    Menu_SetItemType(3, MENU_ITEM_PROGRESS);
    // Draw_MenuItemProgress chooses the setup value by this number, so it must be set before the
    // page is drawn.
    Menu_PageItem(3).progressKind = 0;
    Menu_SetItemType(4, MENU_ITEM_BUTTON, 100, 25);
    Menu_DrawWholePage();
}

void Menu_ShowDisplayPage2()
{
    Init_CurrMenuList(MENU_ID_DISPLAY_PAGE2);
    Menu_SetItemType(1, MENU_ITEM_PROGRESS);
    Menu_PageItem(1).progressKind = 1;
    Menu_PageItem(2).showArrows = 1;
    Menu_SetItemType(3, MENU_ITEM_PROGRESS);
    Menu_PageItem(3).progressKind = 2;
    Menu_SetItemType(4, MENU_ITEM_BUTTON, 100, 25);
    Menu_DrawWholePage();
}

void link_menu_display_disp(MenuShowEvent* table)
{
    Menu_SetBuilder(table, MENU_ID_DISPLAY, Menu_ShowDisplay);
    Menu_SetBuilder(table, MENU_ID_DISPLAY_PAGE2, Menu_ShowDisplayPage2);
}
