// The key filter: whether a key is allowed in the present state, the message
// a refused key shows, and the side effects of every key press (beep, autoset
// text, mark request, text selection, auto-play, text windows, hidden menu).
#pragma once

// Non-zero when the key is accepted; else *msgId names the message (0: hide
// the message box).
int Check_KeyMark(int key, int* msgId);
void Init_KeyMarkOpt();
// After an accepted key: the multi-purpose knob's function cleared unless the
// key or the page keeps it.
void Adjust_MultiKnobParam(int key);
// After an accepted key: 1 when the message box is to be hidden.
int Adjust_MsgParam(int key);

// The fixed key lists (membership only).
bool KeyMark_InList(const int* list, int count, int key);
