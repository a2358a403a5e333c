// sin(x)/x interpolation of a frame's display window: the acquired samples of
// the window are resampled at fractional positions (phase in 1/400 sample)
// with a 30-tap sinc kernel in Q16, precomputed for 400 phases.
#pragma once

#include <array>
#include <cstdint>

#include "opt/horiz_position.h"

struct ChsWave;

inline constexpr int INTERP_PHASES = 400;
inline constexpr int INTERP_HALF_TAPS = 15;  // weights used on each side
inline constexpr int INTERP_WORK_LEN = 5000;

// The interpolation sub-table of the software-processing table.
struct InterpolateEvent {
    std::int32_t on = 0;                   // written by the horizontal window per frame
    const std::int32_t* pFdat = nullptr;   // acquisition data format
    std::int32_t zero = 0;
    const InterpParam* pParam = nullptr;   // the displayed window's interpolation parameters
    const std::int32_t* pSpsId = nullptr;
    const std::int32_t* pWinTb = nullptr;
    void (*ChsInterpolate)(ChsWave* out, const ChsWave* in) = nullptr;
};

// Keeps the sub-table and stores its slot; builds the kernel tables.
int link_interpolate_event(InterpolateEvent* table);
// The sub-table; a fatal stop (non-zero exit) while it was never linked.
InterpolateEvent* get_insert_event_address();

// 1 when the frames in hand are interpolated.
int CheckInterpolateOn();
// Interpolates CH1 and CH2 of in (each only when its buffer is set) into out
// by the displayed window's parameters; out's CH1 and CH2 start at 0.
void WData_ChsInterpolate(ChsWave* out, const ChsWave* in);
// One channel: N outputs from phase P0 in steps of Q (1/400 sample); in
// must be readable from in[-16].
void WData_Interpolate(std::int16_t* out, const std::int16_t* in, int Q, int N, int P0);
// One output value at x[0] + p/400 from x[-14] .. x[15] (x[-16] and x[-15]
// are read with weight 0); p in 1..399.
std::int16_t Interpolate(const std::int16_t* x, int p);
// Mean of n samples, rounded half away from zero.
int CalculateAvg(const std::int16_t* samples, int n);
// dst[j] = src[j] + add, 16-bit.
void VerticMovWave(std::int16_t* dst, const std::int16_t* src, int add, int n);

// The kernel tables, [phase][k], Q16; row 0 is all 0.
using InterpKernelTable = std::array<std::array<std::int32_t, 30>, INTERP_PHASES>;
const InterpKernelTable& Interp_SaL();
const InterpKernelTable& Interp_SaR();
