// The record and playback pages as built.
#include "disp/menu_wave_record_disp.h"

#include "disp/menu_disp.h"

// Builds the five record and playback pages, each by selecting its page with Init_CurrMenuList,
// changing the types of some slots and drawing the result. A slot without a type call stays as the
// init left it. No builder reads the setup itself, so each makes the same type calls every time.
void Menu_ShowWaveRecordClose()
{
    Init_CurrMenuList(MENU_ID_WAVE_RECORD_CLOSE);
    Menu_SetItemType(1, MENU_ITEM_EMPTY);
    Menu_DrawWholePage();
}

void Menu_ShowWaveRecordRec()
{
    Init_CurrMenuList(MENU_ID_WAVE_RECORD_REC);
    Menu_SetItemType(2, MENU_ITEM_SELECT_BUTTON, 100, 30);
    Menu_SetItemType(3, MENU_ITEM_SELECT_BUTTON, 100, 30);
    Menu_SetItemType(4, MENU_ITEM_BUTTON, 80, 28);
    Menu_DrawWholePage();
}

void Menu_ShowWaveRecordPlayPage1()
{
    Init_CurrMenuList(MENU_ID_WAVE_RECORD_PLAY_PAGE1);
    // Slots 2 to 4 share one type and size; slots 0 and 1 are left to the init.
    for (int k = 2; k <= 4; ++k) Menu_SetItemType(k, MENU_ITEM_SELECT_BUTTON, 100, 30);
    Menu_SetItemType(5, MENU_ITEM_BUTTON, 100, 25);
    Menu_DrawWholePage();
}

void Menu_ShowWaveRecordPlayPage2()
{
    Init_CurrMenuList(MENU_ID_WAVE_RECORD_PLAY_PAGE2);
    // This is the one page here that empties slot 0; the other four leave it to the init.
    Menu_SetItemType(0, MENU_ITEM_EMPTY);
    Menu_SetItemType(1, MENU_ITEM_SELECT_BUTTON, 100, 30);
    Menu_SetItemType(2, MENU_ITEM_BUTTON, 80, 28);  // F4 plays, F5 stops
    Menu_SetItemType(3, MENU_ITEM_BUTTON, 100, 25);
    Menu_DrawWholePage();
}

void Menu_ShowWaveRecordStorage()
{
    Init_CurrMenuList(MENU_ID_WAVE_RECORD_STORAGE);
    Menu_SetItemType(1, MENU_ITEM_SELECT_BUTTON, 100, 30);
    Menu_SetItemType(2, MENU_ITEM_SELECT_BUTTON, 100, 30);
    Menu_SetItemType(3, MENU_ITEM_BUTTON, 80, 28);
    Menu_SetItemType(4, MENU_ITEM_EMPTY);
    Menu_DrawWholePage();
}

void link_menu_wave_record_disp(MenuShowEvent* table)
{
    // The id given here matches the one the builder selects, so a looked-up page and the built
    // page agree.
    Menu_SetBuilder(table, MENU_ID_WAVE_RECORD_CLOSE, Menu_ShowWaveRecordClose);
    Menu_SetBuilder(table, MENU_ID_WAVE_RECORD_REC, Menu_ShowWaveRecordRec);
    Menu_SetBuilder(table, MENU_ID_WAVE_RECORD_PLAY_PAGE1, Menu_ShowWaveRecordPlayPage1);
    Menu_SetBuilder(table, MENU_ID_WAVE_RECORD_PLAY_PAGE2, Menu_ShowWaveRecordPlayPage2);
    Menu_SetBuilder(table, MENU_ID_WAVE_RECORD_STORAGE, Menu_ShowWaveRecordStorage);
}
