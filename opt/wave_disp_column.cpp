#include "opt/wave_disp_column.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

PrintDotsFn pPrintDotsOnRow = print_dots_on_row;
PrintLineVerticFn pPrintLineVerticOnRow = print_line_vetic_on_row;
EnvelopeFillFn pDrawDotBetweenEnvelopeSegment = DrawDotBetweenEnvelopeSegment;

void SetWDispDotFunction(int kind, int target)
{
    switch (kind) {
    case 0: pPrintDotsOnRow = target ? PrintDotsOnRowBkgndWinA : PrintDotsOnRowWinA; break;
    case 1: pPrintDotsOnRow = target ? PrintDotsOnRowBkgndWinB : PrintDotsOnRowWinB; break;
    case 2: pPrintDotsOnRow = target ? print_dots_on_row_bkgnd : print_dots_on_row; break;
    default: break;
    }
}

void SetWDispLineFunction(int kind, int target)
{
    switch (kind) {
    case 0: pPrintLineVerticOnRow = target ? PrintLineVeticOnRowBkgndWinA : PrintLineVeticOnRowWinA; break;
    case 1: pPrintLineVerticOnRow = target ? PrintLineVeticOnRowBkgndWinB : PrintLineVeticOnRowWinB; break;
    case 2: pPrintLineVerticOnRow = target ? print_line_vetic_on_row_bkgnd : print_line_vetic_on_row; break;
    default: break;
    }
}

void SetDotEnvelopeSegmentFunction(int kind, int target)
{
    switch (kind) {
    case 0: pDrawDotBetweenEnvelopeSegment = target ? DrawDotBetweenEnvelopeSegmentBkgndWinA : DrawDotBetweenEnvelopeSegmentWinA; break;
    case 1: pDrawDotBetweenEnvelopeSegment = target ? DrawDotBetweenEnvelopeSegmentBkgndWinB : DrawDotBetweenEnvelopeSegmentWinB; break;
    case 2: pDrawDotBetweenEnvelopeSegment = target ? DrawDotBetweenEnvelopeSegmentBkgnd : DrawDotBetweenEnvelopeSegment; break;
    default: break;
    }
}

namespace {

// Samples are read only up to the map's last sample: a window larger than the
// frame draws what the frame holds instead of reading past it.
inline int clamp_count(int from, int count, int last) { return std::max(0, std::min(count, last - from + 1)); }

// Columns are never drawn beyond the used width of a buffer row.
inline int columns_of(int k) { return std::min(k, WINC_AREA_XLEN); }

#if defined(__SSE2__)
// Lanes below n all ones.
alignas(16) constexpr std::array<std::array<std::int16_t, 8>, 9> kLanesBelow = [] {
    std::array<std::array<std::int16_t, 8>, 9> m{};
    for (std::size_t n = 0; n < m.size(); ++n)
        for (std::size_t i = 0; i < 8; ++i) m[n][i] = i < n ? -1 : 0;
    return m;
}();
#endif

// {min, max} of the n >= 1 samples at p as WDisp_CalcWaveWidth gives them (min
// at most 1000, max at least -1000); `room` samples from p may be read. A short
// column is reduced in one vector register, a long one by a loop the compiler
// vectorises.
inline WaveWidth column_range(const std::int16_t* p, int n, int room)
{
    std::int16_t lo = p[0], hi = p[0];
#if defined(__SSE2__)
    if (n <= 8 && room >= 8) {
        const __m128i keep = _mm_load_si128(reinterpret_cast<const __m128i*>(kLanesBelow[static_cast<std::size_t>(n)].data()));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Lanes past the column repeat its first sample.
        const __m128i w = _mm_or_si128(_mm_and_si128(keep, v), _mm_andnot_si128(keep, _mm_set1_epi16(lo)));
        __m128i a = _mm_min_epi16(w, _mm_shuffle_epi32(w, _MM_SHUFFLE(1, 0, 3, 2)));
        __m128i b = _mm_max_epi16(w, _mm_shuffle_epi32(w, _MM_SHUFFLE(1, 0, 3, 2)));
        a = _mm_min_epi16(a, _mm_shuffle_epi32(a, _MM_SHUFFLE(2, 3, 0, 1)));
        b = _mm_max_epi16(b, _mm_shuffle_epi32(b, _MM_SHUFFLE(2, 3, 0, 1)));
        a = _mm_min_epi16(a, _mm_shufflelo_epi16(a, _MM_SHUFFLE(2, 3, 0, 1)));
        b = _mm_max_epi16(b, _mm_shufflelo_epi16(b, _MM_SHUFFLE(2, 3, 0, 1)));
        lo = static_cast<std::int16_t>(_mm_cvtsi128_si32(a));
        hi = static_cast<std::int16_t>(_mm_cvtsi128_si32(b));
        return {std::min<int>(lo, 1000), std::max<int>(hi, -1000), 0};
    }
#endif
    for (int i = 1; i < n; ++i) {
        lo = std::min(lo, p[i]);
        hi = std::max(hi, p[i]);
    }
    return {std::min<int>(lo, 1000), std::max<int>(hi, -1000), 0};
}

#if defined(__SSE2__)
// Lanes of a column of N samples loaded as eight: the lanes past the column
// take copies of its own samples, so that they change neither min nor max.
template <int N>
inline __m128i column_lanes(const std::int16_t* p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if constexpr (N >= 8) return v;
    else if constexpr (N == 7) return _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 2, 1, 0));
    else if constexpr (N == 6) return _mm_shufflehi_epi16(v, _MM_SHUFFLE(1, 1, 1, 0));
    else if constexpr (N == 5) return _mm_shufflehi_epi16(v, _MM_SHUFFLE(0, 0, 0, 0));
    else if constexpr (N == 4) return _mm_unpacklo_epi64(v, v);
    else {
        constexpr int a = N >= 3 ? 2 : N - 1, b = N >= 2 ? 1 : 0;
        const __m128i w = _mm_shufflelo_epi16(v, _MM_SHUFFLE(a, a, b, 0));
        return _mm_unpacklo_epi64(w, w);
    }
}

