// The cursor pages: cursors off (page 14) and the cursor type, the trace the
// cursors measure and which cursor the multi-purpose knob moves (page 15).
#pragma once

struct MenuShowEvent;

// Stores this area's page builders in the menu sub-table.
void link_menu_cursor_disp(MenuShowEvent* table);

void Menu_ShowCursorOff();
void Menu_ShowCursor();
