// Text windows: the panels drawn over the middle of the wave area (help,
// file lists, system windows, free texts) and their shown state. The free
// text window shows a caller's title and text: they go to the console and
// are kept for whoever asks.
#pragma once

#include <string>

// Returns 0.
int Show_SelfDefineText(const char* title, const char* text);

// The last free text window asked for.
struct SelfDefineText {
    bool shown = false;
    std::string title;
    std::string text;
};
SelfDefineText TextInfo_LastSelfDefineText();

// Closes the text window on show.
void TurnOffTextWindow();
// The multi-purpose knob's text selection flag: set by the knob, cleared by
// the key filter.
void SetMultTextSel();
void ClrMultTextSel();

// Non-zero while a text window covers the wave area; no window is drawn over
// the wave area, so 0.
int CheckIsTextWindowOn();
// The id of the text window shown.
int GetWinTextId();
