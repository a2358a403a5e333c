// The panel's roads to the frame processing: the acquire page's mode and
// averages options, the way through the utility pages to the digital-filter
// page, its options, and the adjuster the multi-purpose knob uses for the
// filter corners.
#pragma once

struct KeyEvent;

// Fills this area's option slots of the key table.
void link_key_proc_menu(KeyEvent* table);

// Acquire page: F2 steps the mode (sample, peak detect, average), F3 and F4
// the averages back and forward.
void DoKeyOption2InMenuAcq();
void DoKeyOption3InMenuAcq();
void DoKeyOption4InMenuAcq();
void DoKeyMenuSelAcqMode(int direction);
// 0 where averaging is not allowed at record length r; at ids 1 and 2 the
// averages id is set back to 0 (4 averages).
int check_avg_mode_valid_bydepth(int r);

// Utility pages 1 to 3, the options that lead to the digital-filter page:
// page 1 F6 to page 2, page 2 F6 to page 3 (from page 1) or back to page 1,
// page 3 F3 to the filter page and F6 back to page 2.
void DoKeyOption6InMenuUtility();
void DoKeyOption6InMenuUtilityPage2();
void DoKeyOption3InMenuUtilityPage3();
void DoKeyOption6InMenuUtilityPage3();

// Digital-filter page.
void DoKeyOption1InMenuDigitalFilter();
void DoKeyOption2InMenuDigitalFilter();
void DoKeyOption3InMenuDigitalFilter();
void DoKeyOption4InMenuDigitalFilter();
void DoKeyOption5InMenuDigitalFilter();
void DoKeyOption6InMenuDigitalFilter();

// The knob on the digital-filter page: function 52 moves the upper (or
// single low-pass) corner, 53 the lower one, n steps in direction (0 up, 1 down).
void Key_AdjustDFilterCorner(int knobFunction, int direction, int n);
