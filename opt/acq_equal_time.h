// Equivalent-time acquisition of the fastest time bases: repeated triggered
// frames, each with its own place of the trigger between two sample clocks
// (its TDC value), are queued and merged into one trace finer than the
// sample period.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include "opt/horiz_position.h"
#include "opt/mem_manage.h"

inline constexpr int EQUAL_ACQ_QUEUE_LEN = 200;
inline constexpr int EQUAL_ACQ_FRAMES_MAX = 30;
inline constexpr int RECYCLE_TDC_LEN = 3000;
inline constexpr int TDC_STEPS = 50;  // TDC values per sample clock

struct EqualAcqQueue {
    std::array<ChsWave, EQUAL_ACQ_QUEUE_LEN> chs{};
    std::array<std::int32_t, EQUAL_ACQ_QUEUE_LEN> tdc{};
    std::array<std::int32_t, EQUAL_ACQ_QUEUE_LEN> ref{};
    std::int32_t size = 0;   // frames to collect
    std::int32_t count = 0;  // frames queued (and the reference index)
    std::int32_t kind = 0;
    std::int32_t refMin = 0;
    std::int32_t refMax = 0;
    float refStep = 1.0f;
};

// Frames to merge at a window time base (one channel acquired or two), at
// most EQUAL_ACQ_FRAMES_MAX; 0: the time base has no equivalent time.
int Acq_EqualAcqFramesFor(int windowTb, int singleChannel);

// Sets up a collection for the current window time base and format; the
// queue keeps both, so a frame of other settings is recognised.
void Acq_LoginEqualAcq();
// Returns the queued frames' buffers to the pool.
void Acq_LogoutEqualAcq();
// 1 when the queue was set up for this window time base and format.
int Acq_CheckEqualAcqLoggedFor(int windowTb, int fdat);

void InitEqualAcqQueue();
void PushEqualAcqQueue(const ChsWave* chs, int tdc);  // the queue owns the buffers
int CheckEqualAcqQueueIsFull();
int CheckEqualAcqQueueIsEmpty();
ChsWave* PopEqualAcqQueue();  // null when empty
void ReturnEqualAcqQueueBuf();
void PushEqualAcqQueueRef(int value);
void PushEqualAcqQueueRefComplete();
int GetEqualAcqQueueRef();
int GetEqualAcqQueueRefMin();
int GetEqualAcqQueueRefMax();
float GetEqualAcqQueueRefStep();
void SetEqualAcqQueueSize(int n);
int GetEqualAcqQueueSize();
// 0 when a queued frame has this TDC value already, else 1.
int Check_TdcIsValid(int tdc);
int Acq_CheckEqualTypeIsTdc();
const EqualAcqQueue& Acq_GetEqualAcqQueue();

// Merges the queued frames into `out` (buffers borrowed here by the format
// of the collection) at the present horizontal window, returns the queued
// buffers and empties the queue. 0 when the pool had no buffers (the queue
// is emptied all the same).
int DoEqualAcqQueue(ChsWave* out);

// The ring of the last TDC values.
void Acq_InitRecycleTdc();
void Acq_PushRecycleTdc(int tdc);
int Acq_PopRecycleTdc();  // oldest; 0 when empty
int Acq_CheckRecycleTdcIsFull();
int Acq_CheckRecycleTdcIsEmpty();
int Acq_GetRecycleTdcMin();
int Acq_GetRecycleTdcMax();
int Acq_GetRecycleTdcAvg();

// Samples by which a frame's record lies later than the frame the window was
// placed for. With a TDC table in use the table places it: `tablePlacePs` is
// the window frame's table offset less this frame's. Without one the TDC
// value stands for the middle of its step in the clock period.
double Acq_EqualFrameShift(int tdc, std::int64_t samplePeriodPs, int clockPeriodPs, std::optional<int> tablePlacePs);

// One frame of a merge: its buffer, start index and shift in samples.
struct EqualFrame {
    const std::int16_t* samples = nullptr;
    std::int32_t start = 0;
    double shift = 0.0;
};
// Places every sample of every frame (buffer index 0, the TDC word, left
// out) at the output point of its time, with the output points of the
// interpolation window `p` (output j at window position startSample +
// (startPhase + j * step) / 400); points several samples fall on take their
// mean, points none falls on are drawn straight between their neighbours.
// Writes out[p.lead ..] as the interpolation would; false when no sample
// fell in the window (out untouched).
bool Acq_MergeFramesByOffset(std::span<const EqualFrame> frames, const InterpParam& p, int bufLen, std::int16_t* out);
// The merge's output from its per-point sums and sample counts, `margin`
// points beyond each end of `out`: each point with samples their rounded
// mean, the points between drawn straight, the ends held at the nearest
// value. `out` keeps what it had when no point has a sample.
void Acq_FillEqualPoints(std::span<const std::int32_t> sums, std::span<const std::int32_t> counts, int margin,
                         std::span<std::int16_t> out);

// The output point a sample falls on, `d` samples after output point 0 at
// `pitch` samples an output point: std::lround(d / pitch) bit for bit, from a
// product with `perPitch` = 1 / pitch (the merge's inner loop; a division is
// several times a multiply). The product y is within 3.01 * 2^-53 * |y| of
// the rounded quotient, so both round to the same point unless y lies within
// |y| * 2^-50 of a half; only there, and for |y| past 2^49 or NaN, is the
// quotient itself taken.
#if defined(__FAST_MATH__)
#error "the point's rounding needs IEEE additions: (y + 1.5 * 2^52) - 1.5 * 2^52"
#endif
inline std::int64_t Acq_EqualPointOf(double d, double pitch, double perPitch)
{
    const double y = d * perPitch;
    const double k = (y + 0x1.8p52) - 0x1.8p52;  // y to the nearest integer, for |y| < 2^51
    const double frac = y - k;                    // exact
    // The bound is below 0 past |y| = 2^49 and compares false for NaN: those
    // take the quotient too.
    if (std::abs(frac) < 0.5 - std::abs(y) * 0x1p-50) return static_cast<std::int64_t>(k);
    return std::lround(d / pitch);
}
