#include "opt/wave_area_buf_opt.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "init/dso.h"
#include "opt/i2c.h"
#include "opt/module_table.h"
#include "opt/wave_area_icon.h"
#include "opt/wave_grid.h"
#include "opt/wave_line_draw.h"

#if defined(DSO_CHECK_WAVE_CHUNKS)
#include <mutex>

#include "disp/show_unwavearea_lcd_event.h"
#endif

int WINC_AREA_XLEN = 641;
int WINC_AREA_ROW_CNT = 640;
int WINC_AREA_XCENTER = 320;
int WINC_AREA_XHEAD = 1;
int WINC_AREA_XTAIL = 640;
int WINC_AREA_XUNIT_ROW_CNT_FFT = 64;
int WIN_XY_X_HEAD = 120;
int WIN_XY_X_TAIL = 520;
int WIN_XY_Y_HEAD = 20;
int WIN_XY_Y_TAIL = 420;

int s_YtVerticGridAddr[19];
int s_FFTVerticGridAddr[11];
int s_XYVerticGridAddr[22];

namespace {
std::array<std::uint8_t, WAVE_MAIN_ROWS * WAVE_BUF_PITCH> m_u8WaveAreaDispBuf{};
std::array<std::uint8_t, WAVE_MAIN_ROWS * WAVE_BUF_PITCH> m_u8WaveAreaBkgndBuf{};
std::array<std::uint8_t, WAVE_MINOR_ROWS * WAVE_BUF_PITCH> m_u8WaveAreaMinorDispBuf{};
std::array<std::uint8_t, WAVE_MINOR_ROWS * WAVE_BUF_PITCH> m_u8WaveAreaMinorBkgndBuf{};
std::array<std::uint8_t, WAVE_ICON_ROWS * WAVE_BUF_PITCH> m_u8WinAIconBuf{};
bool m_panelRotated = false;

// The rows a YT refill of the display buffer leaves (cleared, graticule and
// border), one image per window buffer, drawn once by the graticule code and
// kept while its inputs stay the same: a refill copies the band's rows from it
// instead of clearing them and drawing the graticule again every pass.
// The image has only a few different rows (empty, dotted, the lines, the
// border), so the refill reads each row from a small store of the different
// ones, which stays in the cache beside the display buffer and the frame
// buffer; an image with more kinds of rows than the store holds is read whole.
constexpr int kCleanKinds = 32;
constexpr int kCleanPitch = 784;  // the widest row (769 columns), rounded up
struct CleanRows {
    bool valid = false;
    std::uint64_t generation = 0;  // counts the images drawn
    int gridKind = 0, gridBright = 0, xlen = 0, xcenter = 0, menu = 0;
    std::array<int, 19> verticals{};
    std::uint64_t source = 0;  // window B's outlined rows: the generation they were drawn from
    int outline = -1;          // and the outline's colour
    std::array<const std::uint8_t*, WAVE_MAIN_ROWS> row{};  // where each row of the image is read
    alignas(64) std::array<std::uint8_t, kCleanKinds * kCleanPitch> kinds{};
};
std::array<std::uint8_t, WAVE_MAIN_ROWS * WAVE_BUF_PITCH> m_u8CleanMainBuf{};
std::array<std::uint8_t, WAVE_MINOR_ROWS * WAVE_BUF_PITCH> m_u8CleanMinorBuf{};
std::array<std::uint8_t, WAVE_MINOR_ROWS * WAVE_BUF_PITCH> m_u8CleanMinorOutlinedBuf{};
CleanRows m_cleanMain, m_cleanMinor, m_cleanMinorOutlined;

// Points each row of the image at its copy in the store of different rows, or
// at the image itself when there are more kinds than the store holds.
void index_clean_rows(CleanRows& state, const std::uint8_t* image, int rows, int len)
{
    static_assert(kCleanPitch >= 769);
    WAVE_ASSERT(len >= 0 && len <= kCleanPitch, "clean row width");
    WAVE_ASSERT(rows >= 0 && rows <= WAVE_MAIN_ROWS, "clean image rows");
    const auto n = static_cast<std::size_t>(len);
    int kinds = 0;
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* r = image + y * WAVE_BUF_PITCH;
        const std::uint8_t* same = nullptr;
        for (int k = 0; k < kinds && same == nullptr; ++k) {
            const std::uint8_t* q = state.kinds.data() + k * kCleanPitch;
            if (std::memcmp(q, r, n) == 0) same = q;
        }
        if (same == nullptr) {
            if (kinds == kCleanKinds) {
                for (int z = 0; z < rows; ++z) state.row[static_cast<std::size_t>(z)] = image + z * WAVE_BUF_PITCH;
                return;
            }
            std::uint8_t* q = state.kinds.data() + kinds++ * kCleanPitch;
            std::memcpy(q, r, n);
            same = q;
        }
        state.row[static_cast<std::size_t>(y)] = same;
    }
}

struct Origin {
    int x, y;
};
// Screen origin of each kind, unrotated and on the panel mounted upside down.
constexpr std::array<Origin, 4> kOrigin{{{15, 44}, {15, 198}, {15, 28}, {15, 28}}};
// The current kind's buffers and its origin on the screen.
std::uint8_t* s_pWaveAreaDispBuf = m_u8WaveAreaDispBuf.data();
std::uint8_t* s_pWaveAreaBkgndBuf = m_u8WaveAreaBkgndBuf.data();
std::uint8_t* g_u8FbAddrWaveArea = nullptr;
}  // namespace

const std::uint8_t* WBuff_DispBuf() { return s_pWaveAreaDispBuf; }
std::uint8_t* WBuff_TrackedDispBuf() { return s_pWaveAreaDispBuf; }
std::uint8_t* WBuff_BkgndBuf() { return s_pWaveAreaBkgndBuf; }

WaveWidth g_chWaveWidth[3] = {{215, 5, 0}, {215, 5, 0}, {215, 5, 0}};
WaveWidth s_dispWaveWidth = {5, 215, 0};

int s_iCurrGridKind = 0;
int s_iCurrGridBright = 0;
int s_iPrevGridKind = 0;
int s_iPrevGridBright = 0;

