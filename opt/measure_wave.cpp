#include "opt/measure_wave.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "disp/physical_param.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "init/dso_pause.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "opt/kernel_measure_sync.h"
#include "opt/kernel_physical.h"
#include "opt/key_event.h"
#include "opt/key_horiz_knob.h"

namespace {

// ---- state shared by every computation ----
std::array<MsrPara, 2> msrParaCH{};
std::array<MsrPara, 2> msrParaForAutoset{};
MsrPara msrPara{};  // rise, fall and frequency services: never cleared, flags accumulate
std::array<CrossPointList, 2> cross_zero_point{};
std::array<CrossPointList, 2> cross_zero_point_rev{};
std::array<int32_t, 5> ch1MeasureMax{}, ch1MeasureMin{}, ch2MeasureMax{}, ch2MeasureMin{};
// The last text made for each kind of each channel and what it was made
// from: a refresh whose value has not changed copies the text instead of
// formatting it again.
struct TextMemo {
    bool made = false;
    PhysicalParam from{};  // the entry as formatted; a percent keeps its ratio's bits as the value
    std::array<char, MEASURE_TEXT_SIZE> text{};
};
std::array<std::array<TextMemo, MEAS_KIND_CNT>, 2> m_textMemo{};
int curCalCh = 0;
int m_iMeasureDataLen = MEASURE_INIT_DOTS_PER_COLUMN;
// One computation at a time, whichever thread asks (the key thread's refresh,
// the automatic setup's services): they share the cascades, the crossing lists
// and the service record. Taken last, after every other lock.
std::recursive_mutex m_calcMutex;

DsoGroup* m_group = nullptr;
DsoSetup* m_setup = nullptr;
ShowPhysicalParam* m_physical = nullptr;

constexpr int kDotsPerDiv = 25;
constexpr int kColumnsPerDiv = 40;
constexpr int64_t kFreqScale = 1'000'000'000'000'000;  // 10^15: freq of a period in samples
constexpr int kSlotCnt = 8;

bool valid_ch(int ch) { return ch == 0 || ch == 1; }
std::size_t cal_index() { return curCalCh == 0 ? 0 : 1; }

constexpr int kCascadeBlock = 64;
constexpr int kScanBlock = 32;

// ---- kernels: a block of samples at a time, in loops the compiler vectorises ----

// Kept in 16 bits, where the compiler has vector min and max on any x86-64.
struct Extremes {
    int16_t lo = INT16_MAX;
    int16_t hi = INT16_MIN;
};

// Samples from..to-1.
Extremes extremes(const int16_t* s, int from, int to)
{
    Extremes x;
    for (int i = from; i < to; ++i) {
        x.lo = std::min(x.lo, s[i]);
        x.hi = std::max(x.hi, s[i]);
    }
    return x;
}

// First i in [from, to) whose sample is a hit, else to. Whole blocks are
// tested first, a vector of samples at a time, then the one block sample by sample.
template <typename Hit>
int first_hit(const int16_t* s, int from, int to, Hit hit)
{
    int i = from;
    while (i + kScanBlock <= to) {
        int any = 0;
        for (int k = 0; k < kScanBlock; ++k) any |= hit(s[i + k]);
        if (any) break;
        i += kScanBlock;
    }
    for (; i < to; ++i)
        if (hit(s[i])) return i;
    return to;
}

// The first hit going down from `from` while i > to, else to.
template <typename Hit>
int last_hit(const int16_t* s, int from, int to, Hit hit)
{
    int i = from;
    while (i - kScanBlock >= to) {
        int any = 0;
        for (int k = 0; k < kScanBlock; ++k) any |= hit(s[i - k]);
        if (any) break;
        i -= kScanBlock;
    }
    for (; i > to; --i)
        if (hit(s[i])) return i;
    return to;
}

int16_t clamp16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

// Five-slot extreme cascade: every value goes into the first slot it beats, so
// slot 0 holds the extreme and slot 4 a level the signal stays at (top / base).
// A value no greater than every max slot and no less than every min slot
// changes nothing; the two bounds of that band are kept so a block of a
// settled signal takes one test of its extremes.
struct Cascade {
    std::array<int32_t, 5>& max;
    std::array<int32_t, 5>& min;
    int32_t lowestMax = 0;
    int32_t highestMin = 0;