// Eight registers reduced to one lane each, in one register: lane j holds the
// min (or max) of register j. Three rounds of interleaving halve the lanes.
template <class Op>
inline __m128i reduce_eight(const __m128i (&v)[8], Op op)
{
    const auto pair16 = [&](__m128i a, __m128i b) { return op(_mm_unpacklo_epi16(a, b), _mm_unpackhi_epi16(a, b)); };
    const auto pair32 = [&](__m128i a, __m128i b) { return op(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b)); };
    const __m128i a = pair32(pair16(v[0], v[1]), pair16(v[2], v[3]));
    const __m128i b = pair32(pair16(v[4], v[5]), pair16(v[6], v[7]));
    return op(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
}

// The clamped {min, max} of eight neighbouring columns whose counts are
// `Counts`, the first starting at p; `lo` and `hi` get them.
template <std::array<int, 8> Counts>
inline void eight_column_ranges(const std::int16_t* p, std::int16_t* lo, std::int16_t* hi)
{
    constexpr std::array<int, 8> at = [] {
        std::array<int, 8> a{};
        for (std::size_t j = 1; j < a.size(); ++j) a[j] = a[j - 1] + Counts[j - 1];
        return a;
    }();
    __m128i v[8];  // a plain array: std::array would drop the vector type's alignment attribute
    [&]<std::size_t... J>(std::index_sequence<J...>) {
        ((v[J] = column_lanes<Counts[J]>(p + at[J])), ...);
    }(std::make_index_sequence<8>{});
    const __m128i mn = _mm_min_epi16(reduce_eight(v, [](__m128i a, __m128i b) { return _mm_min_epi16(a, b); }),
                                     _mm_set1_epi16(1000));
    const __m128i mx = _mm_max_epi16(reduce_eight(v, [](__m128i a, __m128i b) { return _mm_max_epi16(a, b); }),
                                     _mm_set1_epi16(-1000));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lo), mn);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hi), mx);
}

// Columns from `x` on reduced eight at a time while the eight lanes of every
// column's load stay inside the window's samples (through `last`) and the
// block ends before `end`; `at` is column x's first sample. Returns the next
// column; `at` moves with it.
template <std::array<int, 8> Counts>
int eight_column_blocks(const std::int16_t* data, int& at, int last, int x, int end, std::int16_t* lo, std::int16_t* hi)
{
    constexpr int span = [] {
        int s = 0;
        for (int c : Counts) s += c;
        return s;
    }();
    constexpr int lastLoad = span - Counts[7] + 8;  // one past the last lane read, from at
    while (x + 8 <= end && at + lastLoad - 1 <= last) {
        eight_column_ranges<Counts>(data + at, lo + x, hi + x);
        at += span;
        x += 8;
    }
    return x;
}

