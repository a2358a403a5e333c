// Wave-area geometry and the off-screen working buffers: one background and
// one display buffer per window kind, pixel writers, outlines, row ranges,
// extents and the copy of a window's rows into the LCD frame buffer.
// Touched only by a caller holding the display mutex.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

#include "opt/module_table.h"

// A fatal internal check of the display with its own message.
#define WAVE_ASSERT(cond, text)                                              \
    do {                                                                     \
        if (!(cond)) Dso_FatalStop(text, __FILE__, __LINE__, __func__);      \
    } while (0)

inline constexpr int WIN_KIND_A = 0;       // dual view, upper overview window (half scale)
inline constexpr int WIN_KIND_B = 1;       // dual view, lower zoomed window (unit scale)
inline constexpr int WIN_KIND_SINGLE = 2;  // single window (double scale)
inline constexpr int WIN_KIND_ICON = 3;    // dual view icon strip

// Rows are addressed as 1024-byte logical rows; the real pitch is padded so that
// column-wise drawing does not alias in the cache.
inline constexpr int WAVE_BUF_ROW_LEN = 1024;
inline constexpr int WAVE_BUF_PITCH = 1040;
inline constexpr int WAVE_MAIN_ROWS = 441;
inline constexpr int WAVE_MINOR_ROWS = 271;
inline constexpr int WAVE_ICON_ROWS = 641;

inline constexpr int WAVE_LCD_WIDTH = 800;
inline constexpr int WAVE_LCD_HEIGHT = 480;

inline constexpr std::uint8_t WAVE_BORDER_COLOR = 133;
inline constexpr std::uint8_t WAVE_FRAME_SEL_COLOR = 135;

struct WaveWinInfo {
    int head;
    int tail;
    int reserved;
    int kind;
};

struct WaveWidth {
    int min;
    int max;
    int spare;
};

// Widths by menu visibility (set by InitLcdAreaParam).
extern int WINC_AREA_XLEN;
extern int WINC_AREA_ROW_CNT;
extern int WINC_AREA_XCENTER;
extern int WINC_AREA_XHEAD;
extern int WINC_AREA_XTAIL;
extern int WINC_AREA_XUNIT_ROW_CNT_FFT;
extern int WIN_XY_X_HEAD;
extern int WIN_XY_X_TAIL;
extern int WIN_XY_Y_HEAD;
extern int WIN_XY_Y_TAIL;

extern int s_YtVerticGridAddr[19];
extern int s_FFTVerticGridAddr[11];
extern int s_XYVerticGridAddr[22];


extern WaveWidth g_chWaveWidth[3];
extern WaveWidth s_dispWaveWidth;

extern int s_iCurrGridKind;
extern int s_iCurrGridBright;
extern int s_iPrevGridKind;
extern int s_iPrevGridBright;

void InitLcdAreaParam();
// Panel mounting: read from the "[lcd]" hardware item by InitLcdAreaParam; tests set it.
void WaveArea_SetPanelRotated(bool rotated);
bool WaveArea_PanelRotated();

void WaveArea_SetWinBufPoint(int kind);
void init_fb_addr(std::uint8_t* fb, int kind);
std::uint8_t* GetWaveAreaDispBufAddress();
std::uint8_t* GetWaveAreaBkgndBufAddress();
int Dso_GetWinWidth();
int GetFFTVerticGridAddr(int i);

// Buffer rows of the buffers (for tests and the copy): the named buffers.
std::uint8_t* WaveArea_MainDispBuf();
std::uint8_t* WaveArea_MainBkgndBuf();
std::uint8_t* WaveArea_MinorDispBuf();
std::uint8_t* WaveArea_MinorBkgndBuf();
std::uint8_t* WaveArea_IconBuf();
// Rows of the buffer that p points at (441, 271 or 641; 0 for an unknown pointer).
int WaveArea_BufRows(const std::uint8_t* buf);

inline std::uint8_t* WaveArea_Row(std::uint8_t* buf, int y) { return buf + y * WAVE_BUF_PITCH; }

// The pass of the single window (or of the dual view's window B) restores and
// copies only the parts of its rows that can have changed, in chunks of 32
// columns: per row of the display buffer, the chunks that may differ from the
// rows a refill leaves (the clean image) and the chunks where the screen may
// differ from the buffer. The traces' column ranges, the wave-area items and
// the refill keep the masks; every other writer of a display buffer notes its
// write, after which the next pass restores and copies whole rows as a pass
// without masks does.
using WaveRowChunks = std::uint32_t;
inline constexpr int WAVE_CHUNK_SHIFT = 5;
inline constexpr WaveRowChunks WAVE_ALL_CHUNKS = ~WaveRowChunks{0};
static_assert((WAVE_BUF_ROW_LEN >> WAVE_CHUNK_SHIFT) <= 32, "a row's chunks fit a mask");

