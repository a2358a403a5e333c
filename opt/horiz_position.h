// The horizontal window: which acquired samples a frame shows and how (trigger
// position, the FPGA's fixed trigger latencies, filter delay and the frame's
// TDC reading), whether interpolation runs and with which phase and step, the
// zoom limits against the acquisition time base, and the FFT window.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "opt/module_table.h"

struct InterpParam {
    std::int32_t startSample = 0;
    std::int32_t startPhase = 0;   // 1/400 sample
    std::int32_t lead = 0;         // leading output points
    std::int32_t outCount = 0;
    std::int32_t winSamples = 0;
    std::int32_t step = 0;         // 1/400 sample per output point
};
struct HorizDispWin {
    std::int32_t head = 400;
    std::int32_t length = 3200;
    std::int32_t validHead = 400;
    std::int32_t validLength = 3200;
    std::int32_t dispLength = 3200;
    InterpParam interp{};
    std::int32_t startOffset = 0;
};
static_assert(sizeof(HorizDispWin) == 12 * 4);

#pragma pack(push, 4)
struct HorizPositionEvent {
    std::int32_t zero = 0;              // 0
    std::int32_t tdc = 0;               // 1 the frame's TDC value
    std::int32_t acqTb = 0;             // 2
    std::int32_t acqFineTb = 0;         // 3
    std::int32_t fdat = 0;              // 4
    std::int64_t acqHorizTime = 0;      // 5, 6
    std::int32_t acqPoints = 4000;      // 7
    HorizDispWin win{};                 // 8..19
    std::array<std::int32_t, 4> reserved{};  // 20..23
    std::int64_t* pHorizTrigTime = nullptr;  // 24
    std::int64_t* pHorizTime2 = nullptr;     // 25
    std::int32_t* pSpsId = nullptr;          // 26
    std::int32_t* pWinTb = nullptr;          // 27
    std::int32_t* pStoreDepth = nullptr;     // 28
    std::int32_t* pScan = nullptr;           // 29
    std::int32_t dataCntAfterTrig = 0;       // 30
    void (*HorizCalculate)(std::int32_t* interpOn, HorizDispWin* win) = nop;  // 31
};
#pragma pack(pop)
static_assert(offsetof(HorizPositionEvent, acqHorizTime) == 5 * 4);
static_assert(offsetof(HorizPositionEvent, win) == 8 * 4);
static_assert(offsetof(HorizPositionEvent, pHorizTrigTime) == 24 * 4);

// The FFT window over the 1024 bins: the part the screen shows and the part of
// it inside the spectrum.
struct FFTDispWin {
    std::int32_t head = 0;
    std::int32_t length = 1024;
    std::int32_t validHead = 0;
    std::int32_t validLength = 1024;
};
struct FFTHorizEvent {
    const std::int32_t* pPos = nullptr;   // DsoSetup.mathFftHorizPos
    const std::int32_t* pZoom = nullptr;  // DsoSetup.mathFftFactor
    FFTDispWin win{};
    std::int32_t spare = 0;
    void (*FFTHorizCal)(FFTDispWin* win) = nop;  // WHoriz_FFTHorizCal
};
// FFT points shown by zoom 0..3.
inline constexpr std::array<std::int32_t, 4> iFFTWinWidth{1024, 512, 205, 102};

extern HorizPositionEvent& e_horiz;
int link_horiz_position_event(HorizPositionEvent* table);
HorizPositionEvent* get_horiz_position_event_address();
// Start-up: the record's pointers into the setup and its first values.
void InitHorizPositionEvent();

void Horiz_HorizCalculate(std::int32_t* interpOn, HorizDispWin* win);
int link_fft_horiz_event(FFTHorizEvent* table);
void InitFFTHorizEvent(FFTHorizEvent* table);
// The FFT window from the FFT position and zoom, clipped to the 1024 bins;
// the display draws the spectrum through it.
void WHoriz_FFTHorizCal(FFTDispWin* win);
// The same head and length, unclipped.
void WHoriz_GetFFTDispWin(FFTDispWin* win);
void Horiz_DispWinChg();
void Horiz_DispWinPos(std::int32_t* interpOn, HorizDispWin* win);
int Horiz_GetDispDataLenRun(std::int64_t n);
void WHoriz_GetDispDataLen(int dispTB, int acqTB, int dispLen, std::int64_t validAcq, std::int32_t* win, std::int32_t* disp);
int Horiz_CalcDispTbDownLimit(std::int64_t n, int dispTB, int acqTB);
int Horiz_CalcDispTbUpLimit(std::int64_t n, int dispTB, int acqTB);
void WHoriz_CalInterpolateParam(InterpParam* p, float pos, int step, int R, int n, int outTotal);
void WHoriz_CalculateValidWin(HorizDispWin* w, int R);
std::int64_t Calc_GetTrigTimeOffsetForTrigType();
std::int64_t Calc_GetFixTrigOff(int filt, int c125, int single);
std::int64_t Calc_GetFilterOffset();
std::int64_t Calc_GetHorizMdfVal();
int Horiz_ConvertTrigHorizPosToDispHead(int position);

int Dso_GetAcqTB();
int Dso_GetDispTB();
int Dso_GetAcqFDAT();
std::int64_t Dso_GetAcqHorizTime();
std::int64_t Dso_GetDispHorizTime();
int Dso_GetAcqFineTB();
void Dso_SetAcqFineTB(int id);
int Horiz_GetDispUnitDivDotNum();
int Horiz_GetDispUnitLineDotNum();
int Horiz_GetDispTotalDotNum();
int Horiz_GetSoftDitheringDotNum();
std::int64_t Horiz_GetValidAcqDataN_Run();
int Horiz_GetValidDispDataN_Run();
int Horiz_GetDispAcqDataHead();
// The window bar's ranges of the last calculation: the part of the record on
// the screen and the record itself, in samples.
struct HorizWinRange {
    std::int32_t head;
    std::int32_t length;
};
void Horiz_GetWinInfo(HorizWinRange* window, HorizWinRange* record);
int Horiz_CheckWinChg();
void Horiz_ResetWinChgFlag();
int check_is_max_zoom_reached();
double Horiz_GetInterpolateRate();
// The active TDC table (50 offsets in ps); null: no TDC correction.
void HorizOpt_SetTdc(const std::array<std::int32_t, 50>* table);
// The active table's offset for a frame's TDC value (0 without a table or
// for a value past its 50 entries).
int Horiz_GetTdcOffsetPs(int tdc);
// 1 while the TDC table in use holds any offset (a table was loaded).
int Horiz_TdcTableInUse();
