/*
 * Turns cursor positions into measured values, formats them as text and draws the boxes that show
 * them. Create_CursorTextBoxData takes the time part, the voltage part or both by the cursor type.
 * Each part picks its scale by the source (two channels, math, two references) and sends the
 * results of the Cal_ functions through the physical-value table, whose entries supply the format.
 * First value, second value and difference use consecutive descriptor numbers. Texts for which no
 * case applies are left as they were, so the caller has to give them defined content first.
 */
#include "disp/cursor_disp.h"

#include <cstddef>
#include <cstring>

#include "disp/basic_draw.h"
#include "disp/disp_string.h"
#include "disp/menu_disp.h"
#include "disp/menu_item_disp.h"
#include "disp/menu_item_show.h"
#include "disp/physical_param.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/calculation_dac_volt.h"
#include "opt/horiz_position.h"
#include "opt/kernel_physical.h"
#include "opt/key_disp_mode.h"
#include "opt/math_fft.h"
#include "opt/math_opt.h"
#include "opt/mult_win.h"
#include "opt/store_depth.h"
#include "opt/wave_area_buf_opt.h"

namespace {

constexpr int POINTS_PER_DIV = 25;
constexpr int COLUMNS_PER_DIV = 40;
constexpr int FFT_FORMAT = 2;
constexpr int MATH_MULTIPLY = 3;
constexpr int CURSOR_BOX_W = 90, CURSOR_BOX_H = 22;
constexpr int DELTA_BOX_X = 40, DELTA_BOX_W = 80, DELTA_BOX_H = 24;
constexpr std::uint8_t BOX_LIGHT = 128, BOX_DARK = 126;

// Descriptors of the physical-value table (numbered from 1).
constexpr int D_DIV1 = 4, D_SLOPE1 = 48, D_SLOPE2 = 49, D_VOLT1 = 54, D_TIME1 = 21, D_FREQ1 = 72, D_RECIP = 81,
              D_DB1 = 84, D_VV1 = 92;

// The settings of descriptor n with the value stored into the table and
// into a copy; the copy is what gets formatted, so a concurrent writer of the
// shared table cannot change the text half-way.
PhysicalParam descriptor_with(int n, std::int64_t value)
{
    if (PhysicalParam* e = Physical_Descriptor(n)) e->value = value;
    PhysicalParam p = Physical_DescriptorOrDefault(n);
    p.value = value;
    return p;
}

void format64(int n, std::int64_t value, char* text)
{
    const PhysicalParam p = descriptor_with(n, value);
    show_physicalparam2(&p, text);
}

void format32(int n, int value, char* text)
{
    const PhysicalParam p = descriptor_with(n, value);
    const PhysicalParam32 q{p.unitKind, p.zeroPrefix, p.basePrefix, p.digits, value};
    show_physicalparam(&q, text);
}

bool zoom_window_selected() { return Dso_CheckIsDoubleWinYTMode() && !Dso_CheckIsSelMajorWindow(); }

const RefWaveRecord* reference(int r)
{
    const RefWaveRecord* rec = r == 0 ? e_show.refA : e_show.refB;
    // With no record set in e_show the one stored in the group is used, so callers can read the
    // head without a null test.
    if (rec == nullptr) rec = &get_dso_group_address()->refWave[static_cast<std::size_t>(r == 0 ? 0 : 1)];
    return rec;
}

// An id outside the table becomes 0, which keeps a lookup in bounds as long as the table is not
// empty.
int checked(int id, int count) { return id >= 0 && id < count ? id : 0; }

// The columns of the two time cursors and the time-base id they are read at.
struct CursorColumns {
    int c1, c2, tb;
};

// Cursor positions are held in thousandths of a column and are made relative to the trigger.
// Position 250000 with the trigger at 50 gives 200; in the zoom window, at a factor of 2, it gives
// 500 - 100 = 400 and the minor time base applies.
CursorColumns cursor_columns(int x1, int x2)
{
    const DsoSetup& d = dso();
    const int trig = Dso_GetTrigHorizDispPos();
    if (zoom_window_selected()) {
        float f = 1.0f;
        GetWindowZoomFact(&f);
        auto col = [&](int x) {
            return static_cast<int>(static_cast<float>(x) * f / 1000.0f - static_cast<float>(trig) * f);
        };
        return {col(x1), col(x2), d.minorTb.value};
    }
    return {x1 / 1000 - trig, x2 / 1000 - trig, d.horizWinTb.value};
}

// Writes the texts for both cursors and their distance. The reciprocal is written just for time
// readings; a spectrum leaves hz alone, as its values are frequencies already.
void time_part(int x1, int x2, char* t1, char* t2, char* dt, char* hz)
{
    const DsoSetup& d = dso();
    const CursorColumns c = cursor_columns(x1, x2);
    const int src = d.cursorSrc.value;
    const int half = WINC_AREA_ROW_CNT / 2;
    auto as_freqs = [&](std::int64_t f1, std::int64_t f2) {
        format64(D_FREQ1, f1, t1);
        format64(D_FREQ1 + 1, f2, t2);
        format64(D_FREQ1 + 2, Get_CursorDelta(f1, f2), dt);
    };
    auto as_times = [&](int tb) {
        std::int64_t a = 0, b = 0;
        Cal_CursorTime(&a, c.c1, tb);
        Cal_CursorTime(&b, c.c2, tb);
        const std::int64_t delta = Get_CursorDelta(a, b);
        format64(D_TIME1, a, t1);
        format64(D_TIME1 + 1, b, t2);
        format64(D_TIME1 + 2, delta, dt);
        // Equal cursors have no reciprocal, and this branch avoids a division by zero. Otherwise a
        // delta of 1000000 gives 1000000000.
        if (delta == 0) {
            std::strcpy(hz, "?");
        } else {
            format64(D_RECIP, 1'000'000'000'000'000 / delta, hz);
        }
    };
    if (src >= 0 && src <= 2) {
        if (d.dispFormat.value == FFT_FORMAT && src == 2) {
            // A column's bin position counts from the spectrum's first bin:
            // its distance from the window's left edge plus the columns the
            // window's start lies in (a zoomed or moved spectrum starts later).
            FFTDispWin win{};
            WHoriz_GetFFTDispWin(&win);
            const float startCols = static_cast<float>(win.head) / Get_FFTPerColPixelCnt();
            // A col equal to half is the left edge and yields just startCols, while col 0 yields
            // half more.
            auto bin = [&](int col) { return static_cast<float>(half - col) + startCols; };
            std::int64_t f1 = 0, f2 = 0;
            Cal_CursorFFTFreq(&f1, bin(c.c1));
            Cal_CursorFFTFreq(&f2, bin(c.c2));
            as_freqs(f1, f2);
            return;
        }
        as_times(c.tb);
    } else if (src == 3 || src == 4) {
        // Source 3 is the first reference and 4 the second. The record's own display format says
        // whether it holds a spectrum, whatever the screen shows now.
        const RefWaveRecord* r = reference(src - 3);
        if (r->head.dispFormat == FFT_FORMAT) {
            std::int64_t f1 = 0, f2 = 0;
            Cal_CursorFFTFreqForRef(&f1, c.c1, r->head.tbId);
            Cal_CursorFFTFreqForRef(&f2, c.c2, r->head.tbId);
            as_freqs(f1, f2);
            return;
        }
        as_times(r->head.tbId);
    }
}

// Formats into descriptors first, first + 1 and first + 2. The difference is taken from the
// converted values and not from the positions, so it agrees with the two readings.
void volts(int first, std::int64_t vb, int y1, int y2, int p, char* v1, char* v2, char* dv)
{
    std::int64_t a = 0, b = 0;
    Cal_CursorVolt(&a, vb, y1, p);
    Cal_CursorVolt(&b, vb, y2, p);
    format64(first, a, v1);
    format64(first + 1, b, v2);
    format64(first + 2, Get_CursorDelta(a, b), dv);
}

void decibels(int id, int y1, int y2, char* v1, char* v2, char* dv)
{
    int a = 0, b = 0;
    Cal_CursorFFTDb(&a, id, y1);
    Cal_CursorFFTDb(&b, id, y2);
    format32(D_DB1, a, v1);
    format32(D_DB1 + 1, b, v2);
    format32(D_DB1 + 2, a > b ? a - b : b - a, dv);
}

void voltage_part(int y1, int y2, char* v1, char* v2, char* dv)
{
    const DsoSetup& d = dso();
    const int src = d.cursorSrc.value;
    if (src == 0 || src == 1) {
        volts(D_VOLT1, SyncPhyChVoltBase(src), y1, y2, d.ch[src].pos.value, v1, v2, dv);
    } else if (src == 2 && d.dispFormat.value == FFT_FORMAT) {
        if (Dso_CheckFFTBaseIsDb()) {
            decibels(checked(d.mathFftDb.value, static_cast<int>(fft_db_base.size())), y1, y2, v1, v2, dv);
        } else {
            // The volt scale uses the probe of the channel the spectrum is made from; a source
            // setting other than 1 counts as channel 0.
            const int fftSrc = d.mathFftSrc.value == 1 ? 1 : 0;
            const std::int64_t vb = CalVoltBaseForFFT(Dso_GetFFTVoltBaseId()) *
                                    probe_fact[Dso_CheckedProbeId(d.ch[fftSrc].probe.value)];
            volts(D_VOLT1, vb, y1, y2, d.mathFftPos.value, v1, v2, dv);
        }
    } else if (src == 2) {
        std::int64_t scale = 0;
        // The call returns the math function and fills in its scale. A product is formatted
        // through a descriptor group of its own.
        const int function = Math_GetWaveScale(&scale);
        volts(function == MATH_MULTIPLY ? D_VV1 : D_VOLT1, scale, y1, y2, d.ch[DSO_CH_MATH].pos.value, v1, v2, dv);
    } else if (src == 3 || src == 4) {
        const RefWaveRecord* r = reference(src - 3);
        if (r->head.dispFormat == FFT_FORMAT) {
            decibels(checked(r->head.fftDbId, static_cast<int>(fft_db_base.size())), y1, y2, v1, v2, dv);
        } else if (r->head.vbId >= 0) {
            const std::int64_t vb = CalVoltBaseForRef(Dso_CheckedVoltBaseId(r->head.vbId), r->head.fineVb) *
                                    probe_fact[Dso_CheckedProbeId(r->head.probeId)];
            volts(D_VOLT1, vb, y1, y2, r->head.pos, v1, v2, dv);
        } else {
            // A negative volt base id means there is no volt scale to apply, so the readings are
            // given in divisions.
            int a = 0, b = 0;
            Cal_CursorDivForMath(&a, y1, r->head.pos);
            Cal_CursorDivForMath(&b, y2, r->head.pos);
            format32(D_DIV1, a, v1);
            format32(D_DIV1 + 1, b, v2);
            format32(D_DIV1 + 2, a > b ? a - b : b - a, dv);
        }
    }
}

MenuOptionParam& option(MenuItemParam* item, int j) { return item->options[static_cast<std::size_t>(j)]; }

void draw_centred(MenuItemParam* item, const char* text, int x, int y, int w, int h, std::uint8_t colour)
{
    if (text == nullptr || text[0] == '\0') return;
    TextSize s;
    Get_StrLineXYLen(text, item->optionFont, &s);
    DispPosition at{x + (w - s.width) / 2, y + (h - s.height) / 2};
    Draw_OneLineString(text, &item->area, item->optionFont, colour, &at, s.height);
}

// The two slope-trigger levels in microvolts, by the trigger source.
void slope_levels(std::int64_t& l1, std::int64_t& l2)
{
    const DsoSetup& d = dso();
    const int p1 = d.waveArea.slopeTrigPos1.value, p2 = d.waveArea.slopeTrigPos2.value;
    l1 = l2 = 0;
    switch (d.trigSrc.value) {
    case 0:
    case 1: {
        const int ch = d.trigSrc.value;
        const std::int64_t vb = cal_volt_base(d.ch[ch].cntFine.value, ch);
        const std::int64_t p = probe_fact[Dso_CheckedProbeId(d.ch[ch].probe.value)];
        // Steps from the channel's position, times probe factor and volt base, over 25 steps.
        // Position 45 on a channel at 20, with factor 10 and base 1000, gives 25 * 10 * 1000 / 25
        // = 10000. The cast comes first so that the product is formed in 64 bits, and dividing
        // last loses the least to rounding.
        l1 = static_cast<std::int64_t>(p1 - d.ch[ch].pos.value) * p * vb / POINTS_PER_DIV;
        l2 = static_cast<std::int64_t>(p2 - d.ch[ch].pos.value) * p * vb / POINTS_PER_DIV;
        break;
    }
    // The external inputs: products formed in 32 bits, then widened.
    case 2:
        // External levels count from position 0, with no channel position taken off: 8000 per step
        // here, five times that for source 3.
        l1 = static_cast<std::int32_t>(p1 * 8000);
        l2 = static_cast<std::int32_t>(p2 * 8000);
        break;
    case 3:
        l1 = static_cast<std::int32_t>(p1 * 40000);
        l2 = static_cast<std::int32_t>(p2 * 40000);
        break;
    default: break;  // the AC line has no level
    }
}

}  // namespace

// ---- conversions ------------------------------------------------------------------------------

std::int64_t Get_CursorDelta(std::int64_t a, std::int64_t b) { return a > b ? a - b : b - a; }

// Columns from the trigger times the time base value, over 40 columns: 80 columns at 1000000 give
// 2000000. The id is read just while the zoom window is selected; otherwise the window's own time
// base and its fine setting apply.
void Cal_CursorTime(std::int64_t* out, int c, int id)
{
    if (out == nullptr) return;
    std::int64_t t = 0;
    if (zoom_window_selected())
        t = GetTimeBaseVal(Dso_CheckedTimeBaseId(id), 0);
    else
        t = GetTimeBaseVal(Dso_GetWindowTBID(), Dso_GetFineTbId());
    *out = static_cast<std::int64_t>(c) * t / COLUMNS_PER_DIV;
}

// Positions run 25 steps to a division: y 75 on a trace at 25 with a base of 1000000 gives
// 2000000.
void Cal_CursorVolt(std::int64_t* out, std::int64_t vb, int y, int p)
{
    if (out != nullptr) *out = static_cast<std::int64_t>(y - p) * vb / POINTS_PER_DIV;
}

// b counts columns from the first bin and may have a fraction. With a base of 1000, 25 columns per
// unit and a factor of 2, b 50 gives 1000 * 50 / 25 / 2 = 1000, which the storage depth factor
// then scales. The sum is done in single precision, so large results keep about seven digits.
void Cal_CursorFFTFreq(std::int64_t* out, float b)
{
    if (out == nullptr) return;
    const DsoSetup& d = dso();
    const float base = static_cast<float>(fft_freq_base[static_cast<std::size_t>(checked(d.horizWinTb.value, TIME_BASE_CNT))]);
    const float fact = static_cast<float>(fft_fact[static_cast<std::size_t>(checked(d.mathFftFactor.value, 4))]);
    const float cols = static_cast<float>(WINC_AREA_XUNIT_ROW_CNT_FFT > 0 ? WINC_AREA_XUNIT_ROW_CNT_FFT : 1);
    const float f = base * b / cols / fact * static_cast<float>(Store_FactSpsForStoreDepth());
    *out = static_cast<std::int64_t>(f);
}

// A stored spectrum is read by its time base alone, with neither the zoom factor nor the storage
// depth of the live one.
void Cal_CursorFFTFreqForRef(std::int64_t* out, int c, int id)
{
    if (out == nullptr) return;
    const float base = static_cast<float>(fft_freq_base[static_cast<std::size_t>(checked(id, TIME_BASE_CNT))]);
    const float cols = static_cast<float>(WINC_AREA_XUNIT_ROW_CNT_FFT > 0 ? WINC_AREA_XUNIT_ROW_CNT_FFT : 1);
    *out = static_cast<std::int64_t>(base * static_cast<float>(WINC_AREA_ROW_CNT / 2 - c) / cols);
}

// A base of 20 and y 50 make 20 * 50 / 25 = 40, from which the value of GetFFTMCenterDB is taken
// off. An id outside the table uses entry 0.
void Cal_CursorFFTDb(int* out, int id, int y)
{
    if (out == nullptr) return;
    *out = fft_db_base[static_cast<std::size_t>(checked(id, static_cast<int>(fft_db_base.size())))] * y /
               POINTS_PER_DIV -
           GetFFTMCenterDB();
}

// 40 per step makes 1000 per division of 25 steps, so y 75 against 25 gives 2000.
void Cal_CursorDivForMath(int* out, int y, int p)
{
    if (out != nullptr) *out = (y - p) * 40;
}

// ---- the cursor item ----------------------------------------------------------------------------

void Create_CursorTextBoxData(char* t1, char* t2, char* v1, char* v2, char* dt, char* dv, char* hz)
{
    // One null buffer ends the call before anything is written, even if the cursor type would not
    // use it.
    if (t1 == nullptr || t2 == nullptr || v1 == nullptr || v2 == nullptr || dt == nullptr || dv == nullptr ||
        hz == nullptr)
        return;
    const WaveAreaIcon& w = dso().waveArea;
    switch (dso().cursorType.value) {
    case 1: time_part(w.xCursor1.value, w.xCursor2.value, t1, t2, dt, hz); break;
    case 2: voltage_part(w.yCursor1.value, w.yCursor2.value, v1, v2, dv); break;
    case 3:
        // Type 3 has its own cursor positions, separate from those of types 1 and 2.
        time_part(w.trackCursorX1.value, w.trackCursorX2.value, t1, t2, dt, hz);
        voltage_part(w.trackCursorY1.value, w.trackCursorY2.value, v1, v2, dv);
        break;
    default: break;
    }
}

// Sets the states of the cursor item and its options from the setup. Returns 0 for a single
// choice, 4 for both cursors together, and 9 for a disabled item or a null one. The item is usable
// when a cursor type is set, its source is available, and the source is not a reference while two
// windows are shown.
int Set_CursorMenuStat(MenuItemParam* item)
{
    if (item == nullptr) return 9;
    const DsoSetup& d = dso();
    const int src = d.cursorSrc.value;
    const bool available = src >= 0 && src < static_cast<int>(m_SourceStat.size()) &&
                           m_SourceStat[static_cast<std::size_t>(src)] != 0;
    const bool usable = d.cursorType.value != 0 && available && !(Dso_CheckIsDoubleWin() && (src == 3 || src == 4));
    // The count is cut to the option table, since both loops below index by it.
    const int count = item->optionCount < 0 ? 0 : (item->optionCount > MENU_OPTION_MAX ? MENU_OPTION_MAX : item->optionCount);
    if (usable) {
        item->state = Check_MenulistStat() ? ITEM_STATE_ACTIVE : ITEM_STATE_NORMAL;
        for (int j = 0; j < count; ++j) option(item, j).state = OPT_STATE_NORMAL;
        if (item->curOption == 2) {
            option(item, 0).state = OPT_STATE_BOTH;
            option(item, 1).state = OPT_STATE_BOTH;
            return 4;
        }
        Change_RadioItemState(item, item->curOption);
        return 0;
    }
    item->state = ITEM_STATE_DISABLED;
    for (int j = 0; j < count; ++j) option(item, j).state = OPT_STATE_DISABLED;
    // A disabled item marks the choice stored in the setup, not the item's own curOption; 2 again
    // stands for both cursors. The marks go on after the loop, which would wipe them otherwise.
    const int sel = d.waveArea.cursorSel.value;
    if (sel == 2) {
        option(item, 0).state = OPT_STATE_DISABLED_CURRENT;
        option(item, 1).state = OPT_STATE_DISABLED_CURRENT;
    } else if (sel >= 0 && sel < count) {
        option(item, sel).state = OPT_STATE_DISABLED_CURRENT;
    }
    return 9;
}

// Draws one value box with its text centred. The text colour follows the state of the cursor's
// option, and a negative answer falls back to the option's own colour. A cursor number outside the
// table uses option 0.
void Draw_CursorVal(MenuItemParam* item, const char* text, int x, int y, int cursor)
{
    if (item == nullptr) return;
    Draw_ButtonBorder(&item->area, 5, x, y, CURSOR_BOX_W, CURSOR_BOX_H, BOX_LIGHT, BOX_DARK);
    const int n = cursor >= 0 && cursor < MENU_OPTION_MAX ? cursor : 0;
    const int colour = Get_UnitColorStat(option(item, n).state);
    draw_centred(item, text, x, y, CURSOR_BOX_W, CURSOR_BOX_H,
                 static_cast<std::uint8_t>((colour < 0 ? option(item, n).color : colour) & 0xFF));
}

void Draw_DeltaVal(MenuItemParam* item, const char* text, int x, int y, int colour, int kind)
{
    if (item == nullptr) return;
    // Other kinds give an empty label, and just the box with its text is drawn; it keeps its place
    // 40 columns right of x.
    const char* label = kind == 1 ? "dt" : kind == 2 ? "1/dt" : kind == 3 ? "dV" : "";
    const std::uint8_t c = static_cast<std::uint8_t>(colour & 0xFF);
    if (label[0] != '\0') {
        TextSize s;
        Get_StrLineXYLen(label, item->optionFont, &s);
        DispPosition at{x, y + (DELTA_BOX_H - s.height) / 2};
        Draw_OneLineString(label, &item->area, item->optionFont, c, &at, s.height);
    }
    Draw_ButtonBorder(&item->area, 5, x + DELTA_BOX_X, y, DELTA_BOX_W, DELTA_BOX_H, BOX_LIGHT, BOX_DARK);
    draw_centred(item, text, x + DELTA_BOX_X, y, DELTA_BOX_W, DELTA_BOX_H, c);
}

// ---- slope-trigger levels ----------------------------------------------------------------------

void Get_SlopeTrigVoltValue()
{
    std::int64_t l1 = 0, l2 = 0;
    slope_levels(l1, l2);
    // The call is made for its store into the shared table; the returned copy is dropped.
    descriptor_with(D_SLOPE1, l1);
    descriptor_with(D_SLOPE2, l2);
}

void Create_SlopeTrigTextBoxData(char* level1, char* level2)
{
    if (level1 == nullptr || level2 == nullptr) return;
    std::int64_t l1 = 0, l2 = 0;
    slope_levels(l1, l2);
    // format64 stores the levels in the table as well, so this leaves the same values there as
    // Get_SlopeTrigVoltValue.
    format64(D_SLOPE1, l1, level1);
    format64(D_SLOPE2, l2, level2);
}
