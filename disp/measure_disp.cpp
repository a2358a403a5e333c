/*
 * Draws the status bar in the bottom 31 rows of the screen: two channel cells, two trigger cells
 * and a clock. A cell drawer takes the drawing lock, calls Init_MeasureShow to aim m_MeasureItem
 * at its cell and clear it, draws into memory and then copies the cell to the framebuffer. The
 * cells and the whole bar share one pixel buffer, so each must be copied out before the next is
 * aimed. The drawers are reached through a table of function pointers, while the functions that
 * build scale, spectrum and date texts can also be called from outside.
 */
#include "disp/measure_disp.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

#include "disp/basic_draw.h"
#include "disp/color_scheme.h"
#include "disp/disp_string.h"
#include "disp/icon.h"
#include "disp/physical_param.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/horiz_position.h"
#include "opt/math_fft.h"
#include "opt/store_depth.h"
#include "opt/sync_event.h"
#include "opt/sys_time.h"

namespace {

constexpr int kBarY = 449;
constexpr int kBarHeight = 31;
constexpr int kBackground = 26;
// Left edges of cells 0 to 4 within the bar, which itself starts at screen column 15. The sixth
// entry is no cell: it only ends the last one.
constexpr std::array<int, 6> m_aiMeasureDispPartAddrX{0, 160, 320, 490, 640, 783};
// These icon tables hold a channel 1 and channel 2 pair per setting, indexed by setting * 2 +
// channel. The limit table starts with 9 twice because both channels share one "off" icon.
constexpr std::array<int, 6> m_aiMeasureCoupleIconID{1, 4, 2, 5, 3, 6};
constexpr std::array<int, 4> m_aiMeasure20MLmitIconID{9, 9, 7, 8};
constexpr std::array<int, 4> m_aiMeasureInvertIconID{12, 46, 10, 11};

// Sized for the widest bar, 785 columns. A cell uses the front of it with its own width as the row
// step, so its contents mean nothing once another area has been aimed.
std::array<std::uint8_t, 785 * kBarHeight> m_MeasureBuf{};
DispArea m_MeasureArea{m_MeasureBuf.data(), 641, kBarHeight, 15, kBarY, m_MeasureBuf.size()};
DispArea m_MeasureItem{};
const AreaFont kFont{2, 6};

void copy(const DispArea& a)
{
    // Without a framebuffer the drawing still happens in memory and is just not shown.
    if (e_show.fbAddr != nullptr) DispOneArea2LCD(&a, e_show.fbAddr);
}

// Takes cells 0 to 4, as the entry after the cell is read too. The 4 columns taken off the width
// leave room for the separator lines: cell 2 gets 490 - 320 - 4 = 166 columns and starts at screen
// column 335.
void Init_MeasureShow(int cell)
{
    const int x = m_aiMeasureDispPartAddrX[static_cast<std::size_t>(cell)];
    const int w = m_aiMeasureDispPartAddrX[static_cast<std::size_t>(cell) + 1] - x - 4;
    m_MeasureItem = DispArea{m_MeasureBuf.data(), w, kBarHeight, x + 15, kBarY, m_MeasureBuf.size()};
    Draw_FillBuf(&m_MeasureItem, Show_GetColor(kBackground));
}

// Centres an icon in the bar: a height of 21 gives row 5.
int icon_y(int id) { return (kBarHeight - Get_IconXYLen(id).height) / 2; }

std::int64_t volts_per_div(int c)
{
    const DsoSetup& d = dso();
    return cal_volt_base(d.ch[c].cntFine.value, c) * probe_fact[Dso_CheckedProbeId(d.ch[c].probe.value)];
}

// The value is also written into the shared descriptor, where later readers find it:
// Measure_ShowTrigFreq reads descriptor 47 back. The text is made from a local copy, and an
// unknown descriptor falls back to a blank record with the value. No buffer size is passed on, so
// callers bring 96 bytes.
void format(int descriptor, std::int64_t value, char* text)
{
    PhysicalParam p{};
    if (PhysicalParam* e = Physical_Descriptor(descriptor)) {
        e->value = value;
        p = *e;
    }
    p.value = value;
    show_physicalparam2(&p, text);
}

// Measures in kFont only; texts drawn in the narrower clock font are measured where they are
// drawn.
TextSize measure(const char* text)
{
    TextSize s;
    Get_StrLineXYLen(text, kFont, &s);
    return s;
}

// The line height passed is the text's own height, so y is the top of the text with no extra
// centring.
void text_at(const char* text, int x, int y, std::uint8_t colour)
{
    DispPosition pos{x, y};
    Draw_OneLineString(text, &m_MeasureItem, kFont, colour, &pos, measure(text).height);
}

void button(int x, int y, int w)
{
    Draw_ButtonFill(&m_MeasureItem, 8, x, y, w, 22, Show_GetColor(kBackground), Show_GetColor(24));
}

constexpr std::uint8_t kFftText = 225;

// A text centred in a 160 x 31 box at the cell's left. A text wider than
// the cell in the bar's font takes the narrower clock font, so it is read
// whole rather than cut at the cell's edge.
void centred(const char* text, std::uint8_t colour)
{
    AreaFont font = kFont;
    TextSize s;
    Get_StrLineXYLen(text, font, &s);
    if (s.width > m_MeasureItem.width) {
        font = AreaFont{2, 7};
        Get_StrLineXYLen(text, font, &s);
    }
    // Centring is within 160 columns rather than the cell's real width: a text 100 wide starts at
    // column 30. The lower bound keeps the start of an overlong text visible.
    DispPosition pos{std::max((160 - s.width) / 2, 0), (kBarHeight - s.height) / 2};
    Draw_OneLineString(text, &m_MeasureItem, font, colour, &pos, s.height);
}

// In display format 2 only the source's cell gets a text; in format 1 both channels are drawn even
// if switched off. In the remaining cases the cleared cell is still copied, which is what erases a
// channel that was turned off.
void show_channel(int c)
{
    ShowDrawLock drawing;
    Init_MeasureShow(c);
    const DsoSetup& d = dso();
    if (d.dispFormat.value == 2) {
        // The spectrum's scale, in the cell of its source only.
        if (Dso_CheckedIndex(d.mathFftSrc.value, 2, 0) == c) {
            char text[96] = {};
            Measure_FftScaleText(text, sizeof text);
            centred(text, kFftText);
        }
    } else if (d.ch[c].disp.value != 0 || d.dispFormat.value == 1) {
        // Coupling 1 on channel 1 gives index 3 and icon 5. A setting of 7 gives index 14, outside
        // the table, so the fallback is used. The 64-bit product keeps a huge setting from
        // overflowing before the range test.
        const auto pick = [](const auto& table, int setting, int ch, int fallback) {
            const std::int64_t i = std::int64_t{setting} * 2 + ch;  // a stored setting may be anything
            return (i >= 0 && i < static_cast<std::int64_t>(table.size())) ? table[static_cast<std::size_t>(i)]
                                                                              : fallback;
        };
        const int couple = pick(m_aiMeasureCoupleIconID, d.ch[c].coup.value, c, 1);
        // The comparison reduces the setting to 0 or 1, so any non-zero value selects the second
        // pair.
        const int limit = pick(m_aiMeasure20MLmitIconID, d.ch[c].bwLimit.value != 0, c, 9);
        const int invert = pick(m_aiMeasureInvertIconID, d.ch[c].rphase.value != 0, c, 12);
        Draw_Icon(&m_MeasureItem, 0, icon_y(couple), couple);
        Draw_Icon(&m_MeasureItem, 24, icon_y(limit), limit);
        Draw_Icon(&m_MeasureItem, 48, icon_y(invert), invert);
        button(72, 4, 82);
        char text[96] = {};
        Measure_ChannelScaleText(c, text, sizeof text);
        const TextSize s = measure(text);
        // The text is centred in a 22-row box that starts at the invert icon's top row. With an
        // icon 22 high that is row 4, the same as the capsule's, and a text 16 high starts at row
        // 7. Changing the icon's height therefore moves the text.
        const int y = (kBarHeight - Get_IconXYLen(invert).height) / 2 + (22 - s.height) / 2;
        text_at(text, 72 + (82 - s.width) / 2, y, c == 0 ? COLOR_CH1_TEXT : COLOR_CH2_TEXT);
    }
    copy(m_MeasureItem);
}

void clear_cell(int cell)
{
    ShowDrawLock drawing;
    // Aiming at the cell already fills it with the background, so the copy alone blanks it on
    // screen.
    Init_MeasureShow(cell);
    copy(m_MeasureItem);
}

struct Source {
    const char* text;
    std::uint8_t colour;
};
Source source_of(int src)
{
    static constexpr std::array<Source, 5> kSources{{{"CH1", 35}, {"CH2", 250}, {"EXT", 135}, {"EXT/5", 135},
                                                      {"AC50", 135}}};
    return kSources[static_cast<std::size_t>(Dso_CheckedIndex(src, 5, 0))];
}

// Draws source name, trigger symbol and value into the cell already aimed at; the caller holds the
// lock and does the copy. The settings come in as a parameter so that the normal trigger and both
// alternating ones share this code. An unknown type returns early and leaves the cell blank.
void trig_readout(const TrigTypeSetup& t, int src, int levelPos)
{
    const DsoSetup& d = dso();
    int icon = -1;
    char extra[96] = {};
    switch (t.type.value) {
    case 0: icon = t.edgeSlope.value ? 23 : 22; break;
    case 1: {
        // Values up to 1 take the line symbol, higher ones the field symbol. Only 1 shows a line
        // number; 0 and anything above 3 read "All".
        const int syn = t.videoSyn.value;
        icon = syn <= 1 ? 26 : 27;
        if (syn == 1) std::snprintf(extra, sizeof extra, "%d", t.videoLine.value);
        else std::snprintf(extra, sizeof extra, "%s", syn == 2 ? "Odd" : syn == 3 ? "Even" : "All");
        break;
    }
    case 2: icon = t.pulseNeg.value ? 25 : 24; break;
    // Direction and time of type 3 come from the setup itself, not from t, so they do not differ
    // between the two alternating triggers.
    case 3: icon = d.trigSlopeSet.value ? 23 : 22; break;
    case 4: icon = t.overtimeNeg.value ? 23 : 22; break;
    default: return;
    }
    const Source s = source_of(src);
    // Type 1 already has its text from the switch, type 3 shows its time, and the others show the
    // trigger level.
    if (t.type.value == 3) {
        format(13, d.trigSlopeTime.value, extra);
    } else if (t.type.value != 1) {
        std::int64_t uv = 0;
        // One level step counts 8000 on source 2 and five times that on source 3, so level 10
        // gives 80000 or 400000. Source 4 keeps 0.
        if (src == 2) uv = static_cast<std::int64_t>(levelPos) * 8000;
        else if (src == 3) uv = static_cast<std::int64_t>(levelPos) * 40000;
        else if (src == 0 || src == 1) {
            // A recalled level or position may lie anywhere: the distance is
            // held far off the screen before it is scaled.
            const std::int64_t rows = std::clamp<std::int64_t>(
                static_cast<std::int64_t>(levelPos) - d.ch[src].pos.value, -(1 << 20), 1 << 20);
            // 25 rows make one division: a level 50 rows above the channel's position at 500000
            // per division gives 1000000. Multiplying first keeps the fraction that an early
            // division would drop.
            uv = rows * volts_per_div(src) / 25;
            // An inverted channel is shown upside down, so a level above its zero line stands for
            // a negative voltage.
            if (d.ch[src].rphase.value != 0) uv = -uv;
        }
        format(47, uv, extra);
    }
    // The symbols ink up to their box's right column, where a text keeps a
    // blank column or two of its own: the level's capsule stands further off
    // the symbol than the symbol from the source, so it never reads as
    // touching it.
    constexpr int kTextToIcon = 2, kIconToLevel = 6, kLevelWidth = 78;
    const TextSize ts = measure(s.text);
    const IconSize is = Get_IconXYLen(icon);
    // Centres the whole group, not each part. In a 166-column cell with a name 30 wide and a
    // symbol 16 wide, 34 columns are left: the name starts at 17, the symbol at 49 and the capsule
    // at 71.
    int x = (m_MeasureItem.width - ts.width - is.width - kTextToIcon - kIconToLevel - kLevelWidth) / 2;
    text_at(s.text, x, (kBarHeight - ts.height) / 2, s.colour);
    x += ts.width + kTextToIcon;
    Draw_Icon(&m_MeasureItem, x, (kBarHeight - is.height) / 2, icon);
    x += is.width + kIconToLevel;
    Draw_ButtonFill(&m_MeasureItem, 8, x, (kBarHeight - 22) / 2, kLevelWidth, 22, Show_GetColor(kBackground),
                    Show_GetColor(24));
    const TextSize es = measure(extra);
    text_at(extra, x + (kLevelWidth - es.width) / 2, (kBarHeight - es.height) / 2, s.colour);
}

// The box starts dx columns left of the text but its width is fixed, so w and dx have to be chosen
// together for the given text.
void xy_box(const char* text, int w, int dx)
{
    const TextSize s = measure(text);
    const int x = (160 - s.width) / 2;
    const int y = (kBarHeight - s.height) / 2;
    Draw_ButtonWithBorder(&m_MeasureItem, 8, x - dx, y - 2, w, 24, Show_GetColor(21), Show_GetColor(24),
                          Show_GetColor(22), Show_GetColor(23));
    text_at(text, x, y, 254);
}

// The event table takes functions without arguments, hence one wrapper per channel.
void Measure_CH1Close() { clear_cell(0); }
void Measure_ShowCH1() { show_channel(0); }
void Measure_CH2Close() { clear_cell(1); }
void Measure_ShowCH2() { show_channel(1); }

void Measure_ShowTrigInfo()
{
    ShowDrawLock drawing;
    DsoSetup& d = dso();
    // With alternating triggers, channel 2's readout takes over cell 3 and channel 1's goes to
    // cell 2. Each is copied before the next is aimed because both are drawn in the same memory.
    if (Dso_CheckIsSwapTrig()) {
        Init_MeasureShow(3);
        trig_readout(d.swapTrigCh[1], 1, d.waveArea.swapTrigPosCh2.value);
        copy(m_MeasureItem);
        Init_MeasureShow(2);
        trig_readout(d.swapTrigCh[0], 0, d.waveArea.swapTrigPosCh1.value);
        copy(m_MeasureItem);
        return;
    }
    // A display format other than 0, 1 or 2 leaves this cell blank.
    Init_MeasureShow(2);
    if (d.dispFormat.value == 1) xy_box("(1MS/s)", 78, 3);
    else if (d.dispFormat.value == 0) trig_readout(d.trig, d.trigSrc.value, d.waveArea.trigLevelPos.value);
    else if (d.dispFormat.value == 2) {
        char text[128] = {};
        Measure_FftTrigText(text, sizeof text);
        centred(text, kFftText);
    }
    copy(m_MeasureItem);
}

void Measure_TrigFreqClose() { clear_cell(3); }

void Measure_ShowTrigFreq()
{
    // Cell 3 then belongs to channel 2's trigger readout, which this drawer would overwrite.
    if (Dso_CheckIsSwapTrig()) return;
    ShowDrawLock drawing;
    Init_MeasureShow(3);
    DsoSetup& d = dso();
    const int src = d.trigSrc.value;
    const std::uint8_t colour = src == 0 ? 35 : src == 1 ? 250 : 254;
    char text[96] = {};
    const int type = d.trig.type.value;
    // The width doubles as a flag: it stays 0 when the cell is to be blank or xy_box has already
    // drawn its own box.
    int w = 0;
    // Type 4 shows nothing here. It and type 1 are tested before the display format, so they win
    // over the XY box.
    if (type == 4) {
    } else if (type == 1) {
        if (src >= 2) {
            w = 100;
            // Sources 2 and 3 use the same steps as trig_readout. A higher source shows whatever
            // value descriptor 47 last received.
            if (src == 2 || src == 3)
                format(47, static_cast<std::int64_t>(d.waveArea.trigLevelPos.value) * (src == 2 ? 8000 : 40000), text);
            else if (const PhysicalParam* level = Physical_Descriptor(47))
                show_physicalparam2(level, text);
        }
    } else if (d.dispFormat.value == 1) {
        xy_box("XY-mode", 93, 9);
    } else {
        w = 130;
        if (type == 3) {
            // The slew rate over the slope time of the setup: the descriptor is
            // still 0 at start-up, the setup's time never is.
            const std::int64_t ps = d.trigSlopeTime.value;
            std::int64_t rate = 0;
            const PhysicalParam* high = Physical_Descriptor(48);
            const PhysicalParam* low = Physical_Descriptor(49);
            // The rate stays 0 if a descriptor is missing or the time is zero, which also avoids
            // dividing by zero. A difference of 1000000 over 1000 gives 1000000000000. The product
            // is formed first, so the difference must stay below about 9.2 * 10^9 to fit 64 bits.
            if (high != nullptr && low != nullptr && ps != 0)
                rate = (high->value - low->value) * 1000000000LL / ps;
            format(2, rate, text);
        } else {
            format(75, d.trigFreq, text);
        }
    }
    if (w > 0) {
        // In this 146-column cell a capsule 130 wide starts at column 8, one 100 wide at column
        // 23.
        const int bx = (m_MeasureItem.width - w) / 2;
        Draw_ButtonFill(&m_MeasureItem, 8, bx, (kBarHeight - 22) / 2, w, 22, Show_GetColor(kBackground),
                        Show_GetColor(24));
        const TextSize s = measure(text);
        text_at(text, bx + (w - s.width) / 2, (kBarHeight - s.height) / 2, colour);
    }
    copy(m_MeasureItem);
}

}  // namespace

