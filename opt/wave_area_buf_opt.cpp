#include "opt/wave_area_buf_opt.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "init/dso.h"
#include "opt/i2c.h"
#include "opt/module_table.h"
#include "opt/wave_area_icon.h"
#include "opt/wave_grid.h"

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
    int gridKind = 0, gridBright = 0, xlen = 0, xcenter = 0, menu = 0;
    std::array<int, 19> verticals{};
    std::array<const std::uint8_t*, WAVE_MAIN_ROWS> row{};  // where each row of the image is read
    alignas(64) std::array<std::uint8_t, kCleanKinds * kCleanPitch> kinds{};
};
std::array<std::uint8_t, WAVE_MAIN_ROWS * WAVE_BUF_PITCH> m_u8CleanMainBuf{};
std::array<std::uint8_t, WAVE_MINOR_ROWS * WAVE_BUF_PITCH> m_u8CleanMinorBuf{};
CleanRows m_cleanMain, m_cleanMinor;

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
}  // namespace

std::uint8_t* s_pWaveAreaDispBuf = m_u8WaveAreaDispBuf.data();
std::uint8_t* s_pWaveAreaBkgndBuf = m_u8WaveAreaBkgndBuf.data();
std::uint8_t* g_u8FbAddrWaveArea = nullptr;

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
    if (buf == m_u8CleanMinorBuf.data()) return WAVE_MINOR_ROWS;
    return 0;
}

void WaveArea_SetWinBufPoint(int kind)
{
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

void WBuff_FillRowDispBuf(int y, std::uint8_t c) { std::memset(WaveArea_Row(s_pWaveAreaDispBuf, y), c, WINC_AREA_XLEN); }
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
        state->gridKind = s_iCurrGridKind, state->gridBright = s_iCurrGridBright;
        state->xlen = WINC_AREA_XLEN, state->xcenter = WINC_AREA_XCENTER, state->menu = menu;
        state->verticals = verticals;
        index_clean_rows(*state, image, rows, WINC_AREA_XLEN);
    }
    return state;
}

}  // namespace

void WBuff_InitDispBufUseBkgndBuf(const WaveWinInfo* win, int fromBackground)
{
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
    case WIN_KIND_B: outline(mainSel ? 0 : WAVE_FRAME_SEL_COLOR, {10, 260}, 10, 259); break;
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

void mov_to_fb_run_yt(const WaveWinInfo* win)
{
    WAVE_ASSERT(win != nullptr, "pWininfo != ((void *)0)");
    int first = 0, last = -1, offset = 0;
    switch (win->kind) {
    case WIN_KIND_A: first = std::max(win->head / 2, 11), last = std::min(win->tail / 2, 135), offset = 11; break;
    case WIN_KIND_B: first = std::max(win->head, 10), last = std::min(win->tail, 260), offset = 10; break;
    case WIN_KIND_SINGLE: first = std::max(2 * win->head - 1, 10), last = std::min(2 * win->tail, 430), offset = 10; break;
    case WIN_KIND_ICON: first = std::max(win->head, 0), last = std::min(win->tail, 15), offset = win->head; break;
    default: return;
    }
    std::uint8_t* dest = g_u8FbAddrWaveArea;
    WAVE_ASSERT(dest != nullptr, "((void *)0) != pDes");
    last = std::min(last, WaveArea_BufRows(s_pWaveAreaDispBuf) - 1);
    const int len = WINC_AREA_XLEN;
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