// The blocks for the column counts of an integer map: the 6/7 pattern of
// six samples a column (blocks starting at a column one past a multiple of
// four) and the fixed counts 1..8; other counts reduce nothing here.
int column_blocks(const std::int16_t* data, int& at, int last, int x, int end, int perColumn, std::int16_t* lo,
                  std::int16_t* hi)
{
    switch (perColumn) {
    case 1: return eight_column_blocks<std::array<int, 8>{1, 1, 1, 1, 1, 1, 1, 1}>(data, at, last, x, end, lo, hi);
    case 2: return eight_column_blocks<std::array<int, 8>{2, 2, 2, 2, 2, 2, 2, 2}>(data, at, last, x, end, lo, hi);
    case 3: return eight_column_blocks<std::array<int, 8>{3, 3, 3, 3, 3, 3, 3, 3}>(data, at, last, x, end, lo, hi);
    case 4: return eight_column_blocks<std::array<int, 8>{4, 4, 4, 4, 4, 4, 4, 4}>(data, at, last, x, end, lo, hi);
    case 5: return eight_column_blocks<std::array<int, 8>{5, 5, 5, 5, 5, 5, 5, 5}>(data, at, last, x, end, lo, hi);
    case 6:
        if (x % 4 != 1) return x;
        return eight_column_blocks<std::array<int, 8>{6, 6, 7, 6, 6, 6, 7, 6}>(data, at, last, x, end, lo, hi);
    case 7: return eight_column_blocks<std::array<int, 8>{7, 7, 7, 7, 7, 7, 7, 7}>(data, at, last, x, end, lo, hi);
    case 8: return eight_column_blocks<std::array<int, 8>{8, 8, 8, 8, 8, 8, 8, 8}>(data, at, last, x, end, lo, hi);
    default: return x;
    }
}
#endif

// Columns 1..columns - 1 of lo and hi (each column's own min and max, min
// at most 1000, max at least -1000) joined in place to the column before,
// column 0 having reached prevMin..prevMax: min[x] = min(lo[x], max[x - 1] + 1)
// and max[x] = max(hi[x], min[x - 1] - 1). Put together, the joined mins
// alone form a chain two columns long, min[x] = min(lo[x], max(hi[x - 1] + 1,
// min[x - 2])), which runs for two columns at once in two lanes; the maxes
// follow from the mins a pair behind, off the chain.
void join_columns(std::int16_t* lo, std::int16_t* hi, int columns, int prevMin, int prevMax)
{
    if (columns < 2) return;
    // Saturated: a max of 32767 stays above every min and a min of -32768
    // below every max, as in int.
    const auto plusOne = [](std::int16_t v) { return static_cast<std::int16_t>(std::min(v + 1, 32767)); };
    const auto minusOne = [](std::int16_t v) { return static_cast<std::int16_t>(std::max(v - 1, -32768)); };
    std::int16_t before = static_cast<std::int16_t>(prevMin);  // min[x - 2]
    lo[1] = static_cast<std::int16_t>(std::min<int>(lo[1], prevMax + 1));
    int x = 2, maxFrom = 1;  // the maxes from maxFrom on are still to join
#if defined(__SSE2__)
    const auto pair = [](const std::int16_t* p) {
        std::int32_t v;
        std::memcpy(&v, p, sizeof v);
        return _mm_cvtsi32_si128(v);
    };
    const auto store = [](std::int16_t* p, __m128i v) {
        const std::int32_t w = _mm_cvtsi128_si32(v);
        std::memcpy(p, &w, sizeof w);
    };
    __m128i last = _mm_unpacklo_epi16(_mm_cvtsi32_si128(static_cast<std::uint16_t>(before)),
                                      _mm_cvtsi32_si128(static_cast<std::uint16_t>(lo[1])));  // min[x - 2], min[x - 1]
    const __m128i one = _mm_set1_epi16(1);
    for (; x + 1 < columns; x += 2) {
        const __m128i own = pair(hi + x - 1);  // hi[x - 1], hi[x], not yet joined
        const __m128i mins = _mm_min_epi16(pair(lo + x), _mm_max_epi16(_mm_adds_epi16(own, one), last));
        // max[x - 1], max[x] from min[x - 2], min[x - 1].
        store(hi + x - 1, _mm_max_epi16(own, _mm_subs_epi16(last, one)));
        store(lo + x, mins);
        last = mins;
    }
    maxFrom = x - 1;
    before = lo[x - 2];
#endif
    for (; x < columns; ++x) {
        const std::int16_t m = std::min(lo[x], std::max(plusOne(hi[x - 1]), before));
        before = lo[x - 1];
        lo[x] = m;
    }
    if (maxFrom == 1) hi[1] = static_cast<std::int16_t>(std::max<int>(hi[1], prevMin - 1)), maxFrom = 2;
    for (int i = maxFrom; i < columns; ++i) hi[i] = std::max(hi[i], minusOne(lo[i - 1]));
}

