/*
 * Reduces sample arrays to extremes, rounded means and level crossings, and uses the crossings to
 * classify a signal and to steady the trace horizontally. For the latter,
 * SignANL_CalcHorizDithering picks the crossing that belongs to the trigger, pushes it into a ring
 * of recent positions and, once the ring is full, derives a shift from its distance to the ring's
 * average. SoftHorizDitheringInit starts that history afresh, and the calculation calls it itself
 * when a trace is unusable. The ring is shared between threads under a recursive lock; the running
 * extreme pair is separate and made of atomics.
 */
#include "opt/signal_analysis.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "init/dso.h"
#include "opt/wave_soft_event.h"
#include "opt/file_opt.h"

namespace {

// The running extreme pair: written by the display thread, read and reset by the key thread.
// Each word is read and written whole.
std::atomic<int> m_extremeMin{1000};
// The pair starts inverted, 1000 and -1000, so the first push replaces both ends as long as its
// minimum is below 1000 and its maximum above -1000.
std::atomic<int> m_extremeMax{-1000};
std::atomic<int> s_bExtremeQEmpty{1};

// Dithering state: acquisition thread only.
RecycleHoriz m_recycleHoriz{};
// The key thread resets the ring and the marker flag while the acquisition
// thread uses them: the ring is taken under its lock, the flag whole.
std::recursive_mutex m_recycleHorizLock;
std::atomic<int> m_bForceMovSoftDithering{0};

// This is both the size of the crossing buffer and the mark of an unusable trace: a full buffer
// means there may be more crossings than were stored.
constexpr int kDitherMaxCross = 15;

bool in_dead_band(int64_t d) { return d >= -SIGN_ANL_DEAD_BAND && d <= SIGN_ANL_DEAD_BAND; }

template <typename T>
void extremes(const T* s, int count, int64_t& mn, int64_t& mx)
{
    // Reads the first sample unconditionally, so count must be at least 1. The results are 64 bits
    // wide so that max - min of int32 samples cannot overflow.
    mn = mx = s[0];
    for (int i = 1; i < count; ++i) {
        mn = std::min<int64_t>(mn, s[i]);
        mx = std::max<int64_t>(mx, s[i]);
    }
}

// The crossing scan shared by the int32 and int16 finders: the dead band is
// around the level, and a crossing is the first sample beyond the band on the
// other side of the level from the last sample beyond it.
template <typename T>
int scan_crossings(const T* s, int count, int64_t level, int32_t* out, int* outFirstDir, int maxNum)
{
    int stored = 0;
    int64_t prev = s[0] - level;
    for (int i = 0; i < count && stored < maxNum; ++i) {
        const int64_t d = s[i] - level;
        if (in_dead_band(d)) continue;
        // Opposite signs mean that the signal changed sides. With level 0 and samples -10, 2, 8,
        // the 2 is skipped as inside the band, and 8 * -10 is negative, so index 2 is stored as a
        // rising crossing.
        if (d * prev < 0) {
            if (stored == 0 && outFirstDir != nullptr) *outFirstDir = s[i] >= level ? 1 : 0;
            out[stored++] = i;
            if (stored >= maxNum) break;
        }
        prev = d;
    }
    return stored;
}

// Rounds halves away from zero on both sides, where plain division would cut them off: 7 over 2
// gives (7 + 1) / 2 = 4, and -7 over 2 gives (-7 - 1) / 2 = -4.
int64_t mean_rounded(int64_t sum, int64_t count)
{
    const int64_t half = count >> 1;
    return sum > 0 ? (sum + half) / count : (sum - half) / count;
}

// max - min of samples [from, from + len); len > 0.
int64_t span_of(const int32_t* s, int from, int len)
{
    int64_t mn = 0, mx = 0;
    extremes(s + from, len, mn, mx);
    return mx - mn;
}

}  // namespace

int GetSumI32(const int32_t* samples, int count)
{
    if (samples == nullptr || count <= 0) return 0;
    int64_t sum = 0;
    for (int i = 0; i < count; ++i) sum += samples[i];
    // The sum is built in 64 bits but returned as int, so callers must keep the total within the
    // int range.
    return static_cast<int>(sum);
}

