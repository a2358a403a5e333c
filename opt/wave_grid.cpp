/*
 * Draws the graticule of a wave window by writing one colour byte per pixel into a row-addressed
 * buffer. For YT and FFT, make_grid_in turns the window's kind, head and tail into a Grid, whose
 * methods paint the dots, lines and ticks and stay inside the buffer; the shared s_iCurrGridKind
 * chooses which of them run and s_iCurrGridBright the colour. XY drawing does without Grid,
 * ignores the kind and paints full lines, after storing its box in the shared WIN_XY bounds. A
 * grid has a single colour, so its overlapping strokes can be painted in any order.
 */
#include "opt/wave_grid.h"

#include <algorithm>
#include <cstring>

#include "init/dso.h"

const std::array<std::uint8_t, 16> aColorGrid{0, 121, 122, 123, 124, 125, 126, 127,
                                              128, 129, 130, 131, 132, 133, 134, 135};
// Set 0 has nine rows 50 apart, set 1 eleven rows 25 apart. The two zeros that end set 0 are
// filler: loops stop at the count of 9 that goes with it. The XY loop has no range test, so
// running it on to 11 would paint row 0.
const std::array<std::array<int, 11>, 2> s_YtHorizGridAddr{{
    {20, 70, 120, 170, 220, 270, 320, 370, 420, 0, 0},
    {10, 35, 60, 85, 110, 135, 160, 185, 210, 235, 260},
}};
const std::array<std::array<int, 11>, 2> s_XYHorizGridAddr = s_YtHorizGridAddr;

// Clamping keeps the index inside the 16 entries: -3 reads entry 0, and 40 reads entry 15, which
// is 135.
std::uint8_t Grid_Color(int bright) { return aColorGrid[static_cast<std::size_t>(std::clamp(bright, 0, 15))]; }

namespace {

// One pass of graticule drawing: the window's parameters and the target buffer.
struct Grid {
    std::uint8_t* buf;
    std::uint8_t color;
    int set, rows, s, a, start, end;
    bool singleWin;
    int bufRows;  // rows of the target buffer: nothing is written below them
    // Rows left alone (the caller has them already); none when skipFirst > skipLast.
    int skipFirst = 1, skipLast = 0;

    // The default skip pair 1 and 0 refuses nothing, because y < 1 or y > 0 holds for any integer.
    // With 40 and 57, rows 40 to 57 are refused while 39 and 58 pass.
    bool writable(int y) const { return y >= 0 && y < bufRows && (y < skipFirst || y > skipLast); }
    void pixel(int x, int y) const
    {
        if (x >= 0 && x < WINC_AREA_XLEN && writable(y)) WaveArea_Row(buf, y)[x] = color;
    }
    void line(int y) const
    {
        if (writable(y)) std::memset(WaveArea_Row(buf, y), color, static_cast<std::size_t>(WINC_AREA_XLEN));
    }
    // p must be above zero for the loop to advance. The first dot is at column 0, so p 8 gives 0,
    // 8, 16 and so on.
    void dots(int y, int p) const
    {
        if (!writable(y)) return;
        for (int x = 0; x < WINC_AREA_XLEN; x += p) pixel(x, y);
    }
    void columnLine(int x) const
    {
        if (x < 0 || x >= WINC_AREA_XLEN) return;
        const int last = std::min(end, bufRows - 1);
        for (int y = std::max(start, 0); y <= last; ++y) {
            // Jumping to skipLast lets the loop's own ++y land on the first row after the kept
            // ones: with rows 40 to 57 kept, y goes 40, 57, 58 and row 57 stays unwritten.
            if (y >= skipFirst && y <= skipLast) y = skipLast;
            else WaveArea_Row(buf, y)[x] = color;
        }
    }
    void columnTicks(int y, int w) const
    {
        if (!writable(y)) return;
        for (int i = 1; i <= w; ++i) {
            pixel(WINC_AREA_XCENTER - i, y);
            pixel(WINC_AREA_XCENTER + i, y);
        }
    }
    void rowTicks(int y, int p, int from) const
    {
        if (!writable(y)) return;
        for (int x = from; x < 2 * WINC_AREA_XCENTER; x += p) pixel(x, y);
    }
    int gridRow(int i) const { return s_YtHorizGridAddr[static_cast<std::size_t>(set)][static_cast<std::size_t>(i)]; }
    int middleRow() const { return gridRow(set == 0 ? 4 : 5); }
    // The first long tick, aligned to the grid rows. Integer division truncates toward zero, so a
    // single window starting at 10 gives -10 / 50 = 0 and row 20, not -30; a start of 75 gives 70.
    int d0() const { return singleWin ? (start - 20) / 50 * 50 + 20 : (start - 10) / 50 * 50 + 10; }
    // Grid rows are tested with this before painting. The methods line, dots, columnTicks and
    // rowTicks check only the buffer bounds and the kept rows, so a new caller that needs the
    // window's limits must test them itself.
    bool inRange(int y) const { return y >= start && y <= end; }

