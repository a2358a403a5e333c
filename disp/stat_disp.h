// The status bar along the top of the screen and the zoom bar of the dual
// window: each cell is drawn alone into a scratch area and copied at once.
#pragma once

#include <cstdint>

struct StatDataWin {
    int head;
    int length;
};
extern StatDataWin wDispDataWin;  // displayed part of the record
extern StatDataWin wAcqDataWin;   // acquired record

// Persistence-time texts by persistence id 0..8 (UTF-8; 8 is infinite).
extern const char* const PersistTimeLib[9];

// The time-base text of time base id (which: 0 main, 1 window, 2 zoom window).
void Stat_TimeBaseText(int which, char* text, int size);

void Stat_InitShow();
void Stat_ShowWaveDispFormat();
void Stat_ShowWaveDispType();
void Stat_ShowWaveDispPersist();
void Stat_ShowWavePersistTime();
void Stat_ShowAcqType();
void Stat_ShowAcqStatus();
void Stat_ShowKeyLock();
void Stat_ShowUDisk();
void Stat_ShowPCUSB();
void Stat_ShowMainTimeBase();
void Stat_ShowWindowBar();
void Stat_ShowWindowTimeBase();
void Stat_ShowMenuDispCtrl();
void Stat_ShowTrigTime();
void Stat_ShowBlank();
void Zoom_InitShow();
void Zoom_ShowWinBTimeBase();
void Zoom_ShowFact();
void ShowZoomFact();
void Zoom_ShowRtcTime();
// The caption of F7, the key that leaves the dual view, in the dual view's bar.
void Zoom_ShowKeyCaption();
void Zoom_ShowWinCtrl();
void ShowWindowTimeBase();
void Set_InitWindowBar();
// The zoom factor text ("12.5 X").
void Zoom_FactText(float factor, char* text, int size);
// Where the window-bar marker lies: x and width within a bar of width w53
// (or, when the record is shorter than the span, the record's x and width in w54).
struct WinBarPlace {
    int x;
    int width;
    bool partOfRecord;  // true: the marker of the displayed part over the whole record
};
WinBarPlace Stat_WindowBarPlace(StatDataWin disp, StatDataWin acq, int w53, int w54);

