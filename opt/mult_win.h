// Single and dual window: the switch between the one-window view and the main
// window above the zoom window, the zoom time base kept 1 to 9 steps faster
// than the main one, and the zoom geometry the display, the marks and the
// cursors use (zoom factor, the zoom window's sample range, the zoom frame).
#pragma once

#include "opt/wave_disp_pos.h"

// F7: the view switch, refused while recording or the pass/fail test is on.
void DoKeyMenuF7();
// F7 and the horizontal page: toggles the view.
void ChangeBetweenSingleDoubleWin();
void SetToDoubleWin();
void SetToSingleWin();
// The zoom time-base id after the view or the record length changed.
void SetWinTbWhenToDubleWin();
// Vertical cursor limits for the view.
void Key_SyncYCursor();

// Main time per division over zoom time per division (1 or more).
float GetWindowZoom();
void GetWindowZoomFact(float* zoom);

// The zoom window's range {disp} and its valid part {data} for the main
// window's displayed range and valid acquired range, with zoom factor z, zoom
// position p (columns) and wave-area width w (columns).
struct MinorWinRange {
    DispWinPos disp;
    DispWinPos data;
};
MinorWinRange Mult_MinorWinRange(DispWinPos mainDisp, DispWinPos mainData, float z, float p, int w);
// The display pass of the dual view: window B's ranges from the main windows.
struct DispWindows;
void Mult_MinorWinDataPos(DispWindows* windows);
// Intersection of two {start, length} ranges.
void Mult_ValidWinMinorCal(DispWinPos* out, const DispWinPos* a, const DispWinPos* b);
// Left (side 0) or right (side not 0) edge of the zoom frame on the main window, in columns.
void GetMinorWinFramePos(float* out, int side);
