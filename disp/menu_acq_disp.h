// The frame-processing pages: the acquire page (mode, averages, record length,
// equivalent time) and the digital-filter page (type, corners).
#pragma once

struct MenuShowEvent;

// Stores this area's page builders in the menu sub-table.
void link_menu_acq_disp(MenuShowEvent* table);

void Menu_ShowAcq();
void Menu_ShowDigitalFilter();