void InitLcdAreaParam()
{
    const bool menu = Dso_CheckIsMenuOn() != 0;
    WINC_AREA_XLEN = menu ? 641 : 769;
    WINC_AREA_ROW_CNT = menu ? 640 : 768;
    WINC_AREA_XCENTER = WINC_AREA_XLEN / 2;
    WINC_AREA_XHEAD = 1;
    WINC_AREA_XTAIL = WINC_AREA_XLEN - 1;
    WINC_AREA_XUNIT_ROW_CNT_FFT = WINC_AREA_ROW_CNT / 10;
    WIN_XY_X_HEAD = WINC_AREA_XCENTER - 200;
    WIN_XY_X_TAIL = WINC_AREA_XCENTER + 200;
    WIN_XY_Y_HEAD = 20;
    WIN_XY_Y_TAIL = 420;
    for (int i = 0; i < 19; ++i) s_YtVerticGridAddr[i] = 40 * i + WINC_AREA_XCENTER - 360;
    for (int i = 0; i < 11; ++i) s_FFTVerticGridAddr[i] = (i - 4) * WINC_AREA_XUNIT_ROW_CNT_FFT + WINC_AREA_XCENTER;
    for (int i = 0; i < 11; ++i) {
        s_XYVerticGridAddr[i] = 50 * i + WINC_AREA_XCENTER - 200;
        s_XYVerticGridAddr[11 + i] = 25 * i + 195;
    }
    m_panelRotated = std::strcmp(GetHardwareVersionItemNum(1), "1") == 0;
    // The overlay lines take the new width; what was saved under the old layout is forgotten.
    MWave_InitIconBakBuf();
}

void WaveArea_SetPanelRotated(bool rotated) { m_panelRotated = rotated; }
bool WaveArea_PanelRotated() { return m_panelRotated; }

std::uint8_t* WaveArea_MainDispBuf() { return m_u8WaveAreaDispBuf.data(); }
std::uint8_t* WaveArea_MainBkgndBuf() { return m_u8WaveAreaBkgndBuf.data(); }
std::uint8_t* WaveArea_MinorDispBuf() { return m_u8WaveAreaMinorDispBuf.data(); }
std::uint8_t* WaveArea_MinorBkgndBuf() { return m_u8WaveAreaMinorBkgndBuf.data(); }
std::uint8_t* WaveArea_IconBuf() { return m_u8WinAIconBuf.data(); }

int WaveArea_BufRows(const std::uint8_t* buf)
{
    if (buf == m_u8WaveAreaDispBuf.data() || buf == m_u8WaveAreaBkgndBuf.data()) return WAVE_MAIN_ROWS;
    if (buf == m_u8WaveAreaMinorDispBuf.data() || buf == m_u8WaveAreaMinorBkgndBuf.data()) return WAVE_MINOR_ROWS;
    if (buf == m_u8WinAIconBuf.data()) return WAVE_ICON_ROWS;
    if (buf == m_u8CleanMainBuf.data()) return WAVE_MAIN_ROWS;
    if (buf == m_u8CleanMinorBuf.data() || buf == m_u8CleanMinorOutlinedBuf.data()) return WAVE_MINOR_ROWS;
    return 0;
}

namespace {
void note_leaving_buffer(const std::uint8_t* buf);
}

void WaveArea_SetWinBufPoint(int kind)
{
    note_leaving_buffer(s_pWaveAreaDispBuf);
    switch (kind) {
    case WIN_KIND_A:
    case WIN_KIND_SINGLE:
        s_pWaveAreaDispBuf = m_u8WaveAreaDispBuf.data();
        s_pWaveAreaBkgndBuf = m_u8WaveAreaBkgndBuf.data();
        break;
    case WIN_KIND_B:
        s_pWaveAreaDispBuf = m_u8WaveAreaMinorDispBuf.data();
        s_pWaveAreaBkgndBuf = m_u8WaveAreaMinorBkgndBuf.data();
        break;
    case WIN_KIND_ICON: s_pWaveAreaDispBuf = m_u8WinAIconBuf.data(); break;
    default: break;
    }
}

void init_fb_addr(std::uint8_t* fb, int kind)
{
    WAVE_ASSERT(fb != nullptr, "pt_fb != ((void *)0)");
    if (kind >= 0 && kind <= 3) {
        Origin o = kOrigin[static_cast<std::size_t>(kind)];
        if (m_panelRotated) o = {WAVE_LCD_WIDTH - 1 - o.x, WAVE_LCD_HEIGHT - 1 - o.y};
        g_u8FbAddrWaveArea = fb + WAVE_LCD_WIDTH * o.y + o.x;
    }
    WaveArea_SetWinBufPoint(kind);
}

std::uint8_t* GetWaveAreaDispBufAddress() { return s_pWaveAreaDispBuf; }
std::uint8_t* GetWaveAreaBkgndBufAddress() { return s_pWaveAreaBkgndBuf; }
int Dso_GetWinWidth() { return WINC_AREA_ROW_CNT; }

int GetFFTVerticGridAddr(int i)
{
    WAVE_ASSERT(i >= 0 && i < 11, "FFT grid column index");
    return s_FFTVerticGridAddr[i];
}

void WBuff_PutDotDispBuf1(int x, int y, std::uint8_t c)
{
    const long at = static_cast<long>(y) * WAVE_BUF_ROW_LEN + x;
    if (at >= 0 && at < static_cast<long>(WAVE_MAIN_ROWS) * WAVE_BUF_ROW_LEN && x >= 0 && x < WAVE_BUF_ROW_LEN)
        WBuff_PutPixelDispBuf(x, y, c);
}

void WBuff_FillRowDispBuf(int y, std::uint8_t c)
{
    WBuff_NoteUntrackedWrite();
    std::memset(WaveArea_Row(s_pWaveAreaDispBuf, y), c, WINC_AREA_XLEN);
}
void WBuff_FillRowBkgndBuf(int y, std::uint8_t c) { std::memset(WaveArea_Row(s_pWaveAreaBkgndBuf, y), c, WINC_AREA_XLEN); }

void SetWinSpaceParam(const WaveWinInfo* win, int* first, int* last)
{
    switch (win->kind) {
    case WIN_KIND_A:
        *first = std::max(win->head / 2, 10);
        *last = std::min(win->tail / 2, 135);
        break;
    case WIN_KIND_B:
        *first = std::max(win->head, 10);
        *last = std::min(win->tail, 261);
        break;
    case WIN_KIND_SINGLE:
        *first = std::max(2 * win->head - 1, 10);
        *last = std::min(2 * win->tail, 431);
        break;
    default: break;
    }
}

