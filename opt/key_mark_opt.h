// The key filter: whether a key is allowed in the present state, the message
// a refused key shows, and the side effects of every key press (beep, autoset
// text, mark request, text selection, auto-play, text windows, hidden menu).
// Check_KeyMark, Adjust_MultiKnobParam, Adjust_MsgParam and Init_KeyMarkOpt
// are declared with the key module (opt/key_event.h).
#pragma once

#include "opt/key_event.h"

inline constexpr int MSG_XY_REFUSED = 19;
inline constexpr int MSG_SWAP_NO_MATH = 86;
inline constexpr int MSG_SWAP_NO_DUAL = 87;
inline constexpr int MSG_SWAP_NO_SINGLE = 91;

// Operations of panel parts not built yet; each holds the least behaviour
// until its owner puts the real one in.
struct KeyMarkSeams {
    void (*closeWaveAreaAutoSetText)();
    void (*clrMultTextSel)();
    int (*checkAutoPlay)();
    void (*killAutoPlayPthread)();
    int (*checkIsSelFile)();
    void (*turnOffTextWindow)();          // least: the text window flag cleared
    void (*initVideoPlayParam)();
    void (*flushWaveAreaInStopMode)();
    void (*ctrlMutlKnobParm)(int func);   // least: the function stored
};
extern KeyMarkSeams g_keyMarkSeams;

// The fixed key lists (membership only).
bool KeyMark_InList(const int* list, int count, int key);
