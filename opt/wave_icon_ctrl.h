// The wave-area overlay items: their shown flags in the setup's overlay block,
// the rules that derive them from the present mode and the 5-second overlays.
#pragma once

#include <cstdint>

enum WaveAreaIconItem : int {
    WAVE_ICON_XCURSOR = 0,
    WAVE_ICON_YCURSOR,
    WAVE_ICON_TRACK_CURSOR,
    WAVE_ICON_REFA_TEXT,
    WAVE_ICON_REFB_TEXT,
    WAVE_ICON_MSG,
    WAVE_ICON_TRIG_TIME,
    WAVE_ICON_TRIG_VOLT,
    WAVE_ICON_AUTOSET_TEXT,
    WAVE_ICON_SLOPE_LINE,
    WAVE_ICON_SLOPE_V,
    WAVE_ICON_TRIG_LINE,
    WAVE_ICON_ZOOM_FRAME,
    WAVE_ICON_SWAP_CH1_ARROW,
    WAVE_ICON_SWAP_CH2_ARROW,
    WAVE_ICON_SWAP_CH1_LINE,
    WAVE_ICON_SWAP_CH2_LINE,
    WAVE_ICON_ITEM_COUNT
};

// Writes the item's flag (item 10: both slope marks); items outside 0..16 are ignored.
void CtrlWaveAreaIconItem(int item, int value);
// The item's flag (0 for an item outside 0..16).
int GetWaveAreaIconItem(int item);
void ShowWaveAreaIconItem(int item);
void CloseWaveAreaIconItem(int item);
void ShowYTDoubleWaveAreaIconItem(int item);
void OpenWaveAreaAutoSetText(int kind);
void CloseWaveAreaAutoSetText();
int CheckIsWinHaveText();

void SyncChDispInYT(int channel);
void SyncTrigVoltTrigTimeDisp();
void SyncTrigVoltDisp(int source, int type);
int SyncCursorDisp();
int CtrlCursorWhenSwitchSrc(int show, int hide1, int hide2);
void SyncRefMsgDsip();
void SyncWinFrame();
void SyncWaveAreaIconDisp();
void InitWaveAreaIconDisp();

// The 5-second overlays: each request shows its item and (re)starts its timer.
void Key_ShowTrigVoltLine(int source);
void ShowSlopeTrigCursor();
void CancleSlopeTrigCursor5sPthread();
void CancleSlopeTrigLine5sPthread();


// The overlays themselves are drawn by the save-under module.
#include "opt/wave_area_icon.h"