namespace {

// The clean rows of the display buffer of window B or the single window, drawn
// again when the graticule's inputs have changed; null for other kinds.
const CleanRows* clean_rows(int kind)
{
    std::uint8_t* image = nullptr;
    CleanRows* state = nullptr;
    WaveWinInfo whole{};
    if (kind == WIN_KIND_SINGLE && s_pWaveAreaDispBuf == m_u8WaveAreaDispBuf.data()) {
        image = m_u8CleanMainBuf.data(), state = &m_cleanMain;
        whole = {5, 216, 0, WIN_KIND_SINGLE};  // buffer rows 10..431
    } else if (kind == WIN_KIND_B && s_pWaveAreaDispBuf == m_u8WaveAreaMinorDispBuf.data()) {
        image = m_u8CleanMinorBuf.data(), state = &m_cleanMinor;
        whole = {10, 261, 0, WIN_KIND_B};  // buffer rows 10..261
    } else {
        return nullptr;
    }
    std::array<int, 19> verticals{};
    std::copy(std::begin(s_YtVerticGridAddr), std::end(s_YtVerticGridAddr), verticals.begin());
    const int menu = Dso_CheckIsMenuOn();
    const bool same = state->valid && state->gridKind == s_iCurrGridKind && state->gridBright == s_iCurrGridBright &&
                      state->xlen == WINC_AREA_XLEN && state->xcenter == WINC_AREA_XCENTER && state->menu == menu &&
                      state->verticals == verticals;
    if (!same) {
        const int rows = WaveArea_BufRows(image);
        std::memset(image, 0, static_cast<std::size_t>(rows) * WAVE_BUF_PITCH);
        std::uint8_t* display = s_pWaveAreaDispBuf;
        s_pWaveAreaDispBuf = image;
        draw_grid_yt_mode(&whole, 1);
        s_pWaveAreaDispBuf = display;
        state->valid = true;
        ++state->generation;
        state->gridKind = s_iCurrGridKind, state->gridBright = s_iCurrGridBright;
        state->xlen = WINC_AREA_XLEN, state->xcenter = WINC_AREA_XCENTER, state->menu = menu;
        state->verticals = verticals;
        index_clean_rows(*state, image, rows, WINC_AREA_XLEN);
    }
    return state;
}

// Window B's clean rows with its outline, which its pass draws last: what a
// pass with chunk masks restores there, so that the outline is written again
// only where something covered it.
const CleanRows* outlined_clean_rows_b()
{
    const CleanRows* plain = clean_rows(WIN_KIND_B);
    if (plain == nullptr) return nullptr;
    const int outline = Dso_GetWhichWindowSel() == 0 ? 0 : WAVE_FRAME_SEL_COLOR;
    CleanRows& state = m_cleanMinorOutlined;
    if (!state.valid || state.source != plain->generation || state.outline != outline || state.xlen != WINC_AREA_XLEN) {
        std::uint8_t* image = m_u8CleanMinorOutlinedBuf.data();
        std::memcpy(image, m_u8CleanMinorBuf.data(), m_u8CleanMinorBuf.size());
        std::uint8_t* display = s_pWaveAreaDispBuf;
        s_pWaveAreaDispBuf = image;
        WBuff_DrawWaveAreaFrame(WIN_KIND_B);
        s_pWaveAreaDispBuf = display;
        state.valid = true;
        ++state.generation;
        state.source = plain->generation, state.outline = outline, state.xlen = WINC_AREA_XLEN;
        index_clean_rows(state, image, WAVE_MINOR_ROWS, WINC_AREA_XLEN);
    }
    return &state;
}

}  // namespace

void WBuff_InitDispBufUseBkgndBuf(const WaveWinInfo* win, int fromBackground)
{
    WBuff_NoteUntrackedWrite();
    int first = 0, last = -1;
    SetWinSpaceParam(win, &first, &last);
    const int rows = WaveArea_BufRows(s_pWaveAreaDispBuf);
    last = std::min(last, rows - 1);
    const int format = Dso_LoadWord(get_dso_address()->dispFormat.value);
    if (format == 0 && fromBackground == 0) {
        const CleanRows* clean = clean_rows(win->kind);
        if (clean == nullptr) {
            for (int y = first; y <= last; ++y) WBuff_FillRowDispBuf(y, 0);
            draw_grid_yt_mode(win, 1);
            return;
        }
        // The band's rows but its last are the image's rows; the last row and
        // the rows outside the band take the graticule as drawn for this band
        // (its column dots stop above the band's last row).
        for (int y = first; y < last; ++y)
            std::memcpy(WaveArea_Row(s_pWaveAreaDispBuf, y), clean->row[static_cast<std::size_t>(y)], static_cast<std::size_t>(WINC_AREA_XLEN));
        if (first <= last) WBuff_FillRowDispBuf(last, 0);
        draw_grid_yt_mode_except_rows(win, 1, first, last - 1);
        return;
    }
    for (int y = first; y <= last; ++y)
        std::memcpy(WaveArea_Row(s_pWaveAreaDispBuf, y), WaveArea_Row(s_pWaveAreaBkgndBuf, y), WINC_AREA_XLEN);
}

void WBuff_InitDispBufBkgndBufToWaveBuf(const WaveWinInfo* win, int fromBackground)
{
    WBuff_InitDispBufUseBkgndBuf(win, fromBackground);
}

void WBuff_InitBkgndBuf(int kind)
{
    switch (kind) {
    case WIN_KIND_A:
        for (int y = 0; y < 145; ++y) WBuff_FillRowBkgndBuf(y, 0);
        break;
    case WIN_KIND_B:
        for (int y = 0; y < WAVE_MINOR_ROWS; ++y) WBuff_FillRowBkgndBuf(y, 0);
        break;
    case WIN_KIND_ICON:
        for (int y = 0; y < 16; ++y) WBuff_FillRowDispBuf(y, 0);
        break;
    default:
        for (int y = 0; y < WAVE_MAIN_ROWS; ++y) WBuff_FillRowBkgndBuf(y, 0);
        break;
    }
}

void DrawWaveAreaBoarder(int menuShown, int toDisplay) { DrawWaveAreaBoarderExceptRows(menuShown, toDisplay, 1, 0); }

void DrawWaveAreaBoarderExceptRows(int menuShown, int toDisplay, int skipFirst, int skipLast)
{
    std::uint8_t* buf = toDisplay ? s_pWaveAreaDispBuf : s_pWaveAreaBkgndBuf;
    // The border's rows belong to the main buffers; the shorter window-B
    // buffers get only what lies inside them.
    const int lastRow = std::min(430, WaveArea_BufRows(buf) - 1);
    const int n = menuShown ? 640 : 768;
    auto kept = [&](int y) { return y >= skipFirst && y <= skipLast; };
    for (int y : {10, 430})
        if (y <= lastRow && !kept(y)) std::memset(WaveArea_Row(buf, y), WAVE_BORDER_COLOR, static_cast<std::size_t>(n));
    for (int y = 0; y <= lastRow; ++y) {
        if (kept(y)) continue;
        WaveArea_Row(buf, y)[0] = WAVE_BORDER_COLOR;
        if (!menuShown) WaveArea_Row(buf, y)[768] = WAVE_BORDER_COLOR;
    }
}

