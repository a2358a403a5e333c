// Display-format switching (YT, roll, XY, FFT), the throw-away of frames
// taken during a setting change, the persistence reset and the setup bank.
#pragma once

#include <cstdint>

// Saved values of the format switches.
void StorePersistID();
int RestorePersistID();
void StoreAcqID();
int RestoreAcqID();  // the saved mode once, then 0
void StoreTimeBaseID(const int* mainId, const int* winId);
void RestoreTimeBaseID(int* mainId, int* winId);
void StoreMathStat(int shown);
int RetMathStat();
void SetAcqToPkXYModeFlg();
void CancelAcqToPkXYModeFlg();
int CheckAcqToPkXYModeFlg();
int KeyDisp_GetAcqChangeFlag();

// YT and roll.
int CheckScanAcqCondition();
void EnterYTDispMode();
void EnterYTScanMode();
void EnterYTUnscanMode();
void CancelYTScanDispMode();
void SyncScanModeAuto();
void SyncScanMode();
// Called by the time/div knob before its step: 1 a left turn (slower), 0 a right turn.
void SyncScanModeCondition(int direction);
void SyncAcqModeWhenTBChange(int direction);
// The roll ring of a fresh roll trace: a margin of a tenth of the acquired
// points at each end with the menu shown, a fiftieth with it hidden.
struct ScanRingParam;
void Init_AcqScanDataWin(ScanRingParam* ring);
// Restarts the roll trace of the acquisition record (roll entered, menu, channels,
// volts/div, time base or run/stop changed).
void ResetAcqScanDataWin();

// XY and FFT.
void EnterXYMode();
void ExitXYMode();
void ChangeTimeIDWhenXY();
void EnterFFTMode(int mathOn);
void ExitFFTMode();
void ChangeAcqWhenExitFFTXY();
// In FFT the measure strip shows the cell of the source channel alone.
void KeyDisp_ShowFftSourceCell(bool ch1);
float Get_FFTPerColPixelCnt();

// Shared services.
void CancelFineTbCtl();
void ResetPersist();
void RestorePersist();
int CheckResetPersistDone();
void DelayThrowAwayWave();
void SetDelayThrowWaveCnt(int n);
void BankDsoParam();
void DsoBankParamRestore();
// The bank copied over the setup record, raw, with nothing applied.
void DsoBankCopyToSetup();
// Start-up: saves what the switches restore, fills the bank and hands the
// persistence restore to the display thread.
void KeyDisp_Init();
