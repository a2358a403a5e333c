// The pages that follow an automatic setup (square, sine, unknown signal), the
// default-setup page, the two help pages and the probe-check page.
#pragma once

struct MenuShowEvent;

// Stores this area's page builders in the menu sub-table.
void link_menu_autoset_disp(MenuShowEvent* table);

void Menu_ShowAutoSetSquare();
void Menu_ShowAutoSetSin();
void Menu_ShowAutoSetUnkonw();
void Menu_ShowDefault();
void Menu_ShowHelpIndexPage();
void Menu_ShowHelpTopicPage();
void Menu_ShowProbeCheck();