void WBuff_DrawWaveAreaFrame(int kind)
{
    const bool mainSel = Dso_GetWhichWindowSel() == 0;
    auto outline = [](std::uint8_t c, std::initializer_list<int> full, int first, int last) {
        for (int y : full) WBuff_FillRowDispBuf(y, c);
        for (int y = first; y <= last; ++y) {
            WBuff_PutPixelDispBuf(0, y, c);
            WBuff_PutPixelDispBuf(WINC_AREA_XLEN - 1, y, c);
        }
    };
    switch (kind) {
    case WIN_KIND_ICON: outline(mainSel ? WAVE_FRAME_SEL_COLOR : 0, {0}, 0, 15); break;
    case WIN_KIND_A: outline(mainSel ? WAVE_FRAME_SEL_COLOR : 0, {135}, 10, 134); break;
    case WIN_KIND_B:
        if (!WBuff_OutlineWinBTracked(mainSel ? 0 : WAVE_FRAME_SEL_COLOR))
            outline(mainSel ? 0 : WAVE_FRAME_SEL_COLOR, {10, 260}, 10, 259);
        break;
    default: break;
    }
}

int GetWaveAreaGridKind() { return Dso_LoadWord(get_dso_address()->waveArea.gridKind.value); }
int GetWaveAreaGridBright() { return Dso_LoadWord(get_dso_address()->waveArea.gridBright.value); }

void WBuff_InitCurrGridBright() { s_iCurrGridBright = GetWaveAreaGridBright(); }

int CheckGridChangeFlag()
{
    s_iCurrGridKind = GetWaveAreaGridKind();
    s_iCurrGridBright = GetWaveAreaGridBright();
    return (s_iCurrGridKind != s_iPrevGridKind || s_iCurrGridBright != s_iPrevGridBright) ? 1 : 0;
}

bool WaveArea_KindRows(int kind, int* head, int* tail)
{
    switch (kind) {
    case WIN_KIND_A: *head = 20, *tail = 270; return true;
    case WIN_KIND_B: *head = 10, *tail = 260; return true;
    case WIN_KIND_SINGLE: *head = 5, *tail = 215; return true;
    default: return false;
    }
}

void WBuf_InitDispWaveWidth(int kind)
{
    int head = 0, tail = 0;
    if (!WaveArea_KindRows(kind, &head, &tail)) return;
    for (WaveWidth& w : g_chWaveWidth) w = {tail, head, 0};
}

void WDisp_CalDispWaveWidth(WaveWidth* acc, const WaveWidth* trace)
{
    acc->min = std::min(acc->min, trace->min);
    acc->max = std::max(acc->max, trace->max);
}

void WBuf_UpdataDispWaveWidth()
{
    for (const WaveWidth& w : g_chWaveWidth) WDisp_CalDispWaveWidth(&s_dispWaveWidth, &w);
}

void WDisp_InitDispWaveWidth(WaveWinInfo* record, int kind)
{
    int head = 0, tail = 0;
    if (!WaveArea_KindRows(kind, &head, &tail)) return;
    record->head = head;
    record->tail = tail;
}

void WDisp_CalcYtModifyWidth(WaveWinInfo* band, const WaveWinInfo* previous, const WaveWidth* current)
{
    int head = 0, tail = 0;
    if (!WaveArea_KindRows(band->kind, &head, &tail)) return;
    band->head = std::max(std::min(current->min, previous->head), head);
    band->tail = std::min(std::max(current->max, previous->tail), tail);
}

void SetSpaceParam(WaveWinInfo* win, int kind, int head, int tail)
{
    win->head = head;
    win->tail = tail;
    win->reserved = 0;
    win->kind = kind;
}

bool g_waveAreaUntrackedWrite = true;
bool g_waveAreaKeepingTraces = false;

