// The acquire and digital-filter pages as built: the options the model, record length and filter type leave.
#include "disp/menu_acq_disp.h"

#include "disp/menu_disp.h"
#include "opt/digital_filter.h"

// Both builders here follow one path: Init_CurrMenuList wipes the shared page description and
// refills it from the tables, the limits and item types are set on top, and Menu_DrawWholePage
// draws the result. The limit calls must come after the init because they test the page's menu id,
// and anything set earlier would be erased.
void Menu_ShowAcq()
{
    Init_CurrMenuList(MENU_ID_ACQ);
    Limit_DepthStoreByKvxType();
    Limit_EqualSpsByKvxType();
    Menu_PageItem(2).showArrows = 1;
    Menu_SetItemType(4, MENU_ITEM_EMPTY);
    Menu_CheckLongRecordOptions(&Menu_PageItem(3));
    Menu_DrawWholePage();
}

void Menu_ShowDigitalFilter()
{
    Init_CurrMenuList(MENU_ID_DIGITAL_FILTER);
    const int type = get_digital_filter_event_address()->_get_cur_filter_type();
    if (type != 0) {
        Menu_SetItemType(1, MENU_ITEM_RADIO);
        Menu_SetItemType(2, MENU_ITEM_EDIT_BOX, 100, 25);
    } else {
        Menu_SetItemType(1, MENU_ITEM_EMPTY);
        Menu_SetItemType(2, MENU_ITEM_EMPTY);
    }
    if (type == 3 || type == 4)
        Menu_SetItemType(3, MENU_ITEM_EDIT_BOX, 100, 25);
    else
        Menu_SetItemType(3, MENU_ITEM_EMPTY);
    Menu_SetItemType(4, MENU_ITEM_EMPTY);
    // Setting a type leaves the item's state alone, so this greying of items 0 to 3 holds whatever
    // filter type was chosen above.
    if (Menu_LongRecord())
        for (int k = 0; k <= 3; ++k) Menu_PageItem(k).state = ITEM_STATE_DISABLED;
    Menu_DrawWholePage();
}

void link_menu_acq_disp(MenuShowEvent* table)
{
    Menu_SetBuilder(table, MENU_ID_ACQ, Menu_ShowAcq);
    Menu_SetBuilder(table, MENU_ID_DIGITAL_FILTER, Menu_ShowDigitalFilter);
}
