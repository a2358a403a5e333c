// Text windows: the panels drawn over the middle of the wave area (help,
// file lists, system windows, free texts) and their shown state. The
// firmware-update and date/time windows are framed panels drawn over a
// paused display. The free text window shows a caller's title and text: they
// go to the console and are kept for whoever asks.
#pragma once

#include <cstdint>
#include <string>

#include "disp/disp_string.h"

// A free window with a caller's title and text over a paused display (the
// text also goes to the console); any key but the knobs closes it. Returns 0.
int Show_SelfDefineText(const char* title, const char* text);

// The last free text window asked for.
struct SelfDefineText {
    bool shown = false;
    std::string title;
    std::string text;
};
SelfDefineText TextInfo_LastSelfDefineText();

// Opens the text-window state (pauses once) / closes it and resumes.
void TurnOnTextWindow();
void TurnOffTextWindow();
int CheckIsTextWindowOn();
// 1 while the free-text box is on show: a full redraw copies it again.
int TextInfo_BoxStaysOverRedraw();
int GetWinTextId();
void EnableTextWindowFlush();
void DisableTextWindowFlush();

// Window id: 1 system information, 2 update prompt, 3 update progress, 4 update outcome (the error
// code when there is one), 5 update cancelled, 11 date and time; 0 copies
// the window again. Other ids only open the state.
void Show_WaveAreaText(int id);
// The update progress window again, without a second pause.
void TextInfo_Show_UpdatingWindow(int progress);

// Edit style of the selected date/time field (0..3).
void SetHighClassWindowItemStat(int style);
int CheckHighClassWindowItemStat(int field);

// The USB file list of the current save kind (window id 13): one page of
// names with the focus row highlighted and "page/pages" in the title bar.
void Show_SetupFileUSB();
// The video files of the USB disk and the SD card, side by side (no pause:
// the video player owns the screen).
void Show_VideoFileWin();

// The running state (sample rate, points, modes on), window id 13.
void Show_SysRunStaWin();
// The line gap that gives every language the line pitch of the tallest.
int SetStringYDistOrderToLanguage(int base, int language, int sizeClass);

// The multi-purpose knob's text selection flag: set by the knob, cleared by
// the key filter.
void SetMultTextSel();
void ClrMultTextSel();

// The help page the help browser describes, drawn over a paused display;
// each call adds one pause level (leaving help ends them all).
void Show_HelpSys();
void TurnOnHelpTextWindow();
// Bytes of a converted help text that fill one page of the help window.
int Cal_OneHelpPageString(const char* text);

// A rounded box at (x, y) of the area with one line of text centred across
// the whole area, 3 rows from its top: the counter boxes of the wave area.
void DrawMessageBox(const DispArea* area, int x, int y, int w, int h, std::uint8_t corner, std::uint8_t fill,
                    std::uint8_t border1, std::uint8_t border2, AreaFont font, const char* text,
                    std::uint8_t textColour);

// The texts of the window last drawn (title, then each body text), for tests.
std::string TextInfo_LastWindowTexts();