extern bool g_waveAreaUntrackedWrite;
extern bool g_waveAreaKeepingTraces;
// Draws the traces a pass with chunk masks keeps, after the refill they wait for.
void WBuff_DrawKeptTraces();
// A write into a display buffer that the masks do not follow: the traces kept
// so far are drawn first, under it, as they would have been without keeping.
inline void WBuff_NoteUntrackedWrite()
{
    if (g_waveAreaKeepingTraces) WBuff_DrawKeptTraces();
    g_waveAreaUntrackedWrite = true;
}

// The buffers of the current window kind (WaveArea_SetWinBufPoint). Their
// pointers, and the screen's, stay in wave_area_buf_opt.cpp: a writer the
// masks follow (the traces' column ranges, the wave-area items, the refill)
// takes the tracked buffer and keeps the masks itself; every other writer
// takes a WaveDispBufWrite, which notes its write.
const std::uint8_t* WBuff_DispBuf();
std::uint8_t* WBuff_TrackedDispBuf();
std::uint8_t* WBuff_BkgndBuf();
class WaveDispBufWrite {
public:
    WaveDispBufWrite() : m_buf(WBuff_TrackedDispBuf()) { WBuff_NoteUntrackedWrite(); }
    std::uint8_t* data() const { return m_buf; }

private:
    std::uint8_t* m_buf;
};
// Columns x0..x1 of rows y0..y1 of buf written by a writer the masks follow
// (nothing for a buffer without masks).
void WBuff_MarkWritten(const std::uint8_t* buf, int x0, int x1, int y0, int y1);
// The per-row masks of this pass's writes into buf, or null when buf has none.
WaveRowChunks* WBuff_WrittenChunks(const std::uint8_t* buf);
// Something other than the display pass wrote into the screen over the wave
// area (any thread): the next pass copies whole rows.
void WaveArea_NoteScreenWritten();
// Screen rectangle of the wave area at its widest (rows of the single
// window, the menu strip hidden): writes that meet it note themselves.
bool WaveArea_MeetsScreenArea(int x, int y, int width, int height);
// The masks forgotten: the next pass restores and copies whole rows.
void WBuff_ForgetChunks();
// The pass with masks of the single window or of window B: begins (false
// when the pass is not one the masks can follow: then it forgets them),
// refills the band's rows and copies the band to the screen.
bool WBuff_ChunkPassBegin(int kind, bool plain);
void WBuff_ChunkRefill(const WaveWinInfo* win);
void WBuff_ChunkCopyToFb(const WaveWinInfo* band);
// The pass's traces are kept from its refill until they are all made: a trace
// whose ranges are those it had in the last pass is then neither restored nor
// copied where no other trace or item moved; the refill restores only the
// chunks the moving traces and the last pass's items covered, and the traces
// are drawn after it, in their order. A writer the masks do not follow draws
// them at once, over a whole refill.
struct WaveTraceBatch {
    const std::int16_t* x;   // columns
    const std::int16_t* y0;  // first and last buffer row of each column
    const std::int16_t* y1;
    int n;
    std::uint8_t color;
    int pixels, rowMin, rowMax;
    const int* chunkTop;  // first and last buffer row of each chunk (first past last: none)
    const int* chunkBottom;
};
inline constexpr int WAVE_ROW_CHUNKS = WAVE_BUF_ROW_LEN >> WAVE_CHUNK_SHIFT;
// The rows top[c]..bottom[c] of each of the first `chunks` chunks (top past
// bottom: none), kept inside the main window's rows, added to per-row masks
// (WAVE_MAIN_ROWS of them) in one pass down the rows: a chunk's bit flips on
// at its first row and off after its last, instead of a loop over the rows of
// every chunk.
template <class Row>
void WBuff_MarkChunkRows(WaveRowChunks* masks, const Row* top, const Row* bottom, int chunks)
{
    chunks = std::clamp(chunks, 0, WAVE_ROW_CHUNKS);
    std::array<int, WAVE_ROW_CHUNKS> t, b;  // only the first `chunks` are read
    int first = WAVE_MAIN_ROWS, last = -1;
    for (int c = 0; c < chunks; ++c) {
        const auto u = static_cast<std::size_t>(c);
        t[u] = std::max<int>(top[c], 0), b[u] = std::min<int>(bottom[c], WAVE_MAIN_ROWS - 1);
        if (t[u] > b[u]) continue;
        first = std::min(first, t[u]);
        last = std::max(last, b[u]);
    }
    if (first > last) return;
    // Only the rows first..last + 1 are read: left uninitialised elsewhere.
    std::array<WaveRowChunks, WAVE_MAIN_ROWS + 1> flip;
    std::fill(flip.begin() + first, flip.begin() + last + 2, WaveRowChunks{0});
    for (int c = 0; c < chunks; ++c) {
        const auto u = static_cast<std::size_t>(c);
        if (t[u] > b[u]) continue;
        flip[static_cast<std::size_t>(t[u])] ^= WaveRowChunks{1} << c;
        flip[static_cast<std::size_t>(b[u] + 1)] ^= WaveRowChunks{1} << c;
    }
    WaveRowChunks active = 0;
    for (int y = first; y <= last; ++y) {
        active ^= flip[static_cast<std::size_t>(y)];
        masks[y] |= active;
    }
}
// True when the pass keeps the batch (drawn later); false: draw it now.
bool WBuff_KeepTraceBatch(const std::uint8_t* buf, const WaveTraceBatch& batch);
// Every trace of the pass made: the refill, then the traces drawn.
void WBuff_ChunkTracesDone();
// Bytes the last pass restored in the display buffer and copied to the screen
// with its masks (whole rows count their width; none for a pass without them).
struct WaveChunkPassBytes {
    std::int64_t refilled = 0, copied = 0;
};
WaveChunkPassBytes WBuff_LastChunkPassBytes();
// Window B's outline written in a pass with its masks (false: not in one).
bool WBuff_OutlineWinBTracked(std::uint8_t c);