void draw_peak(int trace, int x, PeakWidth cur, std::uint8_t color)
{
    pPrintLineVerticOnRow(trace, x, cur.minSecond, cur.maxSecond, color);
    pPrintLineVerticOnRow(trace, x, cur.minFirst, cur.maxFirst, color);
}

}  // namespace

namespace {

// The dot columns of the integer map with the rasteriser named at compile time:
// a direct call per column.
template <PrintDotsFn Dots>
void dot_columns(int trace, const std::int16_t* data, const DispColumnStep* map, std::uint8_t color)
{
    int at = map->first;
    const int k = columns_of(map->columns), last = map->last, perColumn = map->perColumn;
    for (int x = 0; x < k; ++x) {
        const int n = clamp_count(at, WDisp_IntColumnCount(x, perColumn), last);
        if (n <= 0) break;
        Dots(trace, data + at, n, x, color);
        at += n;
    }
}

}  // namespace

void WDisp_ChDotD(int trace, const ChWave* frame, const DispColumnStep* map, std::uint8_t color, int target, int kind)
{
    SetWDispDotFunction(kind, target);
    const std::int16_t* data = frame->samples + frame->start;
    switch (kind) {
    case 0: (target ? dot_columns<PrintDotsOnRowBkgndWinA> : dot_columns<PrintDotsOnRowWinA>)(trace, data, map, color); break;
    case 1: (target ? dot_columns<PrintDotsOnRowBkgndWinB> : dot_columns<PrintDotsOnRowWinB>)(trace, data, map, color); break;
    case 2: (target ? dot_columns<print_dots_on_row_bkgnd> : dot_columns<print_dots_on_row>)(trace, data, map, color); break;
    default: break;
    }
}

void WDisp_ChLineD(int trace, const ChWave* frame, const DispColumnStep* map, std::uint8_t color, int target, int kind)
{
    SetWDispLineFunction(kind, target);
    const std::int16_t* data = frame->samples + frame->start;
    int at = map->first;
    int n = clamp_count(at, WDisp_IntColumnCount(0, map->perColumn), map->last);
    if (n <= 0) return;
    WaveWidth prev{};
    WDisp_CalcWaveWidth(&prev, data + at, n);
    at += n;
    const int k = columns_of(map->columns);
    const int last = map->last, perColumn = map->perColumn;
    // The columns' own ranges first, in loops of nothing else (eight columns
    // at a time where their counts allow), then joined and handed to the
    // rasteriser.
    constexpr int kMaxOwn = 1024;
    std::array<std::int16_t, kMaxOwn> lo, hi;
    const int end = std::min(k, kMaxOwn);
    int columns = 1;
#if defined(__SSE2__)
    columns = column_blocks(data, at, last, columns, end, perColumn, lo.data(), hi.data());
#endif
    for (; columns < end; ++columns) {
        n = clamp_count(at, WDisp_IntColumnCount(columns, perColumn), last);
        if (n <= 0) break;
        const WaveWidth r = column_range(data + at, n, last - at + 1);
        lo[static_cast<std::size_t>(columns)] = static_cast<std::int16_t>(r.min);
        hi[static_cast<std::size_t>(columns)] = static_cast<std::int16_t>(r.max);
        at += n;
    }
    // Joined to the column before, in place: a range below the previous one
    // reaches up to just under it, one above reaches down to just over it (the
    // same as WDisp_CalcCurrRowDispWidth, without its branches).
    join_columns(lo.data(), hi.data(), columns, prev.min, prev.max);
    WaveColumnRanges ranges(trace, kind, target, color);
    ranges.draw_columns(1, lo.data() + 1, hi.data() + 1, columns - 1);
}