void GetExtremeValue(const int32_t* samples, int count, int32_t* outMin, int32_t* outMax, int32_t* outRange)
{
    // With empty input the outputs are left untouched, so the caller has to preset them if it
    // reads them regardless.
    if (samples == nullptr || count <= 0) return;
    int64_t mn = 0, mx = 0;
    extremes(samples, count, mn, mx);
    if (outMin) *outMin = static_cast<int32_t>(mn);
    if (outMax) *outMax = static_cast<int32_t>(mx);
    if (outRange) *outRange = static_cast<int32_t>(mx - mn);
}

void GetExtremeValueI16(const int16_t* samples, int count, int16_t* outMin, int16_t* outMax, int16_t* outRange)
{
    if (samples == nullptr || count <= 0) return;
    int64_t mn = 0, mx = 0;
    extremes(samples, count, mn, mx);
    if (outMin) *outMin = static_cast<int16_t>(mn);
    if (outMax) *outMax = static_cast<int16_t>(mx);
    if (outRange) *outRange = static_cast<int16_t>(mx - mn);
}

int GetAverageValue(const int32_t* samples, int count)
{
    if (samples == nullptr || count <= 0) return 0;
    int64_t sum = 0;
    for (int i = 0; i < count; ++i) sum += samples[i];
    return static_cast<int>(mean_rounded(sum, count));
}

int FindCrossZero(const int32_t* samples, int count, int32_t* outIndex, int maxNum)
{
    if (samples == nullptr || count <= 0) return -1;
    if (outIndex == nullptr) return -2;
    int64_t mn = 0, mx = 0;
    extremes(samples, count, mn, mx);
    if (mx - mn <= SIGN_ANL_FLAT_RANGE) return -1;
    const int64_t mid = (mn + mx) / 2;
    return scan_crossings(samples, count, mid, outIndex, nullptr, maxNum);
}

int FindCrossSetValI16(const int16_t* samples, int count, int useMid, int level, int32_t* outIndex,
                       int* outFirstDir, int maxNum)
{
    if (outIndex == nullptr) return -2;
    if (samples == nullptr || count <= 0) return -1;
    int64_t mn = 0, mx = 0;
    extremes(samples, count, mn, mx);
    // The shift rounds the mid level down, whereas FindCrossZero divides and rounds towards zero:
    // for -20 and 1 this gives -10, and there it gives -9.
    const int64_t lev = useMid ? (mx + mn) >> 1 : level;
    if (lev < mn || lev > mx || mx - mn <= SIGN_ANL_FLAT_RANGE) return -1;
    return scan_crossings(samples, count, lev, outIndex, outFirstDir, maxNum);
}

int FindCrossZeroI16(const int16_t* samples, int count, int32_t* outIndex, int* outFirstDir, int maxNum)
{
    return FindCrossSetValI16(samples, count, 1, 0, outIndex, outFirstDir, maxNum);
}

void WDTBufToI32(int32_t* dst, const int16_t* src, int count)
{
    if (dst == nullptr || src == nullptr) return;
    for (int i = 0; i < count; ++i) dst[i] = src[i];
}

