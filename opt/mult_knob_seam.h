// The least of the multi-purpose knob's function selectors that the panel
// buttons and the measure pages need: the function id lives in the value word
// of DsoSetup.multKnobFunc. The knob's turn and push handlers, and the other
// selectors, come with the knob module, which replaces this file.
#pragma once

// Knob function ids used here.
inline constexpr int MULT_KNOB_OFF = 0;
inline constexpr int MULT_KNOB_MEASURE = 7;
inline constexpr int MULT_KNOB_MEASURE_SET = 8;
inline constexpr int MULT_KNOB_CURSOR = 14;
inline constexpr int MULT_KNOB_LCD_CONTRAST = 17;

// Stores the id as it is (no bounds: the word is read where it is used).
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
