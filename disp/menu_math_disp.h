// The math pages: the arithmetic page (type, position, scale), the FFT page
// (type, source, window) and the FFT second page (zoom, vertical unit).
#pragma once

struct MenuShowEvent;

// Stores this area's page builders in the menu sub-table.
void link_menu_math_disp(MenuShowEvent* table);

void Menu_ShowMath();
void Menu_ShowMathPage2();
void Menu_ShowMathFFTPage2();
