/*
 * Draws the status bar at the top of the screen and, in the dual view, a second bar at row 169.
 * For each cell, an Init function cuts a slice out of the bar's shared buffer and fills it with
 * the background; the cell is then drawn there and copied to the frame buffer. The small public
 * functions choose what goes into which cell, and some first check that the view or menu state
 * allows it. Stat_InitShow has to run whenever the view changes between single and dual, because
 * it selects the cell boundaries that later single-cell updates use.
 */
#include "disp/stat_disp.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "disp/basic_draw.h"
#include "disp/color_scheme.h"
#include "disp/disp_string.h"
#include "disp/icon.h"
#include "disp/physical_param.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/horiz_position.h"
#include "opt/language_res.h"
#include "disp/measure_disp.h"
#include "opt/transform_module.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_icon_ctrl.h"

// A length of -10000 in both windows means that no window position has been stored yet;
// Draw_WindowBar tests for exactly this value, so it must match there.
StatDataWin wDispDataWin{0, -10000};
StatDataWin wAcqDataWin{0, -10000};

// The infinity sign is kept as UTF-8, the encoding the text drawer takes.
const char* const PersistTimeLib[9] = {" ", "0.2s", "0.4s", "0.8s", "1.0s", "2.0s", "5.0s", "10s", "\xE2\x88\x9E"};

