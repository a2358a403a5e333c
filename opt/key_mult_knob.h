// The multi-purpose knob: its current function id, held in the value word of
// DsoSetup.multKnobFunc, and the selectors that pick it with a message.
#pragma once

// Knob function ids.
inline constexpr int MULT_KNOB_NONE = 0;
inline constexpr int MULT_KNOB_MEASURE = 7;
inline constexpr int MULT_KNOB_MEASURE_SET = 8;
inline constexpr int MULT_KNOB_CURSOR = 14;
inline constexpr int MULT_KNOB_CONTRAST = 17;
inline constexpr int MULT_KNOB_SWAP_CH2_LEVEL = 39;
inline constexpr int MULT_KNOB_HOLDOFF = 4;
inline constexpr int MULT_KNOB_GRID_BRIGHT = 20;
inline constexpr int MULT_KNOB_WAVE_BRIGHT = 38;

// Stores the id as it is: ids run past the item's stored bounds, and every
// reader compares the word with the ids it knows.
void Ctrl_MutlKnobParm(int id);
int Get_MultKnobParam();
// Shows the message for 5 s, then stores the id.
void Ctrl_MultKeyParam(int id, int msgId);

void CtrlAdjustLcdContrastParam();
void CtrlAdjustHoldTimeParam();
void CtrlAdjustGridBrightParam();
void CtrlAdjustWaveBrightParam();
void CtrlAdjustMeasureParam();
void CtrlAdjustMeasureSetParam();
// The cursor overlay rules; the cursors when one is shown, else off.
void CtrlAdjustCursorParam();
// Re-syncs the knob with the cursor state (type, source, references).
void CtrlCursorParam();

// The knob's turn and push handlers and their dispatch by page and knob
// function, as far as the date and time window uses them.
struct DataItem;
struct KeyEvent;

// Fills the knob's three slots.
void link_key_mult_knob(KeyEvent* table);

void DoKeyMultiknob1_turn_right();
void DoKeyMultiknob1_turn_left();
void DoKeyMultiknob1_push_down();
// direction 0 right, 1 left, 2 push.
void dokey_multiknob1_turn_function(int direction);

// Date and time window: choose a field (function 30), change its value
// (functions 31..36, year to second); the push on a value sets the clock.
inline constexpr int MULT_KNOB_HIGH_CLASS_ITEM = 30;
inline constexpr int MULT_KNOB_SYS_YEAR = 31;
inline constexpr int MULT_KNOB_SYS_SECOND = 36;
void MultiKnob_SelectHighClass(int direction, DataItem* item);
void MultKnob_SelectSysTime(int direction);
