// The bandwidth-limit filter: whether it runs for a frame, its corner per
// channel, and the filtering of a frame's display window.
#pragma once

struct ChsWave;

// 1 when the filter applies at the given window time base.
int CheckFilterValid(int tbId);
// Switches the filter on or off for the frame in hand; returns the new state.
int SyncFilterOnOff(int tbId);
// 1 while the frames in hand are filtered.
int CheckFilterOn();
int Filter_GetMaxCornerFreq();
void Filter_SetCornerFreq(int ch, int corner);
// Filters the display window of both channels of src into dst.
void Filter_Opt(ChsWave* dst, const ChsWave* src);
