/*
 * Draws waveform traces into the display or background buffer as vertical sample ranges, single
 * dots, sparse dots between two envelope curves, and straight lines. Samples count upwards from a
 * centre row, so each path first turns them into data rows by subtracting from that centre, limits
 * them to the window's rows, and then maps data rows to buffer rows according to the window kind.
 * The free functions at the end bind the shared templates to one kind and target and write at
 * once. WaveColumnRanges instead collects many column ranges and draws them together: ranges are
 * gathered, the trace's extent is widened, the touched rows are marked per chunk, and the pixels
 * are either handed over for later drawing or written immediately. The extents in g_chWaveWidth
 * are shared by these paths and are kept in data rows, not buffer rows.
 */
#include "opt/wave_line_draw.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "opt/wave_area_buf_opt.h"

namespace {

// Constants of one window kind.
struct KindRows {
    // Data rows: centre is the row of sample 0, and lo and hi are the first and last row a range
    // may reach, with smaller rows higher on the screen.
    int centre, lo, hi;
};
// On the single window a data row becomes two buffer rows, so rows 5..215 cover buffer rows
// 9..430; sample 20 lands on data row 90.
constexpr KindRows kSingle{110, 5, 215};
// Window A halves its data rows, so 20..270 end up as buffer rows 10..135.
constexpr KindRows kWinA{145, 20, 270};
constexpr KindRows kWinB{135, 10, 260};

// A kind other than window A or B gets the single window's rows.
constexpr KindRows rows_of(int kind)
{
    return kind == WIN_KIND_A ? kWinA : kind == WIN_KIND_B ? kWinB : kSingle;
}

// Grows the trace's recorded extent and never shrinks it. A trace outside 0..2 has no extent,
// which lets callers pass such a number to draw without recording.
void widen(int trace, int top, int bottom)
{
    if (trace < 0 || trace > 2) return;
    WaveWidth& w = g_chWaveWidth[trace];
    w.min = std::min(w.min, top);
    w.max = std::max(w.max, bottom);
}

// Writes data row r of a kind: two pixel rows on the single window, half rows on A.
template <int Kind, bool Bkgnd>
inline void put_row(int x, int r, std::uint8_t c)
{
    if constexpr (Kind == WIN_KIND_SINGLE) {
        if constexpr (Bkgnd) WBuff_PutDotBkgndDispBuf(x, 2 * r - 1, c);
        else WBuff_PutDotDispBuf(x, 2 * r - 1, c);
    } else if constexpr (Kind == WIN_KIND_A) {
        if constexpr (Bkgnd) WBuff_PutDotBkgndDispBufWinA(x, r / 2, c);
        else WBuff_PutDotDispBufWinA(x, r / 2, c);
    } else {
        if constexpr (Bkgnd) WBuff_PutDotBkgndDispBufWinB(x, r, c);
        else WBuff_PutDotDispBufWinB(x, r, c);
    }
}

// Fills one column between two samples, both ends included. The larger sample gives the upper row:
// on the single window low = -10 and high = 20 give data rows 120 and 90, hence buffer rows
// 179..240. With low above high the rows cross and nothing is drawn.
template <int Kind, bool Bkgnd>
void segment(int trace, int x, int low, int high, std::uint8_t c)
{
    WAVE_ASSERT(x >= 0, "x >= 0");
    WAVE_ASSERT(x < WINC_AREA_XLEN, "x < WINC_AREA_XLEN");
    // This path writes display pixels directly and marks no chunk rows as mark_rows() does for
    // batches, so the write is reported first, even if the range is then clipped away.
    if constexpr (!Bkgnd) WBuff_NoteUntrackedWrite();
    constexpr KindRows k = rows_of(Kind);
    // Each end is limited on one side only. A range wholly outside the window therefore comes out
    // with top > bottom and is dropped, rather than being squeezed onto the border row: samples
    // 150..160 on the single window give top 5 and bottom -40. The difference is cut to 16 bits
    // before limiting, as in the batch paths.
    const int bottom = std::min(static_cast<int>(static_cast<std::int16_t>(k.centre - low)), k.hi);
    const int top = std::max(static_cast<int>(static_cast<std::int16_t>(k.centre - high)), k.lo);
    if constexpr (Kind == WIN_KIND_A) {
        // Window A draws a range of a single data row but leaves it out of the extent;
        // batch_rows() and gather_columns() keep the same rule.
        if (top < bottom) widen(trace, top, bottom);
        if (top > bottom) return;
        std::uint8_t* buf = Bkgnd ? WBuff_BkgndBuf() : WaveDispBufWrite().data();
        for (int y = top / 2; y <= bottom / 2; ++y) WaveArea_Row(buf, y)[x] = c;
    } else {
        if (top > bottom) return;
        widen(trace, top, bottom);
        std::uint8_t* buf = Bkgnd ? WBuff_BkgndBuf() : WaveDispBufWrite().data();
        if constexpr (Kind == WIN_KIND_SINGLE) {
            for (int y = 2 * top - 1; y <= 2 * bottom; ++y) WaveArea_Row(buf, y)[x] = c;
        } else {
            for (int y = top; y <= bottom; ++y) WaveArea_Row(buf, y)[x] = c;
        }
    }
}

// Plots count samples in the one column x. Samples outside the window are skipped, not moved to
// its edge.
template <int Kind, bool Bkgnd>
void dots(int trace, const std::int16_t* samples, int count, int x, std::uint8_t c)
{
    WAVE_ASSERT((0 <= x) && (x < WINC_AREA_XLEN), "(0 <= x) && (x < WINC_AREA_XLEN)");
    WAVE_ASSERT(samples != nullptr, "pt_wave_data != ((void *)0)");
    constexpr KindRows k = rows_of(Kind);
    for (int i = 0; i < count; ++i) {
        const int row = k.centre - samples[i];
        // The lower bound is exclusive here, unlike in segment(): on the single window sample 105
        // (row 5) is skipped and 104 (row 6) is drawn.
        if (row > k.lo && row <= k.hi) {
            put_row<Kind, Bkgnd>(x, row, c);
            if constexpr (!Bkgnd) widen(trace, row, row);
        }
    }
}

// Puts a dot on every eighth data row strictly between the rows of the two values, which may come
// in either order. The trace's extent is left alone.
template <int Kind, bool Bkgnd>
void envelope_fill(int x, int v1, int v2, std::uint8_t c)
{
    WAVE_ASSERT(x >= 0, "x >= 0");
    WAVE_ASSERT(x < WINC_AREA_XLEN, "x < WINC_AREA_XLEN");
    constexpr KindRows k = rows_of(Kind);
    if constexpr (!Bkgnd) WBuff_NoteUntrackedWrite();
    const int a = std::max(v1, v2), b = std::min(v1, v2);
    const int r1 = std::clamp(k.centre - a, k.lo, k.hi);
    const int r2 = std::clamp(k.centre - b, k.lo, k.hi);
    // On windows A and B a range whose upper row is past 255 gets no dots, although their rows run
    // on to 270 and 260.
    if (Kind != WIN_KIND_SINGLE && r1 > 255) return;
    // The phase comes from the column and not from r1, so dots of neighbouring columns line up as
    // diagonals however the envelope moves. For x = 6 and rows 50..70 the phase is 3 and the dots
    // fall on 51, 59 and 67; for x = 4 the first candidate is 50 itself, so they start at 58.
    int start = (r1 & ~7) + ((x / 2) % 8);
    if (start <= r1) start += 8;
    std::uint8_t* buf = Bkgnd ? WBuff_BkgndBuf() : WaveDispBufWrite().data();
    for (int r = start; r < r2; r += 8) WaveArea_Row(buf, PutDataUpPixel(Kind, r))[x] = c;
}

// Steps column by column with an integer error term and plots the extra rows of a steep line
// inside the column. A sample above 250 at either end suppresses the whole line, and so do end
// points that do not run left to right.
template <bool Bkgnd>
void line(int trace, int x0, int s0, int x1, int s1, std::uint8_t c, int pattern, int kind)
{
    if (s0 > 250 || s1 > 250) return;
    const KindRows k = rows_of(kind);
    const int r0 = k.centre - s0, r1 = k.centre - s1;
    if (x0 >= x1) return;
    const int dy = std::abs(r1 - r0), dx = x1 - x0, stepRow = r1 > r0 ? 1 : -1;
    // Pattern 2 plots one step in three; other patterns plot each step.
    const int every = pattern == 2 ? 3 : 1;
    int e = dy - dx, i = 0, v = r0, x = x0;
    auto plot = [&](int px, int pv) {
        if (i % every == 0 && px >= WINC_AREA_XHEAD && px <= WINC_AREA_XTAIL && pv >= k.lo && pv <= k.hi) {
            switch (kind) {
            case WIN_KIND_A: put_row<WIN_KIND_A, Bkgnd>(px, pv, c); break;
            case WIN_KIND_B: put_row<WIN_KIND_B, Bkgnd>(px, pv, c); break;
            default: put_row<WIN_KIND_SINGLE, Bkgnd>(px, pv, c); break;
            }
            widen(trace, pv, pv);
        }
        // Clipped steps are counted too, so the dotted rhythm does not shift where the line enters
        // the window.
        ++i;
    };
    while (x <= x1) {
        plot(x, v);
        // With dx = 2 and dy = 5 downwards, column 0 takes row offsets 0..2, column 1 takes 2..4
        // and column 2 takes 4..5. The end row is reached in the last column, so returning there
        // cuts nothing off. A level line never enters this loop and ends by its column count.
        while (e >= 1) {
            v += stepRow;
            plot(x, v);
            e -= dx;
            if (v == r1) return;
        }
        e += dy;
        ++x;
        if (x > WINC_AREA_XTAIL) return;
    }
}

}  // namespace

