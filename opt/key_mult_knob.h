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

// Stores the id as it is: ids run past the item's stored bounds, and every
// reader compares the word with the ids it knows.
void Ctrl_MutlKnobParm(int id);
int Get_MultKnobParam();
// Shows the message for 5 s, then stores the id.
void Ctrl_MultKeyParam(int id, int msgId);

void CtrlAdjustLcdContrastParam();
void CtrlAdjustMeasureParam();
void CtrlAdjustMeasureSetParam();
// The cursor overlay rules; the cursors when one is shown, else off.
void CtrlAdjustCursorParam();
// Re-syncs the knob with the cursor state (type, source, references).
void CtrlCursorParam();
