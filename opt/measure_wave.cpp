#include "opt/measure_wave.h"

#include <algorithm>
#include <array>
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

// Five-slot extreme cascade: every value goes into the first slot it beats, so
// slot 0 holds the extreme and slot 4 a level the signal stays at (top / base).
// A value no greater than every max slot and no less than every min slot
// changes nothing; the two bounds of that band are kept so most samples of a
// settled signal take one comparison pair.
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
    bool inside(int32_t lo, int32_t hi) const { return hi <= lowestMax && lo >= highestMin; }
    // Samples from..to-1 in forward order.
    void run_forward(const int16_t* s, int from, int to)
    {
        for (int b = from; b < to; b += kCascadeBlock) {
            const int e = std::min(to, b + kCascadeBlock);
            int32_t lo = INT32_MAX, hi = INT32_MIN;
            for (int i = b; i < e; ++i) {
                lo = std::min<int32_t>(lo, s[i]);
                hi = std::max<int32_t>(hi, s[i]);
            }
            if (inside(lo, hi)) continue;
            for (int i = b; i < e; ++i) push(s[i]);
        }
    }
    // Samples from down to to+1 in backward order.
    void run_backward(const int16_t* s, int from, int to)
    {
        for (int b = from; b > to; b -= kCascadeBlock) {
            const int e = std::max(to, b - kCascadeBlock);  // exclusive
            int32_t lo = INT32_MAX, hi = INT32_MIN;
            for (int i = e + 1; i <= b; ++i) {
                lo = std::min<int32_t>(lo, s[i]);
                hi = std::max<int32_t>(hi, s[i]);
            }
            if (inside(lo, hi)) continue;
            for (int i = b; i > e; --i) push(s[i]);
        }
    }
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

// Mid-level crossings of the window, forward from its start (at most three).
void forward_crossings(const int16_t* s, int n, int32_t mid, CrossPointList& list)
{
    list = CrossPointList{};
    int64_t prev = s[0] - mid;
    for (int i = 0; i < n; ++i) {
        const int64_t d = s[i] - mid;
        if (d >= -3 && d <= 3) continue;
        if (d * prev < 0) {
            list.crossPos[list.crossCount] = i;
            list.crossRising[list.crossCount] = d >= 0 ? 1 : 0;
            if (++list.crossCount == 3) break;
        }
        prev = d;
    }
}