    void gridRowsDots(int p) const
    {
        for (int i = 0; i < rows; ++i)
            if (inRange(gridRow(i))) dots(gridRow(i), p);
    }
    void gridRowsLines() const
    {
        for (int i = 0; i < rows; ++i)
            if (inRange(gridRow(i))) line(gridRow(i));
    }
    void columnDots(int x) const
    {
        // Rounding down keeps dots on multiples of s wherever the window starts. The jump over
        // kept rows depends on that: with s 10 and skipLast 57, y becomes 50 and the step takes it
        // to 60, so it cannot move backwards.
        for (int y = (start / s) * s; y < end; y += s) {
            if (y >= skipFirst && y <= skipLast) y = skipLast / s * s;  // on to the first row after the kept ones
            else pixel(x, y);
        }
    }
    void smallColumnTicks() const
    {
        for (int y = (start / 10) * 10; y <= end; y += s) columnTicks(y, 3);
    }
    void largeColumnTicks() const
    {
        // The step is 50 rows in the single window and 25 in window B, the spacing of the grid
        // rows, so a long tick replaces every fifth short one.
        for (int y = d0(); y <= end; y += 5 * s) columnTicks(y, 6);
    }
    // d counts away from the axis row a in both directions and leaves the axis itself alone. With
    // a 220, d1 1 and d2 3, the marks cover rows 217 to 219 and 221 to 223.
    void rowTicksAround(int p, int from, int d1, int d2) const
    {
        for (int d = d1; d <= d2; ++d) {
            rowTicks(a - d, p, from);
            rowTicks(a + d, p, from);
        }
    }
};

// Window B or the single window in buf; false for the other kinds.
bool make_grid_in(const WaveWinInfo* win, std::uint8_t* buf, Grid* g)
{
    const std::uint8_t color = Grid_Color(s_iCurrGridBright);
    if (win->kind == WIN_KIND_B) {
        *g = {buf, color, 1, 11, 5, 135, std::max(win->head, 10), std::min(win->tail, 261), false, WaveArea_BufRows(buf)};
        return true;
    }
    if (win->kind == WIN_KIND_SINGLE) {
        *g = {buf, color, 0, 9, 10, 220, std::max(2 * win->head - 1, 10), std::min(2 * win->tail, 431), true, WaveArea_BufRows(buf)};
        return true;
    }
    return false;
}
bool make_grid(const WaveWinInfo* win, int toDisplay, Grid* g)
{
    return make_grid_in(win, toDisplay ? WaveDispBufWrite().data() : WBuff_BkgndBuf(), g);
}

}  // namespace

