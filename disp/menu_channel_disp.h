// The CH1 and CH2 pages: coupling, 20 MHz limit, volts/div, probe and invert.
#pragma once

struct MenuShowEvent;

// Stores this area's page builders in the menu sub-table.
void link_menu_channel_disp(MenuShowEvent* table);

void Menu_ShowCH1();
void Menu_ShowCH2();
