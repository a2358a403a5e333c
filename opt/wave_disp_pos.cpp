/*
 * Works out which samples of a frame fall into which screen column: an integer step for running
 * traces, a fractional map otherwise, and up to two fractional maps for the roll ring. The
 * fractional variants all go through WDisp_CalcWaveDispParam, which marks a map invalid when
 * nothing is visible. Results go only to the caller's objects, and no state is kept here.
 */
#include "opt/wave_disp_pos.h"

#include <algorithm>
#include <cstdint>

void WDisp_GetYtDotDispPos(DispColumnStep* out, const DispWinPos* disp)
{
    const int columns = WINC_AREA_ROW_CNT;
    out->flag = 0;
    out->first = disp->start;
    // The division drops the remainder: 4000 samples over 640 columns give 6, and
    // WDisp_IntColumnCount makes up for it with a seventh sample in every fourth column. Fewer
    // samples than columns give 0, which sends WDisp_DispCurrWaveYTRun to the fractional map.
    out->perColumn = columns > 0 ? disp->length / columns : 0;
    out->next = out->first + out->perColumn;
    out->last = disp->start + disp->length - 1;
    out->columns = columns;
}

void WDisp_CalcWaveDispParam(DispColumnMap* m, const DispWinPos* disp, const DispWinPos* data, int columns)
{
    WAVE_ASSERT(nullptr != data, "((void *)0) != pDataWinPos");
    WAVE_ASSERT(nullptr != disp, "((void *)0) != pWaveWinPos");
    const int dF = data->start, dL = data->start + data->length - 1, wL = disp->start + disp->length - 1;
    m->step = columns > 0 ? static_cast<float>(disp->length) / static_cast<float>(columns) : 0.0f;
    // An empty or reversed window puts nothing on the screen.
    if (!(m->step > 0.0f) || data->length <= 0) {
        // The position fields keep what they held, so valid has to be tested before they are used.
        m->valid = 0;
        return;
    }
    if (disp->start < dF) {
        if (wL < dF) {
            m->valid = 0;
            return;
        }
        // The data begins inside the window, so the columns before it stay blank. Window {0,
        // 1000}, data {250, 500} and 500 columns give step 2, first column 125, next boundary 252
        // and last sample 749.
        m->firstColumn = static_cast<int>(static_cast<float>(dF - disp->start) / m->step);
        m->firstPos = static_cast<float>(dF);
        m->nextBoundary = static_cast<float>(m->firstColumn + 1) * m->step + static_cast<float>(disp->start);
        m->lastSample = std::min(wL, dL);
        m->valid = 1;
    } else if (disp->start < dL) {
        if (wL < dF) {
            m->valid = 0;
            return;
        }
        m->firstColumn = 0;
        m->firstPos = static_cast<float>(disp->start);
        m->nextBoundary = static_cast<float>(disp->start) + m->step;
        m->lastSample = std::min(wL, dL);
        m->valid = 1;
    } else {
        // A window starting at or after the last data sample shows nothing.
        m->valid = 0;
    }
}

void WDisp_CalcYtDotDispPos(DispColumnMap* m, const DispWinPos* disp, const DispWinPos* data)
{
    WDisp_CalcWaveDispParam(m, disp, data, WINC_AREA_ROW_CNT);
    m->columns = WINC_AREA_ROW_CNT;
}

void WDisp_CalcFFTWaveDispParam(DispColumnMap* m, const DispWinPos* disp, const DispWinPos* data)
{
    m->columns = WINC_AREA_ROW_CNT;
    WAVE_ASSERT(nullptr != data, "((void *)0) != pValidDataWin");
    WAVE_ASSERT(nullptr != disp, "((void *)0) != pWaveDispWin");
    WDisp_CalcWaveDispParam(m, disp, data, WINC_AREA_ROW_CNT);
}

void WDisp_CalcScanDotDispPos(ScanColumnMap* out, const DispWinPos* disp, const std::array<std::int32_t, 7>& ring)
{
    const int f = ring[0], lead = ring[2], w = ring[3], s = ring[5], n = ring[6];
    out->first.columns = WINC_AREA_ROW_CNT;
    out->second.columns = WINC_AREA_ROW_CNT;
    const int e = w + lead;
    DispWinPos data{};
    // True when the gap after the write position runs past the ring's end, leaving one piece. With
    // s 0, n 1000, w 950 and lead 100 it is samples 50 to 949; with w 400 the pieces are 0 to 399
    // and 500 to 999.
    if (e > s + n) {
        data = {e - n, w - (e - n)};
        out->segments = 1;
    } else {
        data = {s, w - s};
        // Segment count 0 still leaves the first map usable; only the tail is dropped.
        out->segments = f != 0 ? 0 : 2;
    }
    WDisp_CalcWaveDispParam(&out->first, disp, &data, WINC_AREA_ROW_CNT);
    if (out->segments == 2) {
        const DispWinPos tail{e, s + n - e};
        WDisp_CalcWaveDispParam(&out->second, disp, &tail, WINC_AREA_ROW_CNT);
    } else {
        out->second.valid = 0;
    }
}

void WDate_CheckPeakInfo(PeakWidth* out, const std::int16_t* samples, int pairs)
{
    // At least one pair is read, even when the caller passes 0.
    pairs = std::max(pairs, 1);
    PeakWidth p{10000, -10000, 10000, -10000};
    for (int i = 0; i < pairs; ++i) {
        const int first = samples[2 * i], second = samples[2 * i + 1];
        p.minSecond = std::min(p.minSecond, second);
        p.maxSecond = std::max(p.maxSecond, second);
        p.minFirst = std::min(p.minFirst, first);
        p.maxFirst = std::max(p.maxFirst, first);
    }
    *out = p;
}

namespace {
// Stretches a range to touch the previous one: after 10 to 20, a range of 30 to 40 becomes 20 to
// 40. Overlapping ranges stay as they are.
void join_envelope(int& curMin, int& curMax, int prevMin, int prevMax)
{
    if (curMax < prevMin) curMax = prevMin;
    else if (curMin > prevMax) curMin = prevMax;
}
}  // namespace

void WDisp_CalcCurrPeakRowDispWidth(PeakWidth* cur, const PeakWidth* prev)
{
    join_envelope(cur->minSecond, cur->maxSecond, prev->minSecond, prev->maxSecond);
    join_envelope(cur->minFirst, cur->maxFirst, prev->minFirst, prev->maxFirst);
}

DispWinPos WDisp_RefDispWindow(DispWinPos saved, bool menuShown)
{
    if (menuShown) return saved;
    // The saved window comes from a file: worked in 64 bits and held in a word.
    const std::int64_t wide = std::int64_t{6} * saved.length / 5;
    // Widens by a fifth about the centre: {1000, 1000} becomes {900, 1200}.
    const std::int64_t start = std::int64_t{saved.start} + saved.length / 2 - wide / 2;
    auto word = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return {word(start), word(wide)};
}
