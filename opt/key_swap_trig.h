// Alternate triggering: CH1 and CH2 each triggered on its own signal. Each
// channel has its own trigger block in the setup record; while the mode is on
// the key thread hands the trigger to the other channel every 50 ms, and the
// display thread keeps a two-channel record whose traces are replaced in turn.
#pragma once

struct ChsWave;
struct DsoSetup;
struct KeyEvent;

// The per-channel pages' options (called by the trigger area's link).
void link_key_swap_trig(KeyEvent* table);

void EnterSwapTrigMode();
void ExitSwapTrigMode();
// Leaves the mode after the setup record was replaced by a recall: buffers
// and limits as on exit, but the record keeps the recalled values.
void Key_LeaveSwapTrigForRecall();
void ProcTrigSwap();

void SyncSwapTrigParam(int ch);  // the channel's block over DsoSetup.trig
void SavUnSwapTrigParam();
void RetUnSwapTrigParam();
void Key_LimitTBWhenEnterSwapTrig();
void Key_LimitTBWhenExitSwapTrig();
void Key_ExitMathWhenEnterSwapTrig();
void SyncCHDispWhenExitSwapTrig();

ChsWave* GetSwapDispCHSAddr();
ChsWave* GetSwapSavCHSAddr();
int Key_CheckSwapTrigSrcChange();
void Key_UnitSwapTrigSavChs();
void SetSwapTrigWavDispDelayCnt(int n);
void DecSwapTrigWavDispDelayCnt();
int Key_ChkSwapTrigWavDisp();
void SwapTrigThrowAwayWave();

// The image a save writes while the mode is on: the settings from before the
// entry (trigger span, trace switches, hold-off, persistence) with the
// alternate switch on, so a restart or a recall enters the mode again from
// them instead of from the copy of a channel block.
void Key_SwapTrigStoredImage(DsoSetup* image);

// Per-channel options (ch 0 CH1, 1 CH2; direction 1 backward, else forward).
void DoKeySelSwapTrigUnvideoCoup(int direction, int ch);
void DoKeySelSwapTrigPulsePol(int ch);
void DoKeySelSwapTrigPulseWhen(int ch);
void DoKeySelSwapTrigOverTimePol(int ch);
void DoKeySelSwapTrigVideoSyn(int direction, int ch);
void CtrlTrigVideoSetLineParamForSwapTrig(int ch);
void CtrlSwapTrigVideoSetLineParam(int ch);
void CtrlAdjustSwapTrigCh2TrigArrow();
void DoKey_SelSwapTrigType(int type, int ch);
void DoKeyInMenuTrigSwap(int type, int ch);
void DoRetToSwapTrigMenu();