// A nonzero target selects the background buffer, zero the tracked display buffer. The kind's
// limits are copied into members for the column loops.
WaveColumnRanges::WaveColumnRanges(int trace, int kind, int target, std::uint8_t color)
    : trace_(trace), kind_(kind), buf_(target ? WBuff_BkgndBuf() : WBuff_TrackedDispBuf()), color_(color)
{
    const KindRows k = rows_of(kind);
    centre_ = k.centre, rowLo_ = k.lo, rowHi_ = k.hi;
    xlen_ = WINC_AREA_XLEN;
}

// Appends one range for each of n neighbouring columns to the pending batch; nothing is drawn
// until draw(). The columns must lie in the window and the batch must have room for all n.
void WaveColumnRanges::add_columns(int x0, const int* low, const int* high, int n)
{
    if (n <= 0) return;
    WAVE_ASSERT(x0 >= 0, "x >= 0");
    WAVE_ASSERT(x0 + n <= xlen_, "x < WINC_AREA_XLEN");
    WAVE_ASSERT(count_ + n <= kMaxColumns, "ranges fit the batch");
    const int at = count_;
    const int centre = centre_, rowLo = rowLo_, rowHi = rowHi_;
    int gaps = 0;
    for (int i = 0; i < n; ++i) {
        const int bottom = std::min(static_cast<int>(static_cast<std::int16_t>(centre - low[i])), rowHi);
        const int top = std::max(static_cast<int>(static_cast<std::int16_t>(centre - high[i])), rowLo);
        const auto u = static_cast<std::size_t>(at + i);
        x_[u] = static_cast<std::int16_t>(x0 + i);
        top_[u] = static_cast<std::int16_t>(top);
        bottom_[u] = static_cast<std::int16_t>(bottom);
        // Clamped-away ranges are only noted here, which keeps the loop free of branches; the
        // second pass runs only when there was one.
        gaps |= top > bottom ? 1 : 0;
    }
    count_ = at + n;
    if (gaps == 0) return;
    // Ranges clamped away are dropped, as add() drops them.
    int kept = at;
    // Closes the gaps in place. kept never overtakes i, so no entry is overwritten before it is
    // read, and the column order stays as it was.
    for (int i = at; i < at + n; ++i) {
        const auto u = static_cast<std::size_t>(i), k = static_cast<std::size_t>(kept);
        if (top_[u] > bottom_[u]) continue;
        x_[k] = x_[u], top_[k] = top_[u], bottom_[k] = bottom_[u];
        ++kept;
    }
    count_ = kept;
}