namespace {

void yt_dots(const Grid& g)
{
    g.gridRowsDots(8);
    g.line(g.middleRow());
    for (int x : s_YtVerticGridAddr)
        if (x >= 0 && x < WINC_AREA_XLEN) g.columnDots(x);
    g.columnLine(s_YtVerticGridAddr[9]);
    // This starts from a multiple of s, while smallColumnTicks rounds to 10. For window B starting
    // at row 15 the first tick is at 15 here and at 10 there.
    for (int y = (g.start / g.s) * g.s; y <= g.end; y += g.s) g.columnTicks(y, 3);
    g.rowTicksAround(8, 8, 1, 3);
}

void yt_lines(const Grid& g)
{
    g.gridRowsLines();
    for (int x : s_YtVerticGridAddr)
        if (x >= 0 && x < WINC_AREA_XLEN) g.columnLine(x);
    g.smallColumnTicks();
    g.rowTicksAround(8, 8, 1, 3);
}

void yt_axes(const Grid& g)
{
    g.line(g.middleRow());
    g.columnLine(s_YtVerticGridAddr[9]);
    g.smallColumnTicks();
    g.largeColumnTicks();
    g.rowTicksAround(8, 8, 1, 3);
    // Long marks continue the short ones outward to six rows from the axis. Both 40 and 24 are
    // multiples of 8, so each long mark sits on a short one; from 40 in steps of 40 they also
    // reach column 320.
    g.rowTicksAround(40, WINC_AREA_XCENTER == 320 ? 40 : 24, 4, 6);
}

void yt_kind(const Grid& g)
{
    switch (s_iCurrGridKind) {
    case GRID_KIND_DOT: yt_dots(g); break;
    case GRID_KIND_LINE: yt_lines(g); break;
    default: yt_axes(g); break;
    }
}

}  // namespace

void draw_grid_yt_mode_1(const WaveWinInfo* win, int toDisplay)
{
    Grid g{};
    if (make_grid(win, toDisplay, &g)) yt_dots(g);
}

void draw_grid_yt_mode_2(const WaveWinInfo* win, int toDisplay)
{
    Grid g{};
    if (make_grid(win, toDisplay, &g)) yt_lines(g);
}

void draw_grid_yt_mode_3(const WaveWinInfo* win, int toDisplay)
{
    Grid g{};
    if (make_grid(win, toDisplay, &g)) yt_axes(g);
}

void draw_grid_yt_mode(const WaveWinInfo* win, int toDisplay)
{
    // make_grid would refuse other kinds as well, but without this return the border would still
    // be drawn for them.
    if (win->kind != WIN_KIND_B && win->kind != WIN_KIND_SINGLE) return;
    Grid g{};
    if (make_grid(win, toDisplay, &g)) yt_kind(g);
    DrawWaveAreaBoarder(Dso_CheckIsMenuOn(), toDisplay);
}

void draw_grid_yt_mode_except_rows(const WaveWinInfo* win, int toDisplay, int skipFirst, int skipLast)
{
    if (win->kind != WIN_KIND_B && win->kind != WIN_KIND_SINGLE) return;
    // A refill: its callers keep the chunk masks of what it writes into the display buffer.
    Grid g{};
    if (make_grid_in(win, toDisplay ? WBuff_TrackedDispBuf() : WBuff_BkgndBuf(), &g)) {
        // The skip rows must be set after make_grid_in, which assigns the whole Grid and so puts
        // them back to the empty default.
        g.skipFirst = skipFirst;
        g.skipLast = skipLast;
        yt_kind(g);
    }
    DrawWaveAreaBoarderExceptRows(Dso_CheckIsMenuOn(), toDisplay, skipFirst, skipLast);
}

namespace {

// The spectrum's axes: the middle row, the centre column and their ticks.
void fft_axes(const Grid& g)
{
    g.line(g.middleRow());
    g.columnLine(GetFFTVerticGridAddr(4));
    g.smallColumnTicks();
    g.largeColumnTicks();
    g.rowTicksAround(16, 16, 1, 3);
    g.rowTicksAround(64, 64, 4, 6);
}

}  // namespace

