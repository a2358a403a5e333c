// The cursor pages: the cursor type, the trace the cursors measure and which
// cursor the multi-purpose knob moves (page 15); page 14, cursors off, has no
// active button.
#pragma once

struct KeyEvent;

void link_key_cursor_menu(KeyEvent* table);

void DoKeyOption1InMenuCursor();
void DoKeyOption2InMenuCursor();
void DoKeyOption3InMenuCursor();
void DoKeyOption4InMenuCursor();
void DoKeyOption5InMenuCursor();
void DoKeyOption6InMenuCursor();
void DoKeyOption2InMenuCursorOff();
void DoKeyOption3InMenuCursorOff();
void DoKeyOption4InMenuCursorOff();
void DoKeyOption5InMenuCursorOff();
// The cursor source one step on (0) or back (1).
void DoKeySelCursorSrc(int direction);
