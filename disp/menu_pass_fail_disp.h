// The pass/fail pages: enable, source, start and stop, the counter box; the
// output condition and stop on output; the tolerances, the mask and the rule.
#pragma once

struct MenuShowEvent;

// Stores this area's page builders in the menu sub-table.
void link_menu_pass_fail_disp(MenuShowEvent* table);

void Menu_ShowPassFailPage1();
void Menu_ShowPassFailPage2();
void Menu_ShowPassFailRegular();
