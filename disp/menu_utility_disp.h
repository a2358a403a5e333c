// The utility pages (1 to 3 and the options page), the printer configuration,
// the video file-list page and the frequency-response assistant's page.
#pragma once

struct MenuShowEvent;

// Stores this area's page builders in the menu sub-table.
void link_menu_utility_disp(MenuShowEvent* table);

void Menu_ShowUtility();
void Menu_ShowUtilityPage2();
void Menu_ShowUtilityPage3();
void Menu_ShowUtilityOption();
void Menu_ShowPrinterConfig();
void Menu_ShowVideo();
void Menu_ShowMenuBodeAssiant();