namespace {

// The buffer rows of a window's band that go to the screen, and the buffer
// row the screen's first row of the window shows; none for other kinds.
struct FbRows {
    int first, last, offset;
};
std::optional<FbRows> fb_rows_of(const WaveWinInfo& win)
{
    switch (win.kind) {
    case WIN_KIND_A: return FbRows{std::max(win.head / 2, 11), std::min(win.tail / 2, 135), 11};
    case WIN_KIND_B: return FbRows{std::max(win.head, 10), std::min(win.tail, 260), 10};
    case WIN_KIND_SINGLE: return FbRows{std::max(2 * win.head - 1, 10), std::min(2 * win.tail, 430), 10};
    case WIN_KIND_ICON: return FbRows{std::max(win.head, 0), std::min(win.tail, 15), win.head};
    default: return std::nullopt;
    }
}

// The masks of a display buffer whose window's pass follows them: the main
// one (the single window) and window B's.
struct ChunkMasks {
    ChunkMasks(std::uint8_t* b, int r, int k) : buf(b), rows(r), kind(k) { forget(); }
    std::uint8_t* const buf;
    const int rows;
    const int kind;  // the window whose pass uses them
    std::array<WaveRowChunks, WAVE_MAIN_ROWS> differ{};   // may differ from the clean image
    std::array<WaveRowChunks, WAVE_MAIN_ROWS> stale{};    // the screen may differ from the buffer
    std::array<WaveRowChunks, WAVE_MAIN_ROWS> written{};  // this pass's writes, not yet folded in
    std::array<WaveRowChunks, WAVE_MAIN_ROWS> items{};    // the last pass's writes after its traces
    // The buffer and the screen hold the last pass's kept traces as kept.
    bool tracesKept = false;
    std::uint64_t cleanGeneration = 0;
    int xlen = -1;
    const std::uint8_t* fb = nullptr;
    const CleanRows* clean = nullptr;  // the pass's clean rows
    // A writer the masks do not follow wrote into the buffer while another
    // was the current one (g_waveAreaUntrackedWrite holds the current one's).
    bool untracked = true;
    // Something other than the pass wrote over the window's screen rows.
    std::atomic<bool> screenWritten{true};
    void forget()
    {
        differ.fill(WAVE_ALL_CHUNKS);
        stale.fill(WAVE_ALL_CHUNKS);
        tracesKept = false;
    }
    void fold()
    {
        for (std::size_t y = 0; y < written.size(); ++y) {
            differ[y] |= written[y];
            stale[y] |= written[y];
            written[y] = 0;
        }
    }
};
ChunkMasks m_chunks(m_u8WaveAreaDispBuf.data(), WAVE_MAIN_ROWS, WIN_KIND_SINGLE);
ChunkMasks m_chunksB(m_u8WaveAreaMinorDispBuf.data(), WAVE_MINOR_ROWS, WIN_KIND_B);
WaveChunkPassBytes m_chunkBytes;

ChunkMasks* masks_of(const std::uint8_t* buf)
{
    if (buf == m_chunks.buf) return &m_chunks;
    if (buf == m_chunksB.buf) return &m_chunksB;
    return nullptr;
}

void note_leaving_buffer(const std::uint8_t* buf)
{
    if (ChunkMasks* m = masks_of(buf)) m->untracked = m->untracked || g_waveAreaUntrackedWrite;
    g_waveAreaUntrackedWrite = false;
}

// Whether a writer the masks do not follow wrote into their buffer since
// this was last asked; asking clears it.
bool take_untracked(ChunkMasks& m)
{
    bool u = m.untracked;
    m.untracked = false;
    if (s_pWaveAreaDispBuf == m.buf) {
        u = u || g_waveAreaUntrackedWrite;
        g_waveAreaUntrackedWrite = false;
    }
    return u;
}

// A copy of a window's rows to the screen that the other window's masks do
// not follow: the single window's rows cover the dual view's.
void forget_screen_under(int kind)
{
    if (kind == WIN_KIND_SINGLE) m_chunksB.stale.fill(WAVE_ALL_CHUNKS);
    else m_chunks.stale.fill(WAVE_ALL_CHUNKS);
}

// The traces' batches of this pass and of the last one, in their order.
struct KeptBatch {
    int n = 0, pixels = 0, rowMin = 0, rowMax = -1;
    std::uint8_t color = 0;
    std::array<std::int16_t, WAVE_ROW_CHUNKS> chunkTop{}, chunkBottom{};
    std::array<std::int16_t, WAVE_BUF_ROW_LEN> x{}, y0{}, y1{};
    WaveTraceBatch view() const
    {
        return {x.data(), y0.data(), y1.data(), n, color, pixels, rowMin, rowMax, nullptr, nullptr};
    }
};
struct KeptTraces {
    static constexpr int kBatches = 8;
    int count = 0;
    std::array<KeptBatch, kBatches> batch;
};
std::array<KeptTraces, 2> m_kept;
int m_keptNow = 0;
WaveWinInfo m_keptWin{};

bool same_batch(const KeptBatch& a, const KeptBatch& b)
{
    if (a.n != b.n || a.color != b.color || a.pixels != b.pixels || a.rowMin != b.rowMin || a.rowMax != b.rowMax)
        return false;
    const auto bytes = static_cast<std::size_t>(a.n) * sizeof(std::int16_t);
    return std::memcmp(a.x.data(), b.x.data(), bytes) == 0 && std::memcmp(a.y0.data(), b.y0.data(), bytes) == 0 &&
           std::memcmp(a.y1.data(), b.y1.data(), bytes) == 0;
}

// The chunks of a batch's rows added to masks.
void add_batch_chunks(std::array<WaveRowChunks, WAVE_MAIN_ROWS>& masks, const KeptBatch& b)
{
    WBuff_MarkChunkRows(masks.data(), b.chunkTop.data(), b.chunkBottom.data(), WAVE_ROW_CHUNKS);
}

// True when a batch draws the same columns in the same colour as the one the
// last pass drew, its columns' ends moved by fewer rows in all than a quarter
// of its pixels: a trace that shifts by a row or two here and there. One that
// moved further is cheaper taken whole, chunk by chunk.
bool shifted_a_little(const KeptBatch& was, const KeptBatch& now)
{
    if (was.n != now.n || was.color != now.color ||
        std::memcmp(was.x.data(), now.x.data(), static_cast<std::size_t>(now.n) * sizeof(std::int16_t)) != 0)
        return false;
    // A chunk's columns at a time, in a loop the compiler vectorises, left as
    // soon as the rows moved pass the bound (a trace that moved away).
    int moved = 0;
    for (int at = 0; at < now.n && 4 * moved < now.pixels; at += 1 << WAVE_CHUNK_SHIFT) {
        const int end = std::min(now.n, at + (1 << WAVE_CHUNK_SHIFT));
        for (int i = at; i < end; ++i) {
            const auto u = static_cast<std::size_t>(i);
            moved += std::abs(was.y0[u] - now.y0[u]) + std::abs(was.y1[u] - now.y1[u]);
        }
    }
    return 4 * moved < now.pixels;
}

// The rows where a batch's pixels differ from those of the batch the last pass
// drew with the same columns, added to masks in each column's chunk: the rows
// of a column's old range or new range but not of both. A trace that shifts by
// a row or two changes only the ends of its columns, not every row its chunks
// reach.
void add_changed_rows(std::array<WaveRowChunks, WAVE_MAIN_ROWS>& masks, const KeptBatch& was, const KeptBatch& now)
{
    auto mark = [&](int from, int to, WaveRowChunks bit) {
        from = std::max(from, 0), to = std::min(to, WAVE_MAIN_ROWS - 1);
        for (int y = from; y <= to; ++y) masks[static_cast<std::size_t>(y)] |= bit;
    };
    for (int i = 0; i < now.n; ++i) {
        const auto u = static_cast<std::size_t>(i);
        const WaveRowChunks bit = WaveRowChunks{1} << (now.x[u] >> WAVE_CHUNK_SHIFT);
        const int a0 = was.y0[u], a1 = was.y1[u], b0 = now.y0[u], b1 = now.y1[u];
        if (a1 < b0 || b1 < a0) {
            mark(a0, a1, bit);
            mark(b0, b1, bit);
            continue;
        }
        mark(std::min(a0, b0), std::max(a0, b0) - 1, bit);
        mark(std::min(a1, b1) + 1, std::max(a1, b1), bit);
    }
}

// The chunks of a mask counted inline: the portable build has no population
// count instruction, and the library's call costs more than these steps.
constexpr int chunk_count(WaveRowChunks m)
{
    m = m - ((m >> 1) & 0x55555555u);
    m = (m & 0x33333333u) + ((m >> 2) & 0x33333333u);
    m = (m + (m >> 4)) & 0x0F0F0F0Fu;
    return static_cast<int>((m * 0x01010101u) >> 24);
}
static_assert(chunk_count(0) == 0 && chunk_count(WAVE_ALL_CHUNKS) == 32 && chunk_count(0x80000101u) == 3);

// The chunks of `mask` of one row, `len` bytes wide, copied from src to dst:
// whole chunks as fixed 32-byte moves, the row's last part chunk by its length.
// Returns the bytes copied.
[[gnu::always_inline]] inline int copy_chunks(std::uint8_t* dst, const std::uint8_t* src, WaveRowChunks mask, int len)
{
    if (mask == 0) return 0;
    constexpr int kChunk = 1 << WAVE_CHUNK_SHIFT;
    const int whole = len >> WAVE_CHUNK_SHIFT;
    const WaveRowChunks wholeChunks = whole >= 32 ? WAVE_ALL_CHUNKS : (WaveRowChunks{1} << whole) - 1;
    // Every whole chunk (a trace leaves the row's last column to the
    // border), or most of a row's chunks (a busy trace's rows): one copy of
    // the row is quicker than the chunks one by one, and a part outside the
    // mask holds the same bytes on both sides.
    constexpr int kRowFrom = 12;  // of the 20-24 chunks of a row; 8 to 15 measured alike
    WaveRowChunks m = mask & wholeChunks;
    const int chunks = chunk_count(m);
    if (m == wholeChunks || chunks >= kRowFrom) {
        std::memcpy(dst, src, static_cast<std::size_t>(len));
        return len;
    }
    int bytes = chunks * kChunk;
    while (m != 0) {
        const int c = std::countr_zero(m);
        m &= m - 1;
        std::memcpy(dst + c * kChunk, src + c * kChunk, kChunk);
    }
    const int rest = len & (kChunk - 1);
    if (rest != 0 && whole < 32 && ((mask >> whole) & 1u) != 0) {
        std::memcpy(dst + whole * kChunk, src + whole * kChunk, static_cast<std::size_t>(rest));
        bytes += rest;
    }
    return bytes;
}

// The lines of a row's chunks asked for ahead of their copy: the chunks are
// scattered over the row, where the processor's own prefetching does not
// reach them in time.
void prefetch_chunks(const std::uint8_t* src, std::uint8_t* dst, WaveRowChunks mask)
{
    while (mask != 0) {
        const int c = std::countr_zero(mask);
        mask &= mask - 1;
        __builtin_prefetch(src + (c << WAVE_CHUNK_SHIFT), 0);
        __builtin_prefetch(dst + (c << WAVE_CHUNK_SHIFT), 1);
    }
}
constexpr int kPrefetchRows = 4;

#if defined(DSO_CHECK_WAVE_CHUNKS)
// Checked builds: the display buffer holds the clean image everywhere its
// masks say it does.
void check_differ_mask(const ChunkMasks& masks, const CleanRows& clean)
{
    const int len = WINC_AREA_XLEN;
    for (int y = 0; y < masks.rows; ++y) {
        const WaveRowChunks same = ~masks.differ[static_cast<std::size_t>(y)];
        const std::uint8_t* row = WaveArea_Row(masks.buf, y);
        const std::uint8_t* image = clean.row[static_cast<std::size_t>(y)];
        for (int c = 0; (c << WAVE_CHUNK_SHIFT) < len; ++c) {
            if (((same >> c) & 1u) == 0) continue;
            const int begin = c << WAVE_CHUNK_SHIFT, end = std::min(begin + (1 << WAVE_CHUNK_SHIFT), len);
            WAVE_ASSERT(std::memcmp(row + begin, image + begin, static_cast<std::size_t>(end - begin)) == 0,
                        "display buffer holds its clean rows outside its chunk masks");
        }
    }
}

// Checked builds: after the copy the band's rows on the screen are those of
// the buffer, unless something else has written over the wave area since the
// pass began (the next pass copies whole rows then). A writer holds the
// drawing lock while it writes and tells before it lets go; the check is left
// out when the lock is busy.
void check_band_on_screen(const ChunkMasks& masks, const std::uint8_t* dest, int first, int last, int offset)
{
    std::unique_lock<std::recursive_mutex> drawing(Show_DrawMutex(), std::try_to_lock);
    if (!drawing.owns_lock() || masks.screenWritten.load(std::memory_order_acquire)) return;
    const auto len = static_cast<std::size_t>(WINC_AREA_XLEN);
    for (int r = first; r <= last; ++r)
        WAVE_ASSERT(std::memcmp(dest + WAVE_LCD_WIDTH * (r - offset), WaveArea_Row(masks.buf, r), len) == 0,
                    "the screen holds the display buffer's rows after a pass with chunk masks");
}
#endif

}  // namespace

