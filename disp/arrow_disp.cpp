/*
 * Paints the strip of trace markers as palette indices in an off-screen area and then copies it to
 * the frame buffer. A marker's row comes from the trace's position setting; one that would leave
 * the strip is held at its end with another icon. The drawing functions share the flags in m_shown
 * and the layout in m_dual. VerticArrow_InitShow loads both, so it has to run first, and again
 * after a change of window layout. Showing or hiding one marker sets its flag and repaints the
 * whole strip.
 */
#include "disp/arrow_disp.h"

#include <array>

#include "disp/basic_draw.h"
#include "disp/color_scheme.h"
#include "disp/icon.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"

namespace {

constexpr int kZoneWidth = 15;
constexpr int kSingleHeight = 436;
constexpr int kDualHeight = 266;
constexpr int kMarkerHeight = 15;
constexpr int kBackgroundRole = 45;
constexpr int kMathTypeFft = 6;

std::array<std::uint8_t, kZoneWidth * kSingleHeight> m_ArrowBuf{};
std::array<std::uint8_t, 15 * 21> m_ArrowUpBuf{};
std::array<std::uint8_t, 15 * 23> m_ArrowDownBuf{};
// The strip covers screen rows 21 to 456; the two end pieces fill rows 0 to 20 above it and 457 to
// 479 below it.
DispArea m_VerticArrowArea{m_ArrowBuf.data(), kZoneWidth, kSingleHeight, 0, 21, m_ArrowBuf.size()};
DispArea m_VerticArrowUpArea{m_ArrowUpBuf.data(), 15, 21, 0, 0, m_ArrowUpBuf.size()};
DispArea m_VerticArrowDownArea{m_ArrowDownBuf.data(), 15, 23, 0, 457, m_ArrowDownBuf.size()};

std::array<int, ARROW_MARKER_COUNT> m_shown{};
bool m_dual = false;

// Both tables are indexed by marker number, so their order has to match position_of and m_shown.
constexpr std::array<int, ARROW_MARKER_COUNT> kNormalIcon{55, 57, 63, 59, 61};
constexpr std::array<int, ARROW_MARKER_COUNT> kOutIcon{56, 58, 64, 60, 62};

int position_of(int marker)
{
    DsoSetup& d = dso();
    switch (marker) {
    case 0: return d.ch[0].pos.value;
    case 1: return d.ch[1].pos.value;
    case 2: return Dso_GetMathType() == kMathTypeFft ? d.mathFftPos.value : d.ch[2].pos.value;
    case 3: return e_show.refA ? e_show.refA->head.pos : 0;
    default: return e_show.refB ? e_show.refB->head.pos : 0;
    }
}

void copy(const DispArea& area)
{
    if (e_show.fbAddr != nullptr) DispOneArea2LCD(&area, e_show.fbAddr);
}

void draw_marker(int marker)
{
    const ArrowPlace place = cal_vertic_arrow_y_postion(marker, position_of(marker), m_dual);
    Draw_Icon(&m_VerticArrowArea, 0, place.y, place.icon);
}

bool skipped_in_dual(int marker) { return m_dual && marker >= 3; }

void SetArrowAreaParam()
{
    // Both layouts end at row 457 (191 + 266 and 21 + 436), just where the lower end piece starts.
    // The smaller size fits the buffer made for the larger one, which DispArea_SetGeometry checks.
    m_dual = Dso_CheckIsDoubleWin() != 0;
    if (m_dual) DispArea_SetGeometry(&m_VerticArrowArea, 0, 191, kZoneWidth, kDualHeight);
    else DispArea_SetGeometry(&m_VerticArrowArea, 0, 21, kZoneWidth, kSingleHeight);
}

void set_and_show(int marker)
{
    // Returning before the flag is set keeps a reference marker off while two windows are shown.
    if (skipped_in_dual(marker)) return;
    m_shown[static_cast<std::size_t>(marker)] = 1;
    VerticArrow_Show(marker);
}

void clear_and_show(int marker)
{
    m_shown[static_cast<std::size_t>(marker)] = 0;
    VerticArrow_Show(marker);
}

void VerticCh1Arrow_Close() { clear_and_show(0); }
void VerticCh1Arrow_Show() { set_and_show(0); }
void VerticCh2Arrow_Close() { clear_and_show(1); }
void VerticCh2Arrow_Show() { set_and_show(1); }
void VerticMathArrow_Close() { clear_and_show(2); }
void VerticMathArrow_Show() { set_and_show(2); }
void VerticRefAArrow_Close() { clear_and_show(3); }
void VerticRefAArrow_Show() { set_and_show(3); }
void VerticRefBArrow_Close() { clear_and_show(4); }
void VerticRefBArrow_Show() { set_and_show(4); }

}  // namespace

