/*
 * Handles the cursor menu's buttons by stepping a setup value, then bringing the cursor display,
 * the knob and the menu row into line with it. link_key_cursor_menu enters the handlers in the key
 * table, and source changes from two buttons meet in DoKeySelCursorSrc. The value is stepped
 * before the redraws, so that they show the new choice.
 */
#include "opt/key_cursor_menu.h"

#include "disp/menu_disp.h"
#include "init/dso.h"
#include "opt/data_event.h"
#include "opt/kernel_pause_disp.h"
#include "opt/key_area.h"
#include "opt/key_event.h"
#include "opt/key_mult_knob.h"
#include "opt/wave_icon_ctrl.h"

namespace {

DataEvent& data() { return *get_data_event_address(); }

// Source and cursor selection are refused in XY and while the cursor type is 0.
bool cursors_can_move() { return !CheckIsModeXY() && dso().cursorType.value != 0; }

// Shared empty body for buttons without an action, so their table slots still get a handler.
void nothing() {}

}  // namespace

void link_key_cursor_menu(KeyEvent* table)
{
    Key_SetOption(table, MENU_ID_CURSOR, 1, DoKeyOption1InMenuCursor);
    Key_SetOption(table, MENU_ID_CURSOR, 2, DoKeyOption2InMenuCursor);
    Key_SetOption(table, MENU_ID_CURSOR, 3, DoKeyOption3InMenuCursor);
    Key_SetOption(table, MENU_ID_CURSOR, 4, DoKeyOption4InMenuCursor);
    Key_SetOption(table, MENU_ID_CURSOR, 5, DoKeyOption5InMenuCursor);
    Key_SetOption(table, MENU_ID_CURSOR, 6, DoKeyOption6InMenuCursor);
    Key_SetOption(table, MENU_ID_CURSOR_OFF, 2, DoKeyOption2InMenuCursorOff);
    Key_SetOption(table, MENU_ID_CURSOR_OFF, 3, DoKeyOption3InMenuCursorOff);
    Key_SetOption(table, MENU_ID_CURSOR_OFF, 4, DoKeyOption4InMenuCursorOff);
    Key_SetOption(table, MENU_ID_CURSOR_OFF, 5, DoKeyOption5InMenuCursorOff);
}

void DoKeyOption1InMenuCursor()
{
    // Not guarded by cursors_can_move: stepping the type is how it leaves 0.
    data().WheelForwardToData(&dso().cursorType);
    SyncCursorDisp();
    CtrlCursorParam();
    Key_RedrawItem(MENU_ID_CURSOR, 0);
    FlushWaveAreaInStopMode();
}

void DoKeySelCursorSrc(int direction)
{
    if (!cursors_can_move()) return;
    DataItem& src = dso().cursorSrc;
    if (direction == 0) data().WheelForwardToData(&src);
    else data().WheelBackwardToData(&src);
    SyncCursorDisp();
    CtrlCursorParam();
    Key_ShowPage(MENU_ID_CURSOR);
    // Buttons 2 and 3 share one menu row, so both redraw row 1 and button 4 redraws row 2.
    Key_RedrawItem(MENU_ID_CURSOR, 1);
    FlushWaveAreaInStopMode();
}

void DoKeyOption2InMenuCursor() { DoKeySelCursorSrc(1); }
void DoKeyOption3InMenuCursor() { DoKeySelCursorSrc(0); }

void DoKeyOption4InMenuCursor()
{
    // SyncCursorDisp runs only when the cursors can move, and its 0 also refuses the change.
    if (!cursors_can_move() || SyncCursorDisp() == 0) return;
    data().WheelForwardToData(&dso().waveArea.cursorSel);
    Ctrl_MutlKnobParm(MULT_KNOB_CURSOR);
    Key_RedrawItem(MENU_ID_CURSOR, 2);
    FlushWaveAreaInStopMode();
}

void DoKeyOption5InMenuCursor() { nothing(); }
void DoKeyOption6InMenuCursor() { nothing(); }
void DoKeyOption2InMenuCursorOff() { nothing(); }
void DoKeyOption3InMenuCursorOff() { nothing(); }
void DoKeyOption4InMenuCursorOff() { nothing(); }
void DoKeyOption5InMenuCursorOff() { nothing(); }
