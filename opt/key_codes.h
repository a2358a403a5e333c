// The codes the key scanner reports and the key table is reached by: the
// keys and knob turns 1..53, and a key's release as its code plus 128.
#pragma once

// Gives the panel keys and knob turns fixed numbers, so that code reading the scanner and code
// filling the key table agree on them. A press is the bare code and a release adds
// KEY_RELEASE_OFFSET: F0 gives 1, then 129.
inline constexpr int KEY_F0 = 1, KEY_F1 = 2, KEY_F2 = 3, KEY_F3 = 4, KEY_F4 = 5, KEY_F5 = 6, KEY_F6 = 7;
inline constexpr int KEY_TRIG = 8, KEY_SAVE_RECALL = 9, KEY_ACQ = 10, KEY_DISPLAY = 11, KEY_HORIZ = 12,
                     KEY_PRINT = 13, KEY_UTILITY = 14, KEY_CH1 = 15, KEY_CH2 = 16, KEY_MATH = 17,
                     KEY_MEASURE = 18, KEY_AUTOSET = 19, KEY_SINGLE = 20, KEY_RUN_STOP = 21,
                     KEY_TRIG_50P = 22, KEY_FORCE_TRIG = 23, KEY_CURSOR = 24, KEY_PROBE_CHECK = 25,
                     KEY_HELP = 26, KEY_DEFAULT = 27, KEY_F7 = 28;
inline constexpr int KEY_CH1_POS_PUSH = 30, KEY_CH2_POS_PUSH = 31, KEY_HORIZ_POS_PUSH = 32,
                     KEY_TRIG_LEVEL_PUSH = 33, KEY_MULTI_PUSH = 34, KEY_TIMEBASE_PUSH = 37;
// Each knob has a pair of codes, the even one for a right turn and the next odd one for a left
// turn.
inline constexpr int KEY_CH1_POS_RIGHT = 38, KEY_CH1_POS_LEFT = 39, KEY_CH2_POS_RIGHT = 40, KEY_CH2_POS_LEFT = 41,
                     KEY_HORIZ_POS_RIGHT = 42, KEY_HORIZ_POS_LEFT = 43, KEY_TRIG_LEVEL_RIGHT = 44,
                     KEY_TRIG_LEVEL_LEFT = 45, KEY_MULTI_RIGHT = 46, KEY_MULTI_LEFT = 47,
                     KEY_CH1_VOLT_RIGHT = 48, KEY_CH1_VOLT_LEFT = 49, KEY_CH2_VOLT_RIGHT = 50,
                     KEY_CH2_VOLT_LEFT = 51, KEY_TIMEBASE_RIGHT = 52, KEY_TIMEBASE_LEFT = 53;
// The highest release is 53 + 128 = 181, so presses and releases never overlap.
inline constexpr int KEY_ID_MAX = 53;
inline constexpr int KEY_RELEASE_OFFSET = 128;
