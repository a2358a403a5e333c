/*
 * Low-pass filters the acquired samples around the display window for two channels, using a 21-tap
 * kernel chosen per channel. The coefficient sets are computed once and checked against known rows
 * and a gain limit before they are used. Filter_Init gives both channels the model's maximum
 * corner id; for each frame Filter_Opt turns that corner and the frame's format into a set index,
 * runs the needed range through do_filter and copies the rest of the record. The settings live in
 * the linked FilterEvent, or in e_wav_soft.filter until link_filter_event has run.
 */
#include "opt/filter_opt.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>

#include "init/dso.h"
#include "opt/interpolate.h"
#include "opt/kvx_type.h"
#include "opt/mem_manage.h"
#include "opt/sys_info.h"
#include "opt/wave_acq_event.h"
#include "opt/wave_soft_event.h"

namespace {

// Set by link_filter_event and not owned; while it is null, ev() falls back to the table inside
// e_wav_soft.
FilterEvent* m_filter = nullptr;
// Written at start-up, read by every thread.
std::atomic<int> m_maxCornerFreq{0};

// The rows the design rule must reproduce before any set is used.
struct KnownRow {
    int index;
    FilterTaps taps;
};
// Compared tap by tap when the table is built, so a changed formula or rounding stops the program
// instead of quietly altering the trace.
constexpr std::array<KnownRow, 4> kKnownRows{{
    {10, {0, -69, -208, -382, -406, 0, 1045, 2679, 4524, 5992, 6553, 5992, 4524, 2679, 1045, 0, -406, -382, -208, -69, 0}},
    {25, {0, 118, 0, -401, 0, 1126, 0, -2817, 0, 10195, 16383, 10195, 0, -2817, 0, 1126, 0, -401, 0, 118, 0}},
    {40, {0, -69, 208, -382, 406, 0, -1045, 2679, -4524, 5992, 26213, 5992, -4524, 2679, -1045, 0, 406, -382, 208, -69, 0}},
    {48, {-79, 107, -184, 309, -473, 662, -856, 1037, -1182, 1277, 31456, 1277, -1182, 1037, -856, 662, -473, 309, -184, 107, -79}},
}};

struct FilterTable {
    std::array<FilterTaps, FILTER_SETS> sets{};
};

const FilterTable& table()
{
    // A function-local static is built once even when several threads arrive together. Sets 0 to 9
    // stay all zero and are never handed out by Filter_GetTaps.
    static const FilterTable t = [] {
        FilterTable f;
        for (int i = FILTER_FIRST_SET; i < FILTER_SETS; ++i) {
            f.sets[static_cast<std::size_t>(i)] = Filter_DesignTaps(i);
            // Every sum of |tap| x 32767 stays inside the 32-bit accumulator.
            std::int64_t gain = 0;
            // With a gain of 65535 and a sample of -32768 the sum reaches 2147450880 in magnitude;
            // the 16384 added for rounding still keeps it below 2147483647.
            for (std::int32_t h : f.sets[static_cast<std::size_t>(i)]) gain += h < 0 ? -h : h;
            DSO_CHECK(gain < 65536);
            for (std::int32_t h : f.sets[static_cast<std::size_t>(i)]) DSO_CHECK(h >= -32768 && h <= 32767);
        }
        for (const KnownRow& r : kKnownRows) DSO_CHECK(f.sets[static_cast<std::size_t>(r.index)] == r.taps);
        return f;
    }();
    return t;
}

FilterEvent& ev()
{
    return m_filter != nullptr ? *m_filter : e_wav_soft.filter;
}

std::int16_t round_q15(std::int32_t sum)
{
    // Rounds halves away from zero on both sides: 49152 (1.5 in Q15) gives 2 and -49152 gives -2.
    // Shifting the negative sum directly would round it differently from the positive one.
    return static_cast<std::int16_t>(sum >= 0 ? (sum + 16384) >> 15 : -((16384 - sum) >> 15));
}

// The samples [from, to) of one channel: filtered where the kernel's 20-sample
// reach stays inside the buffer, copied elsewhere.
void filter_range(std::int16_t* dst, const std::int16_t* src, std::int64_t from, std::int64_t to, int len,
                  const std::int32_t* h)
{
    // The lower bound is settled first, so the upper one can be held at or above it and the length
    // is never negative.
    from = std::clamp<std::int64_t>(from, 0, len);
    to = std::clamp<std::int64_t>(to, from, len);
    const std::int64_t fend = std::clamp<std::int64_t>(to, from, len - (g_filter_taps - 1));
    if (h == nullptr) {
        std::memcpy(dst + from, src + from, static_cast<std::size_t>(to - from) * sizeof(std::int16_t));
        return;
    }
    // Output j reads inputs j to j + 20, so with len 1000 the last filtered index is 979, which
    // reads sample 999; the samples from 980 on are copied.
    if (fend > from) do_filter(dst + from, src + from, static_cast<int>(fend - from), h);
    if (to > fend) std::memcpy(dst + fend, src + fend, static_cast<std::size_t>(to - fend) * sizeof(std::int16_t));
}

}  // namespace