namespace {

// The peak envelope of the integer map with the rasterisers named at compile
// time: direct calls per column.
template <PrintLineVerticFn Line, EnvelopeFillFn Fill>
void peak_columns(int trace, const ChWave* frame, const DispColumnStep* map, std::uint8_t color, std::uint8_t fill)
{
    const std::int16_t* data = frame->samples + frame->start + map->first;
    const int avail = map->last - map->first + 1;  // samples of the window
    const int n = map->perColumn;
    int s = 0, e = n;
    if (avail < 2) return;
    PeakWidth prev{}, cur{};
    WDate_CheckPeakInfo(&prev, data, std::min(((e & ~1) - s) / 2, avail / 2));
    const int k = columns_of(map->columns);
    for (int x = 0; x < k; ++x) {
        const int take = (e & ~1) - s;
        if (s + std::max(take, 2) > avail) break;
        WDate_CheckPeakInfo(&cur, data + s, take / 2);
        WDisp_CalcCurrPeakRowDispWidth(&cur, &prev);
        Line(trace, x, cur.minSecond, cur.maxSecond, color);
        Line(trace, x, cur.minFirst, cur.maxFirst, color);
        if (x & 1) Fill(x, cur.maxSecond, cur.minFirst, fill);
        s += take;
        if (n == 6) e += (x % 4 == 3) ? 7 : 6;
        else if (n == 12) e += (x & 1) ? 13 : 12;
        else e += n;
        prev = cur;
    }
}

}  // namespace

void WDisp_ChPPLD(int trace, const ChWave* frame, const DispColumnStep* map, std::uint8_t color, std::uint8_t fill,
                  int target, int kind)
{
    SetWDispLineFunction(kind, target);
    SetDotEnvelopeSegmentFunction(kind, target);
    switch (kind) {
    case 0:
        (target ? peak_columns<PrintLineVeticOnRowBkgndWinA, DrawDotBetweenEnvelopeSegmentBkgndWinA>
                : peak_columns<PrintLineVeticOnRowWinA, DrawDotBetweenEnvelopeSegmentWinA>)(trace, frame, map, color, fill);
        break;
    case 1:
        (target ? peak_columns<PrintLineVeticOnRowBkgndWinB, DrawDotBetweenEnvelopeSegmentBkgndWinB>
                : peak_columns<PrintLineVeticOnRowWinB, DrawDotBetweenEnvelopeSegmentWinB>)(trace, frame, map, color, fill);
        break;
    case 2:
        (target ? peak_columns<print_line_vetic_on_row_bkgnd, DrawDotBetweenEnvelopeSegmentBkgnd>
                : peak_columns<print_line_vetic_on_row, DrawDotBetweenEnvelopeSegment>)(trace, frame, map, color, fill);
        break;
    default: break;
    }
}

void WDisp_ChDotF(int trace, const ChWave* frame, const DispColumnMap* map, std::uint8_t color, int target, int kind)
{
    if (!map->valid || !(map->step > 0.0f)) return;
    SetWDispDotFunction(kind, target);
    const std::int16_t* data = frame->samples + frame->start;
    const int k = columns_of(map->columns), last = map->lastSample;
    int c = map->firstColumn;
    float p = map->firstPos, q = map->nextBoundary;
    auto draw = [&](int from, int to) {  // samples from .. to - 1
        const int n = clamp_count(from, to - from, last);
        if (n > 0 && c >= 0 && c < k) pPrintDotsOnRow(trace, data + from, n, c, color);
    };
    draw(static_cast<int>(p), static_cast<int>(q));
    ++c;
    p = q;
    q += map->step;
    while (static_cast<int>(q) <= last && c < k) {
        draw(static_cast<int>(p), static_cast<int>(q));
        ++c;
        p = q;
        q += map->step;
    }
    if (static_cast<int>(p) < last && c < k) draw(static_cast<int>(p), last + 1);
}

