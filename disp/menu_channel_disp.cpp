// The CH1 and CH2 pages as built: the 20 MHz limit greyed where the model has none.
#include "disp/menu_channel_disp.h"

#include "disp/menu_disp.h"

namespace {

void build_channel_page(int id)
{
    Init_CurrMenuList(id);
    Limit_20MHzLimitByKvxType();
    Menu_SetItemType(5, MENU_ITEM_EMPTY);
    Menu_DrawWholePage();
}

}  // namespace

void Menu_ShowCH1() { build_channel_page(MENU_ID_CH1); }

void Menu_ShowCH2() { build_channel_page(MENU_ID_CH2); }

void link_menu_channel_disp(MenuShowEvent* table)
{
    Menu_SetBuilder(table, MENU_ID_CH1, Menu_ShowCH1);
    Menu_SetBuilder(table, MENU_ID_CH2, Menu_ShowCH2);
}
