// The eighteen trigger pages: their builders and their item refresh.
#pragma once

struct MenuShowEvent;

// Stores the trigger pages' builders in the menu sub-table.
void link_menu_trig_disp(MenuShowEvent* table);

// Refreshes item k of a trigger page from the setup; false when menuId is
// not a trigger page (nothing done).
bool Menu_RefreshTrigItem(int menuId, int k);

void Menu_ShowTrigEdge();
void Menu_ShowTrigPluse();
void Menu_ShowTrigPlusePage2();
void Menu_ShowTrigVideo();
void Menu_ShowHoldOff();
void Menu_ShowTrigSlope();
void Menu_ShowTrigSlopePage2();
void Menu_ShowTrigSwap();
void Menu_ShowTrigOverTime();
void Menu_ShowTrigOverTimePage2();
void Menu_ShowSwapCh1TrigEdge();
void Menu_ShowSwapCh1TrigPulse();
void Menu_ShowSwapCh1TrigVideo();
void Menu_ShowSwapCh1TrigOvertime();
void Menu_ShowSwapCh2TrigEdge();
void Menu_ShowSwapCh2TrigPulse();
void Menu_ShowSwapCh2TrigVideo();
void Menu_ShowSwapCh2TrigOvertime();
