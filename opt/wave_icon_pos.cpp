#include "opt/wave_icon_pos.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "disp/icon.h"
#include "init/dso.h"
#include "opt/mult_win.h"
#include "opt/wave_area_icon.h"
#include "opt/wave_area_buf_opt.h"

namespace {

constexpr int kMarkOverhang = 8;  // a zoomed mark may stand this far outside the window

bool fft_format() { return GetWaveDispMode() == 2; }

// The zoom frame's left column and the zoom factor of the dual view.
float frame_left()
{
    float f = 0.0f;
    GetMinorWinFramePos(&f, 0);
    return f;
}

// A main-window column seen through the zoom window B (single precision, truncated).
int zoomed_column(float column)
{
    const float c = (column - frame_left()) * GetWindowZoom();
    const float lo = static_cast<float>(-kMarkOverhang);
    const float hi = static_cast<float>(WINC_AREA_XLEN + kMarkOverhang);
    return static_cast<int>(std::clamp(c, lo, hi));
}

int clamp_column(int c) { return std::clamp(c, 0, WINC_AREA_XLEN); }

// Row of a vertical item of height h at converted row r, kept in the window.
int vertical_row(int r, int h, int kind, int lowerBonus)
{
    int head = 0, tail = 0;
    GetWinAreaHeadTail(kind, &head, &tail);
    const int half = h >> 1;
    int y = r - half;
    y = std::max(y, head - half + lowerBonus);
    y = std::min(y, tail - half);
    return y;
}

bool has_rows(int kind) { return kind == WIN_KIND_A || kind == WIN_KIND_B || kind == WIN_KIND_SINGLE; }

}  // namespace

int trig_addr_arrowhead_coordinate_conversion(int pos, int)
{
    // Any position may arrive (a far stopped position, a PC-written time):
    // worked in 64 bits and held far off the screen, where the mark is clipped.
    static constexpr std::int64_t kOffScreen = 1 << 20;
    const std::int64_t column = std::int64_t{WINC_AREA_ROW_CNT >> 1} - pos;
    return static_cast<int>(std::clamp(column, -kOffScreen, kOffScreen));
}

int trig_volt_arrowhead_coordinate_conversion(int v, int, int kind)
{
    // A level from a recalled or PC-written setup may lie anywhere: worked in
    // 64 bits and held far off the screen, where the arrow is clipped.
    static constexpr std::int64_t kOffScreen = 1 << 20;
    auto held = [](std::int64_t y) { return static_cast<int>(std::clamp(y, -kOffScreen, kOffScreen)); };
    const std::int64_t level = v;
    switch (kind) {
    case WIN_KIND_A: return held((yt_window_y_center[0] - level) >> 1);
    case WIN_KIND_B: return held(yt_window_y_center[1] - level);
    case WIN_KIND_SINGLE: return held((yt_window_y_center[2] - level) * 2);
    default: return v;
    }
}

void GetWinAreaHeadTail(int kind, int* head, int* tail)
{
    switch (kind) {
    case WIN_KIND_A: *head = 10, *tail = 135; break;
    case WIN_KIND_B: *head = 10, *tail = 261; break;
    case WIN_KIND_SINGLE: *head = 10, *tail = 431; break;
    default: break;
    }
}

int GetWinAreaBufDrawYStart(int kind) { return kind == WIN_KIND_ICON ? 0 : 10; }

void WBuff_CalIconPosTrigVoltArrow(WaveAreaIconBak* e, int v, int, int kind)
{
    if (!has_rows(kind)) return;
    e->y = vertical_row(trig_volt_arrowhead_coordinate_conversion(v, 0, kind), e->height, kind, 0);
    e->x = WINC_AREA_XLEN - e->width;
}

void WBuff_CalIconPosTrigLine(WaveAreaIconBak* e, int v, int, int kind)
{
    if (!has_rows(kind)) return;
    e->y = vertical_row(trig_volt_arrowhead_coordinate_conversion(v, 0, kind), e->height, kind, 0);
    e->x = 0;
}

void WBuff_CalIconPosYCursor(WaveAreaIconBak* e, int v, int, int kind)
{
    if (!has_rows(kind)) return;
    const int bonus = kind == WIN_KIND_A ? 1 : 0;
    e->y = vertical_row(trig_volt_arrowhead_coordinate_conversion(v, 0, kind), e->height, kind, bonus);
    e->x = WINC_AREA_XLEN - e->width;
}

void WBuff_CalIconPosYCursorLine(WaveAreaIconBak* e, int v, int, int kind)
{
    if (!has_rows(kind)) return;
    const int bonus = kind == WIN_KIND_A ? 1 : 0;
    e->y = vertical_row(trig_volt_arrowhead_coordinate_conversion(v, 0, kind), e->height, kind, bonus);
    e->x = 0;
}