namespace {

using BatchRows = WaveColumnRanges::BatchRows;
using ChunkRows = WaveColumnRanges::ChunkRows;

// Starting value for a minimum, above the buffer rows that the window limits allow.
constexpr int kNoRow = 1 << 20;

// The buffer rows of data rows top..bottom of a kind.
template <int Kind>
inline void buffer_rows(int top, int bottom, int& y0, int& y1)
{
    if constexpr (Kind == WIN_KIND_A) y0 = top / 2, y1 = bottom / 2;
    else if constexpr (Kind == WIN_KIND_B) y0 = top, y1 = bottom;
    else y0 = 2 * top - 1, y1 = 2 * bottom;
}

// The buffer rows of a batch's data rows and what the batch covers: its pixels,
// its first and last buffer row and the extent in data rows (window A counts a
// range only when it is more than one row high). One plain loop over the
// ranges with the kind fixed, outside the per-column loop of the caller.
template <int Kind>
BatchRows batch_rows(int n, const std::int16_t* top, const std::int16_t* bottom, std::int16_t* y0, std::int16_t* y1)
{
    BatchRows b;
    int pixels = 0, rowMin = b.rowMin, rowMax = b.rowMax, eTop = b.extentTop, eBottom = b.extentBottom;
    for (int i = 0; i < n; ++i) {
        const int t = top[i], u = bottom[i];
        int a = 0, z = 0;
        buffer_rows<Kind>(t, u, a, z);
        y0[i] = static_cast<std::int16_t>(a);
        y1[i] = static_cast<std::int16_t>(z);
        pixels += z - a + 1;
        rowMin = std::min(rowMin, a);
        rowMax = std::max(rowMax, z);
        const bool counted = Kind != WIN_KIND_A || t < u;
        // An uncounted range contributes the default extent, which changes nothing. A batch of
        // only one-row ranges on window A thus keeps an empty extent, and finish() skips it.
        eTop = std::min(eTop, counted ? t : b.extentTop);
        eBottom = std::max(eBottom, counted ? u : b.extentBottom);
    }
    return {pixels, rowMin, rowMax, eTop, eBottom};
}

// A chunk's first and last buffer row folded into its own, inside the main
// window's rows.
inline void fold_chunk(ChunkRows& chunks, int chunk, int top, int bottom)
{
    const auto c = static_cast<std::size_t>(chunk);
    chunks.top[c] = std::min(chunks.top[c], std::max(top, 0));
    chunks.bottom[c] = std::max(chunks.bottom[c], std::min(bottom, WAVE_MAIN_ROWS - 1));
}

// An empty span per chunk, first row past the end and last row -1, so the first fold replaces both
// and an untouched chunk stays recognisable by top > bottom.
inline void clear_chunks(ChunkRows& chunks)
{
    chunks.top.fill(WAVE_MAIN_ROWS);
    chunks.bottom.fill(-1);
}

// add_columns() and batch_rows() of the columns x0, x0 + 1, ... in one pass,
// a chunk's columns at a time, each chunk's rows folded as it ends; false
// (and nothing of b or chunks to use) when a range is clamped away, which
// leaves a gap the general path closes. In 16-bit lanes (rows and a chunk's
// pixels fit them), whose min and max the portable vector set has.
template <int Kind>
bool gather_columns(int x0, const std::int16_t* low, const std::int16_t* high, int n, KindRows k, std::int16_t* xs,
                    std::int16_t* y0, std::int16_t* y1, BatchRows& b, ChunkRows& chunks)
{
    using S = std::int16_t;
    // Neutral 16-bit starting values for the extent; they are exchanged for the defaults of
    // BatchRows at the end.
    constexpr S kNone = std::numeric_limits<S>::max(), kNoneBelow = std::numeric_limits<S>::min();
    const S centre = static_cast<S>(k.centre), rowLo = static_cast<S>(k.lo), rowHi = static_cast<S>(k.hi);
    int pixels = 0, rowMin = kNoRow, rowMax = -1;
    S gaps = 0, eTop = kNone, eBottom = kNoneBelow;
    for (int i = 0; i < n;) {
        const int chunk = (x0 + i) >> WAVE_CHUNK_SHIFT;
        // The inner loop stops at the chunk border. With 32-column chunks, x0 = 30 and n = 10 give
        // a first run of 2 columns and a second of 8.
        const int stop = std::min(n, ((chunk + 1) << WAVE_CHUNK_SHIFT) - x0);
        S cTop = kNone, cBottom = -1, cPixels = 0;
        for (int j = i; j < stop; ++j) {
            const S bottom = std::min(static_cast<S>(centre - low[j]), rowHi);
            const S top = std::max(static_cast<S>(centre - high[j]), rowLo);
            gaps |= static_cast<S>(top > bottom);
            int a = 0, z = 0;
            buffer_rows<Kind>(top, bottom, a, z);
            xs[j] = static_cast<S>(x0 + j);
            y0[j] = static_cast<S>(a);
            y1[j] = static_cast<S>(z);
            // A chunk's sum stays within 16 bits because 32 columns of at most 422 buffer rows
            // make 13504 pixels; the total over the chunks is kept in an int.
            cPixels = static_cast<S>(cPixels + (z - a + 1));
            cTop = std::min(cTop, static_cast<S>(a));
            cBottom = std::max(cBottom, static_cast<S>(z));
            const bool counted = Kind != WIN_KIND_A || top < bottom;
            eTop = std::min(eTop, counted ? top : kNone);
            eBottom = std::max(eBottom, counted ? bottom : kNoneBelow);
        }
        fold_chunk(chunks, chunk, cTop, cBottom);
        pixels += cPixels;
        rowMin = std::min<int>(rowMin, cTop);
        rowMax = std::max<int>(rowMax, cBottom);
        i = stop;
    }
    // If no range was counted, the sentinels must not leave this function as rows, so the empty
    // extent of BatchRows is put back.
    b = {pixels, rowMin, rowMax, eTop == kNone ? b.extentTop : eTop, eBottom == kNoneBelow ? b.extentBottom : eBottom};
    return gaps == 0;
}

}  // namespace