void WBuff_MarkWritten(const std::uint8_t* buf, int x0, int x1, int y0, int y1)
{
    ChunkMasks* masks = masks_of(buf);
    if (masks == nullptr) return;
    x0 = std::max(x0, 0), x1 = std::min(x1, WAVE_BUF_ROW_LEN - 1);
    y0 = std::max(y0, 0), y1 = std::min(y1, masks->rows - 1);
    if (x0 > x1) return;
    const int c0 = x0 >> WAVE_CHUNK_SHIFT, c1 = x1 >> WAVE_CHUNK_SHIFT;
    const auto bits = static_cast<WaveRowChunks>(((std::uint64_t{1} << (c1 - c0 + 1)) - 1) << c0);
    for (int y = y0; y <= y1; ++y) masks->written[static_cast<std::size_t>(y)] |= bits;
}

WaveRowChunks* WBuff_WrittenChunks(const std::uint8_t* buf)
{
    ChunkMasks* masks = masks_of(buf);
    return masks != nullptr ? masks->written.data() : nullptr;
}

void WaveArea_NoteScreenWritten()
{
    m_chunks.screenWritten.store(true, std::memory_order_release);
    m_chunksB.screenWritten.store(true, std::memory_order_release);
}

bool WaveArea_MeetsScreenArea(int x, int y, int width, int height)
{
    const Origin o = kOrigin[WIN_KIND_SINGLE];
    constexpr int kWidest = 769, kRows = 421;  // buffer rows 10..430
    return x < o.x + kWidest && x + width > o.x && y < o.y + kRows && y + height > o.y;
}

void WBuff_ForgetChunks()
{
    m_chunks.forget();
    m_chunksB.forget();
}

