// Adjusters of the multi-purpose knob: each changes one setup quantity by its
// own step within its limits. Direction 0 is a right turn, 1 a left turn,
// 2 the push; the dispatcher decides how often one runs per detent.
#pragma once

#include <cstdint>

struct DataItem;
struct DataItem64;

// LCD contrast: +1 / -1 within its bounds, push 8; written to the LCD.
void adjust_lcd_contrast(int direction);
// Grid brightness or waveform colour level: limit forward / backward, push 8.
void MultiKnob_Bright(DataItem* item, int direction);
// A voltage cursor: +1 / -1 clamped, push 0.
void MultiKnob_TextBoxHandle_1(int direction, DataItem* item);
// A slope-trigger level: +1 / -1 clamped, push to the source channel's zero
// line; level 2 never stays above level 1.
void MultiKnob_TextBoxHandle_2(int direction, DataItem* item);
// A time cursor: a column (1000) per step, a zoom-window column in the zoom window.
void AdjustXCursorVal(int direction, DataItem* item);
// The tracking cursor held in the two items: X moved as a time cursor (3 keeps
// it), Y read back from the trace under it.
void AdjustXCursorVal_XY(int direction, DataItem* x, DataItem* y);
// The cursor loop (function 14) and the slope-level loop (function 26).
void MultiKnob_AdjustCursor(int direction);
void MultiKnob_AdjustSlopeLevels(int direction);

// Hold-off: one fiftieth of the value's decade per step, push the minimum.
void MultiKnob_HoldOff(int direction);
std::int64_t Change_HoldOffValue(std::int64_t value, int direction, std::int64_t min, std::int64_t max);
// Pulse, over-time and slope times: 10 ns (8 ns at 125 MSa/s) below 1 us,
// one percent of the decade above; push the minimum.
void MultiKnob_PulseTime(int direction, DataItem64* item);
std::int64_t Change_PulseTimeValue(std::int64_t value, int direction, std::int64_t min, std::int64_t max);
// Video line: wraps, skipping 0; push the minimum.
void MultiKnob_SetLines(int direction, DataItem* item);

// Date and time window: the field chosen, then the field's value.
void MultiKnob_SelectHighClass(int direction, DataItem* item);
void MultKnob_SelectSysTime(int direction);
int Key_GetHighClassParam();  // the clock-field function last chosen (31 + field)

// Alternate trigger: the CH2 level (function 39).
void DoKey_MultiknobForSwapTrigCh2(int direction);

// Pass/fail rule tolerances.
void MultKnob_AdjustRegularVertical(int direction);
void MultKnob_AdjustRegularHorizon(int direction);

// Record and playback frames and intervals.
void MultKnob_AdjustRecordTimeInter(int direction);
void MultKnob_AdjustRecordEndFrame(int direction);
void MultKnob_AdjustPlayTimeInter(int direction);
void MultKnob_AdjustPlayStartFrame(int direction);
void MultKnob_AdjustPlayEndFrame(int direction);
void MultKnob_AdjustPlayCurFrame(int direction);
void MultKnob_AdjustSaveStartFrame(int direction);
void MultKnob_AdjustSaveEndFrame(int direction);

// Waveform file number: limit forward / backward; the push does nothing.
void MultiKnob_AdjustWaveStorPlac(DataItem* item, int direction);
