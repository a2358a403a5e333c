// The utility pages as built: a pending action's greyed page, the language and skin names, what the board lacks.
#include "disp/menu_utility_disp.h"

#include "disp/menu_disp.h"
#include "disp/color_scheme.h"
#include "init/dso.h"
#include "opt/device_event.h"
#include "opt/language_res.h"

// Builds the utility, printer, video and assistant pages, one function per page. Each builder
// starts with Init_CurrMenuList, sets the type and box size of single slots, adjusts texts or
// states where the setup or the board asks for it, and ends with Menu_DrawWholePage. Adjustments
// therefore have to stand between those two calls, or the drawn page lacks them.
// link_menu_utility_disp enters the builders into the table by menu id.
void Menu_ShowUtility()
{
    Init_CurrMenuList(MENU_ID_UTILITY);
    for (int k = 0; k <= 3; ++k) Menu_SetItemType(k, MENU_ITEM_ACTION_BUTTON, 104, 42);
    Menu_SetItemType(4, MENU_ITEM_EMPTY, 100, 25);
    Menu_SetItemType(5, MENU_ITEM_BUTTON, 100, 25);
    // An action waiting for its confirmation (or running) greys the page; its
    // own key, which now abandons it, reads so.
    const int pending = Menu_Setup()->utilityPendingAction;
    // The value is also the slot of the waiting item. With 3, the loop sets every option of the
    // page to 125, then slot 3 alone gets 254 and word 6. Values other than 1 and 3 leave the page
    // as built.
    if (pending == 1 || pending == 3) {
        for (int k = 0; k < Get_WholeMenuListParam()->itemCount; ++k)
            for (MenuOptionParam& option : Menu_PageItem(k).options) option.color = 125;
        // Has to follow the loop, which also recolours this item.
        MenuOptionParam& confirm = Menu_PageItem(pending).options[0];
        confirm.color = 254;
        confirm.text = GetOtherWordsStr(m_Language, 6);
    }
    Menu_DrawWholePage();
}

void Menu_ShowUtilityPage2()
{
    Init_CurrMenuList(MENU_ID_UTILITY_PAGE2);
    Menu_SetItemType(1, MENU_ITEM_SELECT_BUTTON, 100, 30);
    Menu_SetItemType(2, MENU_ITEM_SELECT_BUTTON, 100, 30);
    for (int k = 3; k <= 5; ++k) Menu_SetItemType(k, MENU_ITEM_BUTTON, 100, 25);
    // Names follow the current language and skin, so they are looked up at each build and replace
    // the text of the first option.
    Menu_PageItem(1).options[0].text = GetLanguageStr(m_Language, 0);
    Menu_PageItem(2).options[0].text = GetSysSkinStr(m_Language, m_dso_color);
    Menu_DrawWholePage();
}

void Menu_ShowUtilityPage3()
{
    Init_CurrMenuList(MENU_ID_UTILITY_PAGE3);
    for (int k = 0; k <= 4; ++k) Menu_SetItemType(k, MENU_ITEM_ACTION_BUTTON, 104, 42);
    Menu_SetItemType(5, MENU_ITEM_BUTTON, 100, 25);
    if (CheckLinuxKernelIs26304() == 1) Menu_SetOptionState(Menu_PageItem(3), 0, OPT_STATE_DISABLED);  // no printer there
    Menu_DrawWholePage();
}

void Menu_ShowUtilityOption()
{
    Init_CurrMenuList(MENU_ID_UTILITY_OPTION);
    for (int k = 0; k <= 2; ++k) Menu_SetItemType(k, MENU_ITEM_ACTION_BUTTON, 104, 42);
    for (int k = 3; k <= 5; ++k) Menu_SetItemType(k, MENU_ITEM_EMPTY);
    // Both checks must pass to keep item 0 enabled: a kernel result of 1 with a player result of 0
    // still disables it. On page 3 the same kernel result disables an item instead.
    if (CheckLinuxKernelIs26304() != 1 || CheckIsSuportedVideoPlayer() == 0)
        Menu_SetOptionState(Menu_PageItem(0), 0, OPT_STATE_DISABLED);
    Menu_DrawWholePage();
}

void Menu_ShowPrinterConfig()
{
    Init_CurrMenuList(MENU_ID_PRINTER_CONFIG);
    Menu_SetItemType(0, MENU_ITEM_EDIT_BOX, 110, 35);
    Menu_SetItemType(1, MENU_ITEM_EDIT_BOX, 110, 35);
    Menu_SetItemType(2, MENU_ITEM_EMPTY);
    Menu_SetItemType(3, MENU_ITEM_EMPTY);
    Menu_SetItemType(4, MENU_ITEM_BUTTON, 100, 25);
    Menu_DrawWholePage();
}

void Menu_ShowVideo()
{
    Init_CurrMenuList(MENU_ID_VIDEO);
    Menu_SetItemType(0, MENU_ITEM_BUTTON, 80, 28);
    Menu_SetItemType(1, MENU_ITEM_RADIO);
    Menu_SetItemType(2, MENU_ITEM_BUTTON, 100, 25);
    Menu_DrawWholePage();
}

void Menu_ShowMenuBodeAssiant()
{
    Init_CurrMenuList(MENU_ID_BODE_ASSIANT);
    Menu_SetItemType(0, MENU_ITEM_RADIO);
    // Slots 1 to 4 are emptied first, so 3 and 4 stay empty unless the switch value is exactly 1.
    for (int k = 1; k <= 4; ++k) Menu_SetItemType(k, MENU_ITEM_EMPTY);
    // The readouts show while the assistant is on.
    if (Menu_Setup()->bodeAssiantSwi.value == 1) {
        Menu_SetItemType(3, MENU_ITEM_LABEL, 180, 24);
        Menu_SetItemType(4, MENU_ITEM_LABEL, 140, 24);
    }
    Menu_SetItemType(5, MENU_ITEM_BUTTON, 100, 25);
    Menu_DrawWholePage();
}

// Each builder is stored under the id it passes to Init_CurrMenuList; keep the two equal when
// adding a page.
void link_menu_utility_disp(MenuShowEvent* table)
{
    Menu_SetBuilder(table, MENU_ID_UTILITY, Menu_ShowUtility);
    Menu_SetBuilder(table, MENU_ID_UTILITY_PAGE2, Menu_ShowUtilityPage2);
    Menu_SetBuilder(table, MENU_ID_UTILITY_PAGE3, Menu_ShowUtilityPage3);
    Menu_SetBuilder(table, MENU_ID_UTILITY_OPTION, Menu_ShowUtilityOption);
    Menu_SetBuilder(table, MENU_ID_PRINTER_CONFIG, Menu_ShowPrinterConfig);
    Menu_SetBuilder(table, MENU_ID_VIDEO, Menu_ShowVideo);
    Menu_SetBuilder(table, MENU_ID_BODE_ASSIANT, Menu_ShowMenuBodeAssiant);
}