// Draws n neighbouring columns at once, skipping the separate passes of add_columns() and draw()
// when no range is clamped away.
void WaveColumnRanges::draw_columns(int x0, const std::int16_t* low, const std::int16_t* high, int n)
{
    if (n <= 0) return;
    WAVE_ASSERT(x0 >= 0, "x >= 0");
    WAVE_ASSERT(x0 + n <= xlen_, "x < WINC_AREA_XLEN");
    WAVE_ASSERT(n <= kMaxColumns, "ranges fit the batch");
    // The pending batch has to go out first: gathering overwrites x_, y0_ and y1_, which it
    // shares, and earlier ranges must also be drawn before later ones.
    draw();
    const KindRows k{centre_, rowLo_, rowHi_};
    BatchRows b;
    ChunkRows chunks;
    clear_chunks(chunks);
    bool whole = false;
    if (kind_ == WIN_KIND_A)
        whole = gather_columns<WIN_KIND_A>(x0, low, high, n, k, x_.data(), y0_.data(), y1_.data(), b, chunks);
    else if (kind_ == WIN_KIND_B)
        whole = gather_columns<WIN_KIND_B>(x0, low, high, n, k, x_.data(), y0_.data(), y1_.data(), b, chunks);
    else
        whole = gather_columns<WIN_KIND_SINGLE>(x0, low, high, n, k, x_.data(), y0_.data(), y1_.data(), b, chunks);
    if (whole) {
        finish(n, b, chunks);
        return;
    }
    // After a gap, the half-filled arrays, b and chunks are abandoned and the columns are added
    // afresh one at a time, with draw() computing its own totals.
    for (int i = 0; i < n; ++i) add(x0 + i, low[i], high[i]);
    draw();
}