void draw_grid_fft_mode_dot(const WaveWinInfo* win, int toDisplay)
{
    Grid g{};
    if (!make_grid(win, toDisplay, &g)) return;
    g.gridRowsDots(16);
    for (int i = 0; i <= 8; ++i) g.columnDots(GetFFTVerticGridAddr(i));
    fft_axes(g);
}

void draw_grid_fft_mode_line(const WaveWinInfo* win, int toDisplay)
{
    Grid g{};
    if (!make_grid(win, toDisplay, &g)) return;
    g.gridRowsLines();
    for (int i = 0; i <= 8; ++i) g.columnLine(GetFFTVerticGridAddr(i));
    // Column 4 and the middle row are already among the full lines, so only the short ticks are
    // added and fft_axes is not needed.
    g.smallColumnTicks();
    g.rowTicksAround(16, 16, 1, 3);
}

void draw_grid_fft_mode_no(const WaveWinInfo* win, int toDisplay)
{
    Grid g{};
    if (make_grid(win, toDisplay, &g)) fft_axes(g);
}

void draw_grid_fft_mode(const WaveWinInfo* win, int toDisplay)
{
    if (win->kind != WIN_KIND_B && win->kind != WIN_KIND_SINGLE) return;
    switch (s_iCurrGridKind) {
    case GRID_KIND_DOT: draw_grid_fft_mode_dot(win, toDisplay); break;
    case GRID_KIND_LINE: draw_grid_fft_mode_line(win, toDisplay); break;
    default: draw_grid_fft_mode_no(win, toDisplay); break;
    }
}

void draw_grid_xy_mode(const WaveWinInfo* win, int toDisplay)
{
    // Any kind other than B takes the larger layout; unlike the YT and FFT entry points, no kind
    // is turned away.
    const bool winB = win->kind == WIN_KIND_B;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0, cx = 0, cy = 0, set = 0, count = 0;
    if (winB) {
        x0 = 195, x1 = 445, y0 = 10, y1 = 260, cx = 320, cy = 135, set = 1, count = 11;
    } else {
        x0 = WINC_AREA_XCENTER - 200, x1 = WINC_AREA_XCENTER + 200, y0 = 20, y1 = 420;
        cx = WINC_AREA_XCENTER, cy = 220, set = 0, count = 9;
    }
    WIN_XY_X_HEAD = x0, WIN_XY_X_TAIL = x1, WIN_XY_Y_HEAD = y0, WIN_XY_Y_TAIL = y1;
    std::uint8_t* rowBuf = toDisplay ? WaveDispBufWrite().data() : WBuff_BkgndBuf();
    std::uint8_t* colBuf = WBuff_BkgndBuf();
    const std::uint8_t c = Grid_Color(s_iCurrGridBright);
    auto put = [](std::uint8_t* buf, int x, int y, std::uint8_t color) {
        // The row limit is looked up for the buffer passed in, because rowBuf and colBuf can be
        // different buffers.
        if (x >= 0 && x < WINC_AREA_XLEN && y >= 0 && y < WaveArea_BufRows(buf)) WaveArea_Row(buf, y)[x] = color;
    };
    for (int i = 0; i < count; ++i) {
        const int y = s_XYHorizGridAddr[static_cast<std::size_t>(set)][static_cast<std::size_t>(i)];
        for (int x = x0; x < x1; ++x) put(rowBuf, x, y, c);
    }
    for (int i = 0; i < count; ++i) {
        // The column table is flat with 11 entries per set, so set 1 begins at index 11.
        const int x = s_XYVerticGridAddr[set * 11 + i];
        for (int y = y0; y <= y1; ++y) put(colBuf, x, y, c);
    }
    for (int y = y0; y < y1; y += 5)
        for (int d : {-2, -1, 1, 2}) put(colBuf, cx + d, y, c);
    for (int x = x0; x < x1; x += 5)
        for (int d : {-2, -1, 1, 2}) put(colBuf, x, cy + d, c);
}
