// The pass/fail pages as built.
#include "disp/menu_pass_fail_disp.h"

#include "disp/menu_disp.h"

// Every pass/fail page goes through Init_CurrMenuList, then its item types, then one
// Menu_DrawWholePage, which comes last so that it draws the final types. Items a builder does not
// name keep what Init_CurrMenuList gave them. link_menu_pass_fail_disp stores each builder under
// the id that the builder itself starts.
void Menu_ShowPassFailPage1()
{
    Init_CurrMenuList(MENU_ID_PASS_FAIL_PAGE1);
    Menu_SetItemType(2, MENU_ITEM_BUTTON, 80, 28);
    Menu_SetItemType(4, MENU_ITEM_BUTTON, 100, 25);
    Menu_DrawWholePage();
}

void Menu_ShowPassFailPage2()
{
    Init_CurrMenuList(MENU_ID_PASS_FAIL_PAGE2);
    Menu_SetItemType(2, MENU_ITEM_BUTTON, 100, 25);
    // With items 3 and 4 blank, the last button keeps its place as item 5.
    Menu_SetItemType(3, MENU_ITEM_EMPTY);
    Menu_SetItemType(4, MENU_ITEM_EMPTY);
    Menu_SetItemType(5, MENU_ITEM_BUTTON, 100, 25);
    Menu_DrawWholePage();
}

void Menu_ShowPassFailRegular()
{
    Init_CurrMenuList(MENU_ID_PASS_FAIL_REGULAR);
    Menu_SetItemType(0, MENU_ITEM_SELECT_BUTTON, 100, 30);
    Menu_SetItemType(1, MENU_ITEM_SELECT_BUTTON, 100, 30);
    Menu_SetItemType(2, MENU_ITEM_BUTTON, 80, 28);
    Menu_SetItemType(3, MENU_ITEM_EMPTY);
    Menu_SetItemType(4, MENU_ITEM_BUTTON, 100, 25);
    Menu_DrawWholePage();
}

void link_menu_pass_fail_disp(MenuShowEvent* table)
{
    Menu_SetBuilder(table, MENU_ID_PASS_FAIL_PAGE1, Menu_ShowPassFailPage1);
    Menu_SetBuilder(table, MENU_ID_PASS_FAIL_PAGE2, Menu_ShowPassFailPage2);
    Menu_SetBuilder(table, MENU_ID_PASS_FAIL_REGULAR, Menu_ShowPassFailRegular);
}