// Converts the pending data rows into buffer rows and passes them on. The count is reset first, so
// the object is ready for the next batch and a second call does nothing.
void WaveColumnRanges::draw()
{
    if (count_ == 0) return;
    const int n = count_;
    count_ = 0;
    BatchRows b;
    if (kind_ == WIN_KIND_A) b = batch_rows<WIN_KIND_A>(n, top_.data(), bottom_.data(), y0_.data(), y1_.data());
    else if (kind_ == WIN_KIND_B) b = batch_rows<WIN_KIND_B>(n, top_.data(), bottom_.data(), y0_.data(), y1_.data());
    else b = batch_rows<WIN_KIND_SINGLE>(n, top_.data(), bottom_.data(), y0_.data(), y1_.data());
    ChunkRows chunks;
    chunk_rows(n, chunks);
    finish(n, b, chunks);
}

// Common end of both batch paths. It expects x_, y0_ and y1_ to hold n ranges in buffer rows, with
// b and chunks describing exactly those ranges.
void WaveColumnRanges::finish(int n, const BatchRows& b, const ChunkRows& chunks)
{
    if (b.extentTop <= b.extentBottom) widen(trace_, b.extentTop, b.extentBottom);
    // Marking comes before the choice below, so the rows are recorded as written even when the
    // pixels are put off.
    mark_rows(chunks);
    // A pass with chunk masks draws its traces once it knows which of them moved.
    if (WBuff_KeepTraceBatch(buf_, {x_.data(), y0_.data(), y1_.data(), n, color_, b.pixels, b.rowMin, b.rowMax,
                                    chunks.top.data(), chunks.bottom.data()}))
        return;
    write_pixels(n, b);
}

