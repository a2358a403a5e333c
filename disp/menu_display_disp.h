// The two display pages: page 1 (drawing style, persistence, XY format, LCD
// contrast) and page 2 (graticule kind, grid brightness, refresh rate,
// waveform brightness).
#pragma once

struct MenuShowEvent;

// Stores this area's page builders in the menu sub-table.
void link_menu_display_disp(MenuShowEvent* table);

void Menu_ShowDisplay();
void Menu_ShowDisplayPage2();