namespace {

constexpr int kStatHeight = 28;
constexpr int kZoomHeight = 29;
constexpr int kBackground = 21;

// 800 columns of 28 rows make the 22400 bytes, one byte a pixel. A change of bar size has to reach
// the buffer, the area and the height constant together.
std::array<std::uint8_t, 22400> m_StatBuf{};
std::array<std::uint8_t, 23200> m_ZoomStatBuf{};
DispArea m_StatArea{m_StatBuf.data(), 800, 28, 15, 0, m_StatBuf.size()};
DispArea m_ZoomArea{m_ZoomStatBuf.data(), 641, 29, 15, 169, m_ZoomStatBuf.size()};
DispArea m_StatItem{};
DispArea m_ZoomStatItem{};
const AreaFont kFont{2, 6};
// Row of m_aiStatDispPartAddrX in use: 0 for the single view, 1 for the dual view. Only
// Stat_InitShow sets it.
int m_iStatDispKind = 0;
int m_iWinBarInitFlag = 0;

// Left edges of the cells, with the last entry closing the last cell: 14 edges give cells 0 to 12.
// The rows differ just in the edges of cells 10 to 12, so cells 0 to 9 lie alike in both views.
constexpr std::array<std::array<int, 14>, 2> m_aiStatDispPartAddrX{{
    {0, 25, 50, 75, 125, 150, 175, 200, 225, 258, 388, 506, 641, 785},
    {0, 25, 50, 75, 125, 150, 175, 200, 225, 258, 388, 500, 636, 785},
}};
// Cells of the dual view's bar: the zoom window's time base, the zoom factor,
// the caption of the key that leaves the dual view, the date.
enum ZoomCell : int { ZOOM_CELL_TIME_BASE, ZOOM_CELL_FACTOR, ZOOM_CELL_KEY_CAPTION, ZOOM_CELL_DATE };
constexpr std::array<int, 5> m_aiZoomStatDispPartAddrX{0, 160, 280, 470, 641};

bool xy() { return dso().dispFormat.value == 1; }

void copy(const DispArea& area)
{
    if (e_show.fbAddr != nullptr) DispOneArea2LCD(&area, e_show.fbAddr);
}

// Cells live side by side in the bar buffer; each is its own area of exactly
// its width, so one cell's pixels start at its boundary times the bar height.
void Init_StatShow(int cell)
{
    // The indexing is unchecked and reads the edge after the cell too, so the cell must be 0 to
    // 12. Cell 10 in the single view has x = 388 and w = 506 - 388 = 118; its pixels start at 388
    // * 28 = 10864 and it appears at screen column 403. Neighbouring slices meet without
    // overlapping.
    const auto& b = m_aiStatDispPartAddrX[static_cast<std::size_t>(m_iStatDispKind)];
    const int x = b[static_cast<std::size_t>(cell)];
    const int w = b[static_cast<std::size_t>(cell) + 1] - x;
    const std::size_t offset = static_cast<std::size_t>(x) * kStatHeight;
    m_StatItem = DispArea{m_StatBuf.data() + offset, w, kStatHeight, x + 15, 0, m_StatBuf.size() - offset};
    Draw_FillBuf(&m_StatItem, Show_GetColor(kBackground));
}

// Same slicing as Init_StatShow, with the zoom bar's own edges and height. The factor cell, for
// example, is 280 - 160 = 120 wide and starts at byte 160 * 29 = 4640.
void Init_ZoomShow(int cell)
{
    const int x = m_aiZoomStatDispPartAddrX[static_cast<std::size_t>(cell)];
    const int w = m_aiZoomStatDispPartAddrX[static_cast<std::size_t>(cell) + 1] - x;
    const std::size_t offset = static_cast<std::size_t>(x) * kZoomHeight;
    m_ZoomStatItem = DispArea{m_ZoomStatBuf.data() + offset, w, kZoomHeight, x + 15, 169,
                              m_ZoomStatBuf.size() - offset};
    Draw_FillBuf(&m_ZoomStatItem, Show_GetColor(kBackground));
}

void Stat_ShowIcon(const DispArea& area, int x, int id)
{
    const IconSize size = Get_IconXYLen(id);
    Draw_Icon(&area, x, (area.height - size.height) / 2, id);
}

void centred_text(const DispArea& area, const char* text, int bx, int by, int bw, int bh, std::uint8_t colour)
{
    TextSize size;
    Get_StrLineXYLen(text, kFont, &size);
    DispPosition pos{bx + (bw - size.width) / 2, by + (bh - size.height) / 2};
    Draw_OneLineString(text, &area, kFont, colour, &pos, size.height);
}

// The enabled flag changes the text colour alone; the border and the value are drawn either way.
// The callers clear it in XY format.
void Stat_ShowTimeBase(const DispArea& area, int which, bool enabled)
{
    char text[64] = {};
    Stat_TimeBaseText(which, text, sizeof text);
    Draw_ButtonWithBorder(&area, 8, 26, 3, 100, 22, Show_GetColor(kBackground), Show_GetColor(24), Show_GetColor(22),
                          Show_GetColor(23));
    centred_text(area, text, 26, 3, 100, 22, enabled ? 135 : 162);
}

void Draw_WindowBar(const DispArea& area)
{
    const int w53 = Get_IconXYLen(53).width;
    const int w54 = Get_IconXYLen(54).width;
    // The first drawing after Set_InitWindowBar, while no window has been stored, shows the bare
    // icon 53 and asks for no positions. Clearing the flag lets the next call go on to the real
    // calculation.
    if (m_iWinBarInitFlag == 1 && wDispDataWin.length == -10000 && wAcqDataWin.length == -10000) {
        m_iWinBarInitFlag = 0;
        Stat_ShowIcon(area, 0, 53);
        return;
    }
    HorizWinRange window{0, 0}, record{0, 0};
    Horiz_GetWinInfo(&window, &record);
    wDispDataWin = {window.head, window.length};
    wAcqDataWin = {record.head, record.length};
    const WinBarPlace place = Stat_WindowBarPlace(wDispDataWin, wAcqDataWin, w53, w54);
    // The whole record is icon 53 at full width, with icon 54 cut to the marker's width on top.
    // The two lines redraw the marker's last two columns as its right edge, which relies on
    // Stat_WindowBarPlace returning a width of at least 2 here.
    if (place.partOfRecord) {
        const int y53 = (area.height - Get_IconXYLen(53).height) / 2;
        const int y54 = (area.height - Get_IconXYLen(54).height) / 2;
        Draw_IconSelfDef(&area, 0, y53, 53, w53);
        Draw_IconSelfDef(&area, place.x, y54, 54, place.width);
        Draw_VLine(&area, place.x + place.width - 2, y54, 21, 17);
        Draw_VLine(&area, place.x + place.width - 1, y54, 21, 17);
    } else {
        // Here the display spans more than the record, so the roles change: icon 78 is cut to the
        // record's share and icon 54 is drawn after it at full width.
        Draw_IconSelfDef(&area, place.x, (area.height - Get_IconXYLen(78).height) / 2, 78, place.width);
        Stat_ShowIcon(area, 0, 54);
    }
}

// The horizontal trigger time, descriptor 20 (time, 4 digits).
void trig_time_text(char* text, int size)
{
    // Works on a copy, so the shared descriptor keeps its own value. show_physicalparam2 takes no
    // buffer size, hence the roomy local buffer and the bounded copy into the caller's text.
    PhysicalParam p{};
    if (const PhysicalParam* e = Physical_Descriptor(20)) p = *e;
    p.value = Dso_GetHorizTrigtime();
    char buf[96] = {};
    show_physicalparam2(&p, buf);
    std::snprintf(text, static_cast<std::size_t>(size), "%s", buf);
}

void Draw_TrigTime(const DispArea& area)
{
    Draw_VLine(&area, 0, 1, 26, Show_GetColor(43));
    Draw_VLine(&area, 1, 1, 26, Show_GetColor(44));
    Stat_ShowIcon(area, 8, 89);
    Draw_ButtonWithBorder(&area, 8, 34, 3, 100, 22, Show_GetColor(kBackground), Show_GetColor(24), Show_GetColor(22),
                          Show_GetColor(23));
    char text[64] = {};
    trig_time_text(text, sizeof text);
    centred_text(area, text, 34, 3, 100, 22, 135);
}

// The kind says what is drawn and the cell where. They differ for the trigger time, kind 13 in
// cell 11, and for kind 14, which has no case and so leaves cell 10 as plain background. The lock
// is held from the slicing to the copy because the cells share m_StatItem; Stat_InitShow already
// holds it when it calls in, so it must be re-enterable by the same thread.
void Stat_Show(int kind, int cell)
{
    ShowDrawLock drawing;
    Init_StatShow(cell);
    const DispArea& a = m_StatItem;
    DsoSetup& d = dso();
    // Outlives the call: a run state outside 0 to 6 shows the last valid icon again. After state 3
    // (icon 41), a state of 9 still draws 41.
    static int s_iIcon = 42;
    switch (kind) {
    case 0: Stat_ShowIcon(a, 0, xy() ? 20 : 19); break;
    case 1: Stat_ShowIcon(a, 0, d.dispMode.value != 0 ? 18 : 17); break;
    case 2: Stat_ShowIcon(a, 0, d.dispPersist.value != 0 ? 37 : 38); break;
    case 3: {
        Draw_ButtonBorder(&a, 3, 0, 2, 46, 22, Show_GetColor(22), Show_GetColor(23));
        const char* text = PersistTimeLib[Dso_CheckedIndex(d.dispPersist.value, 9, 0)];
        TextSize size;
        Get_StrLineXYLen(text, kFont, &size);
        DispPosition pos{(46 - size.width) / 2, 3};
        Draw_OneLineString(text, &a, kFont, 30, &pos, size.height);
        break;
    }
    case 4: Stat_ShowIcon(a, 0, d.acqMode.value == 0 ? 34 : d.acqMode.value == 1 ? 35 : 36); break;
    case 5: {
        static constexpr std::array<int, 7> kRunIcon{42, 81, 45, 41, 44, 43, 40};
        // Written by the acquisition thread and the PC link: read once, checked, used.
        const int32_t run = Dso_LoadWord(d.runState.value);
        if (Dso_IndexInRange(run, 7)) s_iIcon = kRunIcon[static_cast<std::size_t>(run)];
        Stat_ShowIcon(a, 0, s_iIcon);
        break;
    }
    // The link, the media watch and the panel lock write these whole: read alike.
    case 6: Stat_ShowIcon(a, 0, Dso_LoadWord(d.keyLock.value) != 0 ? 47 : 48); break;
    case 7: Stat_ShowIcon(a, 0, Dso_LoadWord(d.usbDiskOn.value) != 0 ? 49 : 50); break;
    case 8:
        Stat_ShowIcon(a, 0, Dso_LoadWord(d.pcLinkLed.value) != 0 ? 51 : 52);
        Draw_VLine(&a, 26, 1, 26, Show_GetColor(41));
        Draw_VLine(&a, 27, 1, 26, Show_GetColor(42));
        break;
    case 9:
        Stat_ShowIcon(a, 0, xy() ? 14 : 13);
        Stat_ShowTimeBase(a, 0, !xy());
        break;
    case 10: Draw_WindowBar(a); break;
    case 11:
        Stat_ShowIcon(a, 0, xy() ? 16 : 15);
        Stat_ShowTimeBase(a, 1, !xy());
        break;
    case 12: {
        const char* text = GetMenuDispStr(m_Language, 0);
        if (text != nullptr) centred_text(a, text, 0, 0, a.width, a.height, 254);
        break;
    }
    case 13: Draw_TrigTime(a); break;
    default: break;
    }
    copy(a);
}

void Zoom_Show(int cell)
{
    ShowDrawLock drawing;
    Init_ZoomShow(cell);
    const DispArea& a = m_ZoomStatItem;
    if (cell == ZOOM_CELL_TIME_BASE) {
        Stat_ShowIcon(a, 0, 15);
        Stat_ShowTimeBase(a, 2, true);
    } else if (cell == ZOOM_CELL_FACTOR) {
        Stat_ShowIcon(a, 0, 88);
        Draw_ButtonWithBorder(&a, 8, 26, 3, 80, 22, Show_GetColor(kBackground), Show_GetColor(24), Show_GetColor(22),
                              Show_GetColor(23));
        const DsoSetup& d = dso();
        // The factor is the main time base over the zoom time base, both taken with the same fine
        // id. A main value five times the zoom value gives 5; a zoom value of zero gives 0 instead
        // of a division by zero.
        const float main = static_cast<float>(GetTimeBaseVal(d.horizTb.value, Dso_GetFineTbId()));
        const float zoom = static_cast<float>(GetTimeBaseVal(d.minorTb.value, Dso_GetFineTbId()));
        char text[32] = {};
        Zoom_FactText(zoom != 0.0f ? main / zoom : 0.0f, text, sizeof text);
        centred_text(a, text, 26, 3, 80, 22, 135);
    } else if (cell == ZOOM_CELL_KEY_CAPTION) {
        // F7 has no item on any page; here it says that it leaves the dual view.
        centred_text(a, GetKeyCaptionStr(m_Language, 0), 0, 3, a.width, 22, 135);
    } else {
        char text[48] = {};
        Measure_FormatBoardDate(text, sizeof text);
        TextSize size;
        Get_StrLineXYLen(text, kFont, &size);
        DispPosition pos{18, 3};
        Draw_OneLineString(text, &a, kFont, 135, &pos, size.height);
    }
    copy(a);
}

}  // namespace