ArrowPlace cal_vertic_arrow_y_postion(int marker, int position, bool dualWindow)
{
    const int m = (marker >= 0 && marker < ARROW_MARKER_COUNT) ? marker : 0;
    const int h = dualWindow ? kDualHeight : kSingleHeight;
    const long p = dualWindow ? position : 2L * position;
    // The 7 puts the middle row of the 15-row icon on the trace. In the single window position 100
    // gives 218 - 200 - 7 = 11 with the normal icon; 106 gives -1, so row 0 with the out icon.
    // Downwards, -105 gives 421, the last row that fits, and -106 gives 423, held at 421.
    long y = h / 2 - p - 7;
    if (y < 0) return {0, kOutIcon[static_cast<std::size_t>(m)]};
    if (y > h - kMarkerHeight) return {h - kMarkerHeight, kOutIcon[static_cast<std::size_t>(m)]};
    return {static_cast<int>(y), kNormalIcon[static_cast<std::size_t>(m)]};
}

void VerticArrow_InitShow()
{
    ShowDrawLock drawing;
    SetArrowAreaParam();
    const std::uint8_t bg = Show_GetColor(kBackgroundRole);
    for (DispArea* a : {&m_VerticArrowArea, &m_VerticArrowUpArea, &m_VerticArrowDownArea}) {
        Draw_FillBuf(a, bg);
        copy(*a);
    }
    // The flags are loaded from the setup, but no marker is painted here; a later VerticArrow_Show
    // does that.
    DsoSetup& d = dso();
    m_shown = {d.ch[0].disp.value != 0, d.ch[1].disp.value != 0, d.ch[2].disp.value != 0,
               d.refWave[0].show.value != 0, d.refWave[1].show.value != 0};
}

void VerticArrow_Show(int marker)
{
    if (marker < 0 || marker >= ARROW_MARKER_COUNT) return;
    ShowDrawLock drawing;
    Draw_FillBuf(&m_VerticArrowArea, Show_GetColor(kBackgroundRole));
    // The strip is rebuilt from the flags, with the requested marker drawn last so that it lies on
    // top where markers overlap.
    for (int j = 0; j < ARROW_MARKER_COUNT; ++j)
        if (j != marker && m_shown[static_cast<std::size_t>(j)] && !skipped_in_dual(j)) draw_marker(j);
    if (m_shown[static_cast<std::size_t>(marker)]) draw_marker(marker);
    copy(m_VerticArrowArea);
}

void VerticArrow_ShowAll()
{
    ShowDrawLock drawing;
    m_shown.fill(1);
    Draw_FillBuf(&m_VerticArrowArea, Show_GetColor(kBackgroundRole));
    for (int j = 0; j < ARROW_MARKER_COUNT; ++j) draw_marker(j);
    copy(m_VerticArrowArea);
}

void VerticArrow_CloseAll()
{
    // The flags stay as they are, so the next VerticArrow_Show brings the other markers back.
    ShowDrawLock drawing;
    Draw_FillBuf(&m_VerticArrowArea, Show_GetColor(kBackgroundRole));
    copy(m_VerticArrowArea);
}

void VerticArrow_SyncShow()
{
    if (dso().dispFormat.value == 1) {
        VerticArrow_CloseAll();
        return;
    }
    for (int j = 0; j < ARROW_MARKER_COUNT; ++j) VerticArrow_Show(j);
}

int VerticArrow_IsShown(int marker)
{
    return (marker >= 0 && marker < ARROW_MARKER_COUNT) ? m_shown[static_cast<std::size_t>(marker)] : 0;
}

int link_vertic_arrow_show_event(VerticArrowShowEvent* table)
{
    table->ch1Close = VerticCh1Arrow_Close;
    table->ch1Show = VerticCh1Arrow_Show;
    table->ch2Close = VerticCh2Arrow_Close;
    table->ch2Show = VerticCh2Arrow_Show;
    table->mathClose = VerticMathArrow_Close;
    table->mathShow = VerticMathArrow_Show;
    table->refAClose = VerticRefAArrow_Close;
    table->refAShow = VerticRefAArrow_Show;
    table->refBClose = VerticRefBArrow_Close;
    table->refBShow = VerticRefBArrow_Show;
    table->closeAll = VerticArrow_CloseAll;
    table->showAll = VerticArrow_ShowAll;
    return 0;
}

void Init_ArrowShowEventParam()
{
    // The scheme number has to be current before VerticArrow_InitShow, which looks up its
    // background colour through it.
    if (e_show.dso != nullptr) m_dso_color = e_show.dso->colorScheme.value;
    VerticArrow_InitShow();
}