FilterTaps Filter_DesignTaps(int i)
{
    FilterTaps h{};
    const double fc = static_cast<double>(i) / 100.0;
    for (int n = 0; n < g_filter_taps; ++n) {
        const int m = n - (g_filter_taps - 1) / 2;
        // The centre tap uses the limit value 2 * fc, because the general formula would divide 0
        // by 0 there.
        const double ideal = m == 0 ? 2.0 * fc : std::sin(2.0 * std::numbers::pi * fc * m) / (std::numbers::pi * m);
        const double window = 0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * n / (g_filter_taps - 1));
        // The cast truncates: for set 25 the centre is 0.5 * 1.0 * 32767 = 16383.5, stored as
        // 16383, as the known row demands.
        h[static_cast<std::size_t>(n)] = static_cast<std::int32_t>(ideal * window * 32767.0);
    }
    return h;
}

const FilterTaps* Filter_GetTaps(int i)
{
    if (i < FILTER_FIRST_SET || i >= FILTER_SETS) return nullptr;
    return &table().sets[static_cast<std::size_t>(i)];
}

// Building the coefficient table here makes a failed design check stop the program at link time,
// not at a first frame. Only the pointer is kept, so t must be non-null and outlive its use.
int link_filter_event(FilterEvent* t)
{
    m_filter = t;
    t->Opt = Filter_Opt;
    (void)table();
    return 0;
}

FilterEvent* get_filter_event_address()
{
    // Used before its link: a fatal internal check.
    DSO_CHECK(m_filter != nullptr);
    return m_filter;
}

int CalMaxCornerFreq()
{
    std::int32_t forced = 0;
    if (TST_GetCornerFreqID(&forced) != 0) return forced;
    // Classes 0, 2, 4 and 6 have their own corner; every other value gets 6.
    switch (GetKVXBandWidth()) {
    case 0: return 4;
    case 2: return 14;
    case 4: return 20;
    case 6: return 30;
    default: return 6;
    }
}

int Filter_Init()
{
    const int m = CalMaxCornerFreq();
    m_maxCornerFreq = m;
    Dso_StoreWord(ev().corner[0], m);
    Dso_StoreWord(ev().corner[1], m);
    return 1;
}

// Stays 0 until Filter_Init has stored a non-zero limit; time base id 8 still passes.
int CheckFilterValid(int tbId) { return m_maxCornerFreq != 0 && tbId <= 8 ? 1 : 0; }

int SyncFilterOnOff(int tbId)
{
    const int on = CheckFilterValid(tbId);
    Dso_StoreWord(ev().on, on);
    return on;
}

int CheckFilterOn() { return Dso_LoadWord(ev().on); }

int Filter_GetMaxCornerFreq() { return m_maxCornerFreq; }

void Filter_SetCornerFreq(int ch, int corner)
{
    if (ch == 0 || ch == 1) Dso_StoreWord(ev().corner[static_cast<std::size_t>(ch)], corner);
}

int Filter_GetCornerFreq(int ch)
{
    return (ch == 0 || ch == 1) ? Dso_LoadWord(ev().corner[static_cast<std::size_t>(ch)]) : 0;
}

// The format picks the channel and the factor 4, 2 or 1: format 3 with corner 4 gives channel 0
// set 16, format 5 with corner 14 gives 56, held to 48.
int Filter_ChannelIndex(int fdat, int ch, int k)
{
    int index = -1;
    switch (fdat) {
    case 3: index = ch == 0 ? 4 * k : -1; break;
    case 4: index = ch == 1 ? 4 * k : -1; break;
    case 5: index = 4 * k; break;
    case 6: index = ch == 0 ? 2 * k : -1; break;
    case 7: index = ch == 1 ? 2 * k : -1; break;
    case 8: index = 2 * k; break;
    case 9: index = ch == 0 ? k : -1; break;
    case 10: index = ch == 1 ? k : -1; break;
    default: return -1;
    }
    // 0 and -1 must leave before the clamp, which would turn them into set 10.
    if (index <= 0) return index;
    return std::clamp(index, FILTER_FIRST_SET, FILTER_LAST_SET);
}