void Stat_TimeBaseText(int which, char* text, int size)
{
    // Only the window time base (1) takes the fine id into account; the main and zoom texts pass
    // 0. A value of which other than 1 or 2 is treated as main.
    const DsoSetup& d = dso();
    std::int64_t ps = 0;
    if (which == 1) ps = GetTimeBaseVal(Dso_GetWindowTBID(), Dso_GetFineTbId());
    else ps = GetTimeBaseVal(which == 2 ? d.minorTb.value : d.horizTb.value, 0);
    PhysicalParam p{};
    // Descriptor 15 (time, 3 digits).
    if (const PhysicalParam* e = Physical_Descriptor(15)) p = *e;
    p.value = ps;
    char buf[96] = {};
    show_physicalparam2(&p, buf);
    std::snprintf(text, static_cast<std::size_t>(size), "%s", buf);
}

void Zoom_FactText(float factor, char* text, int size)
{
    char f[64] = {};
    // The text is cut, not rounded, to four characters, or to three when the fourth is the point,
    // so that no point is left hanging: 5 gives "5.00 X", 12.5 gives "12.5 X" and 100 gives "100
    // X". The strlen limit covers short results such as "inf".
    std::snprintf(f, sizeof f, "%f", static_cast<double>(factor));
    const std::size_t keep = f[3] == '.' ? 3 : 4;
    f[std::min(keep, std::strlen(f))] = '\0';
    std::snprintf(text, static_cast<std::size_t>(size), "%s X", f);
}

