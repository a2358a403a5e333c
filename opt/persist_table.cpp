/*
 * Keeps waveform hits on the screen for a set time or without end. Q_WaveInQ5 and
 * Q_WaveInQ5_Infility write each new frame's hits into the head segment of a ring of time segments
 * (s_Q5Q) and paint from there. When the head has run a quarter of the persistence time, the timed
 * pass adds its hits to per-row counts (s_Q6), opens a new head, takes an old tail out of the
 * counts and repaints the screen from what is left. The maps, ring counters and g_dispWavePosD are
 * shared by the passes, so a pass runs under m_persistLock, and its steps must stay in order:
 * advance, repaint, add, draw.
 */
#include "opt/persist_table.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "init/dso.h"
#include "opt/Pass_Fail.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_color.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_disp_pos.h"
#include "opt/wave_record.h"

namespace {

// Sample 0 lies on row 110 and larger samples lie higher, so row = 110 - sample: sample 105 is row
// 5 and sample -105 is row 215, the two ends of the drawable range.
constexpr int CENTRE_ROW = 110;
constexpr int FIRST_ROW = 5;
constexpr int LAST_ROW = 215;
constexpr int XY_TRACE = 2;
// XY hits are kept in half columns around the XY graticule's centre, which
// moves with the wave area's width as the menu strip is shown or hidden.
int xy_x_offset() { return WINC_AREA_XCENTER / 2; }
// Kept in step with add_xy_frames, which accepts samples from -100 to 100 only: the first and last
// columns are exactly where those two samples land.
int xy_first_column() { return xy_x_offset() - 100; }
int xy_last_column() { return xy_x_offset() + 100; }
constexpr WaveWinInfo kSingleWin{5, 215, 0, WIN_KIND_SINGLE};

using Columns = std::array<PersistColumn, PERSIST_COLUMNS>;

// The live segments run from tail round to head, so head == (tail + count - 1) % PERSIST_SEGMENTS
// while count is above 0. Columns are indexed by trace, then segment, then column. The start times
// belong to the segments and are shared by the traces, so all traces turn over together.
struct PersistQueue {
    int count = 0;
    int head = 0;
    int tail = 0;
    std::array<std::array<Columns, PERSIST_SEGMENTS>, PERSIST_TRACES> columns{};
    std::array<PersistClock::time_point, PERSIST_SEGMENTS> start{};
};

// Backing bytes for the segments, one per row of each column. Zero means no hit and any other
// value is the colour to draw, so a colour of 0 would never show.
std::array<std::uint8_t, std::size_t{PERSIST_TRACES} * PERSIST_SEGMENTS * PERSIST_COLUMNS * PERSIST_ROWS> m_Q5RowBuf{};
// Backing bytes for the counts: each holds how many summed segments hit that row, not a colour.
std::array<std::uint8_t, std::size_t{PERSIST_TRACES} * PERSIST_COLUMNS * PERSIST_ROWS> m_Q6RowBuf{};
PersistQueue s_Q5Q{};
std::array<Columns, PERSIST_TRACES> s_Q6{};
// A quarter of each time, truncated toward zero.
constexpr std::array<int, PERSIST_TYPES> s_aPersistTimeSeg = [] {
    std::array<int, PERSIST_TYPES> a{};
    // A time of 1000 gives segments of 250, and 10 gives 2.
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = s_aPersistTime[i] / 4;
    return a;
}();
// The columns have no storage until bind() has run; the entry points test this, so none of them
// has to be called first.
bool s_bound = false;
// The passes run in the thread that draws (display thread, or a redraw in the
// key or acquisition thread); resets come from key handlers.
std::recursive_mutex m_persistLock;
constexpr long long REAL_CLOCK = -1;
std::atomic<long long> s_testClockMs{REAL_CLOCK};

PersistClock::time_point now()
{
    const long long t = s_testClockMs.load(std::memory_order_relaxed);
    // Test time counts from the clock's epoch, so only differences between two readings mean
    // anything.
    return t == REAL_CLOCK ? PersistClock::now() : PersistClock::time_point{} + std::chrono::milliseconds(t);
}

long long ms_since(PersistClock::time_point from, PersistClock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

void bind()
{
    // Both buffers are flat: a column's rows start at its running number times PERSIST_ROWS. Only
    // the pointers are set here; hits and row ranges stay as they were.
    for (std::size_t t = 0; t < PERSIST_TRACES; ++t) {
        for (std::size_t s = 0; s < PERSIST_SEGMENTS; ++s)
            for (std::size_t k = 0; k < PERSIST_COLUMNS; ++k)
                s_Q5Q.columns[t][s][k].rows =
                    &m_Q5RowBuf[((t * PERSIST_SEGMENTS + s) * PERSIST_COLUMNS + k) * PERSIST_ROWS];
        for (std::size_t k = 0; k < PERSIST_COLUMNS; ++k)
            s_Q6[t][k].rows = &m_Q6RowBuf[(t * PERSIST_COLUMNS + k) * PERSIST_ROWS];
    }
    s_bound = true;
}

// Only the rows a column was hit in need clearing.
void empty_column(PersistColumn& c)
{
    // top > bottom marks a column without hits, and then nothing is cleared. The empty form, top =
    // PERSIST_ROWS and bottom = 0, lets widen() take the first hit as it is: a hit on row 130
    // gives min(PERSIST_ROWS, 130) and max(0, 130), a range of just that row.
    if (c.top <= c.bottom) std::memset(c.rows + c.top, 0, static_cast<std::size_t>(c.bottom - c.top + 1));
    c.top = PERSIST_ROWS;
    c.bottom = 0;
}

void empty_columns(Columns& cols)
{
    for (PersistColumn& c : cols) empty_column(c);
}

void empty_all()
{
    if (!s_bound) bind();
    for (auto& trace : s_Q5Q.columns)
        for (Columns& seg : trace) empty_columns(seg);
    for (Columns& trace : s_Q6) empty_columns(trace);
    s_Q5Q.count = s_Q5Q.head = s_Q5Q.tail = 0;
}

// Every write of a hit must be followed or preceded by this: drawing, summing and clearing look
// only between top and bottom, so a byte outside the range would be neither shown nor erased.
void widen(PersistColumn& c, int top, int bottom)
{
    c.top = static_cast<std::uint8_t>(std::min<int>(c.top, top));
    c.bottom = static_cast<std::uint8_t>(std::max<int>(c.bottom, bottom));
}

Columns& head_columns(int trace)
{
    return s_Q5Q.columns[static_cast<std::size_t>(trace)][static_cast<std::size_t>(s_Q5Q.head)];
}

// The head segment's columns; an empty queue opens segment 0 first.
Columns& open_head(int trace)
{
    if (!s_bound) bind();
    // The reset of the counters alone leaves old hits in the maps. Segment 0 is therefore emptied
    // here for all traces, not just the one asked for, since the queue is no longer empty when the
    // next trace calls.
    if (s_Q5Q.count == 0) {
        s_Q5Q.head = s_Q5Q.tail = 0;
        s_Q5Q.count = 1;
        for (auto& tr : s_Q5Q.columns) empty_columns(tr[0]);
    }
    return head_columns(trace);
}

// A result of 0 is allowed: callers then use -1 as the last column and their loops do not run.
int clamp_columns(int columns) { return std::clamp(columns, 0, std::min(PERSIST_COLUMNS, WINC_AREA_XLEN)); }

// Marks a {min, max} sample range as rows of a column.
void mark_range(PersistColumn& c, int min, int max, std::uint8_t colour)
{
    // The largest sample gives the top row: min -20 and max 30 become rows 130 and 80. A range
    // wholly off the window is dropped, and one that crosses an edge is cut to rows 5..215.
    int bottom = CENTRE_ROW - min;
    int top = CENTRE_ROW - max;
    if (top > bottom || bottom < FIRST_ROW || top > LAST_ROW) return;
    top = std::max(top, FIRST_ROW);
    bottom = std::min(bottom, LAST_ROW);
    widen(c, top, bottom);
    std::memset(c.rows + top, colour, static_cast<std::size_t>(bottom - top + 1));
}

int frames_used(const DispFrames* f)
{
    return f && f->stack ? std::clamp(f->stack->used, 0, MULT_FRAMES_MAX) : 0;
}

// One frame of one trace into the head segment along the integer column map.
void add_trace_frame(Columns& cols, const ChWave& w, const DispColumnStep& map, int columns, int style,
                     std::uint8_t colour)
{
    const int n = map.perColumn;
    if (n <= 0 || w.samples == nullptr) return;
    const long long len = GetSingleMemSize();
    WaveWidth prev{};
    for (int x = 0; x < columns; ++x) {
        // With w.start 100, map.first 20 and 4 samples per column, column 3 covers samples 132 to
        // 135. The sum is done in long long so that a large start or column number cannot overflow
        // before the bounds test.
        const long long first = static_cast<long long>(w.start) + map.first + static_cast<long long>(x) * n;
        // Never past the buffer, whatever the window says.
        if (first < 0 || first + n > len) break;
        const std::int16_t* s = w.samples + first;
        PersistColumn& c = cols[static_cast<std::size_t>(x)];
        // Style 0 marks single dots, one row per sample, and skips samples off the window. Other
        // styles fill the whole range from the column's lowest to its highest sample.
        if (style == 0) {
            // Column 0 is the wave area's border: it stays as the graticule drew it.
            if (x == 0) continue;
            for (int i = 0; i < n; ++i) {
                const int row = CENTRE_ROW - s[i];
                if (row < FIRST_ROW || row > LAST_ROW) continue;
                c.rows[row] = colour;
                widen(c, row, row);
            }
            continue;
        }
        WaveWidth cur{};
        WDisp_CalcWaveWidth(&cur, s, n);
        WaveWidth joined = cur;
        // Column 0's range only leads into column 1, as a trace drawn without
        // persistence does: the border column stays.
        if (x > 0) {
            WDisp_CalcCurrRowDispWidth(&joined, &cur, &prev);
            mark_range(c, joined.min, joined.max, colour);
        }
        // Must be set for column 0 as well, which marks nothing, because column 1 is joined to it.
        prev = joined;
    }
}

void add_yt_frames(const DispFrames* frames, const WaveDispParam* param, int columns)
{
    const int used = frames_used(frames);
    if (used == 0) return;
    const int style = CheckWaveDispType(static_cast<int>(param->acqModeFrames),
                                        param->dispMode ? Dso_LoadWord(param->dispMode->value) : 0);
    for (int t = 0; t < PERSIST_TRACES; ++t) {
        if (param->chEnable[static_cast<std::size_t>(t)] != 1) continue;
        const std::uint8_t* colours = Color_GetChColor(t, used);
        Columns& cols = open_head(t);
        // Later frames are written over earlier ones, so on a shared row the highest j gives the
        // colour. Frames beyond the colour table reuse its last entry.
        for (int j = 0; j < used; ++j) {
            const ChWave& w = frames->stack->frames[static_cast<std::size_t>(t)][static_cast<std::size_t>(j)];
            add_trace_frame(cols, w, g_dispWavePosD, columns, style, colours[std::min(j, WAVE_COLOR_ROWS - 1)]);
        }
    }
}

void add_xy_frames(const DispFrames* frames, const WaveDispParam* param)
{
    const int used = frames_used(frames);
    if (used == 0 || param->mainData == nullptr) return;
    const std::uint8_t* colours = Color_GetChColor(XY_TRACE, used);
    const DispWinPos win = WDisp_ReadWinPos(*param->mainData);
    const long long len = GetSingleMemSize();
    Columns& cols = open_head(XY_TRACE);
    const int xOffset = xy_x_offset();  // one centre for the whole pass
    for (int i = 0; i < used; ++i) {
        const ChWave& a = frames->stack->frames[CHS_CH1][static_cast<std::size_t>(i)];
        const ChWave& b = frames->stack->frames[CHS_CH2][static_cast<std::size_t>(i)];
        if (a.samples == nullptr || b.samples == nullptr) continue;
        const std::uint8_t colour = colours[std::min(i, WAVE_COLOR_ROWS - 1)];
        for (long long k = 0; k < win.length; ++k) {
            // Each channel's frame has its own start, so the pair for one dot is found through two
            // separate indices. A pair with either index outside the buffer is skipped and the
            // scan goes on.
            const long long ia = static_cast<long long>(win.start) + a.start + k;
            const long long ib = static_cast<long long>(win.start) + b.start + k;
            if (ia < 0 || ib < 0 || ia >= len || ib >= len) continue;
            const int e = a.samples[ia], f = b.samples[ib];
            if (e < -100 || e > 100 || f < -100 || f > 100) continue;
            const int row = CENTRE_ROW - f;
            // CH1 gives the column and CH2 the row: samples 20 and 50 mark row 60, 20 columns
            // right of the centre. The -100..100 test above keeps the row within 10..210.
            PersistColumn& c = cols[static_cast<std::size_t>(e + xOffset)];
            c.rows[row] = colour;
            widen(c, row, row);
        }
    }
}

// Each non-zero byte of the segment counts one more hit of its row.
void q5_in_q6(int trace, int first, int last)
{
    const Columns& seg = head_columns(trace);
    Columns& acc = s_Q6[static_cast<std::size_t>(trace)];
    for (int x = first; x <= last; ++x) {
        const PersistColumn& s = seg[static_cast<std::size_t>(x)];
        PersistColumn& a = acc[static_cast<std::size_t>(x)];
        if (s.top > s.bottom) continue;
        // A segment adds one per row however many frames hit it, which lets q5_out_q6 undo it with
        // a single decrement. The limit of 255 keeps a byte from wrapping to 0, which would read
        // as no hit.
        for (int r = s.top; r <= s.bottom; ++r)
            if (s.rows[r] != 0 && a.rows[r] < 255) ++a.rows[r];
        widen(a, s.top, s.bottom);
    }
}

// The tail segment's hits taken out of the counts; the accumulated range
// shrinks past rows left empty.
void q5_out_q6(int trace, int first, int last)
{
    Columns& seg = s_Q5Q.columns[static_cast<std::size_t>(trace)][static_cast<std::size_t>(s_Q5Q.tail)];
    Columns& acc = s_Q6[static_cast<std::size_t>(trace)];
    for (int x = first; x <= last; ++x) {
        PersistColumn& s = seg[static_cast<std::size_t>(x)];
        PersistColumn& a = acc[static_cast<std::size_t>(x)];
        if (s.top > s.bottom) continue;
        for (int r = s.top; r <= s.bottom; ++r) {
            if (s.rows[r] == 0) continue;
            // A row hit in two summed segments drops from 2 to 1 and stays lit; one hit in this
            // segment alone drops to 0 and is gone at the next repaint. The test for 0 keeps a
            // count from wrapping to 255 where the hit was never summed, as for a trace that was
            // switched off.
            if (a.rows[r] > 0) --a.rows[r];
            // The segment is handed back blank, since the ring will use it as a head again. Its
            // row range may stay wide: readers skip zero bytes.
            s.rows[r] = 0;
        }
        if (a.top > a.bottom) continue;
        while (a.top <= a.bottom && a.rows[a.top] == 0) ++a.top;
        while (a.bottom >= a.top && a.rows[a.bottom] == 0) --a.bottom;
        if (a.top > a.bottom) {
            // Back to the empty form, so that the next widen() starts from the new hit and not
            // from the crossed ends of the shrunk range.
            a.top = PERSIST_ROWS;
            a.bottom = 0;
        }
    }
}

// A hit is drawn once in its colour; its byte then holds the persistence colour.
void head_to_disp(int trace, int first, int last, bool xy)
{
    Columns& seg = head_columns(trace);
    const std::uint8_t persist = Color_GetPersistColor2(trace);
    for (int x = first; x <= last; ++x) {
        PersistColumn& c = seg[static_cast<std::size_t>(x)];
        if (c.top > c.bottom) continue;
        for (int r = c.top; r <= c.bottom; ++r) {
            const std::uint8_t b = c.rows[r];
            if (b == 0) continue;
            if (xy) WBuff_PutDotDispBuf_XY(x, 2 * r - 1, b);
            else WBuff_PutDotDispBuf(x, 2 * r - 1, b);
            // The next draw of this segment shows the hit as an old one, unless a new frame marks
            // the row again first.
            c.rows[r] = persist;
        }
    }
}

void acc_to_disp(int trace, int first, int last, bool xy)
{
    const Columns& acc = s_Q6[static_cast<std::size_t>(trace)];
    const std::uint8_t persist = Color_GetPersistColor2(trace);
    for (int x = first; x <= last; ++x) {
        const PersistColumn& c = acc[static_cast<std::size_t>(x)];
        if (c.top > c.bottom) continue;
        for (int r = c.top; r <= c.bottom; ++r) {
            if (c.rows[r] == 0) continue;
            if (xy) WBuff_PutDotDispBuf_XY(x, 2 * r - 1, persist);
            else WBuff_PutDotDispBuf(x, 2 * r - 1, persist);
        }
    }
}

int display_format(const WaveDispParam* param)
{
    return param->dispFormat ? Dso_LoadWord(param->dispFormat->value) : 0;
}

// The maps hold the single window's rows only: any other window, and the FFT
// format, are drawn as without persistence.
bool maps_fit(int kind, int format) { return kind == WIN_KIND_SINGLE && format != 2; }

void erase_and_draw(const DispFrames* frames, const WaveDispParam* param, int b, int kind)
{
    WaveWinInfo full{};
    // A kind without rows of its own draws nothing at all.
    if (!WaveArea_KindRows(kind, &full.head, &full.tail)) return;
    full.kind = kind;
    WBuff_InitDispBufUseBkgndBuf(&full, b);
    // The position map must be fresh before DrawPassFail, which is given it, and the background
    // goes in before both so that it does not cover them.
    WDisp_GetYtDotDispPos(&g_dispWavePosD, param->mainDisp);
    DrawPassFail(&g_dispWavePosD);
    WDisp_DispCurrWave(frames, param, kind);
    DrawPassFailMsg();
    DrawWaveRecordMsg();
}

// A segment boundary: the head summed into the counts and a new head opened;
// an expired tail taken out.
void advance(const std::array<std::intptr_t, 3>& enables, bool xy, int first, int last, bool expired,
             PersistClock::time_point t)
{
    // Must come before the head moves: q5_in_q6 reads the segment that s_Q5Q.head names, and only
    // a closed segment may be in the counts.
    for (int tr = 0; tr < PERSIST_TRACES; ++tr)
        if ((xy && tr == XY_TRACE) || (!xy && enables[static_cast<std::size_t>(tr)] == 1)) q5_in_q6(tr, first, last);
    s_Q5Q.head = (s_Q5Q.head + 1) % PERSIST_SEGMENTS;
    s_Q5Q.count += 1;
    s_Q5Q.start[static_cast<std::size_t>(s_Q5Q.head)] = t;
    // The new head must never still hold a live segment.
    if (expired || s_Q5Q.count > PERSIST_SEGMENTS) {
        // When the ring was full, the new head is the tail's own slot, so this step also blanks it
        // before new hits arrive. It covers all traces, enabled or not, because one may have been
        // switched off since its hits were stored. A boundary retires at most one segment.
        for (int tr = 0; tr < PERSIST_TRACES; ++tr) q5_out_q6(tr, first, last);
        s_Q5Q.tail = (s_Q5Q.tail + 1) % PERSIST_SEGMENTS;
        s_Q5Q.count -= 1;
    }
}

}  // namespace

void Q_InitPersistQ()
{
    std::lock_guard lock(m_persistLock);
    bind();
    // Every range is opened to the full height first, so that empty_all clears every byte; columns
    // marked empty would otherwise be passed over.
    for (auto& trace : s_Q5Q.columns)
        for (Columns& seg : trace)
            for (PersistColumn& c : seg) c.top = 0, c.bottom = PERSIST_ROWS - 1;
    for (Columns& trace : s_Q6)
        for (PersistColumn& c : trace) c.top = 0, c.bottom = PERSIST_ROWS - 1;
    empty_all();
}

void Q_ResetPersistQ()
{
    std::lock_guard lock(m_persistLock);
    empty_all();
}

void Q_MakeEmpty()
{
    std::lock_guard lock(m_persistLock);
    // Only the counters are reset. The next open_head empties segment 0, while the counts in s_Q6
    // stay; Q_ResetPersistQ clears those too.
    s_Q5Q.count = s_Q5Q.head = s_Q5Q.tail = 0;
}

int Q_IsEmpty()
{
    std::lock_guard lock(m_persistLock);
    return s_Q5Q.count == 0 ? 1 : 0;
}

PersistColumn* Q_GetQc(int trace)
{
    WAVE_ASSERT(trace >= 0 && trace < PERSIST_TRACES, "ch < 3");
    std::lock_guard lock(m_persistLock);
    // Not a plain getter: on an empty queue it opens segment 0. The pointer is to static storage
    // and stays valid, but the lock no longer covers what the caller does through it.
    return open_head(trace).data();
}

PersistColumn* Q_GetQ6(int trace)
{
    WAVE_ASSERT(trace >= 0 && trace < PERSIST_TRACES, "ch < 3");
    if (!s_bound) bind();
    return s_Q6[static_cast<std::size_t>(trace)].data();
}

int Q_GetPersistTimeSeg(int index)
{
    if (index < 0 || index >= PERSIST_TYPES) return 0;
    return s_aPersistTimeSeg[static_cast<std::size_t>(index)];
}

int Q_GetCount() { return s_Q5Q.count; }
int Q_GetHead() { return s_Q5Q.head; }
int Q_GetTail() { return s_Q5Q.tail; }

void Q_WaveInQ5(const DispFrames* frames, const WaveDispParam* param, int index, int b, int kind)
{
    const int format = display_format(param);
    // Also the bounds check for the two time tables read below. Index 0, the infinite setting and
    // any index outside the table are drawn without persistence.
    const bool timed = index > 0 && index < PERSIST_TYPES && index != PERSIST_INFINITE;
    if (!maps_fit(kind, format) || !timed) {
        erase_and_draw(frames, param, b, kind);
        return;
    }
    // The WBuf_ functions called below take this lock again, which is why it is recursive.
    std::lock_guard lock(m_persistLock);
    if (!s_bound) bind();
    const auto i = static_cast<std::size_t>(index);
    const PersistClock::time_point t = now();
    const bool wasEmpty = s_Q5Q.count == 0;
    // Slot 0 because open_head, called while the frames are added, opens an empty queue there. The
    // start has to be set now, or the next pass would measure the age from an old value.
    if (wasEmpty) s_Q5Q.start[0] = t;
    // Both limits are strict. With a time of 1000 and passes 100 ms apart, a head opened at 0 is
    // still in use at 200 and is closed at 300, as 300 > 250. The tail's age is tested on every
    // pass but acted on only at such a boundary.
    const bool due = !wasEmpty && ms_since(s_Q5Q.start[static_cast<std::size_t>(s_Q5Q.head)], t) > s_aPersistTimeSeg[i];
    const bool expired = !wasEmpty && ms_since(s_Q5Q.start[static_cast<std::size_t>(s_Q5Q.tail)], t) > s_aPersistTime[i];
    const std::array<std::intptr_t, 3>& enables = param->chEnable;
    if (format == 0) {
        WDisp_GetYtDotDispPos(&g_dispWavePosD, param->mainDisp);
        const int columns = clamp_columns(g_dispWavePosD.columns);
        // Dots can be taken off the screen only by starting again from the background, so that
        // happens at segment boundaries alone; passes in between draw on top of what is there.
        // After advance() the closed head is in the counts, so the repaint brings its hits back in
        // the persistence colour.
        if (due) {
            advance(enables, false, 0, columns - 1, expired, t);
            WBuff_InitDispBufUseBkgndBuf(&kSingleWin, b);
            WBuf_Q6ToDispBuf(enables, columns);
        }
        DrawPassFail(&g_dispWavePosD);
        DrawPassFailMsg();
        DrawWaveRecordMsg();
        add_yt_frames(frames, param, columns);
        // Last, so that the newest hits lie over the older ones and over the pass/fail drawing.
        WBuf_Q5ToDispBuf(enables, columns);
        return;
    }
    if (due) {
        advance(enables, true, xy_first_column(), xy_last_column(), expired, t);
        WBuff_InitDispBufUseBkgndBuf(&kSingleWin, b);
        WBuf_Q6ToDispBuf_XY();
    }
    // Follows the advance, so that this frame's hits fall into the new head and get its full life.
    add_xy_frames(frames, param);
    WBuf_Q5ToDispBuf_XY();
}

void Q_WaveInQ5_Infility(const DispFrames* frames, const WaveDispParam* param, int kind)
{
    const int format = display_format(param);
    if (!maps_fit(kind, format)) {
        erase_and_draw(frames, param, 0, kind);
        return;
    }
    std::lock_guard lock(m_persistLock);
    if (!s_bound) bind();
    if (format == 0) {
        // Last pass's hits repainted in the persistence colour, then the new frame.
        const int before = s_Q5Q.count > 0 ? clamp_columns(g_dispWavePosD.columns) : 0;
        // Uses the column count of the last pass, so it has to come before WDisp_GetYtDotDispPos
        // renews the map.
        if (before > 0) WBuf_Q5ToDispBuf(param->chEnable, before);
        // Emptying the queue on each pass makes add_yt_frames start with a blank segment 0. Older
        // hits are kept by the display buffer alone, which this path never restores from the
        // background.
        s_Q5Q.count = s_Q5Q.head = s_Q5Q.tail = 0;
        WDisp_GetYtDotDispPos(&g_dispWavePosD, param->mainDisp);
        const int columns = clamp_columns(g_dispWavePosD.columns);
        add_yt_frames(frames, param, columns);
        WBuf_Q5ToDispBuf(param->chEnable, columns);
        return;
    }
    // Here the queue is not emptied: hits gather in one head segment that is never closed, and
    // each pass draws them all again, the old ones in the persistence colour.
    add_xy_frames(frames, param);
    WBuf_Q5ToDispBuf_XY();
}

void WBuf_Q5ToDispBuf(const std::array<std::intptr_t, 3>& enables, int columns)
{
    std::lock_guard lock(m_persistLock);
    if (!s_bound || s_Q5Q.count == 0) return;
    // Clamped again because the function can be called with any column count, and the index must
    // stay inside the maps.
    const int last = clamp_columns(columns) - 1;
    for (int t = 0; t < PERSIST_TRACES; ++t)
        if (enables[static_cast<std::size_t>(t)] == 1) head_to_disp(t, 0, last, false);
}

void WBuf_Q6ToDispBuf(const std::array<std::intptr_t, 3>& enables, int columns)
{
    std::lock_guard lock(m_persistLock);
    if (!s_bound) return;
    const int last = clamp_columns(columns) - 1;
    for (int t = 0; t < PERSIST_TRACES; ++t)
        if (enables[static_cast<std::size_t>(t)] == 1) acc_to_disp(t, 0, last, false);
}

void WBuf_Q5ToDispBuf_XY()
{
    std::lock_guard lock(m_persistLock);
    if (!s_bound || s_Q5Q.count == 0) return;
    // XY has a single trace of its own and so takes no channel enables.
    head_to_disp(XY_TRACE, xy_first_column(), xy_last_column(), true);
}

void WBuf_Q6ToDispBuf_XY()
{
    std::lock_guard lock(m_persistLock);
    if (!s_bound) return;
    acc_to_disp(XY_TRACE, xy_first_column(), xy_last_column(), true);
}

// Negative times become 0, so that no test time can equal REAL_CLOCK (-1) and switch the real
// clock back on.
void Persist_SetClockForTest(std::chrono::milliseconds at) { s_testClockMs = std::max<long long>(at.count(), 0); }
void Persist_UseRealClock() { s_testClockMs = REAL_CLOCK; }