// Asks for four crossings, which bound three half periods. The square test uses the last two of
// them; the sine test uses one full period, starting at the first or the second crossing.
int GetSignalType(const int32_t* samples, int count)
{
    int32_t c[4]{};
    if (FindCrossZero(samples, count, c, 4) < 4) return SIGNAL_TYPE_NONE;

    // Square: both half periods, less a tenth at each end, are flat within 12.
    bool square = true;
    for (int h = 1; h <= 2 && square; ++h) {
        // Cutting a tenth from each end keeps the edges out of the flatness test: crossings at 100
        // and 200 give e = 10, so samples 110 to 189 are checked.
        const int e = (c[h + 1] - c[h]) / 10;
        const int from = c[h] + e;
        const int len = (c[h + 1] - e) - from;
        if (len <= 0) return SIGNAL_TYPE_NONE;
        square = span_of(samples, from, len) <= 12;
    }
    if (square) return SIGNAL_TYPE_SQUARE;

    // Sine: one period starting where the maximum comes before the minimum.
    int start = c[0];
    int period = c[2] - c[0];
    int64_t mn = 0, mx = 0;
    extremes(samples + start, period, mn, mx);
    const auto firstOf = [&](int64_t v) {
        return static_cast<int>(std::find(samples + start, samples + start + period, v) - (samples + start));
    };
    // A minimum ahead of the maximum means that the period began on a falling crossing. Moving on
    // by half a period to the second crossing makes it start rising, as the sine model below does.
    if (firstOf(mn) < firstOf(mx)) {
        start = c[1];
        period = c[3] - c[1];
        extremes(samples + start, period, mn, mx);
    }
    if (period <= 99) return SIGNAL_TYPE_NONE;
    const int64_t amp = (mx - mn) >> 1;
    const int64_t mid = amp + mn;
    // About a hundred points are compared: a period of 250 gives a step of 3. The check for
    // periods up to 99 above guarantees a step of at least 1, without which the loop would not
    // end.
    const int step = (period + 50) / 100;
    for (int i = 0; i < period; i += step) {
        const double expected = static_cast<double>(amp) * std::sin(6.28 / period * i) + static_cast<double>(mid);
        // The cast drops the fraction, so a deviation just below 9 still passes. The tolerance is
        // in sample units and does not grow with the amplitude.
        const auto err = static_cast<int64_t>(samples[start + i] - expected);
        if (std::llabs(err) > 8) return SIGNAL_TYPE_OTHER;
    }
    return SIGNAL_TYPE_SIN;
}

int SignANL_FindPulse(const int16_t* samples, int count, int threshold, int window, int* outIndex)
{
    if (samples == nullptr || window <= 0) return 0;
    // With 10 samples and a window of 4, the starts run from 0 to 5 and the last sample read is 8.
    // A trace no longer than the window gives 0 without being examined.
    for (int i = 0; i < count - window; ++i) {
        const int ref = samples[i];
        for (int j = i; j < i + window; ++j) {
            const int d = samples[j] - ref;
            if (d >= threshold || d <= -threshold) {
                if (outIndex) *outIndex = j;
                return 1;
            }
        }
    }
    return 0;
}

void InitExtremeQueue()
{
    m_extremeMin = 1000;
    m_extremeMax = -1000;
    s_bExtremeQEmpty = 1;
}

void PushToExtremeQueue(ExtremePair pair)
{
    // This widens the running pair and queues nothing: pushing {-5, 40} after {-20, 10} leaves
    // {-20, 40}. The empty flag is cleared after both extremes are stored.
    m_extremeMax = std::max(m_extremeMax.load(), pair.max);
    m_extremeMin = std::min(m_extremeMin.load(), pair.min);
    s_bExtremeQEmpty = 0;
}

// Copies the pair without removing it or setting the empty flag; InitExtremeQueue does the
// resetting.
void PopFromExtremeQueue(ExtremePair* out)
{
    if (out) *out = {m_extremeMin.load(), m_extremeMax.load()};
}

int CheckExtremeQIsEmpty() { return s_bExtremeQEmpty; }

void SingANL_InitRecycleHoriz()
{
    std::lock_guard g(m_recycleHorizLock);
    m_recycleHoriz = RecycleHoriz{};
}

void SingANL_PushRecycleHoriz(int value)
{
    std::lock_guard g(m_recycleHorizLock);
    // A full ring drops its oldest position first, so it holds the latest 20. These helpers take
    // the lock again, which is why the mutex is recursive.
    if (SingANL_CheckRecycleHorizIsFull()) SingANL_PopRecycleHoriz();
    m_recycleHoriz.writeIndex = (m_recycleHoriz.writeIndex + 1) % RECYCLE_HORIZ_SIZE;
    m_recycleHoriz.values[m_recycleHoriz.writeIndex] = value;
    ++m_recycleHoriz.count;
}