// Scales positions in samples to bar pixels. With w53 = 100 and a record of 10000, a display of
// 2500 from 4000 gives x = 40 and width 25.
WinBarPlace Stat_WindowBarPlace(StatDataWin disp, StatDataWin acq, int w53, int w54)
{
    if (acq.length >= disp.length) {
        // A record of length 0 shows nothing of itself: the marker covers the bar.
        if (acq.length <= 0) return {0, std::max(w53, 2), true};
        const std::int64_t al = acq.length;
        // Multiplied in 64 bits, since a length of 40 million times a width of 100 no longer fits
        // an int.
        int m = static_cast<int>(static_cast<std::int64_t>(disp.length) * w53 / al);
        int x = static_cast<int>(static_cast<std::int64_t>(disp.head) * w53 / al);
        // A marker reaching past either end is trimmed to the part inside. With the record of
        // 10000 and width 25, a head of 9000 gives x = 90 and width 10, and a head of -1000 gives
        // x = 0 and width 15. Holding x at w53 - 2 leaves room for the minimum width of 2.
        if (x > w53 - 2) x = w53 - 2;
        if (x > w53 - m) m = w53 - x;
        else if (x < 0) {
            m += x;
            x = 0;
        }
        if (m < 2) m = 2;
        return {x, m, true};
    }
    const std::int64_t dl = disp.length;  // > acq.length >= any, so > 0 unless both negative
    if (dl <= 0) return {0, w54, false};
    // The record's share of the span: 250 samples in a display of 1000 with w54 = 80 take 20
    // pixels.
    int r = static_cast<int>(static_cast<std::int64_t>(acq.length) * w54 / dl);
    int rx = static_cast<int>(static_cast<std::int64_t>(acq.head) * r / dl);
    if (rx > w54 - r) r = w54;
    else if (rx < 0) {
        r += rx;
        rx = 0;
    }
    return {rx, r, false};
}