// Backward from the window's end (at most two, latest first); the position is
// the sample before the edge in forward order.
void backward_crossings(const int16_t* s, int n, int32_t mid, CrossPointList& list)
{
    list = CrossPointList{};
    int64_t prev = s[n - 1] - mid;
    for (int j = n - 1; j >= 0; --j) {
        const int64_t d = s[j] - mid;
        if (d >= -3 && d <= 3) continue;
        if (d * prev < 0) {
            list.crossPos[list.crossCount] = j;
            list.crossRising[list.crossCount] = d < 0 ? 1 : 0;
            if (++list.crossCount == 2) break;
        }
        prev = d;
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
    for (int i = std::max(from, 0); i < to; ++i)
        if (s[i] >= level) return i;
    return to;
}

int RightSearchLowerRangePos(const int16_t* s, int from, int to, int16_t level)
{
    for (int i = std::max(from, 0); i < to; ++i)
        if (s[i] <= level) return i;
    return to;
}

int LeftSearchLowerRangePos(const int16_t* s, int from, int to, int16_t level)
{
    for (int i = from; i > to && i >= 0; --i)
        if (s[i] <= level) return i;
    return to;
}

int LeftSearchUpperRangePos(const int16_t* s, int from, int to, int16_t level)
{
    for (int i = from; i > to && i >= 0; --i)
        if (s[i] >= level) return i;
    return to;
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
    std::array<int32_t, 5>& mx = ci == 0 ? ch1MeasureMax : ch2MeasureMax;
    std::array<int32_t, 5>& mn = ci == 0 ? ch1MeasureMin : ch2MeasureMin;

    // Whole window in one pass of blocks: extremes and sums of each block, the
    // cascade only where a block reaches outside its band.
    Cascade c{mx, mn};
    c.seed([&](int k) { return s[std::min(k, n - 1)]; });
    int64_t sum = 0;
    int64_t sumSq = 0;
    const bool rms = p->needRms != 0;
    for (int b = 0; b < n; b += kCascadeBlock) {
        const int e = std::min(n, b + kCascadeBlock);
        int32_t lo = INT32_MAX, hi = INT32_MIN, blockSum = 0;
        for (int i = b; i < e; ++i) {
            const int32_t v = s[i];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            blockSum += v;
        }
        sum += blockSum;
        if (rms) {
            int64_t blockSq = 0;
            for (int i = b; i < e; ++i) {
                const int64_t d = int64_t{s[i]} - ref;
                blockSq += d * d;
            }
            sumSq += blockSq;
        }
        if (c.inside(lo, hi)) continue;
        for (int i = b; i < e; ++i) c.push(s[i]);
    }
    p->pkPk = mx[0] - mn[0];
    p->max = mx[0] - ref;
    p->min = mn[0] - ref;
    p->amplitude = int64_t{mx[4]} - mn[4];
    p->top = int64_t{mx[4]} - ref;
    p->base = int64_t{mn[4]} - ref;
    p->middle = (p->top + p->base) / 2;
    p->riseOvershoot = shoot_ratio(int64_t{mx[0]} - mx[4], p->amplitude);
    p->risePreshoot = shoot_ratio(int64_t{mn[0]} - mn[4], p->amplitude);
    if (rms) p->rms = static_cast<int64_t>(std::sqrt(static_cast<double>(sumSq) / n));
    if (p->needMean) p->mean = static_cast<int32_t>(mean_rounded(sum, n) - ref);
    if (!p->needEdges) return 1;

    // Crossings.
    const int32_t mid = (mx[0] + mn[0]) >> 1;
    CrossPointList& fwd = cross_zero_point[ci];
    CrossPointList& rev = cross_zero_point_rev[ci];
    forward_crossings(s, n, mid, fwd);
    const int count = fwd.crossCount;
    const int c0 = fwd.crossPos[0], c1 = fwd.crossPos[1], c2 = fwd.crossPos[2];
    const bool rising = fwd.crossRising[0] == 1;
    if (count == 3) {
        backward_crossings(s, n, mid, rev);
    } else if (count == 2) {
        rev = CrossPointList{};
        rev.crossPos[0] = c1, rev.crossRising[0] = fwd.crossRising[1];
        rev.crossPos[1] = c0, rev.crossRising[1] = fwd.crossRising[0];
        rev.crossCount = 2;
    } else if (count == 1) {
        rev = CrossPointList{};
        rev.crossPos[0] = c0, rev.crossRising[0] = fwd.crossRising[0];
        rev.crossCount = 1;
    }
    p->burstWidth = count >= 1 ? int64_t{rev.crossPos[0]} - c0 : -1;

    if (count == 0) {
        set_unavailable_times(p);
        return 1;
    }

    const int32_t span = mx[0] - mn[0];
    const auto hi = static_cast<int16_t>(mn[0] + (9 * span) / 10);
    const auto lo = static_cast<int16_t>(mn[0] + span / 10);
    const bool needRise = p->needRise != 0;
    const bool needFall = p->needFall != 0;
    auto rise = [&](int hiPos, int loPos) {
        if (needRise) p->riseTime = int64_t{hiPos} - loPos;
    };
    auto fall = [&](int loPos, int hiPos) {
        if (needFall) p->fallTime = int64_t{loPos} - hiPos;
    };

    if (count < 3) {
        p->period = p->freq = -1;
        p->posDuty = p->negDuty = -1.0;
    }
    if (count == 1) {
        p->posWidth = p->negWidth = -1;
        if (rising) {
            if (needRise) rise(RightSearchUpperRangePos(s, c0, n, hi), LeftSearchLowerRangePos(s, c0, 0, lo));
            if (needFall) p->fallTime = -1;
            RightSearchForRisingShoot(s, n, c0, n, ref, p);
            p->fallOvershoot = p->fallPreshoot = -1.0;
        } else {
            if (needRise) p->riseTime = -1;
            if (needFall) fall(RightSearchLowerRangePos(s, c0, n, lo), LeftSearchUpperRangePos(s, c0, 0, hi));
            p->riseOvershoot = p->risePreshoot = -1.0;
            LeftSearchForFallingShoot(s, n, c0, 0, ref, p);
        }
        return 1;
    }
    if (count == 2) {
        if (rising) {
            if (p->needPosWidth) p->posWidth = int64_t{c1} - c0;
            p->negWidth = -1;
            if (needRise) rise(RightSearchUpperRangePos(s, c0, c1, hi), LeftSearchLowerRangePos(s, c0, 0, lo));
            if (needFall) fall(RightSearchLowerRangePos(s, c1, n, lo), LeftSearchUpperRangePos(s, c1, c0, hi));
            RightSearchForRisingShoot(s, n, c0, c1, ref, p);
            LeftSearchForFallingShoot(s, n, c1, c0, ref, p);
        } else {
            p->posWidth = -1;
            if (p->needNegWidth) p->negWidth = int64_t{c1} - c0;
            if (needRise) rise(RightSearchUpperRangePos(s, c1, n, hi), LeftSearchLowerRangePos(s, c1, c0, lo));
            if (needFall) fall(RightSearchLowerRangePos(s, c0, c1, lo), LeftSearchUpperRangePos(s, c0, 0, hi));
            RightSearchForRisingShoot(s, n, c1, n, ref, p);
            LeftSearchForFallingShoot(s, n, c0, 0, ref, p);
        }
        return 1;
    }

    // Three crossings: one whole period.
    const int64_t period = int64_t{c2} - c0;
    p->period = period;
    p->freq = kFreqScale / period;
    int64_t cycSum = 0;
    int64_t cycSq = 0;
    for (int i = c0; i <= c2; ++i) {
        cycSum += s[i];
        if (p->needCycleRms) cycSq += int64_t{s[i] - ref} * (s[i] - ref);
    }
    if (p->needCycleRms) p->cycleRms = static_cast<int64_t>(std::sqrt(static_cast<double>(cycSq) / static_cast<double>(period)));
    if (p->needCycleMean) p->cycleMean = static_cast<int32_t>(mean_rounded(cycSum, period + 1) - ref);

    const double first = static_cast<double>(c1 - c0) / static_cast<double>(period);
    const double second = static_cast<double>(c2 - c1) / static_cast<double>(period);
    if (rising) {
        if (p->needPosWidth) p->posWidth = int64_t{c1} - c0;
        if (p->needNegWidth) p->negWidth = int64_t{c2} - c1;
        p->posDuty = first;
        p->negDuty = second;
        if (needRise) rise(RightSearchUpperRangePos(s, c2, n, hi), LeftSearchLowerRangePos(s, c2, c1, lo));
        if (needFall) fall(RightSearchLowerRangePos(s, c1, c2, lo), LeftSearchUpperRangePos(s, c1, c0, hi));
        RightSearchForRisingShoot(s, n, c2, n, ref, p);
        LeftSearchForFallingShoot(s, n, c1, c0, ref, p);
    } else {
        if (p->needPosWidth) p->posWidth = int64_t{c2} - c1;
        if (p->needNegWidth) p->negWidth = int64_t{c1} - c0;
        p->negDuty = first;
        p->posDuty = second;
        if (needRise) rise(RightSearchUpperRangePos(s, c1, c2, hi), LeftSearchLowerRangePos(s, c1, c0, lo));
        if (needFall) fall(RightSearchLowerRangePos(s, c2, n, lo), LeftSearchUpperRangePos(s, c2, c1, hi));
        RightSearchForRisingShoot(s, n, c1, c2, ref, p);
        LeftSearchForFallingShoot(s, n, c2, c1, ref, p);
    }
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

int Measure_WaveRiseTimeDot(const int16_t* samples, int n)
{
    std::lock_guard lock(m_calcMutex);
    msrPara.needRise = 1;
    msrPara.needEdges = 1;
    Measure_CalcMsrParaValue(samples, n, &msrPara, 0);
    return static_cast<int32_t>(static_cast<uint64_t>(msrPara.riseTime) & 0xFFFFFFFFu);
}

int Measure_WaveFallTimeDot(const int16_t* samples, int n)
{
    std::lock_guard lock(m_calcMutex);
    msrPara.needFall = 1;
    msrPara.needEdges = 1;
    Measure_CalcMsrParaValue(samples, n, &msrPara, 0);
    return static_cast<int32_t>(static_cast<uint64_t>(msrPara.fallTime) & 0xFFFFFFFFu);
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
}

void Cal_MeasureViewData(const int16_t* samples, int n, int ch)
{
    std::lock_guard lock(m_calcMutex);
    if (!valid_ch(ch) || CheckChWaveShow(ch) == 0 || !window_ok(samples, n)) return;
    MsrPara& p = msrParaCH[static_cast<std::size_t>(ch)];
    p = MsrPara{};
    for (int slot = 0; slot < kSlotCnt; ++slot) {
        const int kind = slot_kind(slot);
        if (slot_src(slot) != ch || !Dso_IndexInRange(kind, MEAS_KIND_CNT)) continue;
        if (auto flag = kNeedFlag[static_cast<std::size_t>(kind)]) p.*flag = 1;
    }
    p.needEdges = 1;
    curCalCh = ch;
    Measure_CalcMsrParaValue(samples, n, &p, Dso_GetChVerPos(ch));
    Cal_DotNumPerVerticLine(n);
}

void Cal_AllMeasureData(const int16_t* samples, int n, int ch)
{
    std::lock_guard lock(m_calcMutex);
    if (!valid_ch(ch) || CheckChWaveShow(ch) == 0 || !window_ok(samples, n)) return;
    MsrPara& p = msrParaCH[static_cast<std::size_t>(ch)];
    p = MsrPara{};
    p.needMean = p.needRms = p.needPosWidth = p.needNegWidth = p.needRise = p.needFall = 1;
    p.needNegDuty = p.needPosDuty = p.needOvershoot = p.needPreshoot = 1;
    p.needCycleRms = p.needAmplitude = p.needCycleMean = 1;
    p.needEdges = 1;
    curCalCh = ch;
    Measure_CalcMsrParaValue(samples, n, &p, Dso_GetChVerPos(ch));
    Cal_DotNumPerVerticLine(n);
}

void Cal_MeasureAutosetData(const int16_t* samples, int n, int ch)
{
    std::lock_guard lock(m_calcMutex);
    Cal_DotNumPerVerticLine(n);
    if (!valid_ch(ch) || CheckChWaveShow(ch) == 0 || !window_ok(samples, n)) return;
    MsrPara& p = msrParaForAutoset[static_cast<std::size_t>(ch)];
    p = MsrPara{};
    switch (GetAutoSetKind()) {
    case 1: p.needMean = 1; break;
    case 2: p.needRms = 1; break;
    case 4: p.needMean = 1; break;
    case 5: p.needMean = p.needPosWidth = 1; break;
    case 6: p.needRise = 1; break;
    case 7: p.needFall = 1; break;
    default: break;
    }
    p.needEdges = 1;
    Measure_CalcMsrParaValue(samples, n, &p, Dso_GetChVerPos(ch));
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

void show_entry(int entry, int64_t value, char* text)
{
    PhysicalParam& e = physical()->entry[static_cast<std::size_t>(entry)];
    e.value = value;
    show_physicalparam2(&e, text);
}

void show_level(int entry, int64_t points, int ch, char* text)
{
    const int64_t vb = physical()->entry[static_cast<std::size_t>(ch == 0 ? 39 : 40)].value;
    show_entry(entry, saturate(static_cast<__int128>(points) * vb / kDotsPerDiv), text);
}

void show_time(int entry, int64_t samples, char* text)
{
    const int64_t tb = GetTimeBaseVal(Dso_GetWindowTBID(), 0);
    const int64_t ps = saturate(static_cast<__int128>(tb) * samples / kColumnsPerDiv / Get_DotNumPerVerticLine());
    show_entry(entry, ps, text);
}

void show_percent(double ratio, char* text)
{
    show_physicalparam3(ratio * 100.0 + 0.05, text, "%", 3);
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
    auto time = [&](int entry, int64_t v, bool ok) {
        if (!ok) put_text(text, "?");
        else show_time(entry, v, text);
    };
    auto percent = [&](double v) {
        if (v == -1.0) put_text(text, "?");
        else show_percent(v, text);
    };
    switch (kind) {
    case MEAS_KIND_FREQ:
        if (p.freq == -1) {
            put_text(text, "?");
        } else {
            const int64_t tb = GetTimeBaseVal(Dso_GetWindowTBID(), 0);
            show_entry(75, saturate(static_cast<__int128>(kColumnsPerDiv) * dots * p.freq / tb), text);
        }
        break;
    case MEAS_KIND_PERIOD: time(23, p.period, p.period != -1); break;
    case MEAS_KIND_MEAN: show_level(60, p.mean, ch, text); break;
    case MEAS_KIND_PK_PK:
        if (p.pkPk == 0) put_text(text, "?");
        else show_level(58, p.pkPk, ch, text);
        break;
    case MEAS_KIND_RMS: show_level(59, p.rms, ch, text); break;
    case MEAS_KIND_MIN: show_level(57, p.min, ch, text); break;
    case MEAS_KIND_MAX: show_level(56, p.max, ch, text); break;
    case MEAS_KIND_RISE: time(24, p.riseTime, p.riseTime != -1); break;
    case MEAS_KIND_FALL: time(25, p.fallTime, p.fallTime != -1); break;
    case MEAS_KIND_PWIDTH: time(26, p.posWidth, p.posWidth != -1); break;
    case MEAS_KIND_NWIDTH: time(27, p.negWidth, p.negWidth != -1); break;
    case MEAS_KIND_PDUTY: percent(p.posDuty); break;
    case MEAS_KIND_NDUTY: percent(p.negDuty); break;
    case MEAS_KIND_BASE: show_level(62, p.base, ch, text); break;
    case MEAS_KIND_TOP: show_level(63, p.top, ch, text); break;
    case MEAS_KIND_MIDDLE: show_level(65, p.middle, ch, text); break;
    case MEAS_KIND_AMPLITUDE: show_level(64, p.amplitude, ch, text); break;
    case MEAS_KIND_CYCLE_MEAN: show_level(67, p.cycleMean, ch, text); break;
    case MEAS_KIND_CYCLE_RMS: show_level(66, p.cycleRms, ch, text); break;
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
    if (GetWindowWaveParamFromDisp(&w, ch) && (!needRunning || !CheckSysStateIsStop()) && channel_wanted(ch) &&
        CheckChWaveShow(ch))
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