// Pixel writers (buffer column x, buffer row y); callers clamp.
inline void WBuff_PutPixelDispBuf(int x, int y, std::uint8_t c)
{
    WaveDispBufWrite().data()[y * WAVE_BUF_PITCH + x] = c;
}
inline void WBuff_PutDotDispBufWinA(int x, int y, std::uint8_t c) { WBuff_PutPixelDispBuf(x, y, c); }
inline void WBuff_PutDotDispBufWinB(int x, int y, std::uint8_t c) { WBuff_PutPixelDispBuf(x, y, c); }
inline void WBuff_PutDotDispBuf_XY_WINB(int x, int y, std::uint8_t c) { WBuff_PutPixelDispBuf(x, y, c); }
inline void WBuff_PutPixelBkgndBuf(int x, int y, std::uint8_t c) { WBuff_BkgndBuf()[y * WAVE_BUF_PITCH + x] = c; }
inline void WBuff_PutPixelDispBufBkgnd(int x, int y, std::uint8_t c) { WBuff_PutPixelBkgndBuf(x, y, c); }
inline void WBuff_PutDotBkgndDispBufWinA(int x, int y, std::uint8_t c) { WBuff_PutPixelBkgndBuf(x, y, c); }
inline void WBuff_PutDotBkgndDispBufWinB(int x, int y, std::uint8_t c) { WBuff_PutPixelBkgndBuf(x, y, c); }
inline void WBuff_PutDotDispBuf(int x, int y, std::uint8_t c)
{
    WBuff_PutPixelDispBuf(x, y, c);
    WBuff_PutPixelDispBuf(x, y + 1, c);
}
inline void WBuff_PutDotBkgndDispBuf(int x, int y, std::uint8_t c)
{
    WBuff_PutPixelBkgndBuf(x, y, c);
    WBuff_PutPixelBkgndBuf(x, y + 1, c);
}
inline void WBuff_PutDotDispBuf_XY(int x, int y, std::uint8_t c)
{
    WBuff_PutPixelDispBuf(2 * x - 1, y, c);
    WBuff_PutPixelDispBuf(2 * x, y, c);
    WBuff_PutPixelDispBuf(2 * x - 1, y + 1, c);
    WBuff_PutPixelDispBuf(2 * x, y + 1, c);
}
void WBuff_PutDotDispBuf1(int x, int y, std::uint8_t c);

// A solid run of WINC_AREA_XLEN pixels over buffer row y.
void WBuff_FillRowDispBuf(int y, std::uint8_t c);
void WBuff_FillRowBkgndBuf(int y, std::uint8_t c);

// Row ranges and refills.
void SetWinSpaceParam(const WaveWinInfo* win, int* first, int* last);
void WBuff_InitDispBufUseBkgndBuf(const WaveWinInfo* win, int fromBackground);
void WBuff_InitDispBufBkgndBufToWaveBuf(const WaveWinInfo* win, int fromBackground);
void WBuff_InitBkgndBuf(int kind);
void DrawWaveAreaBoarder(int menuShown, int toDisplay);
// The same, writing nothing on buffer rows skipFirst..skipLast.
void DrawWaveAreaBoarderExceptRows(int menuShown, int toDisplay, int skipFirst, int skipLast);
void WBuff_DrawWaveAreaFrame(int kind);

// Grid change state.
void WBuff_InitCurrGridBright();
int CheckGridChangeFlag();
int GetWaveAreaGridKind();
int GetWaveAreaGridBright();

// Extents (data rows).
void WBuf_InitDispWaveWidth(int kind);
void WBuf_UpdataDispWaveWidth();
void WDisp_CalDispWaveWidth(WaveWidth* acc, const WaveWidth* trace);
void WDisp_InitDispWaveWidth(WaveWinInfo* record, int kind);
void WDisp_CalcYtModifyWidth(WaveWinInfo* band, const WaveWinInfo* previous, const WaveWidth* current);
void SetSpaceParam(WaveWinInfo* win, int kind, int head, int tail);
// Full data-row range of a kind (0: 20..270, 1: 10..260, 2: 5..215); false for other kinds.
bool WaveArea_KindRows(int kind, int* head, int* tail);

// Copy to the screen.
void mov_to_fb_run_yt(const WaveWinInfo* win);
void mov_to_fb_run(const WaveWinInfo* win);
