// The cursor pages as built: page 14 greyed, page 15 typed by its first item's refresh.
#include "disp/menu_cursor_disp.h"

#include "disp/menu_disp.h"
#include "disp/menu_item_show.h"

void Menu_ShowCursorOff()
{
    Init_CurrMenuList(MENU_ID_CURSOR_OFF);
    for (int k = 1; k <= 3; ++k) Menu_DisableWithOptions(k);
    Menu_PageItem(2).boxWidth = 90;
    Menu_PageItem(2).boxHeight = 22;
    Menu_SetItemType(3, MENU_ITEM_EDIT_BOX, 120, 24);
    Menu_SetItemType(4, MENU_ITEM_EMPTY);
    Menu_DrawWholePage();
}

void Menu_ShowCursor()
{
    // Title and item 0 only: item 0's refresh types and draws the others.
    Init_CurrMenuList(MENU_ID_CURSOR);
    Menu_PageItem(1).showArrows = 1;
    Menu_SetItemType(2, MENU_ITEM_CURSOR_PARAM);
    Menu_SetItemType(3, MENU_ITEM_EMPTY);
    Menu_ShowHead();
    apMenuItemShowArray[0]();
    Finish_LoadMenuList();
}

void link_menu_cursor_disp(MenuShowEvent* table)
{
    Menu_SetBuilder(table, MENU_ID_CURSOR_OFF, Menu_ShowCursorOff);
    Menu_SetBuilder(table, MENU_ID_CURSOR, Menu_ShowCursor);
}