bool WBuff_ChunkPassBegin(int kind, bool plain)
{
    WBuff_DrawKeptTraces();  // a pass left without its traces drawn
    m_chunkBytes = {};
    ChunkMasks* masks = masks_of(s_pWaveAreaDispBuf);
    if (masks == &m_chunks) {
        m_keptNow = 1 - m_keptNow;
        m_kept[static_cast<std::size_t>(m_keptNow)].count = 0;
    }
    if (masks == nullptr) return false;
    masks->fold();
    masks->clean = nullptr;
    // Window A draws in the main buffer without them.
    if (!plain || masks->kind != kind || m_panelRotated) {
        masks->forget();
        return false;
    }
    const CleanRows* clean = kind == WIN_KIND_B ? outlined_clean_rows_b() : clean_rows(kind);
    if (clean == nullptr) {
        masks->forget();
        return false;
    }
    const bool untracked = take_untracked(*masks);
    const bool kept = !untracked && clean->generation == masks->cleanGeneration && masks->xlen == WINC_AREA_XLEN &&
                      masks->fb == g_u8FbAddrWaveArea;
    if (!kept) masks->forget();
    if (masks->screenWritten.exchange(false, std::memory_order_acq_rel)) masks->stale.fill(WAVE_ALL_CHUNKS);
    masks->cleanGeneration = clean->generation;
    masks->xlen = WINC_AREA_XLEN;
    masks->fb = g_u8FbAddrWaveArea;
    masks->clean = clean;
    return true;
}

namespace {

// The band's rows but its last take the image's rows where they may differ
// (and, with `gone`, where the last pass's moved traces or its items were);
// the last row and the rows outside the band take the graticule as
// drawn for this band, as a whole-row refill gives them.
void refill_band(ChunkMasks& masks, const WaveWinInfo& win, const std::array<WaveRowChunks, WAVE_MAIN_ROWS>* gone)
{
    const CleanRows* clean = masks.clean;
    WAVE_ASSERT(clean != nullptr, "a pass with chunk masks has its clean rows");
    int first = 0, last = -1;
    SetWinSpaceParam(&win, &first, &last);
    const int rows = masks.rows;
    last = std::min(last, rows - 1);
    const int len = WINC_AREA_XLEN;
    std::uint8_t* buf = masks.buf;
    std::int64_t bytes = 0;
    for (int y = first; y < last; ++y) {
        const auto u = static_cast<std::size_t>(y);
        const WaveRowChunks restore = gone != nullptr ? masks.differ[u] & (*gone)[u] : masks.differ[u];
        bytes += copy_chunks(WaveArea_Row(buf, y), clean->row[u], restore, len);
        masks.stale[u] |= restore;
        masks.differ[u] &= ~restore;
    }
    if (first <= last) {
        std::memset(WaveArea_Row(buf, last), 0, static_cast<std::size_t>(len));
        bytes += len;
        masks.differ[static_cast<std::size_t>(last)] = masks.stale[static_cast<std::size_t>(last)] = WAVE_ALL_CHUNKS;
    }
    m_chunkBytes = {bytes, 0};
    draw_grid_yt_mode_except_rows(&win, 1, first, last - 1);
    // Outside the band the graticule writes only what the image holds there
    // (or, in window B, over its outline, which the pass draws again): a
    // pixel can change only where the row may differ from the image.
    for (int y = 0; y < rows; ++y)
        if (y < first || y > last) masks.stale[static_cast<std::size_t>(y)] |= masks.differ[static_cast<std::size_t>(y)];
}

void draw_kept_batches(const KeptTraces& kept)
{
    for (int i = 0; i < kept.count; ++i) WaveColumnRanges::draw_kept(kept.batch[static_cast<std::size_t>(i)].view());
}

}  // namespace

void WBuff_ChunkRefill(const WaveWinInfo* win)
{
    ChunkMasks* masks = masks_of(s_pWaveAreaDispBuf);
    WAVE_ASSERT(masks != nullptr && masks->clean != nullptr, "a pass with chunk masks has its clean rows");
    // Window B's traces are drawn as they are made, over its refill.
    if (masks == &m_chunksB) {
        refill_band(*masks, *win, nullptr);
        return;
    }
    m_keptWin = *win;
    g_waveAreaKeepingTraces = true;
}

bool WBuff_KeepTraceBatch(const std::uint8_t* buf, const WaveTraceBatch& batch)
{
    if (!g_waveAreaKeepingTraces || buf != m_u8WaveAreaDispBuf.data()) return false;
    KeptTraces& now = m_kept[static_cast<std::size_t>(m_keptNow)];
    if (now.count == KeptTraces::kBatches || batch.n < 0 || batch.n > WAVE_BUF_ROW_LEN) {
        WBuff_DrawKeptTraces();
        return false;
    }
    KeptBatch& k = now.batch[static_cast<std::size_t>(now.count++)];
    const auto n = static_cast<std::size_t>(batch.n);
    k.n = batch.n, k.pixels = batch.pixels, k.rowMin = batch.rowMin, k.rowMax = batch.rowMax, k.color = batch.color;
    std::copy_n(batch.x, n, k.x.begin());
    std::copy_n(batch.y0, n, k.y0.begin());
    std::copy_n(batch.y1, n, k.y1.begin());
    for (std::size_t c = 0; c < k.chunkTop.size(); ++c) {
        k.chunkTop[c] = static_cast<std::int16_t>(std::clamp(batch.chunkTop[c], -1, WAVE_MAIN_ROWS));
        k.chunkBottom[c] = static_cast<std::int16_t>(std::clamp(batch.chunkBottom[c], -1, WAVE_MAIN_ROWS));
    }
    return true;
}

void WBuff_DrawKeptTraces()
{
    if (!g_waveAreaKeepingTraces) return;
    g_waveAreaKeepingTraces = false;
    refill_band(m_chunks, m_keptWin, nullptr);
    draw_kept_batches(m_kept[static_cast<std::size_t>(m_keptNow)]);
    m_chunks.tracesKept = false;
}

