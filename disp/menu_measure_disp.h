// The measure pages: the view of the eight measurement slots (page 20) and
// the source and kind of the selected slot (page 21).
#pragma once

struct MenuShowEvent;

// Stores this area's page builders in the menu sub-table.
void link_menu_measure_disp(MenuShowEvent* table);

void Menu_ShowMeasureView();
void Menu_ShowMeasureSet();