void WDisp_ChLineF(int trace, const ChWave* frame, const DispColumnMap* map, std::uint8_t color, int target, int kind)
{
    if (!map->valid || !(map->step > 0.0f)) return;
    WAVE_ASSERT((map->columns >= 0) && (map->columns <= 768), "(iRowCnt >= 0) && (iRowCnt <= 768)");
    SetWDispLineFunction(kind, target);
    const std::int16_t* data = frame->samples + frame->start;
    const int k = columns_of(map->columns), last = map->lastSample;
    const float step = map->step;
    if (step >= 1.0f) {
        int c = map->firstColumn;
        auto range = [&](int from, int to, WaveWidth* out) {
            const int n = clamp_count(from, to - from, last);
            WDisp_CalcWaveWidth(out, data + from, std::max(n, 0));
        };
        WaveWidth prev{}, cur{}, joined{};
        WaveColumnRanges ranges(trace, kind, target, color);
        range(static_cast<int>(map->firstPos), static_cast<int>(map->nextBoundary), &cur);
        WDisp_CalcCurrRowDispWidth(&joined, &cur, &cur);
        if (c >= 0 && c < k) ranges.add(c, joined.min, joined.max);
        prev = joined;
        float p = map->nextBoundary, q = p + step;
        ++c;
        while (static_cast<int>(q) <= last && c < k) {
            range(static_cast<int>(p), static_cast<int>(q), &cur);
            WDisp_CalcCurrRowDispWidth(&joined, &cur, &prev);
            ranges.add(c, joined.min, joined.max);
            prev = joined;
            ++c;
            p = q;
            q += step;
        }
        return;
    }
    auto line = target ? local_line_bkgnd : local_line;
    int c = map->firstColumn;
    // The position is walked in double: a short window far into a long record
    // (the zoomed window of a 2M record) has a step below the float spacing
    // there, which would leave a float position where it is. Nothing is drawn
    // past the last column, so every walk also ends there.
    const double at = map->firstPos, stride = step, end = last;
    double p = at;
    int s = static_cast<int>(p);
    if (end > p) {
        while (static_cast<int>(p) <= s && c <= k) {
            p += stride;
            ++c;
        }
        --c;
    }
    int x0 = c;
    p = at;
    while (end > p && c < k) {
        s = static_cast<int>(p);
        while (static_cast<int>(p) <= s && c <= k) {
            p += stride;
            ++c;
        }
        if (end > p && c < k) line(trace, x0, data[s], c, data[s + 1], color, 0, kind);
        x0 = c;
    }
}

void WDisp_ChPPLF(int trace, const ChWave* frame, const DispColumnMap* map, std::uint8_t color, std::uint8_t fill,
                  int target, int kind)
{
    if (!map->valid || !(map->step > 0.0f)) return;
    SetWDispLineFunction(kind, target);
    SetDotEnvelopeSegmentFunction(kind, target);
    const std::int16_t* data = frame->samples + frame->start;
    const int k = columns_of(map->columns), last = map->lastSample;
    const float step = map->step;
    // Pairs from s up to e, kept inside the map's samples.
    auto pairs = [&](int s, int e, PeakWidth* out) {
        if (s + 1 > last) return false;
        WDate_CheckPeakInfo(out, data + s, std::min((e - s) / 2, (last - s + 1) / 2));
        return true;
    };
    PeakWidth prev{}, cur{};
    int c = map->firstColumn;
    if (step >= 2.0f) {
        int s = static_cast<int>(map->firstPos) & ~1;
        int e = static_cast<int>(map->nextBoundary) & ~1;
        if (!pairs(s, e, &prev)) return;
        s = e;
        float p = map->nextBoundary + step;
        for (;;) {
            ++c;
            if (static_cast<int>(p) > last || c >= k) break;
            e = static_cast<int>(p) & ~1;
            p += step;
            if (!pairs(s, e, &cur)) break;
            s = e;
            WDisp_CalcCurrPeakRowDispWidth(&cur, &prev);
            draw_peak(trace, c, cur, color);
            if (c & 1) pDrawDotBetweenEnvelopeSegment(c, cur.maxSecond, cur.minFirst, fill);
            prev = cur;
        }
        return;
    }
    int s = static_cast<int>(map->firstPos) & ~1;
    float p = map->nextBoundary;
    bool first = true;
    while (s < last) {
        while (static_cast<int>(p) - s <= 1) {
            p += step;
            ++c;
        }
        const int e = static_cast<int>(p) & ~1;
        if (c >= k) break;
        if (e <= last && pairs(s, e, &cur)) {
            if (!first) WDisp_CalcCurrPeakRowDispWidth(&cur, &prev);
            first = false;
            draw_peak(trace, c, cur, color);
            pDrawDotBetweenEnvelopeSegment(c, cur.maxSecond, cur.minFirst, fill);
            prev = cur;
        }
        s = e;
    }
}