static_assert(WaveColumnRanges::kChunks == WAVE_ROW_CHUNKS, "a kept batch holds every chunk's rows");

// Writes the pixels of a batch that finish() handed over earlier. Its rows are already buffer
// rows, so the window kind passed here has no effect on them, and trace -1 fits because extent and
// chunk marks were dealt with when the batch was made.
void WaveColumnRanges::draw_kept(const WaveTraceBatch& batch)
{
    if (batch.n <= 0) return;
    WaveColumnRanges r(-1, WIN_KIND_SINGLE, 0, batch.color);
    const auto n = static_cast<std::size_t>(batch.n);
    std::copy_n(batch.x, n, r.x_.begin());
    std::copy_n(batch.y0, n, r.y0_.begin());
    std::copy_n(batch.y1, n, r.y1_.begin());
    BatchRows b;
    b.pixels = batch.pixels, b.rowMin = batch.rowMin, b.rowMax = batch.rowMax;
    r.write_pixels(batch.n, b);
}

// Picks between writing range by range and row by row; both give the same pixels. It needs at
// least one range, none of them empty, and b must hold their true row limits and pixel sum. For
// example, 2100 pixels over 100 rows are within 24 * 100 and go range by range, while 7000 go row
// by row.
void WaveColumnRanges::write_pixels(int n, const BatchRows& b)
{
    const int first = b.rowMin, last = b.rowMax;
    const int rows = last - first + 1;
    // A row pass costs about as much as a few dozen scattered bytes: taken when
    // the ranges average more than that per row.
    if (b.pixels <= 24 * rows) {
        // The range's ends and the colour in locals: a byte store may alias
        // any member, which would be read again after every pixel.
        const std::uint8_t c = color_;
        std::uint8_t* const base = buf_;
        // Eight rows a step, the last step's rows past the range written
        // into a spill row instead: no branch on each column's own height.
        alignas(64) std::uint8_t spill[8];
        for (int i = 0; i < n; ++i) {
            const auto u = static_cast<std::size_t>(i);
            int y0 = y0_[u];
            const int y1 = y1_[u];
            std::uint8_t* p = base + static_cast<std::ptrdiff_t>(y0) * WAVE_BUF_PITCH + x_[u];
            // Leaves 1 to 8 rows for the final step. A range of 20 rows takes two full steps, then
            // 4 rows in the buffer and 4 writes into the spill.
            for (; y1 - y0 >= 8; y0 += 8, p += 8 * WAVE_BUF_PITCH)
                for (int k = 0; k < 8; ++k) p[k * WAVE_BUF_PITCH] = c;
            const int left = y1 - y0 + 1;
            for (int k = 0; k < 8; ++k) *(k < left ? p + k * WAVE_BUF_PITCH : spill + k) = c;
        }
        return;
    }
    // Ranges by first and by last row, then one row at a time: columns enter
    // the coverage row at their first row and leave it after their last.
    std::array<std::int16_t, kMaxRows> firstAt, lastAt;
    // Linked lists held in arrays: firstAt and lastAt give a row's most recently added range,
    // nextFirst and nextLast the one before it, and -1 ends the chain. Only rows first..last are
    // initialised, which suffices because each range starts and ends among them.
    std::array<std::int16_t, kMaxColumns> nextFirst, nextLast;
    std::fill(firstAt.begin() + first, firstAt.begin() + last + 1, static_cast<std::int16_t>(-1));
    std::fill(lastAt.begin() + first, lastAt.begin() + last + 1, static_cast<std::int16_t>(-1));
    int xMin = kMaxColumns, xMax = -1;
    for (int i = 0; i < n; ++i) {
        const auto u = static_cast<std::size_t>(i);
        nextFirst[u] = firstAt[static_cast<std::size_t>(y0_[u])];
        firstAt[static_cast<std::size_t>(y0_[u])] = static_cast<std::int16_t>(i);
        nextLast[u] = lastAt[static_cast<std::size_t>(y1_[u])];
        lastAt[static_cast<std::size_t>(y1_[u])] = static_cast<std::int16_t>(i);
        xMin = std::min<int>(xMin, x_[u]);
        xMax = std::max<int>(xMax, x_[u]);
    }
    // A count per column and not a flag, since a batch may hold overlapping ranges of one column;
    // the column stays covered until the last of them has ended.
    alignas(64) std::array<std::uint8_t, kMaxColumns> cover{};
    const std::uint8_t c = color_;
    const int width = xMax - xMin + 1;
    int covered = 0;  // columns of xMin..xMax with a range on this row
    for (int y = first; y <= last; ++y) {
        const auto uy = static_cast<std::size_t>(y);
        for (int i = firstAt[uy]; i >= 0; i = nextFirst[static_cast<std::size_t>(i)])
            covered += cover[static_cast<std::size_t>(x_[static_cast<std::size_t>(i)])]++ == 0 ? 1 : 0;
        std::uint8_t* row = buf_ + static_cast<std::ptrdiff_t>(y) * WAVE_BUF_PITCH + xMin;
        // With column 5 on rows 10..12 and column 6 on rows 11..12, row 10 has one of two columns
        // covered and needs the per-byte choice, while rows 11 and 12 are filled whole.
        if (covered == width) {
            std::memset(row, c, static_cast<std::size_t>(width));
        } else if (covered > 0) {
            const std::uint8_t* m = cover.data() + xMin;
            for (int x = 0; x < width; ++x) row[x] = m[x] ? c : row[x];
        }
        // Ranges leave after the row is written because their last row belongs to them.
        for (int i = lastAt[uy]; i >= 0; i = nextLast[static_cast<std::size_t>(i)])
            covered -= --cover[static_cast<std::size_t>(x_[static_cast<std::size_t>(i)])] == 0 ? 1 : 0;
    }
}