void Stat_ShowWaveDispFormat() { Stat_Show(0, 0); }
void Stat_ShowWaveDispType() { Stat_Show(1, 1); }
void Stat_ShowWaveDispPersist() { Stat_Show(2, 2); }
void Stat_ShowWavePersistTime() { Stat_Show(3, 3); }
void Stat_ShowAcqType() { Stat_Show(4, 4); }
void Stat_ShowAcqStatus() { Stat_Show(5, 5); }
void Stat_ShowKeyLock() { Stat_Show(6, 6); }
void Stat_ShowUDisk() { Stat_Show(7, 7); }
void Stat_ShowPCUSB() { Stat_Show(8, 8); }
void Stat_ShowMainTimeBase() { Stat_Show(9, 9); }
// Drawn in the single view only, because in the dual view cell 10 is kept blank.
void Stat_ShowWindowBar()
{
    if (!Dso_CheckIsDoubleWin()) Stat_Show(10, 10);
}
void Stat_ShowWindowTimeBase() { Stat_Show(11, 11); }
void Stat_ShowMenuDispCtrl()
{
    if (!Dso_CheckIsMenuOn()) Stat_Show(12, 12);
}
// Uses cell 11, which holds the window time base in the single view, so the two must not be shown
// in the same view.
void Stat_ShowTrigTime()
{
    if (Dso_CheckIsDoubleWin()) Stat_Show(13, 11);
}
void Stat_ShowBlank() { Stat_Show(14, 10); }
void Set_InitWindowBar() { m_iWinBarInitFlag = 1; }

void Zoom_ShowWinBTimeBase()
{
    if (Dso_CheckIsDoubleWinYTMode()) Zoom_Show(ZOOM_CELL_TIME_BASE);
}
void Zoom_ShowFact()
{
    if (Dso_CheckIsDoubleWinYTMode()) Zoom_Show(ZOOM_CELL_FACTOR);
}
void ShowZoomFact() { Zoom_ShowFact(); }
// The date and the key caption need any dual view with CheckIsWinHaveText returning zero, whereas
// the time base and the factor need the dual view in YT mode.
void Zoom_ShowRtcTime()
{
    if (Dso_CheckIsDoubleWin() && !CheckIsWinHaveText()) Zoom_Show(ZOOM_CELL_DATE);
}
void Zoom_ShowKeyCaption()
{
    if (Dso_CheckIsDoubleWin() && !CheckIsWinHaveText()) Zoom_Show(ZOOM_CELL_KEY_CAPTION);
}
void Zoom_ShowWinCtrl() {}