void Filter_Opt(ChsWave* dst, const ChsWave* src)
{
    FilterEvent& f = ev();
    const int head = Horiz_GetDispAcqDataHead();
    const int fdat = f.pFdat != nullptr ? *f.pFdat : GetAcqPrevFDAT();
    // The acquired samples the window needs: with interpolation the window's
    // samples (the display length counts output points there), else the
    // display length; 16 before and 48 after for the kernels that follow.
    int n = 0;
    if (CheckInterpolateOn())
        n = f.pInterpStart != nullptr ? f.pInterpStart->winSamples : e_wav_soft.horiz.win.interp.winSamples;
    else
        n = f.pDispLen != nullptr ? *f.pDispLen : e_wav_soft.horiz.win.dispLength;
    n = std::max(n, 0);
    const int len = GetSingleMemSize();
    for (int ch = 0; ch < 2; ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        const int index = Filter_ChannelIndex(fdat, ch, Filter_GetCornerFreq(ch));
        // A channel that the format does not carry keeps its old destination samples and start
        // index.
        if (index < 0) continue;
        const ChWave& s = src->ch[c];
        ChWave& d = dst->ch[c];
        if (s.samples == nullptr || d.samples == nullptr || len <= 0) continue;
        // With start 100, head 20 and n 700, off is 104 and the range is 104 to 868. The 64 added
        // below makes up for the 16 taken off here and adds the 48 behind.
        const std::int64_t off = std::int64_t{s.start} + head - 16;
        const std::int64_t from = std::clamp<std::int64_t>(off, 0, len);
        const std::int64_t to = std::clamp<std::int64_t>(off + n + 64, from, len);
        filter_range(d.samples, s.samples, from, to, len, index == 0 ? nullptr : Filter_GetTaps(index)->data());
        // The rest of the record (the TDC word in sample 0 with it) is carried
        // over as it is: the frame holds no samples of an earlier one.
        std::memcpy(d.samples, s.samples, static_cast<std::size_t>(from) * sizeof(std::int16_t));
        std::memcpy(d.samples + to, s.samples + to, static_cast<std::size_t>(len - to) * sizeof(std::int16_t));
        d.start = s.start;
    }
}

// The caller must provide n + 20 readable input samples; filter_range sees to that for Filter_Opt.
int do_filter(std::int16_t* out, const std::int16_t* in, int n, const std::int32_t* h)
{
    if (h == nullptr) Dso_FatalStop("((void *)0) != pFilterParam", "opt/filter_opt", 107, "do_filter");
    // Every tap fits 16 bits (the sets' gain check): 16 x 16-bit products,
    // which vectorise as such. Outputs in blocks, taps outer.
    std::array<std::int16_t, g_filter_taps> h16;
    for (int t = 0; t < g_filter_taps; ++t) {
        DSO_CHECK(h[t] >= -32768 && h[t] <= 32767);
        h16[static_cast<std::size_t>(t)] = static_cast<std::int16_t>(h[t]);
    }
    constexpr int kBlock = 256;
    std::array<std::int32_t, kBlock> acc;
    for (int j0 = 0; j0 < n; j0 += kBlock) {
        const int m = std::min(kBlock, n - j0);
        const std::int16_t* x = in + j0;
        const std::int32_t h0 = h16[0];
        // The first tap assigns instead of adding, so the accumulators need no clearing between
        // blocks; 700 outputs run as blocks of 256, 256 and 188.
        for (int j = 0; j < m; ++j) acc[static_cast<std::size_t>(j)] = x[j] * h0;
        for (int t = 1; t < g_filter_taps; ++t) {
            const std::int16_t ht = h16[static_cast<std::size_t>(t)];
            const std::int16_t* xt = x + t;
            for (int j = 0; j < m; ++j) acc[static_cast<std::size_t>(j)] += static_cast<std::int32_t>(xt[j]) * ht;
        }
        for (int j = 0; j < m; ++j) out[j0 + j] = round_q15(acc[static_cast<std::size_t>(j)]);
    }
    return 0;
}