    template <typename At>
    void seed(At at)
    {
        for (std::size_t k = 0; k < 5; ++k) max[k] = min[k] = at(static_cast<int>(k));
        bounds();
    }
    void bounds()
    {
        lowestMax = *std::min_element(max.begin(), max.end());
        highestMin = *std::max_element(min.begin(), min.end());
    }
    void push(int32_t v)
    {
        if (v <= lowestMax && v >= highestMin) return;
        for (int32_t& m : max)
            if (v > m) {
                m = v;
                bounds();
                return;
            }
        for (int32_t& m : min)
            if (v < m) {
                m = v;
                bounds();
                return;
            }
    }
    // A block whose extremes lie inside the band changes no slot: only the
    // blocks reaching outside it are pushed sample by sample, in order.
    bool inside(Extremes x) const { return x.hi <= lowestMax && x.lo >= highestMin; }
    // Samples from..to-1 in forward order.
    void run_forward(const int16_t* s, int from, int to)
    {
        for (int b = from; b < to; b += kCascadeBlock) {
            const int e = std::min(to, b + kCascadeBlock);
            if (inside(extremes(s, b, e))) continue;
            for (int i = b; i < e; ++i) push(s[i]);
        }
    }
    // Samples from down to to+1 in backward order.
    void run_backward(const int16_t* s, int from, int to)
    {
        for (int b = from; b > to; b -= kCascadeBlock) {
            const int e = std::max(to, b - kCascadeBlock);  // exclusive
            if (inside(extremes(s, e + 1, b + 1))) continue;
            for (int i = b; i > e; --i) push(s[i]);
        }
    }
    int32_t mid() const { return (max[0] + min[0]) >> 1; }  // rounds toward minus infinity
};

// Ratio of a window's cascade; a flat window (top = base) has none.
double shoot_ratio(int64_t num, int64_t den) { return den == 0 ? -1.0 : static_cast<double>(num) / static_cast<double>(den); }

int64_t mean_rounded(int64_t sum, int64_t count)
{
    const int64_t half = count / 2;
    return sum > 0 ? (sum + half) / count : (sum - half) / count;
}

int64_t saturate(__int128 v)
{
    if (v > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
    if (v < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

// Sums of a run of samples: the raw samples and, when asked, their squares.
struct Sums {
    int64_t sum = 0;
    int64_t squares = 0;
};

// Samples from..to-1, in blocks: a block's sum fits 32 bits, and so do its
// squares while its samples stay within +-4096 (the usual case, summed by the
// compiler's 16-bit multiply-add); other blocks sum their squares in 64 bits.
// With a cascade, the blocks reaching outside its band go through it in the
// same pass.
constexpr int16_t kSmallSample = 4096;
static_assert(int64_t{kCascadeBlock} * kSmallSample * kSmallSample <= INT32_MAX);

template <bool kSquares>
Sums block_sums(const int16_t* s, int from, int to, Cascade* cascade)
{
    Sums t;
    for (int b = from; b < to; b += kCascadeBlock) {
        const int e = std::min(to, b + kCascadeBlock);
        Extremes x;
        int32_t sum = 0;
        for (int i = b; i < e; ++i) {
            x.lo = std::min(x.lo, s[i]);
            x.hi = std::max(x.hi, s[i]);
            sum += s[i];
        }
        t.sum += sum;
        if constexpr (kSquares) {
            if (x.lo >= -kSmallSample && x.hi <= kSmallSample) {
                int32_t squares = 0;
                for (int i = b; i < e; ++i) squares += s[i] * s[i];
                t.squares += squares;
            } else {
                int64_t squares = 0;
                for (int i = b; i < e; ++i) squares += s[i] * s[i];
                t.squares += squares;
            }
        }
        if (cascade == nullptr || cascade->inside(x)) continue;
        for (int i = b; i < e; ++i) cascade->push(s[i]);
    }
    return t;
}

Sums window_sums(const int16_t* s, int from, int to, bool squares, Cascade* cascade)
{
    return squares ? block_sums<true>(s, from, to, cascade) : block_sums<false>(s, from, to, cascade);
}

// Sum of (v - ref)^2 over `count` samples from the sums of v and v^2.
int64_t squares_about(const Sums& w, int64_t count, int ref)
{
    return saturate(static_cast<__int128>(w.squares) - static_cast<__int128>(2 * int64_t{ref}) * w.sum +
                    static_cast<__int128>(count) * ref * ref);
}

// Whole-window statistics: the cascade's extremes and levels, the sum and the
// sum of squares about `ref` when asked, in one pass.
void window_levels(const int16_t* s, int n, int ref, Cascade& c, MsrPara& p)
{
    c.seed([&](int k) { return s[std::min(k, n - 1)]; });
    const bool rms = p.needRms != 0;
    const Sums w = window_sums(s, 0, n, rms, &c);
    p.pkPk = c.max[0] - c.min[0];
    p.max = c.max[0] - ref;
    p.min = c.min[0] - ref;
    p.amplitude = int64_t{c.max[4]} - c.min[4];
    p.top = int64_t{c.max[4]} - ref;
    p.base = int64_t{c.min[4]} - ref;
    p.middle = (p.top + p.base) / 2;
    p.riseOvershoot = shoot_ratio(int64_t{c.max[0]} - c.max[4], p.amplitude);
    p.risePreshoot = shoot_ratio(int64_t{c.min[0]} - c.min[4], p.amplitude);
    if (rms) p.rms = static_cast<int64_t>(std::sqrt(static_cast<double>(squares_about(w, n, ref)) / n));
    if (p.needMean) p.mean = static_cast<int32_t>(mean_rounded(w.sum, n) - ref);
}

// Mid-level crossings, a sample counting only beyond the dead band of +-3
// points about `mid`: each is the first sample past the band on the other side
// of the last one that was. Forward from the window's start, at most three.
void forward_crossings(const int16_t* s, int n, int32_t mid, CrossPointList& list)
{
    list = CrossPointList{};
    const int16_t up = clamp16(mid + 3), down = clamp16(mid - 3);
    const auto above = [up](int16_t v) { return v > up; };
    const auto below = [down](int16_t v) { return v < down; };
    int side = s[0] > mid ? 1 : (s[0] < mid ? -1 : 0);
    int i = 0;
    if (side == 0) {  // the first sample past the band gives the side, not a crossing
        i = first_hit(s, 0, n, [&](int16_t v) { return above(v) || below(v); });
        if (i == n) return;
        side = s[i] > mid ? 1 : -1;
    }
    while (list.crossCount < 3) {
        i = side > 0 ? first_hit(s, i, n, below) : first_hit(s, i, n, above);
        if (i == n) return;
        side = -side;
        list.crossPos[list.crossCount] = i;
        list.crossRising[list.crossCount] = side > 0 ? 1 : 0;
        ++list.crossCount;
    }
}

// Backward from the window's end (at most two, latest first); the position is
// the sample before the edge in forward order.
void backward_crossings(const int16_t* s, int n, int32_t mid, CrossPointList& list)
{
    list = CrossPointList{};
    const int16_t up = clamp16(mid + 3), down = clamp16(mid - 3);
    const auto above = [up](int16_t v) { return v > up; };
    const auto below = [down](int16_t v) { return v < down; };
    int side = s[n - 1] > mid ? 1 : (s[n - 1] < mid ? -1 : 0);
    int j = n - 1;
    if (side == 0) {
        j = last_hit(s, n - 1, -1, [&](int16_t v) { return above(v) || below(v); });
        if (j < 0) return;
        side = s[j] > mid ? 1 : -1;
    }
    while (list.crossCount < 2) {
        j = side > 0 ? last_hit(s, j, -1, below) : last_hit(s, j, -1, above);
        if (j < 0) return;
        side = -side;
        list.crossPos[list.crossCount] = j;
        list.crossRising[list.crossCount] = side < 0 ? 1 : 0;
        ++list.crossCount;
    }
}

// The backward list: searched with three forward crossings, else the forward
// ones latest first; with none it keeps what it had.
void reverse_crossings(const int16_t* s, int n, int32_t mid, const CrossPointList& fwd, CrossPointList& rev)
{
    if (fwd.crossCount == 3) {
        backward_crossings(s, n, mid, rev);
        return;
    }
    if (fwd.crossCount == 0) return;
    rev = CrossPointList{};
    for (int k = 0; k < fwd.crossCount; ++k) {
        rev.crossPos[k] = fwd.crossPos[fwd.crossCount - 1 - k];
        rev.crossRising[k] = fwd.crossRising[fwd.crossCount - 1 - k];
    }
    rev.crossCount = fwd.crossCount;
}

// The forward crossing each edge search starts from, by the number of
// crossings and the direction of the first: the last edge of its kind.
// -1: the window has no such edge.
struct EdgeChoice {
    int8_t rising;
    int8_t falling;
};
constexpr std::array<std::array<EdgeChoice, 2>, 3> kEdgeChoice{{
    // first falling, first rising
    {{{-1, 0}, {0, -1}}},  // one crossing
    {{{1, 0}, {0, 1}}},    // two
    {{{1, 2}, {2, 1}}},    // three
}};

// Everything the forward crossings give: widths, the period with its duties
// and one-period sums, and the 10 %-90 % edges with the shoot windows beside
// them. Each edge is searched between its neighbouring crossings (the
// window's ends where it has none).
void window_edges(const int16_t* s, int n, int ref, const Cascade& c, const CrossPointList& fwd, MsrPara& p)
{
    const int count = std::clamp(fwd.crossCount, 1, 3);
    const int32_t* x = fwd.crossPos;
    const auto left = [&](int k) { return k > 0 ? x[k - 1] : 0; };
    const auto right = [&](int k) { return k + 1 < count ? x[k + 1] : n; };

    // Half periods: the one after a rising crossing is the positive width.
    int64_t pos = -1, neg = -1;
    for (int k = 0; k + 1 < count; ++k) (fwd.crossRising[k] == 1 ? pos : neg) = int64_t{x[k + 1]} - x[k];
    if (pos == -1) p.posWidth = -1;
    else if (p.needPosWidth) p.posWidth = pos;
    if (neg == -1) p.negWidth = -1;
    else if (p.needNegWidth) p.negWidth = neg;

    if (count == 3) {
        const int64_t period = int64_t{x[2]} - x[0];
        p.period = period;
        p.freq = kFreqScale / period;
        p.posDuty = static_cast<double>(pos) / static_cast<double>(period);
        p.negDuty = static_cast<double>(neg) / static_cast<double>(period);
        // Both ends summed; the root mean square divides by the period.
        const Sums cyc = window_sums(s, x[0], x[2] + 1, p.needCycleRms != 0, nullptr);
        if (p.needCycleRms)
            p.cycleRms = static_cast<int64_t>(
                std::sqrt(static_cast<double>(squares_about(cyc, period + 1, ref)) / static_cast<double>(period)));
        if (p.needCycleMean) p.cycleMean = static_cast<int32_t>(mean_rounded(cyc.sum, period + 1) - ref);
    } else {
        p.period = p.freq = -1;
        p.posDuty = p.negDuty = -1.0;
    }

    const int32_t span = c.max[0] - c.min[0];
    const auto hi = static_cast<int16_t>(c.min[0] + (9 * span) / 10);
    const auto lo = static_cast<int16_t>(c.min[0] + span / 10);
    const EdgeChoice edge = kEdgeChoice[static_cast<std::size_t>(count - 1)][fwd.crossRising[0] == 1 ? 1 : 0];
    if (edge.rising >= 0) {
        const int k = edge.rising;
        if (p.needRise)
            p.riseTime = int64_t{RightSearchUpperRangePos(s, x[k], right(k), hi)} - LeftSearchLowerRangePos(s, x[k], left(k), lo);
        RightSearchForRisingShoot(s, n, x[k], right(k), ref, &p);
    } else {
        if (p.needRise) p.riseTime = -1;
        p.riseOvershoot = p.risePreshoot = -1.0;
    }
    if (edge.falling >= 0) {
        const int k = edge.falling;
        if (p.needFall)
            p.fallTime = int64_t{RightSearchLowerRangePos(s, x[k], right(k), lo)} - LeftSearchUpperRangePos(s, x[k], left(k), hi);
        LeftSearchForFallingShoot(s, n, x[k], left(k), ref, &p);
    } else {
        if (p.needFall) p.fallTime = -1;
        p.fallOvershoot = p.fallPreshoot = -1.0;
    }
}
void set_unavailable_times(MsrPara* p)
{
    p->riseTime = p->fallTime = p->posWidth = p->negWidth = p->period = p->freq = -1;
    p->posDuty = p->negDuty = p->riseOvershoot = p->risePreshoot = p->fallOvershoot = p->fallPreshoot = -1.0;
}

// The need flag a slot's kind sets in the display selection (null: none).
constexpr std::array<int32_t MsrPara::*, MEAS_KIND_CNT> kNeedFlag = [] {
    std::array<int32_t MsrPara::*, MEAS_KIND_CNT> t{};
    t[MEAS_KIND_MEAN] = &MsrPara::needMean;
    t[MEAS_KIND_RMS] = &MsrPara::needRms;
    t[MEAS_KIND_RISE] = &MsrPara::needRise;
    t[MEAS_KIND_FALL] = &MsrPara::needFall;
    t[MEAS_KIND_PWIDTH] = &MsrPara::needPosWidth;
    t[MEAS_KIND_NWIDTH] = &MsrPara::needNegWidth;
    t[MEAS_KIND_PDUTY] = &MsrPara::needPosDuty;
    t[MEAS_KIND_NDUTY] = &MsrPara::needNegDuty;
    t[MEAS_KIND_AMPLITUDE] = &MsrPara::needAmplitude;
    t[MEAS_KIND_CYCLE_MEAN] = &MsrPara::needCycleMean;
    t[MEAS_KIND_CYCLE_RMS] = &MsrPara::needCycleRms;
    t[MEAS_KIND_RISE_OVERSHOOT] = &MsrPara::needOvershoot;
    t[MEAS_KIND_FALL_PRESHOOT] = &MsrPara::needPreshoot;
    return t;
}();

DsoSetup* setup()
{
    return m_setup != nullptr ? m_setup : get_dso_address();
}

ShowPhysicalParam* physical()
{
    return m_physical != nullptr ? m_physical : &get_dso_group_address()->physical;
}

bool window_ok(const int16_t* samples, int n) { return samples != nullptr && n >= 5; }

int slot_kind(int slot) { return setup()->measureItem[slot].item.value; }
int slot_src(int slot) { return setup()->measureItem[slot].src.value; }

}  // namespace

// ---- measurement core ------------------------------------------------------------

int RightSearchUpperRangePos(const int16_t* s, int from, int to, int16_t level)
{
    return first_hit(s, std::max(from, 0), to, [level](int16_t v) { return v >= level; });
}

int RightSearchLowerRangePos(const int16_t* s, int from, int to, int16_t level)
{
    return first_hit(s, std::max(from, 0), to, [level](int16_t v) { return v <= level; });
}

namespace {

// Going down no further than the buffer's first sample.
template <typename Hit>
int left_search(const int16_t* s, int from, int to, Hit hit)
{
    const int stop = std::max(to, -1);
    const int i = last_hit(s, from, stop, hit);
    return i == stop ? to : i;
}

}  // namespace

int LeftSearchLowerRangePos(const int16_t* s, int from, int to, int16_t level)
{
    return left_search(s, from, to, [level](int16_t v) { return v <= level; });
}

int LeftSearchUpperRangePos(const int16_t* s, int from, int to, int16_t level)
{
    return left_search(s, from, to, [level](int16_t v) { return v >= level; });
}

// A window shorter than five samples seeds its remaining slots with its last
// sample in search order, so nothing outside the window (or the buffer) is read.
void RightSearchForRisingShoot(const int16_t* s, int n, int from, int to, int /*ref*/, MsrPara* para)
{
    if (s == nullptr || para == nullptr || from < 0 || from >= n) return;
    to = std::min(to, n);
    const int len = std::max(to - from, 1);
    std::array<int32_t, 5> mx{}, mn{};
    Cascade c{mx, mn};
    c.seed([&](int k) { return s[from + std::min(k, len - 1)]; });
    c.run_forward(s, from, to);
    para->riseOvershoot = shoot_ratio(int64_t{mx[0]} - mx[4], int64_t{mx[4]} - mn[4]);
    para->risePreshoot = shoot_ratio(int64_t{mn[0]} - mn[4], int64_t{mx[4]} - mn[4]);
}

void LeftSearchForFallingShoot(const int16_t* s, int n, int from, int to, int /*ref*/, MsrPara* para)
{
    if (s == nullptr || para == nullptr || from < 0 || from >= n) return;
    to = std::max(to, -1);
    const int len = std::max(from - to, 1);
    std::array<int32_t, 5> mx{}, mn{};
    Cascade c{mx, mn};
    c.seed([&](int k) { return s[from - std::min(k, len - 1)]; });
    c.run_backward(s, from, to);
    para->fallOvershoot = shoot_ratio(int64_t{mx[0]} - mx[4], int64_t{mx[4]} - mn[4]);
    para->fallPreshoot = shoot_ratio(int64_t{mn[0]} - mn[4], int64_t{mx[4]} - mn[4]);
}

int Measure_CalcMsrParaValue(const int16_t* s, int n, MsrPara* p, int ref)
{
    std::lock_guard lock(m_calcMutex);
    if (s == nullptr || n <= 0 || p == nullptr) return 0;
    const std::size_t ci = cal_index();
    Cascade c{ci == 0 ? ch1MeasureMax : ch2MeasureMax, ci == 0 ? ch1MeasureMin : ch2MeasureMin};
    window_levels(s, n, ref, c, *p);
    if (!p->needEdges) return 1;

    CrossPointList& fwd = cross_zero_point[ci];
    forward_crossings(s, n, c.mid(), fwd);
    reverse_crossings(s, n, c.mid(), fwd, cross_zero_point_rev[ci]);
    if (fwd.crossCount == 0) {
        p->burstWidth = -1;
        set_unavailable_times(p);
        return 1;
    }
    p->burstWidth = int64_t{cross_zero_point_rev[ci].crossPos[0]} - fwd.crossPos[0];
    window_edges(s, n, ref, c, fwd, *p);
    return 1;
}

void Cal_DotNumPerVerticLine(int n)
{
    std::lock_guard lock(m_calcMutex);
    float r = 1.0f;
    GetFineTbCtrlRatio(&r);
    const float columns = Dso_CheckIsMenuOn() ? 640.0f : 768.0f;
    const float dots = static_cast<float>(n) * r / columns;
    // Also caps a ratio run wild: the count is an int of sample points.
    const int v = dots >= 2147483520.0f ? std::numeric_limits<int>::max() : static_cast<int>(dots);
    m_iMeasureDataLen = v <= 0 ? 1 : v;
}

int Get_DotNumPerVerticLine()
{
    std::lock_guard lock(m_calcMutex);
    return m_iMeasureDataLen;
}

int64_t ConvertToPhyTime(int64_t* out, int points)
{
    std::lock_guard lock(m_calcMutex);
    const int64_t tb = GetTimeBaseVal(Dso_GetWindowTBID(), Dso_GetFineTbId());
    const int dots = m_iMeasureDataLen > 0 ? m_iMeasureDataLen : 1;
    const int64_t t = saturate(static_cast<__int128>(tb) * points / kColumnsPerDiv / dots);
    if (out) *out = t;
    return t;
}

namespace {

// The rise and fall services: the service record gains the flag (its flags
// only accumulate) and gives the low 32 bits of the sample count.
int service_dots(const int16_t* samples, int n, int32_t MsrPara::*need, int64_t MsrPara::*result)
{
    std::lock_guard lock(m_calcMutex);
    msrPara.*need = 1;
    msrPara.needEdges = 1;
    Measure_CalcMsrParaValue(samples, n, &msrPara, 0);
    return static_cast<int32_t>(static_cast<uint64_t>(msrPara.*result) & 0xFFFFFFFFu);
}

}  // namespace

int Measure_WaveRiseTimeDot(const int16_t* samples, int n)
{
    return service_dots(samples, n, &MsrPara::needRise, &MsrPara::riseTime);
}

int Measure_WaveFallTimeDot(const int16_t* samples, int n)
{
    return service_dots(samples, n, &MsrPara::needFall, &MsrPara::fallTime);
}

void Measure_CalWaveRiseFallTimeAndFreq(const int16_t* samples, int n, int64_t* rise, int64_t* fall, int64_t* freq)
{
    std::lock_guard lock(m_calcMutex);
    int64_t r = -1, f = -1, q = -1;
    if (m_iMeasureDataLen > 0 && samples != nullptr && n > 0) {
        msrPara.needRise = msrPara.needFall = msrPara.needEdges = 1;
        Cal_DotNumPerVerticLine(n);
        Measure_CalcMsrParaValue(samples, n, &msrPara, 0);
        if (msrPara.riseTime != -1) r = ConvertToPhyTime(nullptr, static_cast<int>(msrPara.riseTime));
        if (msrPara.fallTime != -1) f = ConvertToPhyTime(nullptr, static_cast<int>(msrPara.fallTime));
        if (msrPara.period != -1) {
            // A period shorter than one picosecond of screen time has no frequency.
            const int64_t t = ConvertToPhyTime(nullptr, static_cast<int>(msrPara.period));
            q = t > 0 ? 1'000'000'000'000 / t : -1;
        }
    }
    if (rise) *rise = r;
    if (fall) *fall = f;
    if (freq) *freq = q;
}

// ---- selection, delays and texts ---------------------------------------------------

void Init_MeasureWave()
{
    std::lock_guard lock(m_calcMutex);
    m_group = get_dso_group_address();
    m_setup = get_dso_address();
    m_physical = &m_group->physical;
    cross_zero_point = {};
    cross_zero_point_rev = {};
    m_textMemo = {};
}

namespace {

enum class Selection { display, autoset };

// The selections' one measuring path: for a shown channel and a usable window,
// a cleared record with the chosen need flags, measured against the channel's
// position. A display selection names the channel whose cascades and crossing
// lists are used, and sets the points per column after it so that the texts
// convert with this window; the automatic-setup selection sets them first,
// also for a hidden channel, and keeps the channel named last.
template <typename Choose>
void measure_channel(Selection selection, const int16_t* samples, int n, int ch, Choose choose)
{
    std::lock_guard lock(m_calcMutex);
    const bool display = selection == Selection::display;
    if (!display) Cal_DotNumPerVerticLine(n);
    if (!valid_ch(ch) || CheckChWaveShow(ch) == 0 || !window_ok(samples, n)) return;
    MsrPara& p = (display ? msrParaCH : msrParaForAutoset)[static_cast<std::size_t>(ch)];
    p = MsrPara{};
    choose(p);
    p.needEdges = 1;
    if (display) curCalCh = ch;
    Measure_CalcMsrParaValue(samples, n, &p, Dso_GetChVerPos(ch));
    if (display) Cal_DotNumPerVerticLine(n);
}

}  // namespace

void Cal_MeasureViewData(const int16_t* samples, int n, int ch)
{
    measure_channel(Selection::display, samples, n, ch, [ch](MsrPara& p) {
        for (int slot = 0; slot < kSlotCnt; ++slot) {
            const int kind = slot_kind(slot);
            if (slot_src(slot) != ch || !Dso_IndexInRange(kind, MEAS_KIND_CNT)) continue;
            if (auto flag = kNeedFlag[static_cast<std::size_t>(kind)]) p.*flag = 1;
        }
    });
}

void Cal_AllMeasureData(const int16_t* samples, int n, int ch)
{
    measure_channel(Selection::display, samples, n, ch, [](MsrPara& p) {
        p.needMean = p.needRms = p.needPosWidth = p.needNegWidth = p.needRise = p.needFall = 1;
        p.needNegDuty = p.needPosDuty = p.needOvershoot = p.needPreshoot = 1;
        p.needCycleRms = p.needAmplitude = p.needCycleMean = 1;
    });
}

void Cal_MeasureAutosetData(const int16_t* samples, int n, int ch)
{
    measure_channel(Selection::autoset, samples, n, ch, [](MsrPara& p) {
        switch (GetAutoSetKind()) {
        case 1: p.needMean = 1; break;
        case 2: p.needRms = 1; break;
        case 4: p.needMean = 1; break;
        case 5: p.needMean = p.needPosWidth = 1; break;
        case 6: p.needRise = 1; break;
        case 7: p.needFall = 1; break;
        default: break;
        }
    });
}

int CheckNeedCalTwoCh()
{
    for (int slot = 0; slot < kSlotCnt; ++slot) {
        const int kind = slot_kind(slot);
        if (kind >= MEAS_KIND_FRR && kind <= MEAS_KIND_LFF) return 1;
    }
    return 0;
}

void Measure_CalcMsrParaDelay()
{
    std::lock_guard lock(m_calcMutex);
    const CrossPointList& a = cross_zero_point[0];
    const CrossPointList& b = cross_zero_point[1];
    if (a.crossCount <= 0 || b.crossCount <= 0) {
        for (MsrPara& p : msrParaCH) p.frrValid = p.fffValid = 0;
        return;
    }
    // Position of the first entry with the given edge, or -1.
    auto first = [](const CrossPointList& l, int rising) -> int64_t {
        const int cnt = std::clamp(l.crossCount, 0, 4);
        for (int i = 0; i < cnt; ++i)
            if (l.crossRising[i] == rising) return l.crossPos[i];
        return -1;
    };
    const int64_t aR = first(a, 1), aF = first(a, 0);
    const int64_t bR = first(b, 1), bF = first(b, 0);
    const int64_t bLR = first(cross_zero_point_rev[1], 1), bLF = first(cross_zero_point_rev[1], 0);
    auto put = [](int32_t MsrPara::*valid, int64_t MsrPara::*value, int64_t from, int64_t to) {
        if (from < 0 || to < 0) return;
        for (MsrPara& p : msrParaCH) {
            p.*value = to - from;
            p.*valid = 1;
        }
    };
    put(&MsrPara::frrValid, &MsrPara::frr, aR, bR);
    put(&MsrPara::frfValid, &MsrPara::frf, aR, bF);
    put(&MsrPara::ffrValid, &MsrPara::ffr, aF, bR);
    put(&MsrPara::fffValid, &MsrPara::fff, aF, bF);
    put(&MsrPara::lrrValid, &MsrPara::lrr, aR, bLR);
    put(&MsrPara::lrfValid, &MsrPara::lrf, aR, bLF);
    put(&MsrPara::lfrValid, &MsrPara::lfr, aF, bLR);
    put(&MsrPara::lffValid, &MsrPara::lff, aF, bLF);
}

namespace {

void put_text(char* text, const char* s)
{
    std::strncpy(text, s, MEASURE_TEXT_SIZE - 1);
    text[MEASURE_TEXT_SIZE - 1] = '\0';
}

bool same(const PhysicalParam& a, const PhysicalParam& b)
{
    return a.unitKind == b.unitKind && a.zeroPrefix == b.zeroPrefix && a.basePrefix == b.basePrefix &&
           a.digits == b.digits && a.value == b.value;
}

template <typename Format>
void memo_text(TextMemo& memo, const PhysicalParam& from, char* text, Format format)
{
    if (!memo.made || !same(memo.from, from)) {
        format(memo.text.data());
        memo.from = from;
        memo.made = true;
    }
    std::memcpy(text, memo.text.data(), strnlen(memo.text.data(), MEASURE_TEXT_SIZE - 1) + 1);
}

void show_entry(TextMemo& memo, int entry, int64_t value, char* text)
{
    PhysicalParam& e = physical()->entry[static_cast<std::size_t>(entry)];
    e.value = value;
    memo_text(memo, e, text, [&](char* out) { show_physicalparam2(&e, out); });
}

void show_level(TextMemo& memo, int entry, int64_t points, int ch, char* text)
{
    const int64_t vb = physical()->entry[static_cast<std::size_t>(ch == 0 ? 39 : 40)].value;
    show_entry(memo, entry, saturate(static_cast<__int128>(points) * vb / kDotsPerDiv), text);
}

void show_time(TextMemo& memo, int entry, int64_t samples, char* text)
{
    const int64_t tb = GetTimeBaseVal(Dso_GetWindowTBID(), 0);
    const int64_t ps = saturate(static_cast<__int128>(tb) * samples / kColumnsPerDiv / Get_DotNumPerVerticLine());
    show_entry(memo, entry, ps, text);
}

void show_percent(TextMemo& memo, double ratio, char* text)
{
    const PhysicalParam from{-1, 0, 0, 0, std::bit_cast<int64_t>(ratio)};
    memo_text(memo, from, text, [ratio](char* out) { show_physicalparam3(ratio * 100.0 + 0.05, out, "%", 3); });
}

}  // namespace

void Get_MeasureDataAfterCal(int kind, const MsrPara* para, char* text, int ch)
{
    std::lock_guard lock(m_calcMutex);
    if (text == nullptr) return;
    if (!valid_ch(ch) || para == nullptr || CheckChWaveShow(ch) == 0 || CheckIsModeXY()) {
        put_text(text, "?");
        return;
    }
    const int dots = Get_DotNumPerVerticLine();
    if (dots <= 0 || kind == MEAS_KIND_NONE) return;
    SyncPhyChVoltBase(ch);

    const MsrPara& p = *para;
    TextMemo& memo = m_textMemo[static_cast<std::size_t>(ch)][Dso_IndexInRange(kind, MEAS_KIND_CNT) ? static_cast<std::size_t>(kind) : 0];
    auto level = [&](int entry, int64_t v) { show_level(memo, entry, v, ch, text); };
    auto time = [&](int entry, int64_t v, bool ok) {
        if (!ok) put_text(text, "?");
        else show_time(memo, entry, v, text);
    };
    auto percent = [&](double v) {
        if (v == -1.0) put_text(text, "?");
        else show_percent(memo, v, text);
    };
    switch (kind) {
    case MEAS_KIND_FREQ:
        if (p.freq == -1) {
            put_text(text, "?");
        } else {
            const int64_t tb = GetTimeBaseVal(Dso_GetWindowTBID(), 0);
            show_entry(memo, 75, saturate(static_cast<__int128>(kColumnsPerDiv) * dots * p.freq / tb), text);
        }
        break;
    case MEAS_KIND_PERIOD: time(23, p.period, p.period != -1); break;
    case MEAS_KIND_MEAN: level(60, p.mean); break;
    case MEAS_KIND_PK_PK:
        if (p.pkPk == 0) put_text(text, "?");
        else level(58, p.pkPk);
        break;
    case MEAS_KIND_RMS: level(59, p.rms); break;
    case MEAS_KIND_MIN: level(57, p.min); break;
    case MEAS_KIND_MAX: level(56, p.max); break;
    case MEAS_KIND_RISE: time(24, p.riseTime, p.riseTime != -1); break;
    case MEAS_KIND_FALL: time(25, p.fallTime, p.fallTime != -1); break;
    case MEAS_KIND_PWIDTH: time(26, p.posWidth, p.posWidth != -1); break;
    case MEAS_KIND_NWIDTH: time(27, p.negWidth, p.negWidth != -1); break;
    case MEAS_KIND_PDUTY: percent(p.posDuty); break;
    case MEAS_KIND_NDUTY: percent(p.negDuty); break;
    case MEAS_KIND_BASE: level(62, p.base); break;
    case MEAS_KIND_TOP: level(63, p.top); break;
    case MEAS_KIND_MIDDLE: level(65, p.middle); break;
    case MEAS_KIND_AMPLITUDE: level(64, p.amplitude); break;
    case MEAS_KIND_CYCLE_MEAN: level(67, p.cycleMean); break;
    case MEAS_KIND_CYCLE_RMS: level(66, p.cycleRms); break;
    case MEAS_KIND_RISE_OVERSHOOT: percent(p.riseOvershoot); break;
    case MEAS_KIND_FALL_OVERSHOOT: percent(p.fallOvershoot); break;
    case MEAS_KIND_RISE_PRESHOOT: percent(p.risePreshoot); break;
    case MEAS_KIND_FALL_PRESHOOT: percent(p.fallPreshoot); break;
    case MEAS_KIND_BURST_WIDTH: time(32, p.burstWidth, p.burstWidth != -1); break;
    case MEAS_KIND_FRR: time(28, p.frr, p.frrValid != 0); break;
    case MEAS_KIND_FRF: time(33, p.frf, p.frfValid != 0); break;
    case MEAS_KIND_FFR: time(34, p.ffr, p.ffrValid != 0); break;
    case MEAS_KIND_FFF: time(29, p.fff, p.fffValid != 0); break;
    case MEAS_KIND_LRR: time(35, p.lrr, p.lrrValid != 0); break;
    case MEAS_KIND_LRF: time(36, p.lrf, p.lrfValid != 0); break;
    case MEAS_KIND_LFR: time(37, p.lfr, p.lfrValid != 0); break;
    case MEAS_KIND_LFF: time(38, p.lff, p.lffValid != 0); break;
    default: put_text(text, "?"); break;  // a kind read from a foreign setup record
    }
}

void Get_MenuMeasureWave(int kind, char* text, int ch)
{
    Get_MeasureDataAfterCal(kind, valid_ch(ch) ? &msrParaCH[static_cast<std::size_t>(ch)] : nullptr, text, ch);
}

void Get_AutoMeasureWave(int kind, char* text, int ch)
{
    Get_MeasureDataAfterCal(kind, valid_ch(ch) ? &msrParaForAutoset[static_cast<std::size_t>(ch)] : nullptr, text,
                            ch);
}

namespace {

// The measurement page's builder draws every slot's text afresh.
void redraw_measure_page() { e_show.menu.entry[MENU_ID_MEASURE_VIEW].build(); }

bool channel_wanted(int ch) { return CheckNeedCalTwoCh() || Check_CHMeasureEnable(ch); }

// One channel inside its own pause pair: the window of the displayed frame.
template <typename Compute>
void refresh_channel(int ch, bool needRunning, Compute compute)
{
    TryPauseSysAcq();
    WaveWinParam w;
    // Running, the display stack holds the frame shown; stopped, the frame on
    // the screen may be one the stop-mode redraw drew alone, a single's.
    const int found = needRunning ? GetWindowWaveParamFromDisp(&w, ch) : GetWindowWaveParamFromShown(&w, ch);
    if (found && (!needRunning || !CheckSysStateIsStop()) && channel_wanted(ch) && CheckChWaveShow(ch))
        compute(w.first, w.count, ch);
    TryContinueSysAcq();
}

}  // namespace

void MeasureWave_SyncMeasureDisp()
{
    if (!CheckIsShowMeasure() || !Dso_CheckIsMenuOn()) return;
    for (int ch = 0; ch < 2; ++ch) refresh_channel(ch, true, Cal_MeasureViewData);
    Measure_CalcMsrParaDelay();
    redraw_measure_page();
}

void MeasureWave_ForceSyncMeasureDispInStopMode()
{
    for (int ch = 0; ch < 2; ++ch) refresh_channel(ch, false, Cal_AllMeasureData);
    Measure_CalcMsrParaDelay();
    if (CheckIsShowMeasure() && Dso_CheckIsMenuOn()) redraw_measure_page();
}

const MsrPara* MeasureWave_ViewRecord(int ch) { return valid_ch(ch) ? &msrParaCH[static_cast<std::size_t>(ch)] : nullptr; }
const MsrPara* MeasureWave_AutosetRecord(int ch)
{
    return valid_ch(ch) ? &msrParaForAutoset[static_cast<std::size_t>(ch)] : nullptr;
}
const MsrPara* MeasureWave_ServiceRecord() { return &msrPara; }
const CrossPointList* MeasureWave_ForwardCross(int ch)
{
    return valid_ch(ch) ? &cross_zero_point[static_cast<std::size_t>(ch)] : nullptr;
}
const CrossPointList* MeasureWave_BackwardCross(int ch)
{
    return valid_ch(ch) ? &cross_zero_point_rev[static_cast<std::size_t>(ch)] : nullptr;
}
int MeasureWave_CurCalCh()
{
    std::lock_guard lock(m_calcMutex);
    return curCalCh;
}
void MeasureWave_SetCurCalCh(int ch)
{
    std::lock_guard lock(m_calcMutex);
    curCalCh = ch;
}
