// The math pages as built: the options a long record greys.
#include "disp/menu_math_disp.h"

#include "disp/menu_disp.h"

// Each math page is built in one order: Init_CurrMenuList starts the page, item types and greyed
// states are set on top of it, and Menu_DrawWholePage draws the result last. Menu_LongRecord is
// asked again on each build of the arithmetic page and the FFT second page, so the greying follows
// the answer at that moment.
void Menu_ShowMath()
{
    Init_CurrMenuList(MENU_ID_MATH);
    if (Menu_LongRecord()) {
        Menu_DisableWithOptions(1);
        Menu_DisableWithOptions(2);
        Menu_SetOptionState(Menu_PageItem(0), 3, OPT_STATE_DISABLED);  // multiply
    }
    Menu_SetItemType(3, MENU_ITEM_BUTTON, 100, 25);
    Menu_DrawWholePage();
}

void Menu_ShowMathPage2()
{
    Init_CurrMenuList(MENU_ID_MATH_PAGE2);
    Menu_PageItem(0).showArrows = 1;
    Menu_SetItemType(1, MENU_ITEM_EDIT_BOX, 90, 22);
    Menu_SetItemType(2, MENU_ITEM_EDIT_BOX, 90, 22);
    Menu_SetItemType(3, MENU_ITEM_EMPTY);
    Menu_DrawWholePage();
}

void Menu_ShowMathFFTPage2()
{
    Init_CurrMenuList(MENU_ID_MATH_FFT_PAGE2);
    Menu_SetItemType(0, MENU_ITEM_EMPTY);
    Menu_SetItemType(3, MENU_ITEM_BUTTON, 100, 25);
    // Must stay ahead of the draw below, or both items would be drawn as still usable.
    if (Menu_LongRecord()) {
        Menu_DisableWithOptions(1);
        Menu_DisableWithOptions(2);
    }
    Menu_DrawWholePage();
}

void link_menu_math_disp(MenuShowEvent* table)
{
    Menu_SetBuilder(table, MENU_ID_MATH, Menu_ShowMath);
    Menu_SetBuilder(table, MENU_ID_MATH_PAGE2, Menu_ShowMathPage2);
    Menu_SetBuilder(table, MENU_ID_MATH_FFT_PAGE2, Menu_ShowMathFFTPage2);
}
