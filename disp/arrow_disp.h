// The trace marker strip left of the wave area: one marker per shown trace
// at the height of its vertical position, pinned at the ends when outside.
#pragma once

inline constexpr int ARROW_MARKER_COUNT = 5;  // CH1, CH2, math, RefA, RefB

struct ArrowPlace {
    int y;     // row in the marker zone
    int icon;  // normal or out-of-range icon
};
// Where marker i sits for position p in a zone of height h (single window: p doubled).
ArrowPlace cal_vertic_arrow_y_postion(int marker, int position, bool dualWindow);

void VerticArrow_InitShow();
void VerticArrow_Show(int marker);
void VerticArrow_ShowAll();
void VerticArrow_CloseAll();
void VerticArrow_SyncShow();
int VerticArrow_IsShown(int marker);