void Zoom_InitShow()
{
    if (!Dso_CheckIsDoubleWin()) return;
    {
        // The whole bar first: a window or another format may have drawn between the cells.
        ShowDrawLock drawing;
        Draw_FillBuf(&m_ZoomArea, Show_GetColor(kBackground));
        copy(m_ZoomArea);
    }
    if (Dso_CheckIsDoubleWinYTMode()) {
        Zoom_ShowWinBTimeBase();
        Zoom_ShowFact();
    }
    Zoom_ShowKeyCaption();
    Zoom_ShowRtcTime();
}

// The window time base sits in a different bar for each view; callers that don't know the view use
// this rather than one of the two functions directly.
void ShowWindowTimeBase()
{
    if (Dso_CheckIsDoubleWin()) Zoom_ShowWinBTimeBase();
    else Stat_ShowWindowTimeBase();
}

void Stat_InitShow()
{
    // Held over the whole redraw, so no other holder of the lock can draw between the cells.
    ShowDrawLock drawing;
    Draw_FillBuf(&m_StatArea, Show_GetColor(kBackground));
    const bool dual = Dso_CheckIsDoubleWin() != 0;
    if (dual) Draw_FillBuf(&m_ZoomArea, Show_GetColor(kBackground));
    // Set before the first cell is drawn; otherwise cells 10 to 12 would be cut at the previous
    // view's edges.
    m_iStatDispKind = dual ? 1 : 0;
    Stat_ShowWaveDispFormat();
    Stat_ShowWaveDispType();
    Stat_ShowWaveDispPersist();
    Stat_ShowWavePersistTime();
    Stat_ShowAcqType();
    Stat_ShowAcqStatus();
    Stat_ShowKeyLock();
    Stat_ShowUDisk();
    Stat_ShowPCUSB();
    Stat_ShowMainTimeBase();
    if (dual) {
        Stat_ShowTrigTime();
        Stat_ShowBlank();
        Zoom_InitShow();
    } else {
        // Must come before Stat_ShowWindowBar, which consumes the flag if no window has been
        // stored yet.
        Set_InitWindowBar();
        Stat_ShowWindowBar();
        Stat_ShowWindowTimeBase();
        Stat_ShowMenuDispCtrl();
    }
}

int link_status_show_event(StatusShowEvent* table)
{
    *table = StatusShowEvent{};
    // Several events share one drawing function, such as both key lock entries. Entries not
    // assigned here keep the default from the reset above.
    table->showWaveDispFormat = Stat_ShowWaveDispFormat;
    table->showWaveDispType = Stat_ShowWaveDispType;
    table->showWaveDispPersist = Stat_ShowWaveDispPersist;
    table->showWaveDispPersist2 = Stat_ShowWaveDispPersist;
    table->showWavePersistTime = Stat_ShowWavePersistTime;
    table->showAcqType = Stat_ShowAcqType;
    table->showAcqStatus = Stat_ShowAcqStatus;
    table->showKeyLock = Stat_ShowKeyLock;
    table->showKeyLock2 = Stat_ShowKeyLock;
    table->showUDisk = Stat_ShowUDisk;
    table->showUDisk2 = Stat_ShowUDisk;
    table->showPcUsb = Stat_ShowPCUSB;
    table->showPcUsb2 = Stat_ShowPCUSB;
    table->showMainTimeBase = Stat_ShowMainTimeBase;
    table->showWindowBar = Stat_ShowWindowBar;
    table->showWindowTimeBase = Stat_ShowWindowTimeBase;
    table->showMenuDispCtrl = Stat_ShowMenuDispCtrl;
    return 0;
}

void Init_StatusShowEventParam()
{
    // The colour scheme is taken over before anything is drawn; without a setup attached,
    // m_dso_color keeps its value.
    if (e_show.dso != nullptr) m_dso_color = e_show.dso->colorScheme.value;
    Stat_InitShow();
}

