// The save and recall pages as built: setups and pass/fail rules on one location page.
#include "disp/menu_save_recall_disp.h"

#include "disp/menu_disp.h"

namespace {

// Setups and pass/fail rules: medium, ten internal locations, save and
// recall, back.
void build_location_page(int id)
{
    // Both location pages share this layout and differ only in the id, so a change here reaches
    // setups and pass/fail rules alike. The page must be started first, because the calls below
    // adjust the items of the current page.
    Init_CurrMenuList(id);
    Menu_SetItemType(0, MENU_ITEM_RADIO);
    Menu_SetItemType(1, MENU_ITEM_RADIO);
    Menu_PageItem(1).showArrows = 1;
    Menu_SetItemType(2, MENU_ITEM_BUTTON, 80, 28);
    Menu_SetItemType(3, MENU_ITEM_BUTTON, 100, 25);
    Menu_DrawWholePage();
}

}  // namespace

void Menu_ShowSaveRecall()
{
    Init_CurrMenuList(MENU_ID_SAVE_RECALL);
    // F4 measures the two channels' amplitude ratio and phase: a button with its caption.
    for (int k = 0; k <= 3; ++k) Menu_SetItemType(k, MENU_ITEM_ACTION_BUTTON, 104, 42);
    // Together the two loops give items 0 to 5 a type, so none of them depends on the type
    // Init_CurrMenuList left.
    for (int k = 4; k <= 5; ++k) Menu_SetItemType(k, MENU_ITEM_EMPTY);
    Menu_DrawWholePage();
}

void Menu_ShowSaveRecallSetup() { build_location_page(MENU_ID_SAVE_RECALL_SETUP); }

void Menu_ShowSaveRecallWave()
{
    Init_CurrMenuList(MENU_ID_SAVE_RECALL_WAVE);
    // The source names are made after the page is started and before it is drawn; made later, they
    // would miss the draw.
    Create_SourceText(&Menu_PageItem(0));
    Menu_SetItemType(2, MENU_ITEM_BUTTON, 80, 28);
    Menu_SetItemType(3, MENU_ITEM_BUTTON, 100, 25);
    Menu_DrawWholePage();
}

void Menu_ShowSaveRecallCSV()
{
    Init_CurrMenuList(MENU_ID_SAVE_RECALL_CSV);
    Menu_SetItemType(0, MENU_ITEM_RADIO);
    Menu_SetItemType(1, MENU_ITEM_BUTTON, 80, 28);
    Menu_SetItemType(2, MENU_ITEM_RADIO);
    Menu_SetItemType(3, MENU_ITEM_BUTTON, 100, 25);
    Menu_DrawWholePage();
}

void Menu_ShowSaveRegular() { build_location_page(MENU_ID_SAVE_REGULAR); }

void Menu_ShowSaveWave()
{
    Init_CurrMenuList(MENU_ID_SAVE_WAVE);
    Menu_SetItemType(0, MENU_ITEM_RADIO);
    Menu_SetItemType(1, MENU_ITEM_RADIO);
    Menu_SetItemType(2, MENU_ITEM_SELECT_BUTTON, 110, 35);
    // Item 3 is blanked rather than skipped, which leaves the last button at item 4.
    Menu_SetItemType(3, MENU_ITEM_EMPTY);
    Menu_SetItemType(4, MENU_ITEM_BUTTON, 100, 25);
    Menu_DrawWholePage();
}

void Menu_ShowSaveWavePage2()
{
    Init_CurrMenuList(MENU_ID_SAVE_WAVE_PAGE2);
    Menu_SetItemType(0, MENU_ITEM_BUTTON, 80, 28);
    Menu_SetItemType(1, MENU_ITEM_EMPTY);
    Menu_SetItemType(2, MENU_ITEM_BUTTON, 100, 25);
    Menu_DrawWholePage();
}

void Menu_ShowSaveRecallRecord()
{
    Init_CurrMenuList(MENU_ID_SAVE_RECALL_RECORD);
    // Item 0 is not touched here, so it keeps what Init_CurrMenuList gave it.
    Menu_SetItemType(1, MENU_ITEM_BUTTON, 80, 28);
    Menu_SetItemType(2, MENU_ITEM_EMPTY);
    Menu_SetItemType(3, MENU_ITEM_BUTTON, 100, 25);
    Menu_DrawWholePage();
}

void link_menu_save_recall_disp(MenuShowEvent* table)
{
    // Each id is the one its builder passes to Init_CurrMenuList, directly or through
    // build_location_page. Pairing a builder with another id would make that menu entry build a
    // different page.
    Menu_SetBuilder(table, MENU_ID_SAVE_RECALL, Menu_ShowSaveRecall);
    Menu_SetBuilder(table, MENU_ID_SAVE_RECALL_SETUP, Menu_ShowSaveRecallSetup);
    Menu_SetBuilder(table, MENU_ID_SAVE_RECALL_WAVE, Menu_ShowSaveRecallWave);
    Menu_SetBuilder(table, MENU_ID_SAVE_RECALL_CSV, Menu_ShowSaveRecallCSV);
    Menu_SetBuilder(table, MENU_ID_SAVE_REGULAR, Menu_ShowSaveRegular);
    Menu_SetBuilder(table, MENU_ID_SAVE_WAVE, Menu_ShowSaveWave);
    Menu_SetBuilder(table, MENU_ID_SAVE_WAVE_PAGE2, Menu_ShowSaveWavePage2);
    Menu_SetBuilder(table, MENU_ID_SAVE_RECALL_RECORD, Menu_ShowSaveRecallRecord);
}