void WBuff_ChunkTracesDone()
{
    if (!g_waveAreaKeepingTraces) return;
    g_waveAreaKeepingTraces = false;
    const KeptTraces& now = m_kept[static_cast<std::size_t>(m_keptNow)];
    const KeptTraces& last = m_kept[static_cast<std::size_t>(1 - m_keptNow)];
    // A batch is still when it is the one the last pass drew at its place
    // (the buffer and the screen hold it), and shifted when it draws the same
    // columns as that one over other rows.
    std::array<bool, KeptTraces::kBatches> still{}, shifted{};
    bool anyKept = false;
    for (int i = 0; m_chunks.tracesKept && i < std::min(now.count, last.count); ++i) {
        const auto u = static_cast<std::size_t>(i);
        still[u] = same_batch(now.batch[u], last.batch[u]);
        shifted[u] = !still[u] && shifted_a_little(last.batch[u], now.batch[u]);
        anyKept = anyKept || still[u] || shifted[u];
    }
    m_chunks.tracesKept = true;
    if (!anyKept) {
        // As without keeping: every chunk that may differ restored, the
        // traces' marks where the screen takes the buffer.
        refill_band(m_chunks, m_keptWin, nullptr);
        for (std::size_t y = 0; y < m_chunks.written.size(); ++y) {
            m_chunks.differ[y] |= m_chunks.written[y];
            m_chunks.stale[y] |= m_chunks.written[y];
            m_chunks.written[y] = 0;
        }
        draw_kept_batches(now);
        return;
    }
    // What must go: the last pass's items, every batch that moved as it was,
    // and the rows a shifted batch changed. What the screen takes: that, and
    // the moved batches as they are.
    static std::array<WaveRowChunks, WAVE_MAIN_ROWS> gone, moved;
    gone = m_chunks.items;
    for (int i = 0; i < last.count; ++i) {
        const auto u = static_cast<std::size_t>(i);
        if (shifted[u]) add_changed_rows(gone, last.batch[u], now.batch[u]);
        else if (!still[u]) add_batch_chunks(gone, last.batch[u]);
    }
    moved = gone;
    for (int i = 0; i < now.count; ++i) {
        const auto u = static_cast<std::size_t>(i);
        if (!still[u] && !shifted[u]) add_batch_chunks(moved, now.batch[u]);
    }
    refill_band(m_chunks, m_keptWin, &gone);
    // The traces' marks: the buffer differs from the image there; the screen
    // differs from the buffer only where something moved.
    for (std::size_t y = 0; y < moved.size(); ++y) {
        m_chunks.differ[y] |= m_chunks.written[y];
        m_chunks.stale[y] |= moved[y];
        m_chunks.written[y] = 0;
    }
    // Every batch drawn again, in its order: a still one over what the
    // refill restored of it.
    draw_kept_batches(now);
}

void WBuff_ChunkCopyToFb(const WaveWinInfo* band)
{
    WAVE_ASSERT(band != nullptr && (band->kind == WIN_KIND_SINGLE || band->kind == WIN_KIND_B),
                "a single-window or window-B band");
    ChunkMasks& masks = band->kind == WIN_KIND_B ? m_chunksB : m_chunks;
    WAVE_ASSERT(masks.clean != nullptr && s_pWaveAreaDispBuf == masks.buf, "a pass with chunk masks has its clean rows");
    if (&masks == &m_chunks) {
        WBuff_ChunkTracesDone();
        m_chunks.items = m_chunks.written;
    }
    masks.fold();
    if (take_untracked(masks)) masks.forget();
#if defined(DSO_CHECK_WAVE_CHUNKS)
    check_differ_mask(masks, *masks.clean);
#endif
    std::uint8_t* dest = g_u8FbAddrWaveArea;
    WAVE_ASSERT(dest != nullptr, "((void *)0) != pDes");
    const FbRows rows = *fb_rows_of(*band);
    const int first = rows.first, last = std::min(rows.last, masks.rows - 1), offset = rows.offset;
    const int len = WINC_AREA_XLEN;
    std::uint8_t* buf = masks.buf;
    auto prefetch = [&](int r) {
        prefetch_chunks(WaveArea_Row(buf, r), dest + WAVE_LCD_WIDTH * (r - offset), masks.stale[static_cast<std::size_t>(r)]);
    };
    for (int r = first; r < std::min(first + kPrefetchRows, last + 1); ++r) prefetch(r);
    for (int r = first; r <= last; ++r) {
        if (r + kPrefetchRows <= last) prefetch(r + kPrefetchRows);
        auto& stale = masks.stale[static_cast<std::size_t>(r)];
        m_chunkBytes.copied += copy_chunks(dest + WAVE_LCD_WIDTH * (r - offset), WaveArea_Row(buf, r), stale, len);
        stale = 0;
    }
#if defined(DSO_CHECK_WAVE_CHUNKS)
    check_band_on_screen(masks, dest, first, last, offset);
#endif
    forget_screen_under(band->kind);
    masks.clean = nullptr;
}

bool WBuff_OutlineWinBTracked(std::uint8_t c)
{
    ChunkMasks& masks = m_chunksB;
    if (masks.clean == nullptr || s_pWaveAreaDispBuf != masks.buf) return false;
    // The outlined clean rows hold it: written only where something covered it.
    auto put = [&](int x, int y) {
        std::uint8_t& p = WaveArea_Row(masks.buf, y)[x];
        if (p == c) return;
        p = c;
        WBuff_MarkWritten(masks.buf, x, x, y, y);
    };
    for (int y : {10, 260})
        for (int x = 0; x < WINC_AREA_XLEN; ++x) put(x, y);
    for (int y = 10; y <= 259; ++y) {
        put(0, y);
        put(WINC_AREA_XLEN - 1, y);
    }
    return true;
}

WaveChunkPassBytes WBuff_LastChunkPassBytes() { return m_chunkBytes; }

void mov_to_fb_run_yt(const WaveWinInfo* win)
{
    WAVE_ASSERT(win != nullptr, "pWininfo != ((void *)0)");
    const std::optional<FbRows> band = fb_rows_of(*win);
    if (!band) return;
    const int first = band->first, offset = band->offset;
    std::uint8_t* dest = g_u8FbAddrWaveArea;
    WAVE_ASSERT(dest != nullptr, "((void *)0) != pDes");
    const int last = std::min(band->last, WaveArea_BufRows(s_pWaveAreaDispBuf) - 1);
    const int len = WINC_AREA_XLEN;
    forget_screen_under(win->kind);
    for (int r = first; r <= last; ++r) {
        const std::uint8_t* src = WaveArea_Row(s_pWaveAreaDispBuf, r);
        if (!m_panelRotated) {
            std::memcpy(dest + WAVE_LCD_WIDTH * (r - offset), src, static_cast<std::size_t>(len));
        } else {
            std::uint8_t* row = dest - WAVE_LCD_WIDTH * (r - offset);
            for (int i = 0; i < len; ++i) *(row - i) = src[i];
        }
    }
}

void mov_to_fb_run(const WaveWinInfo* win) { mov_to_fb_run_yt(win); }
