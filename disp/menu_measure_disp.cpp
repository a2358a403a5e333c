// The measure pages as built: the eight slot readouts and the source names of the traces shown.
#include "disp/menu_measure_disp.h"

#include "disp/menu_disp.h"
#include "disp/menu_item_disp.h"

void Menu_ShowMeasureView()
{
    Init_CurrMenuList(MENU_ID_MEASURE_VIEW);
    for (int k = 0; k < 8; ++k) {
        Menu_SetItemType(k, MENU_ITEM_EDIT_BOX, 140, 27);
        Menu_PageItem(k).state = ITEM_STATE_DISPLAY;
    }
    Menu_SetItemType(8, MENU_ITEM_BUTTON, 100, 25);
    Draw_MenuItemMeasureView();
    Finish_LoadMenuList();
}

void Menu_ShowMeasureSet()
{
    Init_CurrMenuList(MENU_ID_MEASURE_SET);
    Menu_PageItem(1).showArrows = 1;
    Menu_SetItemType(2, MENU_ITEM_BUTTON, 100, 25);
    Create_SourceText(&Menu_PageItem(0));
    Menu_DrawWholePage();
}

void link_menu_measure_disp(MenuShowEvent* table)
{
    Menu_SetBuilder(table, MENU_ID_MEASURE_VIEW, Menu_ShowMeasureView);
    Menu_SetBuilder(table, MENU_ID_MEASURE_SET, Menu_ShowMeasureSet);
}