int SingANL_PopRecycleHoriz()
{
    std::lock_guard g(m_recycleHorizLock);
    // An empty ring returns 0, which looks the same as a stored 0, so callers that care must check
    // for emptiness first.
    if (SingANL_CheckRecycleHorizIsEmpty()) return 0;
    m_recycleHoriz.readIndex = (m_recycleHoriz.readIndex + 1) % RECYCLE_HORIZ_SIZE;
    --m_recycleHoriz.count;
    return m_recycleHoriz.values[m_recycleHoriz.readIndex];
}

int SingANL_CheckRecycleHorizIsFull()
{
    std::lock_guard g(m_recycleHorizLock);
    return m_recycleHoriz.count >= RECYCLE_HORIZ_SIZE ? 1 : 0;
}
int SingANL_CheckRecycleHorizIsEmpty()
{
    std::lock_guard g(m_recycleHorizLock);
    return m_recycleHoriz.count <= 0 ? 1 : 0;
}

int SingANL_GetRecycleHorizAvg()
{
    // Only a full ring is averaged, so every slot holds a position.
    std::lock_guard g(m_recycleHorizLock);
    return GetAverageValue(m_recycleHoriz.values, RECYCLE_HORIZ_SIZE);
}

void SoftHorizDitheringInit()
{
    // The marker file is looked up on each call, including those made after an unusable trace.
    m_bForceMovSoftDithering.store(CheckFileIsExist("/soft2.mov"));
    SingANL_InitRecycleHoriz();
}

int SignANL_ChkManualForceMovSoftDithering() { return m_bForceMovSoftDithering.load(); }

int SignANL_CalcHorizDithering(const int16_t* samples, int count, int span, int level, int trigPos, int slope)
{
    const int64_t edge = int64_t{span} - 2 + (CheckTrigType(3) ? 40 : 0);

    int32_t c[kDitherMaxCross]{};
    int firstDir = 0;
    const int n = FindCrossSetValI16(samples, count, 0, level, c, &firstDir, kDitherMaxCross);
    // No crossing, a full buffer or a trigger outside the trace makes the history meaningless, so
    // the ring is emptied and has to fill again before any shift is given.
    if (n <= 0 || n == kDitherMaxCross || trigPos < 0 || trigPos > count) {
        SoftHorizDitheringInit();
        return 0;
    }

    int64_t w = 0;
    // w is how far from the trigger a crossing may lie. With edge 8, one crossing allows 80 points
    // and two allow 12. With more, it is the smaller of the first two gaps: crossings at 100, 160
    // and 200 give 40.
    if (n == 1) w = edge * 10;
    else if (n == 2) w = edge * 15 / 10;
    else w = std::min(c[1] - c[0], c[2] - c[1]);

    const int wanted = slope != 0 ? 1 : 0;
    int chosen = -1;
    for (int k = 0; k < n; ++k) {
        // Crossings alternate in direction, so the first direction and the parity of k are enough
        // to tell each one's own.
        const int dir = (k % 2 == 0) ? firstDir : 1 - firstDir;
        if (std::llabs(int64_t{c[k]} - trigPos) < w && dir == wanted) {
            chosen = c[k];
            break;
        }
    }
    // A trace without a suitable crossing gives no shift but keeps the history.
    if (chosen < 0) return 0;

    SingANL_PushRecycleHoriz(chosen);
    if (!SingANL_CheckRecycleHorizIsFull()) return 0;
    const int64_t avg = SingANL_GetRecycleHorizAvg();
    // With an average of 100 and edge 8, positions 98 to 102 need no shift, and 92 or less and 108
    // or more count as a real move that is not hidden. Just 93 to 97 and 103 to 107 go on to the
    // shift.
    if (chosen >= avg - 2 && chosen <= avg + 2) return 0;
    if (!(chosen > avg - edge && chosen < avg + edge)) return 0;

    (void)noi_gen();
    const int second = noi_gen();
    return static_cast<int>((chosen - avg) + 2 - (second >> 14));
}
