// The waveform-display module: its record `e_wav_disp`, the display-parameter
// block, the per-frame display pass over every window of the current view and
// the trace drawing by format and style. No lock of its own: callers hold the
// display mutex (and the frame-stack mutex during a pass).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "opt/data_event.h"
#include "opt/module_table.h"
#include "opt/mult_frames_manage.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_disp_pos.h"

struct WaveAreaIcon;
struct RefWaveRecord;

// What one pass draws: the display frame stack and the shown references (null when not shown).
struct DispFrames {
    MultFrames* stack = nullptr;
    RefWaveRecord* refA = nullptr;
    RefWaveRecord* refB = nullptr;
};

// The display-parameter block: 34 words, most pointing at live settings.
struct WaveDispParam {
    std::intptr_t word0 = 0;
    const DataItem* acqStoreDepth = nullptr;
    std::array<std::intptr_t, 3> chEnable{};
    std::array<const DataItem*, 3> ch1Item8{};
    std::array<std::intptr_t, 7> scanRing{};  // copy of the roll ring state
    const DataItem* dispMode = nullptr;        // non-zero: dots
    std::intptr_t acqModeMenu = 0;             // 0 sample, 1 peak detect, 2 average
    std::intptr_t acqModeFrames = 0;           // of the frames being drawn
    const DataItem* acqScan = nullptr;
    const DataItem* dispFormat = nullptr;      // 0 YT, 1 XY, 2 FFT
    const DispWinPos* mainDisp = nullptr;
    const DispWinPos* mainData = nullptr;
    const DispWinPos* fftDisp = nullptr;
    const DispWinPos* fftData = nullptr;
    const DispWinPos* winBDisp = nullptr;
    const DispWinPos* winBData = nullptr;
    std::array<std::intptr_t, 4> words26{};
    const DataItem* mulWin = nullptr;
    const WaveAreaIcon* waveArea = nullptr;
    std::intptr_t word32 = 0;
    const DataItem* dispPersist = nullptr;
};
MODULE_SLOT_COUNT(WaveDispParam, 34);
MODULE_SLOT_AT(WaveDispParam, scanRing, 8);
MODULE_SLOT_AT(WaveDispParam, dispMode, 15);
MODULE_SLOT_AT(WaveDispParam, mainDisp, 20);
MODULE_SLOT_AT(WaveDispParam, mulWin, 30);
MODULE_SLOT_AT(WaveDispParam, dispPersist, 33);

struct DispWaveEvent {
    std::intptr_t dispRequest = 0;
    std::uint8_t* fbAddr = nullptr;
    WaveDispParam param;
    int (*slot36)(int, int) = nop;
    int (*slot37)(int, int) = nop;
    int (*slot38)(int, int) = nop;
    void (*showBackground)() = nop;           // local_only_show_background
    void (*waveDisp)(const DispFrames*) = nop;  // WDisp_WaveDisp
};
MODULE_SLOT_COUNT(DispWaveEvent, 41);
MODULE_SLOT_AT(DispWaveEvent, param, 2);
MODULE_SLOT_AT(DispWaveEvent, showBackground, 39);
MODULE_SLOT_AT(DispWaveEvent, waveDisp, 40);

extern DispWaveEvent e_wav_disp;

// The display module's copy of the horizontal module's windows, which its
// parameter block points at (WDisp_SyncWindowsFromHoriz refreshes it).
struct DispWindows {
    DispWinPos mainDisp{0, 4000}, mainData{0, 4000};
    DispWinPos fftDisp{0, 1024}, fftData{0, 1024};
    DispWinPos winBDisp{0, 4000}, winBData{0, 4000};
};
extern DispWindows g_dispWindows;

int link_disp_wave_event(DispWaveEvent* table);
DispWaveEvent* get_disp_wave_event_address();
void InitDispWaveEvent();
// The parameter block and display state without the frame buffer (InitDispWaveEvent adds it).
void WDisp_InitWaveDispParam();
WaveDispParam* WDisp_GetWaveDispParam();

void Disp_EnableCh(int trace);
void Disp_CancelCh(int trace);
int Disp_CheckCh(int trace);
int Wdisp_CheckIsMultiWin();
void WDisp_SetDispChgFlag();
int WDisp_CheckDispChgFlag();
void WDisp_ClrDispChgFlag();
void WDisp_SetPersistType(int type);
void WDisp_ResetPersistDisp();
void GetExtremeValFromDisp(int* high, int* low, int trace);

void WDisp_WaveDisp(const DispFrames* frames);
void local_only_show_background();
// The display thread's pass: the windows brought up to date, then slot 40 of
// the module record with the display stack and the wave cable's shown references.
void WDisp_ThreadPass(MultFrames** dispStack);
// Back to the start state (first pass rebuilds every background); for tests.
void WDisp_ResetState();

// Pieces of the pass (exposed for tests).
int WBuff_BkgndDispBufOpt(const DispFrames* frames, const WaveWinInfo* win);
void WBuff_SyncBkgndModify(int flags, const WaveWinInfo* win);

// Trace drawing by format and style.
int CheckWaveDispType(int peak, int dots);
int CheckIsDispDot();
void WDisp_DispCurrWave(const DispFrames* frames, const WaveDispParam* param, int kind);
void WDisp_YTWave(const DispFrames* frames, const WaveDispParam* param, int kind);
void WDisp_XYWave(const DispFrames* frames, const WaveDispParam* param, int kind);
void WDisp_FFTWave(const DispFrames* frames, const WaveDispParam* param, int kind);
void WDisp_DispCurrWaveYTRun(const DispFrames* frames, const WaveDispParam* param, int kind);
void WDisp_DispCurrWaveYTStop(const DispFrames* frames, const WaveDispParam* param, int mode, int kind);
void WDisp_DispCurrWaveYTScan(const DispFrames* frames, const WaveDispParam* param, int kind);
void WDisp_DispCurrWaveXY(const DispFrames* frames, const WaveDispParam* param, int kind);
void WDisp_DispRef(const RefWaveRecord* ref, int kind);
void WDispCalMaxMin(const DispFrames* frames, const WaveDispParam* param, int kind);
// 18 samples around p (p[-8] .. p[9]) smoothed; reads only inside [begin, end).
int get_xy_data(const std::int16_t* p, const std::int16_t* begin, const std::int16_t* end);

extern DispColumnStep g_dispWavePosD;

// The XY trace colour: 0 the math trace's, 1 colour 135, 2 colour 30.
extern DataItem xy_dis_color;

// The main windows of the horizontal module's displayed-window record.
void WDisp_SyncWindowsFromHoriz(DispWindows* windows);
