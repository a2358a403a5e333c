// The frequency-response assistant's page and the switch-off that every
// change of one of its conditions calls.
#pragma once

struct KeyEvent;

void link_key_bode_menu(KeyEvent* table);

// Switches the assistant off when it is no longer usable, redrawing its page
// when that is on show.
void SyncBodeAssiant();

// F1 switches the assistant (only where usable), F2..F5 do nothing, F6 goes
// back to the utility option page.
void DoKeyOption1InMenuBodeAssiant();
void DoKeyOption6InMenuBodeAssiant();
// The utility option page's way to the assistant's page.
void DoKeyOption2InMenuUtilityOption();
