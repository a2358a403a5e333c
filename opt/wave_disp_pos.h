// Sample-to-column mapping: which samples of a frame fall into which column of
// the wave area (integer map while running, fractional map otherwise, a pair
// of fractional maps for the roll ring), and the column reductions.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "init/dso.h"
#include "opt/wave_area_buf_opt.h"

// A window of a frame in sample indices.
struct DispWinPos {
    std::int32_t start;
    std::int32_t length;
};

// The acquisition thread publishes the windows while the key thread draws the
// window bar from them: each word is taken whole.
inline void WDisp_PublishWinPos(DispWinPos& at, DispWinPos v)
{
    Dso_StoreWord(at.start, v.start);
    Dso_StoreWord(at.length, v.length);
}
inline DispWinPos WDisp_ReadWinPos(const DispWinPos& at)
{
    return {Dso_LoadWord(at.start),
            Dso_LoadWord(at.length)};
}

struct DispColumnStep {
    int flag;
    int first;
    int next;
    int perColumn;
    int last;
    int columns;
};

struct DispColumnMap {
    int valid;
    int firstColumn;
    float firstPos;
    float nextBoundary;
    float step;
    int lastSample;
    int columns;
};

struct ScanColumnMap {
    int segments;
    DispColumnMap first;
    DispColumnMap second;
};

// {min, max} of each envelope of a peak-detect column.
struct PeakWidth {
    int minSecond, maxSecond;
    int minFirst, maxFirst;
};

void WDisp_GetYtDotDispPos(DispColumnStep* out, const DispWinPos* disp);
void WDisp_CalcWaveDispParam(DispColumnMap* m, const DispWinPos* disp, const DispWinPos* data, int columns);
void WDisp_CalcYtDotDispPos(DispColumnMap* m, const DispWinPos* disp, const DispWinPos* data);
void WDisp_CalcFFTWaveDispParam(DispColumnMap* m, const DispWinPos* disp, const DispWinPos* data);
// ring: the seven words of the roll ring state.
void WDisp_CalcScanDotDispPos(ScanColumnMap* out, const DispWinPos* disp, const std::array<std::int32_t, 7>& ring);

// Samples taken by column x of the integer map with n samples per column.
inline int WDisp_IntColumnCount(int x, int n)
{
    if (n == 12) return (x & 1) ? 13 : 12;
    if (n == 6) return (x % 4 == 3) ? 7 : 6;
    return n;
}

// {min, max} of n samples (min starts at 1000, max at -1000); n = 0 gives the first
// sample twice. Inline: it runs once per column of every trace.
inline void WDisp_CalcWaveWidth(WaveWidth* out, const std::int16_t* samples, int n)
{
    WAVE_ASSERT(nullptr != out, "((void *)0) != pSpaceWidth");
    WAVE_ASSERT(nullptr != samples, "((void *)0) != pt_buf");
    WAVE_ASSERT(n >= 0, "cnt >= 0");
    if (n == 0) {
        out->min = out->max = samples[0];
        return;
    }
    int lo = 1000, hi = -1000;
    for (int i = 0; i < n; ++i) {
        lo = samples[i] < lo ? samples[i] : lo;
        hi = samples[i] > hi ? samples[i] : hi;
    }
    out->min = lo;
    out->max = hi;
}
// A column's range joined to the previous column's so that a vector trace has no
// gaps. Inline beside the reduction above.
inline void WDisp_CalcCurrRowDispWidth(WaveWidth* out, const WaveWidth* cur, const WaveWidth* prev)
{
    WAVE_ASSERT((nullptr != out) && (nullptr != cur) && (nullptr != prev),
                "(((void *)0) != pCurrDispWidth) && (((void *)0) != pCurrWaveWidth) && (((void *)0) != pPrevWaveWidth)");
    if (cur->min < prev->min) {
        out->min = cur->min;
        out->max = cur->max >= prev->min ? cur->max : prev->min - 1;
    } else if (cur->min <= prev->max) {
        out->min = cur->min;
        out->max = cur->max;
    } else {
        out->min = prev->max + 1;
        out->max = cur->max;
    }
}
void WDate_CheckPeakInfo(PeakWidth* out, const std::int16_t* samples, int pairs);
void WDisp_CalcCurrPeakRowDispWidth(PeakWidth* cur, const PeakWidth* prev);
// A reference's saved display window as drawn over the current width.
DispWinPos WDisp_RefDispWindow(DispWinPos saved, bool menuShown);