void Measure_FormatBoardDate(char* text, std::size_t size)
{
    // The clock record, read from the board's clock (UTC).
    SysTimeParam t{};
    {
        // The hold lasts only for the copy, so the fields belong to one moment while the
        // formatting runs without it.
        auto hold = SysTime_Hold();
        t = *Get_SysTime();
    }
    static constexpr std::array<const char*, 12> kMonth{"Jan", "Feb", "Mar", "Apr", "May", "June",
                                                        "July", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // A month outside 1 to 12 is shown as January, which keeps the table index valid.
    const int month = t.month.value >= 1 && t.month.value <= 12 ? t.month.value : 1;
    // 5 March 2024, 9:07 becomes "5-Mar-24 09:07".
    std::snprintf(text, size, "%d-%s-%02d %02d:%02d", t.day.value, kMonth[static_cast<std::size_t>(month - 1)],
                  t.year.value - 2000, t.hour.value, t.minute.value);
}

namespace {

void Measure_ShowProbe()
{
    // With the menu open the bar is only 641 columns wide and the clock's cell starts at 640, so
    // there is no room for it.
    if (Dso_CheckIsMenuOn()) return;
    ShowDrawLock drawing;
    Init_MeasureShow(4);
    char text[48] = {};
    Measure_FormatBoardDate(text, sizeof text);
    const AreaFont clock{2, 7};
    TextSize s;
    Get_StrLineXYLen(text, clock, &s);
    DispPosition pos{(m_MeasureItem.width - s.width) / 2, (kBarHeight - s.height) / 2};
    Draw_OneLineString(text, &m_MeasureItem, clock, 135, &pos, s.height);
    copy(m_MeasureItem);
}

}  // namespace

void Measure_ChannelScaleText(int channel, char* text, int size)
{
    // Formatted into a local buffer first, as format knows no size limit; the copy then cuts the
    // text to the caller's size.
    char buf[96] = {};
    format(channel == 0 ? 40 : 41, volts_per_div(channel), buf);
    std::snprintf(text, static_cast<std::size_t>(size), "%s", buf);
}

void Measure_FftScaleText(char* text, int size)
{
    const DsoSetup& d = dso();
    const int src = Dso_CheckedIndex(d.mathFftSrc.value, 2, 0);
    char value[96] = {};
    // The dB scale is a plain table entry, while the voltage scale has to be multiplied by the
    // source channel's probe factor.
    if (Dso_CheckFFTBaseIsDb()) {
        const int id = Dso_CheckedIndex(d.mathFftDb.value, static_cast<int>(fft_db_base.size()), 0);
        format(87, fft_db_base[static_cast<std::size_t>(id)], value);
    } else {
        const std::int64_t uv =
            CalVoltBaseForFFT(Dso_GetFFTVoltBaseId()) * probe_fact[Dso_CheckedProbeId(d.ch[src].probe.value)];
        format(71, uv, value);
    }
    std::snprintf(text, static_cast<std::size_t>(size), "%s %s", src == 0 ? "CH1" : "CH2", value);
}

void Measure_FftTrigText(char* text, int size)
{
    const DsoSetup& d = dso();
    const int tb = Dso_CheckedIndex(d.horizWinTb.value, TIME_BASE_CNT, 0);
    const int zoom = Dso_CheckedIndex(d.mathFftFactor.value, static_cast<int>(fft_fact.size()), 0);
    // The time base's frequency step is scaled for the store depth before the zoom divides it, so
    // less is lost to rounding.
    const std::int64_t perDiv =
        fft_freq_base[static_cast<std::size_t>(tb)] * Store_FactSpsForStoreDepth() / fft_fact[static_cast<std::size_t>(zoom)];
    std::int64_t ts = 0;
    Calc_FpgaTs(&ts, Dso_GetAcqTB(), Dso_GetAcqFDAT());
    char freq[96] = {}, rate[96] = {};
    format(78, perDiv, freq);
    // Turns a sample interval into a rate: 1000 gives 1000000000. An interval of zero or less
    // shows 0 instead of dividing by it.
    format(1, ts > 0 ? 1'000'000'000'000 / ts : 0, rate);
    std::snprintf(text, static_cast<std::size_t>(size), "%s(%s)", freq, rate);
}

// Runs whatever drawer the event table holds, so the table must be filled before this is called.
void Measure_ShowTime() { e_show.measure.showProbe(); }

// Clears the bar across all cells, so their contents have to be drawn again afterwards. The width
// stops at 641 while the menu is open.
void Measure_InitShow()
{
    ShowDrawLock drawing;
    const int width = Dso_CheckIsMenuOn() ? 641 : 785;
    m_MeasureArea = DispArea{m_MeasureBuf.data(), width, kBarHeight, 15, kBarY, m_MeasureBuf.size()};
    Draw_FillBuf(&m_MeasureArea, Show_GetColor(kBackground));
    // Each pair of lines lies in the 4-column gap after a cell: cell 0 ends at column 155 and its
    // lines are at 156 and 157. Redrawing a cell therefore leaves them standing.
    for (int x : {156, 316, 486}) {
        Draw_VLine(&m_MeasureArea, x, 3, 26, Show_GetColor(41));
        Draw_VLine(&m_MeasureArea, x + 1, 3, 26, Show_GetColor(42));
    }
    copy(m_MeasureArea);
}

// Resets the whole table first, so entries not set here hold their defaults. Nothing is drawn yet.
int link_measure_show_enent(MeasureShowEvent* table)
{
    *table = MeasureShowEvent{};
    table->ch1Close = Measure_CH1Close;
    table->showCh1 = Measure_ShowCH1;
    table->ch2Close = Measure_CH2Close;
    table->showCh2 = Measure_ShowCH2;
    table->showTrigInfo = Measure_ShowTrigInfo;
    table->trigFreqClose = Measure_TrigFreqClose;
    table->showTrigFreq = Measure_ShowTrigFreq;
    table->showProbe = Measure_ShowProbe;
    return 0;
}

void Init_MeasureShowEventParam()
{
    // The colour scheme is taken over before the bar is painted. Without a setup only the bare bar
    // appears, as the trigger cell needs its settings.
    if (e_show.dso != nullptr) m_dso_color = e_show.dso->colorScheme.value;
    Measure_InitShow();
    // The full redraws draw the channel cells themselves but not the trigger
    // cell, which would stay blank until a trigger key: it is drawn here.
    if (e_show.dso != nullptr) Measure_ShowTrigInfo();
}