void WBuff_CalIconPosXCursor(WaveAreaIconBak* e, int pos, int, int kind)
{
    int c = 0;
    if (kind == WIN_KIND_B && Dso_CheckIsDoubleWinYTMode()) {
        const float column = static_cast<float>(WINC_AREA_XLEN >> 1) - static_cast<float>(pos) / 1000.0f;
        c = zoomed_column(column);
    } else {
        c = clamp_column(trig_addr_arrowhead_coordinate_conversion(pos / 1000, 0));
    }
    e->x = c - (e->width >> 1);
    e->y = GetWinAreaBufDrawYStart(kind) + 1;
}

void WBuff_CalIconPosXCursorLine(WaveAreaIconBak* e, int pos, int, int kind)
{
    const int p = pos / 1000;
    const int top = GetWinAreaBufDrawYStart(kind) + 1;
    const int half = e->width >> 1;
    if (kind == WIN_KIND_A) {
        e->x = clamp_column(trig_addr_arrowhead_coordinate_conversion(p, 0)) - half;
        e->y = top;
        return;
    }
    const int below = top + WBuff_OverlayIconSize(ICON_HORI_S).height;  // the line starts under the cursor mark
    if (kind == WIN_KIND_B && Dso_CheckIsDoubleWinYTMode()) {
        const float column = static_cast<float>(WINC_AREA_XLEN >> 1) - static_cast<float>(pos) / 1000.0f;
        e->x = zoomed_column(column) - half;
    } else {
        e->x = std::max(std::min(trig_addr_arrowhead_coordinate_conversion(p, 0) - half, WINC_AREA_XLEN), 0);
    }
    e->y = below;
}

void WBuff_CalIconPosTrigTimeAddrText(WaveAreaIconBak* e, int pos, int, int kind)
{
    const int half = e->width >> 1;
    switch (kind) {
    case WIN_KIND_SINGLE: {
        if (fft_format()) pos = 0;
        const int x = trig_addr_arrowhead_coordinate_conversion(pos, 0) - half;
        e->x = std::min(std::max(x, WINC_AREA_XHEAD), WINC_AREA_XLEN - e->width);
        break;
    }
    case WIN_KIND_B: {
        int c = 0;
        if (fft_format()) {
            c = WINC_AREA_XLEN >> 1;
        } else {
            c = zoomed_column(static_cast<float>(WINC_AREA_XLEN >> 1) - static_cast<float>(pos));
        }
        e->x = c - half;
        break;
    }
    case WIN_KIND_ICON: e->x = clamp_column(trig_addr_arrowhead_coordinate_conversion(pos, 0)) - half; break;
    default: return;  // window A: the entry keeps its place
    }
    e->y = GetWinAreaBufDrawYStart(kind) + 1;
}

void WBuff_CalIconPosTrigAddrArrow(WaveAreaIconBak* e, int pos, int, int textHeight)
{
    if (fft_format()) pos = 0;
    const int x = trig_addr_arrowhead_coordinate_conversion(pos, 0) - (e->width >> 1);
    e->x = std::min(std::max(x, WINC_AREA_XHEAD + 3), WINC_AREA_XLEN - e->width - 4);
    e->y = textHeight + 10;
}

void WBuff_CalIconMinorWinFrame(WaveAreaIconBak* e, float f, int, int side)
{
    // The zoom frame's edge from a recalled zoom may lie anywhere (or be no
    // number): held far off the screen before it becomes a column.
    const int column = std::isfinite(f) ? static_cast<int>(std::clamp(f, -1.0e6f, 1.0e6f)) : -5;
    e->x = side == 0 ? std::max(column, -5) + 1 : std::min(column - 5, WINC_AREA_XLEN) + 1;
    e->y = 11;
}

void WBuff_CalIconMsgText(WaveAreaIconBak* e, const WaveAreaIcon* icons, int kind)
{
    const bool autoset = icons != nullptr && Dso_LoadWord(icons->autoSetText) == 1;
    e->x = (WINC_AREA_XTAIL - e->width) >> 1;
    if (kind == WIN_KIND_B) e->y = autoset ? 216 : 236;
    else if (kind == WIN_KIND_SINGLE) e->y = autoset ? 381 : 406;
}

void WBuff_CalIconRefAText(WaveAreaIconBak* e)
{
    e->x = 1;
    e->y = 431 - e->height;
}

void WBuff_CalIconRefBText(WaveAreaIconBak* e)
{
    e->x = WINC_AREA_XTAIL - e->width;
    e->y = 431 - e->height;
}

void WBuff_CalIconAutosetText(WaveAreaIconBak* e)
{
    e->x = (WINC_AREA_XLEN - e->width) >> 1;
    e->y = 406;
}
