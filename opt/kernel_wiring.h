// Module start-up wiring of the kernel: device opening, the front end and the
// FPGA programmed from the setup, the screen inside and outside the wave area,
// the remaining display state, alternate trigger and the key LEDs. The same
// steps run again after every recall and, for front end and FPGA, after every
// run-parameter update.
#pragma once

struct AutoCheckParam;

// Table-slot forms (two ignored words, the first returned).
int OpenAllDevices(int a, int b);
int InitHardWareIo(int a, int b);
int InitFpgaRunParam(int a, int b);
int InitLcdUnwaveareaShow(int a, int b);
// The conversions' data words from the setup and calibration records.
int Kernel_InitCalculationManageParam(int a, int b);
// The group record's calibration record.
AutoCheckParam* Kernel_GetAutoCheckRecord();

void InitLcdWaveAreaShow();
// The screen-drawing table's shared words: frame buffer, setup record,
// physical-value table, reference records A and B.
void Kernel_SetShowSharedWords();
// Start-up: the shared words, then the message/other and overlay inits, so a
// box can be shown before the screen outside the wave area is set up.
void init_lcd_param();
void InitRefWaveDisp();
void InitDsoOtherStat();
void InitMathrStat();
void InitSetLcdContrast();
void Init_SwapTrig();
void InitKeyBoardLed();
void SyncFpgaAutoTrig();

// The front end's bandwidth limit of one channel (0 CH1, 1 CH2).
void Sync_ChBandWidthLimit(int ch);
// One channel's volts/div took a new value: attenuator, offset and gain.
void Kernel_ApplyChVoltBase(int ch);