// The rows each 32-column chunk's ranges reach: one trace's joined ranges
// over neighbouring columns cover the rows between their lowest and highest
// ends. Gathered in registers while the columns stay in one chunk, then
// folded into the chunk's own.
void WaveColumnRanges::chunk_rows(int n, ChunkRows& chunks) const
{
    clear_chunks(chunks);
    // A buffer without chunk masks needs no chunk rows, so the spans stay empty; mark_rows() makes
    // the same test.
    if (n <= 0 || WBuff_WrittenChunks(buf_) == nullptr) return;
    int chunk = x_[0] >> WAVE_CHUNK_SHIFT, top = y0_[0], bottom = y1_[0];
    for (int i = 1; i < n; ++i) {
        const auto u = static_cast<std::size_t>(i);
        const int c = x_[u] >> WAVE_CHUNK_SHIFT;
        // A chunk may turn up again later in the batch, since folding merges with what it already
        // holds. The last run has no successor to trigger its fold and is folded after the loop.
        if (c != chunk) {
            fold_chunk(chunks, chunk, top, bottom);
            chunk = c, top = y0_[u], bottom = y1_[u];
            continue;
        }
        top = std::min<int>(top, y0_[u]);
        bottom = std::max<int>(bottom, y1_[u]);
    }
    fold_chunk(chunks, chunk, top, bottom);
}

// The chunks' rows marked written in the buffer's chunk masks.
void WaveColumnRanges::mark_rows(const ChunkRows& chunks) const
{
    WaveRowChunks* written = WBuff_WrittenChunks(buf_);
    if (written != nullptr) WBuff_MarkChunkRows(written, chunks.top.data(), chunks.bottom.data(), kChunks);
}

// First buffer row of data row r: row 110 gives 219 on the single window, and row 145 gives 72 on
// window A, where two data rows share one buffer row.
int PutDataUpPixel(int kind, int r)
{
    if (kind == WIN_KIND_A) return r / 2;
    if (kind == WIN_KIND_B) return r;
    return 2 * r - 1;
}

