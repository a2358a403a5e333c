// The horizontal pages: page 1 (dual window, marks, page 2) and page 2
// (hold-off, zoom-window auto-play, fine time base, horizontal fine-time switch).
#pragma once

struct MenuShowEvent;

// Stores this area's page builders in the menu sub-table.
void link_menu_horiz_disp(MenuShowEvent* table);

void Menu_ShowHoriz();
void Menu_ShowHorizPage2();
