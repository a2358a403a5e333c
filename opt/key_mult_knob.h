// The multi-purpose knob: its current function id, held in the value word of
// DsoSetup.multKnobFunc, the selectors that pick it with a message, its turn
// and push handlers and the dispatch by the page on show and the function.
#pragma once

struct KeyEvent;

// Knob function ids.
inline constexpr int MULT_KNOB_NONE = 0;
inline constexpr int MULT_KNOB_HOLDOFF = 4;
inline constexpr int MULT_KNOB_MEASURE = 7;
inline constexpr int MULT_KNOB_MEASURE_SET = 8;
inline constexpr int MULT_KNOB_PULSE_WIDTH = 10;
inline constexpr int MULT_KNOB_SLOPE_TIME = 11;
inline constexpr int MULT_KNOB_CURSOR = 14;
inline constexpr int MULT_KNOB_CONTRAST = 17;
inline constexpr int MULT_KNOB_HELP_INDEX = 18;
inline constexpr int MULT_KNOB_HELP_TOPIC = 19;
inline constexpr int MULT_KNOB_GRID_BRIGHT = 20;
inline constexpr int MULT_KNOB_SWAP_CH1_PULSE = 22;
inline constexpr int MULT_KNOB_SWAP_CH2_PULSE = 23;
inline constexpr int MULT_KNOB_SWAP_CH1_OVERTIME = 24;
inline constexpr int MULT_KNOB_SWAP_CH2_OVERTIME = 25;
inline constexpr int MULT_KNOB_SLOPE_LEVEL = 26;
inline constexpr int MULT_KNOB_OVERTIME = 27;
inline constexpr int MULT_KNOB_VIDEO_LINE = 28;
inline constexpr int MULT_KNOB_FILE_LIST = 29;
inline constexpr int MULT_KNOB_HIGH_CLASS_ITEM = 30;
inline constexpr int MULT_KNOB_SYS_YEAR = 31;
inline constexpr int MULT_KNOB_SYS_SECOND = 36;
inline constexpr int MULT_KNOB_WAVE_BRIGHT = 38;
inline constexpr int MULT_KNOB_SWAP_CH2_LEVEL = 39;
inline constexpr int MULT_KNOB_SWAP_CH1_VIDEO_LINE = 40;
inline constexpr int MULT_KNOB_SWAP_CH2_VIDEO_LINE = 41;
inline constexpr int MULT_KNOB_MATH_POS = 42;
inline constexpr int MULT_KNOB_MATH_SCALE = 43;
inline constexpr int MULT_KNOB_REC_INTERVAL = 44;
inline constexpr int MULT_KNOB_REC_END = 45;
inline constexpr int MULT_KNOB_PLAY_INTERVAL = 46;
inline constexpr int MULT_KNOB_PLAY_START = 47;
inline constexpr int MULT_KNOB_PLAY_END = 48;
inline constexpr int MULT_KNOB_PLAY_FRAME = 49;
inline constexpr int MULT_KNOB_SAVE_START = 50;
inline constexpr int MULT_KNOB_SAVE_END = 51;
inline constexpr int MULT_KNOB_DFILTER_FREQ1 = 52;
inline constexpr int MULT_KNOB_DFILTER_FREQ2 = 53;
inline constexpr int MULT_KNOB_MATH_TYPE = 54;
inline constexpr int MULT_KNOB_VIDEO_FILE = 55;
inline constexpr int MULT_KNOB_VIDEO_VOLUME = 56;
inline constexpr int MULT_KNOB_STORE_PLACE = 57;

// Slots 34 (push), 46 (right turn) and 47 (left turn) of the key table.
void link_key_mult_knob(KeyEvent* table);

// Stores the id as it is: ids run past the item's stored bounds, and every
// reader compares the word with the ids it knows.
void Ctrl_MutlKnobParm(int id);
int Get_MultKnobParam();
// Shows the message for 5 s, then stores the id.
void Ctrl_MultKeyParam(int id, int msgId);

void CtrlAdjustLcdContrastParam();
void CtrlAdjustGridBrightParam();
void CtrlAdjustWaveBrightParam();
void CtrlAdjustHoldTimeParam();
void CtrlAdjustMeasureParam();
void CtrlAdjustMeasureSetParam();
void CtrlAdjustMathScaleParam();
void CtrlAdjustMathPosParam();
// The cursor overlay rules; the cursors when one is shown, else off.
void CtrlAdjustCursorParam();
// Re-syncs the knob with the cursor state (type, source, references).
void CtrlCursorParam();
// Start-up: the function the page on show (or alternate triggering) gives.
void InitMultKeyParam();

// The handlers: right turn, left turn, push.
void DoKeyMultiknob1_turn_right();
void DoKeyMultiknob1_turn_left();
void DoKeyMultiknob1_push_down();
// Direction 0 right, 1 left, 2 push.
void dokey_multiknob1_turn_function(int direction);
void dokey_multiknob1_turn_function_video(int direction);