// The kind and target are fixed at compile time in these wrappers. lo and hi are samples, and lo
// must not exceed hi for anything to appear.
void print_line_vetic_on_row(int t, int x, int lo, int hi, std::uint8_t c) { segment<WIN_KIND_SINGLE, false>(t, x, lo, hi, c); }
void print_line_vetic_on_row_bkgnd(int t, int x, int lo, int hi, std::uint8_t c) { segment<WIN_KIND_SINGLE, true>(t, x, lo, hi, c); }
void PrintLineVeticOnRowWinA(int t, int x, int lo, int hi, std::uint8_t c) { segment<WIN_KIND_A, false>(t, x, lo, hi, c); }
void PrintLineVeticOnRowBkgndWinA(int t, int x, int lo, int hi, std::uint8_t c) { segment<WIN_KIND_A, true>(t, x, lo, hi, c); }
void PrintLineVeticOnRowWinB(int t, int x, int lo, int hi, std::uint8_t c) { segment<WIN_KIND_B, false>(t, x, lo, hi, c); }
void PrintLineVeticOnRowBkgndWinB(int t, int x, int lo, int hi, std::uint8_t c) { segment<WIN_KIND_B, true>(t, x, lo, hi, c); }

// n samples are all plotted in column x; only the display versions widen the trace's extent.
void print_dots_on_row(int t, const std::int16_t* s, int n, int x, std::uint8_t c) { dots<WIN_KIND_SINGLE, false>(t, s, n, x, c); }
void print_dots_on_row_bkgnd(int t, const std::int16_t* s, int n, int x, std::uint8_t c) { dots<WIN_KIND_SINGLE, true>(t, s, n, x, c); }
void PrintDotsOnRowWinA(int t, const std::int16_t* s, int n, int x, std::uint8_t c) { dots<WIN_KIND_A, false>(t, s, n, x, c); }
void PrintDotsOnRowBkgndWinA(int t, const std::int16_t* s, int n, int x, std::uint8_t c) { dots<WIN_KIND_A, true>(t, s, n, x, c); }
void PrintDotsOnRowWinB(int t, const std::int16_t* s, int n, int x, std::uint8_t c) { dots<WIN_KIND_B, false>(t, s, n, x, c); }
void PrintDotsOnRowBkgndWinB(int t, const std::int16_t* s, int n, int x, std::uint8_t c) { dots<WIN_KIND_B, true>(t, s, n, x, c); }

// a and b are the two envelope values at column x, in either order.
void DrawDotBetweenEnvelopeSegment(int x, int a, int b, std::uint8_t c) { envelope_fill<WIN_KIND_SINGLE, false>(x, a, b, c); }
void DrawDotBetweenEnvelopeSegmentBkgnd(int x, int a, int b, std::uint8_t c) { envelope_fill<WIN_KIND_SINGLE, true>(x, a, b, c); }
void DrawDotBetweenEnvelopeSegmentWinA(int x, int a, int b, std::uint8_t c) { envelope_fill<WIN_KIND_A, false>(x, a, b, c); }
void DrawDotBetweenEnvelopeSegmentBkgndWinA(int x, int a, int b, std::uint8_t c) { envelope_fill<WIN_KIND_A, true>(x, a, b, c); }
void DrawDotBetweenEnvelopeSegmentWinB(int x, int a, int b, std::uint8_t c) { envelope_fill<WIN_KIND_B, false>(x, a, b, c); }
void DrawDotBetweenEnvelopeSegmentBkgndWinB(int x, int a, int b, std::uint8_t c) { envelope_fill<WIN_KIND_B, true>(x, a, b, c); }

// Here the window kind is chosen at run time, and both the display and the background version
// widen the trace's extent.
void local_line(int t, int x0, int s0, int x1, int s1, std::uint8_t c, int pattern, int kind) { line<false>(t, x0, s0, x1, s1, c, pattern, kind); }
void local_line_bkgnd(int t, int x0, int s0, int x1, int s1, std::uint8_t c, int pattern, int kind) { line<true>(t, x0, s0, x1, s1, c, pattern, kind); }
