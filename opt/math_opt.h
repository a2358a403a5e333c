// The math trace: the point-by-point combination of CH1 and CH2 (add, both
// differences, product, both quotients) over the displayed window or the
// roll ring's new span, the hand-over of 2048 samples to the FFT in the FFT
// format, and the math trace's scale per division.
#pragma once

#include <array>
#include <cstdint>

#include "opt/module_table.h"

struct ChWave;
struct ChsWave;
struct HorizDispWin;
struct ScanRingParam;

inline constexpr int MATH_TYPE_ADD = 0;
inline constexpr int MATH_TYPE_DEC12 = 1;
inline constexpr int MATH_TYPE_DEC21 = 2;
inline constexpr int MATH_TYPE_MULT = 3;
inline constexpr int MATH_TYPE_DIV12 = 4;
inline constexpr int MATH_TYPE_DIV21 = 5;
inline constexpr int MATH_TYPE_FFT = 6;

// The math sub-table at the head of the software-processing table.
struct MathEvent {
    std::int32_t shown = 0;                        // the math trace is shown
    std::array<std::int32_t, 2> spare1{};
    const std::int32_t* mathDisp = nullptr;        // the math trace's ChannelSetup.disp
    const std::int32_t* mathMode = nullptr;        // DsoSetup.mathMode
    const std::int32_t* acqScan = nullptr;         // DsoSetup.acqScan
    const std::int32_t* dispFormat = nullptr;      // DsoSetup.dispFormat
    const std::int32_t* fftSrc = nullptr;          // DsoSetup.mathFftSrc
    const std::int32_t* fftWin = nullptr;          // DsoSetup.mathFftWin
    const ScanRingParam* scanRing = nullptr;       // the roll ring of the acquisition record
    const HorizDispWin* window = nullptr;          // the displayed window of the horizontal sub-table
    void (*calc)(ChWave* math, ChsWave* chs) = nop;  // WData_Math
};

int link_math_event(MathEvent* table);
// The bound sub-table; a fatal stop (non-zero exit) when it never was.
MathEvent* get_math_event_address();
// Start-up wiring of the sub-table's pointers into the setup and the records.
void InitMathEvent();
// The math trace is shown: the shown flag refreshed from the setup word.
int Math_CheckShown();

// The math trace of one frame by the display format and math type; the math
// start index is 0 afterwards.
void WData_Math(ChWave* math, ChsWave* chs);

// Normal forms over the valid part of the displayed window: 0 done, -1 when a
// buffer or the window is missing.
int math_add(ChWave* math, ChsWave* chs, const HorizDispWin* win);
int math_dec12(ChWave* math, ChsWave* chs, const HorizDispWin* win);
int math_dec21(ChWave* math, ChsWave* chs, const HorizDispWin* win);
int math_mult(ChWave* math, ChsWave* chs, const HorizDispWin* win);
int math_div12(ChWave* math, ChsWave* chs, const HorizDispWin* win);
int math_div21(ChWave* math, ChsWave* chs, const HorizDispWin* win);
// Roll forms over the span the last roll read added.
int math_add_scan_mode(ChWave* math, ChsWave* chs, const ScanRingParam* ring);
int math_dec12_scan_mode(ChWave* math, ChsWave* chs, const ScanRingParam* ring);
int math_dec21_scan_mode(ChWave* math, ChsWave* chs, const ScanRingParam* ring);
int math_mult_scan_mode(ChWave* math, ChsWave* chs, const ScanRingParam* ring);
int math_div12_scan_mode(ChWave* math, ChsWave* chs, const ScanRingParam* ring);
int math_div21_scan_mode(ChWave* math, ChsWave* chs, const ScanRingParam* ring);
// The spectrum of source 0 (CH1) or 1 (CH2) into the first 1024 math points;
// -1 when a buffer is missing or too short for the 2048 samples.
int math_fft(ChWave* math, ChsWave* chs, int source, int window, const HorizDispWin* win);

// The channel settings a frame is taken with, noted for each frame: while
// stopped the math of the held frame works with them, math on or off then.
void Math_RecordFrameSettings();
// The automatic scale from the present volts/div of both channels.
void Math_SetWaveScale();
// The scale per division in use: microvolts for add, subtract and divide,
// square millivolts for multiply; nothing written for FFT. Returns the type.
int Math_GetWaveScale(std::int64_t* scale);
// The scale one step down (0), one step up (1) or back to automatic (2).
void Math_AdjustWaveScale(int direction);

// Tests: the scale indices and the captured operands.
int Math_GetScaleId();
int Math_GetCenterScaleId();
void Math_ResetState();
