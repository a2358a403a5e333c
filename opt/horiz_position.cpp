/*
 * Works out which part of an acquired record lies on the screen, and whether its samples are taken
 * as they are or interpolated because the window holds fewer samples than display points. The
 * HorizCalculate hook first fills s_HorizWinParam from the frame's time base, format and trigger
 * time, then turns it into head, length and interpolation values in the caller's record, and last
 * publishes the positions for the display. The window bar gets its own copy of the ranges, or a
 * window computed from the settings while no frame has been calculated. Linking must come before
 * initialising, for the main table and the spectrum table alike. The spectrum window is a
 * separate, simpler calculation over 1024 points.
 */
#include "opt/horiz_position.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "init/dso.h"
#include "opt/filter_opt.h"
#include "opt/fpga_event.h"
#include "opt/i2c.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_recall.h"
#include "opt/key_horiz_knob.h"
#include "opt/store_depth.h"
#include "opt/sync_event.h"
#include "opt/tdc.h"
#include "opt/wave_acq_event.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_soft_event.h"

// The horizontal sub-table of the software-processing table.
HorizPositionEvent& e_horiz = e_wav_soft.horiz;

namespace {
// Null until link_horiz_position_event runs. Until then hp() falls back to e_horiz, while
// get_horiz_position_event_address ends the program.
HorizPositionEvent* p_horiz = nullptr;

// The intermediate result of one window calculation. The times in it share the unit of the time
// base values, so dividing any of them by ts gives samples.
struct HorizWinParam {
    // Samples covered by 20 time base units at the frame's own time base, before any zoom.
    std::int64_t validAcq = 0;
    // Samples the window spans after zoom. When it is below disp, the missing points are
    // interpolated.
    std::int32_t win = 0;
    // validAcq raised to a display length by Horiz_GetDispDataLenRun.
    std::int32_t dispLen = 0;
    // Display points on a scale of 800 to a full screen width; total_columns converts them to real
    // columns.
    std::int32_t disp = 0;
    std::int64_t ts = 10000;
    // Middle of the record, half of acqPoints; the window is placed relative to it.
    std::int32_t centre = 2000;
    // How far the trigger time has been moved since the frame was taken; it shifts a held frame
    // without a new acquisition.
    std::int64_t timeDiff = 0;
    std::int64_t trigOff = 0;
};
HorizWinParam s_HorizWinParam;
// These start values agree with each other: 3200 / 20 = 160 and 160 / 40 = 4, the same divisions
// Horiz_DispWinChg makes.
int m_dispUnitDivDotNum = 160;
int m_dispUnitLineDotNum = 4;
int m_lcdDisptotalDotNum = 3200;
int m_softDitheringRangeNum = 0;
double inter_rate = 1.0;
// Chosen by the key thread (start-up, recall, table creation) and by the
// acquisition before each frame.
std::atomic<const std::array<std::int32_t, 50>*> pTdc{nullptr};
int flag_max_zoom_reached = 0;
int s_iValidDispAcqDataPos = 0;
// This and the next value keep the last frame's trigger offset and window size, so that
// Horiz_DispWinPos can tell whether the window changed.
std::int64_t s_i64DispHorizOff = 0;
std::int32_t s_iDispAcqDataN_Curr = 0;
// Set per frame by the acquisition, read and cleared by the key thread's
// window-bar job.
std::atomic<int> s_WinChgFlag{0};
// The window bar's windows of the last calculation, taken whole by the bar.
HorizWinRange s_barWindow{0, 0};
HorizWinRange s_barRecord{0, 0};
// Set by the first window calculation of a frame (live or held); before it the
// window bar follows the settings.
std::atomic<bool> s_barOfFrame{false};

// Samples the FPGA's trigger sits away from the centre, by depth and time base.
constexpr std::array<std::array<std::int8_t, 32>, 6> s_iWaveHorizOffset = [] {
    // Entries not set below stay 0, so no correction applies to the low time bases of each depth.
    // The largest entry is 24, which the range of startOffset relies on.
    std::array<std::array<std::int8_t, 32>, 6> t{};
    t[0][9] = 16;
    t[0][10] = 10;
    for (int i = 11; i <= 13; ++i) t[0][static_cast<std::size_t>(i)] = 6;
    for (int i = 14; i < 32; ++i) t[0][static_cast<std::size_t>(i)] = 4;
    for (int i = 12; i < 32; ++i) t[1][static_cast<std::size_t>(i)] = t[2][static_cast<std::size_t>(i)] = 24;
    for (int i = 15; i < 32; ++i) t[3][static_cast<std::size_t>(i)] = 24;
    for (int i = 16; i < 32; ++i) t[4][static_cast<std::size_t>(i)] = 24;
    for (int i = 17; i < 32; ++i) t[5][static_cast<std::size_t>(i)] = 24;
    return t;
}();

HorizPositionEvent& hp() { return p_horiz != nullptr ? *p_horiz : e_horiz; }
std::int64_t TB(int id, int fine) { return GetTimeBaseVal(id, fine); }
// The visible wave width in columns: 640 with the menu shown, 768 without.
int win_width() { return Dso_CheckIsMenuOn() ? 640 : 768; }
// Callers divide by this ratio, so a zero or negative value is replaced by 1, which means no fine
// scaling.
float fine_tb_ratio()
{
    float r = 1.0f;
    GetFineTbCtrlRatio(&r);
    return r > 0.0f ? r : 1.0f;
}
void publish(HorizWinRange& at, HorizWinRange v)
{
    Dso_StoreWord(at.head, v.head);
    Dso_StoreWord(at.length, v.length);
}
HorizWinRange read(const HorizWinRange& at)
{
    return {Dso_LoadWord(at.head),
            Dso_LoadWord(at.length)};
}
int fpga_version() { return static_cast<int>(GetFpgaVersionInfo() & 0xFF); }
// The 0xE9 boards with the "[front]" item "1" have their own trigger delays.
bool front_end_one() { return std::strcmp(GetHardwareVersionItemNum(HW_ITEM_FRONT), "1") == 0; }
// The low six bits select the entry, and the 50-entry table leaves indexes 50 to 63 without one;
// these give 0, as does a missing table. For example 70 & 63 = 6 reads entry 6.
int tdc_offset(int tdc)
{
    const int i = tdc & 63;
    // Loaded once, so that the null test and the lookup use the same table even if another thread
    // switches it in between.
    const std::array<std::int32_t, 50>* table = pTdc.load();
    return (table != nullptr && i < 50) ? (*table)[static_cast<std::size_t>(i)] : 0;
}
}  // namespace

int link_horiz_position_event(HorizPositionEvent* table)
{
    p_horiz = table;
    table->HorizCalculate = Horiz_HorizCalculate;
    return 0;
}

HorizPositionEvent* get_horiz_position_event_address()
{
    if (p_horiz == nullptr) {
        std::fprintf(stderr, "horizontal record used before it was linked\n");
        std::exit(EXIT_FAILURE);
    }
    return p_horiz;
}

// Needs the table linked first. The settings are held as pointers, so later changes show through
// them, but the time base is copied because acqTb must describe the frame and not the current
// setting.
void InitHorizPositionEvent()
{
    HorizPositionEvent* h = get_horiz_position_event_address();
    DsoSetup* d = get_dso_address();
    h->pHorizTrigTime = nullptr;  // the 64-bit setup words are 4-byte aligned: read through the accessors
    h->pSpsId = &d->spsId;
    h->pWinTb = &d->horizWinTb.value;
    h->pStoreDepth = &d->acqStoreDepth.value;
    h->pScan = &d->acqScan.value;
    h->acqTb = d->horizTb.value;
    h->win = HorizDispWin{};
    // Sends the window bar back to the settings until the next frame has been calculated.
    s_barOfFrame.store(false);
}

// The frame's time base and format are written per frame by the acquisition
// thread and read by key handlers and the menus: taken whole.
int Dso_GetAcqTB() { return Dso_LoadWord(hp().acqTb); }
int Dso_GetDispTB() { return Dso_GetWindowTBID(); }
int Dso_GetAcqFDAT() { return Dso_LoadWord(hp().fdat); }
std::int64_t Dso_GetAcqHorizTime() { return hp().acqHorizTime; }
std::int64_t Dso_GetDispHorizTime() { return Dso_GetHorizTrigtime(); }
// Written by key handlers and by the acquisition thread per frame: taken whole.
int Dso_GetAcqFineTB() { return Dso_LoadWord(hp().acqFineTb); }
void Dso_SetAcqFineTB(int id) { Dso_StoreWord(hp().acqFineTb, id); }
int Horiz_GetDispUnitDivDotNum() { return m_dispUnitDivDotNum; }
int Horiz_GetDispUnitLineDotNum() { return m_dispUnitLineDotNum; }
int Horiz_GetDispTotalDotNum() { return m_lcdDisptotalDotNum; }
int Horiz_GetSoftDitheringDotNum() { return m_softDitheringRangeNum; }
std::int64_t Horiz_GetValidAcqDataN_Run() { return s_HorizWinParam.validAcq; }
int Horiz_GetValidDispDataN_Run() { return s_HorizWinParam.dispLen; }
int Horiz_GetDispAcqDataHead() { return s_iValidDispAcqDataPos; }
int Horiz_CheckWinChg()
{
    // Before the first frame the bar follows the settings: their change is the window's.
    return s_WinChgFlag.load() != 0 || (!s_barOfFrame.load() && Check_WinBarChange() != 0) ? 1 : 0;
}
// Horiz_CheckWinChg leaves the flag set, so without this call the same change would be reported
// again.
void Horiz_ResetWinChgFlag() { s_WinChgFlag.store(0); }

int check_is_max_zoom_reached() { return flag_max_zoom_reached; }
double Horiz_GetInterpolateRate() { return inter_rate; }
void HorizOpt_SetTdc(const std::array<std::int32_t, 50>* table) { pTdc.store(table); }
int Horiz_GetTdcOffsetPs(int tdc) { return tdc_offset(tdc); }
// A table holding only zeros corrects nothing and counts as not in use.
int Horiz_TdcTableInUse()
{
    const std::array<std::int32_t, 50>* table = pTdc.load();
    return table != nullptr && std::any_of(table->begin(), table->end(), [](std::int32_t v) { return v != 0; }) ? 1 : 0;
}

// Equivalent time merges its frames into one 4000-point record.
static bool whole_record_shown() { return CheckIsModeFFT() || Tdc_CheckCreateTdcFlag() || Kenerl_CheckEqualAcqOpt(); }

// Rounds the sample count up to the next display length, so 2000 samples give 3200 points. Counts
// above 3200 are kept as they are, and merged or FFT records have a fixed 4000.
int Horiz_GetDispDataLenRun(std::int64_t n)
{
    if (whole_record_shown()) return 4000;
    if (n <= 800) return 800;
    if (n <= 1600) return 1600;
    if (n <= 3200) return 3200;
    return static_cast<int>(n);
}

// Limits how many time base steps the window may zoom into a frame; longer records allow more.
// With 4000 samples the limit is 9 steps, so a frame at 20 shown at 8 is held at 11.
int Horiz_CalcDispTbDownLimit(std::int64_t n, int dispTB, int acqTB)
{
    const int L = n <= 4000 ? 9 : (n <= 40000 ? 12 : (n <= 800000 ? 15 : 18));
    flag_max_zoom_reached = 0;
    if (acqTB - dispTB > L) {
        // The limited id is written back to the setting, so the setting and the picture agree.
        Dso_SetWindowTBID(acqTB - L);
        flag_max_zoom_reached = 1;
        return acqTB - L;
    }
    return dispTB;
}

// Limits zooming out; the fewer samples there are, the more steps are allowed. With 4000 samples
// the limit is 15, so a frame at 10 asked for 30 is shown at 25. Unlike the lower limit, this
// leaves the setting alone.
int Horiz_CalcDispTbUpLimit(std::int64_t n, int dispTB, int acqTB)
{
    const int U = n < 100 ? 21 : (n < 1000 ? 18 : (n < 10000 ? 15 : (n < 100000 ? 12 : 9)));
    return std::min(dispTB, acqTB + U);
}

// Derives window samples and display points from the ratio of the two time bases. Zooming in
// scales both by the same ratio, so their proportion, and with it the need to interpolate, stays
// the same apart from truncation. Zooming out enlarges the sample count and derives the points
// from it.
void WHoriz_GetDispDataLen(int dispTB, int acqTB, int dispLen, std::int64_t validAcq, std::int32_t* win, std::int32_t* disp)
{
    const int fine = Dso_GetAcqFineTB();
    if (dispTB == acqTB) {
        const float r = fine_tb_ratio();
        *disp = static_cast<std::int32_t>(static_cast<float>(dispLen) / r);
        *win = static_cast<std::int32_t>(static_cast<float>(validAcq) / r);
    } else if (dispTB < acqTB) {
        const int t = Horiz_CalcDispTbDownLimit(validAcq, dispTB, acqTB);
        const float r = static_cast<float>(TB(t, Dso_GetFineTbId())) / static_cast<float>(TB(acqTB, fine));
        *disp = static_cast<std::int32_t>(static_cast<float>(dispLen) * r);
        *win = static_cast<std::int32_t>(static_cast<float>(validAcq) * r);
    } else {
        // The frame's fine id is used on both sides here, whereas zooming in uses the window's own
        // fine id for the numerator. A window of at least the store depth gets one point per
        // sample; a smaller one is rounded up to a display length.
        const int t = Horiz_CalcDispTbUpLimit(validAcq, dispTB, acqTB);
        *win = static_cast<std::int32_t>(static_cast<float>(validAcq) *
                                         (static_cast<float>(TB(t, fine)) / static_cast<float>(TB(acqTB, fine))));
        *disp = *win >= Store_GetStoreDepthLib() ? *win : Horiz_GetDispDataLenRun(*win);
    }
}

// Trigger delay by trigger type for versions 0xE8 and 0xE9. Versions 0xEA and 0xEB get 0 here
// because their rows in Calc_GetFixTrigOff already depend on the type.
std::int64_t Calc_GetTrigTimeOffsetForTrigType()
{
    static constexpr std::array<std::int64_t, 5> e9Front{4400, 0, -30300, -16800, -57000};
    static constexpr std::array<std::int64_t, 5> e9{800, 0, -7400, -7400, -23600};
    static constexpr std::array<std::int64_t, 5> e8{700, 0, -9000, -9000, -17000};
    const int type = Dso_GetTrigType();
    if (type < 0 || type > 4) return 0;
    switch (fpga_version()) {
    case 0xE9: return (front_end_one() ? e9Front : e9)[static_cast<std::size_t>(type)];
    case 0xE8: return e8[static_cast<std::size_t>(type)];
    default: return 0;
    }
}

// Fixed trigger delay for the acquisition path. For 0xEA and 0xEB the trigger type picks the row;
// 0xE8 and 0xE9 have one row for all types. Type 2 on 0xEA with the filter valid, a long store and
// a single channel takes column 3 and gives -8600.
std::int64_t Calc_GetFixTrigOff(int filt, int c125, int single)
{
    using Row = std::array<std::int64_t, 8>;
    static constexpr std::array<Row, 5> ea{{{130000, 0, 16200, 15800, 18000, 14400, 18500, 14200},
                                            {0, 0, 0, 0, 0, 0, 0, 0},
                                            {130000, 0, -8600, -8600, -12000, -5100, -4500, -5800},
                                            {-50000, 0, -14200, -11000, -15000, -5400, -7500, -6000},
                                            {-50000, 0, -46200, -46200, -44500, -36800, -44000, -36800}}};
    static constexpr std::array<Row, 5> eb{{{-50000, 0, 3800, 3800, 4000, 4200, 6100, 5200},
                                            {0, 0, 0, 0, 0, 0, 0, 0},
                                            {-50000, 0, -7800, -7800, -6800, -4300, -4500, -4400},
                                            {-50000, 0, -10600, -10600, -9800, -7900, -7500, -7300},
                                            {-50000, 0, -48600, -48600, -48500, -20700, -46000, -20800}}};
    static constexpr Row e9Front{-120000, 0, -2400, 8400, 0, 0, 0, -6400};
    static constexpr Row e9{5000, 1000, 4400, 4400, 3500, 5000, 5000, 4300};
    static constexpr Row e8{5000, 1000, 2000, 2000, 3500, 5000, 5000, 4300};
    const int type = Dso_GetTrigType();
    if (type < 0 || type > 4) return 0;
    // Column: L1..L8.
    int col;
    // Without the filter only the 125 MS/s state matters, and with a long store only the channel
    // count. A short store uses both, which gives columns 4 to 7.
    if (!filt) col = c125 ? 1 : 0;
    else if (!Fpga_CheckIsShortStore()) col = single ? 3 : 2;
    else if (!single) col = c125 ? 5 : 4;
    else col = c125 ? 7 : 6;
    const auto c = static_cast<std::size_t>(col);
    switch (fpga_version()) {
    case 0xEA: return ea[static_cast<std::size_t>(type)][c];
    case 0xEB: return eb[static_cast<std::size_t>(type)][c];
    case 0xE9: return front_end_one() ? e9Front[c] : e9[c];
    case 0xE8: return e8[c];
    default: return 0;
    }
}

// Extra delay by data format, added by win_param only when the filter is valid. Only formats 6 to
// 8 also depend on the trigger source.
std::int64_t Calc_GetFilterOffset()
{
    const int f = GetAcqPrevFDAT();
    if (f >= 3 && f <= 5) return -50800;
    if (f >= 6 && f <= 8) return GetTrigSrc() == 1 ? -23000 : -24200;
    if (f == 9 || f == 10) return -12700;
    return 0;
}



// Turns a trigger position in line units, counted from the centre, into a dot offset. With 3200
// dots and 4 per unit, position 0 gives 1600 and position 100 gives 4 * (400 - 100) = 1200.
int Horiz_ConvertTrigHorizPosToDispHead(int position)
{
    const int u = m_dispUnitLineDotNum;
    if (u == 0) return 0;
    return u * ((m_lcdDisptotalDotNum / u) / 2 - position);
}

namespace {
// The window of a frame with the snapshot words h, shown at the window time base dispTB.
HorizWinParam win_param(const HorizPositionEvent& h, int dispTB)
{
    // Time base and format come from the words passed in, not from the current settings, so the
    // same calculation serves a real frame and the imagined one in Horiz_GetWinInfo.
    const int acqTB = h.acqTb;
    const int fdat = h.fdat;
    const std::int64_t T = Dso_GetHorizTrigtime();
    const std::int64_t A = h.acqHorizTime;
    const std::int64_t typeOff = Calc_GetTrigTimeOffsetForTrigType();
    const int c125 = FPGA_CheckOneChipIs125MSpsPrev();
    const int filt = CheckFilterValid(acqTB);
    HorizWinParam w;
    w.centre = h.acqPoints / 2;
    w.ts = Calc_FpgaTs(nullptr, acqTB, fdat);
    // For example a time base value of 2000000 with a sample interval of 10000 gives 4000 samples.
    // An interval of 0 gives no samples instead of a division by zero.
    w.validAcq = w.ts > 0 ? TB(acqTB, 0) * 20 / w.ts : 0;
    w.dispLen = Horiz_GetDispDataLenRun(w.validAcq);
    // The FFT works on the frame as acquired, so any window zoom is ignored.
    if (CheckIsModeFFT()) dispTB = acqTB;
    WHoriz_GetDispDataLen(dispTB, acqTB, w.dispLen, w.validAcq, &w.win, &w.disp);
    w.timeDiff = T - A;
    // Only the part of the trigger time below one step of 8000 or 10000 counts. The remainder
    // keeps the sign of the time: -12000 % 10000 is -2000.
    std::int64_t off = A % (c125 ? 8000 : 10000);
    off += Calc_GetFixTrigOff(filt, c125, CheckInputIsSingleCh(fdat));
    if (filt) off += Calc_GetFilterOffset();
    off += w.timeDiff + typeOff;
    // Only an interpolated window keeps a dithering reserve. Lowering the offset moves the start
    // of the interpolation to the left by that time.
    if (w.win < w.disp) off -= Calc_GetHorizMdfVal();
    w.trigOff = off;
    return w;
}

// Screen columns the window spans: total = disp x W / 800.
int total_columns(const HorizWinParam& w)
{
    // 4000 points on a 640-column screen give 3200 columns. From 1000000 points on, the division
    // comes first, which drops a remainder of up to 799 points.
    const int W = win_width();
    return w.disp <= 999999 ? static_cast<int>(static_cast<std::int64_t>(w.disp) * W / 800) : (w.disp / 800) * W;
}

// For the window bar, the part of a record of R samples on the screen that
// the calculation of a frame gives, shown at its own time base (so it
// interpolates exactly when the record is shorter than the screen).
HorizWinRange bar_window(const HorizWinParam& w, int R, int tdcOff)
{
    const int W = win_width();
    const int total = total_columns(w);
    const std::int64_t ts = w.ts > 0 ? w.ts : 1;
    if (w.validAcq < w.dispLen && w.win < w.disp) {
        // Stays in its reset state when the window holds no samples, which also avoids an
        // interpolation step of 0.
        InterpParam interp{};
        if (w.win > 0) {
            const float fWin = static_cast<float>(static_cast<std::int64_t>(w.win) * W / 800);
            const float s = static_cast<float>(tdcOff - w.trigOff) / static_cast<float>(ts);
            // One sample is 400 phase units. A window of 400 samples over 800 points gives step
            // 200, so each column advances half a sample.
            const int step = static_cast<int>(static_cast<std::int64_t>(w.win) * 400 / w.disp);
            WHoriz_CalInterpolateParam(&interp, static_cast<float>(w.centre) - s - fWin / 2.0f, step, R,
                                       static_cast<int>(fWin), total);
        }
        return {interp.startSample - static_cast<std::int32_t>(Calc_GetHorizMdfVal() / ts), interp.winSamples};
    }
    // Without interpolation the head is in whole samples and may be negative; tdcOff plays no
    // part. The length is at least 1.
    return {static_cast<std::int32_t>(w.centre - (total >> 1) + w.trigOff / ts), std::max(total, 1)};
}

}  // namespace

// Must run before Horiz_DispWinPos, which reads s_HorizWinParam and the dots per division set
// here. The length is divided into 20 divisions of 40 units each.
void Horiz_DispWinChg()
{
    HorizWinParam& w = s_HorizWinParam;
    w = win_param(hp(), Dso_GetWindowTBID());
    m_dispUnitDivDotNum = w.dispLen / 20;
    m_dispUnitLineDotNum = m_dispUnitDivDotNum / 40;
}

// Either pointer may be null when the caller wants only one range.
void Horiz_GetWinInfo(HorizWinRange* window, HorizWinRange* record)
{
    HorizWinRange shown = read(s_barWindow);
    HorizWinRange whole = read(s_barRecord);
    if (!s_barOfFrame.load()) {
        // No frame since start-up (started stopped, or waiting for the first
        // trigger): the window a frame taken now would have.
        HorizPositionEvent now{};
        // Using the window's time base as the frame's means no zoom applies, and the current
        // trigger time makes the time difference 0.
        now.acqTb = Dso_GetWindowTBID();
        now.fdat = Acq_FdatOfNextFrame();
        now.acqHorizTime = Dso_GetHorizTrigtime();
        now.acqPoints = Store_GetAcqDepthLib();
        // There is no measured trigger fraction without a frame, so its correction is 0.
        shown = bar_window(win_param(now, now.acqTb), now.acqPoints, 0);
        whole = {0, now.acqPoints};
    }
    if (window != nullptr) *window = shown;
    if (record != nullptr) *record = whole;
}

// Describes how to produce outTotal columns from n samples starting at the fractional position pos
// in a record of R samples, leaving out columns that lie beyond its ends.
void WHoriz_CalInterpolateParam(InterpParam* p, float pos, int step, int R, int n, int outTotal)
{
    const float fn = static_cast<float>(n);
    const float fR = static_cast<float>(R);
    *p = InterpParam{};
    p->winSamples = n;
    p->step = step;
    // The window misses the record altogether, or the step cannot be divided by: only winSamples
    // and step are filled in.
    if (pos < -fn || pos > fR || step <= 0) return;
    if (pos < 0.0f) {
        // Columns left empty before the first sample. Starting at -10 with step 200, 10 * 400 /
        // 200 = 20 columns are skipped.
        p->lead = static_cast<std::int32_t>(-pos * 400.0f / static_cast<float>(step));
        p->outCount = outTotal - p->lead;
        return;
    }
    p->startSample = static_cast<std::int32_t>(pos);
    // The fraction of the start position in phase units: position 12.5 gives sample 12 and phase
    // 200.
    p->startPhase = static_cast<std::int32_t>((pos - static_cast<float>(p->startSample)) * 400.0f);
    // A window running past the end is cut to the columns the remaining samples fill. With R 4000,
    // position 3990 and step 200 that is 20 columns.
    p->outCount = pos <= fR - fn ? outTotal : static_cast<std::int32_t>((fR - pos) * 400.0f / static_cast<float>(step));
}

// Intersects the window with samples 0 to R - 1. Head -100 with length 3200 in a record of 4000
// becomes head 0 and length 3100; a window wholly outside gets length 0.
void WHoriz_CalculateValidWin(HorizDispWin* w, int R)
{
    w->validHead = std::max(w->head, 0);
    w->validLength = std::min(w->head + w->length - 1, R - 1) - w->validHead + 1;
    if (w->validLength < 0) w->validLength = 0;
}

// Turns the values of Horiz_DispWinChg into the caller's record. With fewer samples than points it
// sets up interpolation, where head and length count output columns; otherwise they count samples
// of the record.
void Horiz_DispWinPos(std::int32_t* interpOn, HorizDispWin* rec)
{
    HorizPositionEvent& h = hp();
    HorizWinParam& w = s_HorizWinParam;
    const int W = win_width();
    const int R = h.acqPoints;
    const int total = total_columns(w);
    m_lcdDisptotalDotNum = total;
    // A window without samples reports a rate of 1 instead of dividing by zero.
    inter_rate = w.win != 0 ? static_cast<double>(w.disp) / w.win : 1.0;
    const std::int64_t ts = w.ts > 0 ? w.ts : 1;
    const int tdcOff = tdc_offset(h.tdc);
    if (w.disp > w.win && w.win > 0) {
        // The share of the window's samples that fits the visible width, which shrinks with the
        // menu shown: 400 samples at 640 columns become 320.
        const float fWin = static_cast<float>(static_cast<std::int64_t>(w.win) * W / 800);
        // The trigger shift in samples, kept fractional so that the picture can move by less than
        // one sample.
        const float s = static_cast<float>(tdcOff - w.trigOff) / static_cast<float>(ts);
        const int step = static_cast<int>(static_cast<std::int64_t>(w.win) * 400 / w.disp);
        const float pos = static_cast<float>(w.centre) - s - fWin / 2.0f;
        // The dithering reserve converted from time to columns, using the larger of the two time
        // base ids. The lower bound of 1 keeps the divisor from being 0.
        m_softDitheringRangeNum = static_cast<int>((Calc_GetHorizMdfVal() * m_dispUnitDivDotNum) /
                                                   std::max<std::int64_t>(TB(std::max(h.acqTb, Dso_GetWindowTBID()), 0), 1));
        // Asks for the reserve on both sides of the screen. The visible part therefore starts
        // after the first reserve, and both are taken off the valid length again.
        WHoriz_CalInterpolateParam(&rec->interp, pos, step, R, static_cast<int>(fWin), total + 2 * m_softDitheringRangeNum);
        rec->head = m_softDitheringRangeNum;
        rec->length = total;
        rec->validHead = rec->interp.lead + m_softDitheringRangeNum;
        rec->validLength = rec->interp.outCount - 2 * m_softDitheringRangeNum;
        rec->startOffset = 32;
        if (interpOn != nullptr) Dso_StoreWord(*interpOn, 1);
        s_iValidDispAcqDataPos = rec->interp.startSample;
    } else {
        float f;
        // Above time base 8 the fraction comes from the sample count after the trigger, at or
        // below it from the measured trigger delay.
        if (h.acqTb > 8)
            f = static_cast<float>(static_cast<double>(h.dataCntAfterTrig - Sync_GetTrigCntAcq()) * 2000000.0 /
                                   static_cast<double>(std::max<std::int64_t>(TB(h.acqTb, 0), 1)));
        else
            f = static_cast<float>(tdcOff) / static_cast<float>(ts);
        // This bound keeps startOffset in range. With at most 24 added from the table, r lies
        // between -8 and 32, so 32 - r lies between 0 and 40.
        f = std::clamp(f, -8.0f, 8.0f);
        int r = static_cast<int>(std::lround(f));
        // Clamped to the six rows of the offset table.
        const int depth = std::clamp(Dso_GetStoreDepthID(), 0, 5);
        if (h.acqTb >= 0 && h.acqTb < 32)
            r += s_iWaveHorizOffset[static_cast<std::size_t>(depth)][static_cast<std::size_t>(h.acqTb)];
        const std::int64_t shift = w.trigOff / ts;
        // May be negative or run past the record. The valid head and length computed next hold the
        // part that has samples.
        rec->head = static_cast<std::int32_t>(w.centre - (total >> 1) + shift);
        rec->length = std::max(total, 1);
        WHoriz_CalculateValidWin(rec, R);
        rec->startOffset = CheckIsScanAcq() ? 0 : 32 - r;
        if (interpOn != nullptr) Dso_StoreWord(*interpOn, 0);
        s_iValidDispAcqDataPos = rec->validHead;
    }
    // The window bar: the whole record, and the part of it on the screen in
    // samples (while interpolating, from the first interpolated sample less
    // the dithering reserve).
    HorizWinRange barWindow{rec->head, rec->length};
    if (w.validAcq < w.dispLen && w.win < w.disp)
        barWindow = {rec->interp.startSample - static_cast<std::int32_t>(Calc_GetHorizMdfVal() / ts), rec->interp.winSamples};
    publish(s_barWindow, barWindow);
    publish(s_barRecord, {0, R});
    s_barOfFrame.store(true);
    // Compared before the two values are overwritten below. The flag is only raised here, so a
    // change seen in one frame survives later frames without one until the bar clears it.
    if (w.trigOff != s_i64DispHorizOff || w.win != s_iDispAcqDataN_Curr || Check_WinBarChange()) s_WinChgFlag.store(1);
    s_i64DispHorizOff = w.trigOff;
    s_iDispAcqDataN_Curr = w.win;
}

// The hook run for a frame. The order matters: the window position is computed from the parameters
// of the first call, and the display length from the results of both.
void Horiz_HorizCalculate(std::int32_t* interpOn, HorizDispWin* rec)
{
    Horiz_DispWinChg();
    Horiz_DispWinPos(interpOn, rec);
    // A whole record is drawn over its full window, other frames only over the part that has
    // samples.
    rec->dispLength = whole_record_shown() ? s_HorizWinParam.win : rec->validLength;
    // The display reads the window through its published positions.
    WDisp_PublishWinPos(g_dispWindows.mainDisp, {rec->head, rec->length});
    WDisp_PublishWinPos(g_dispWindows.mainData, {rec->validHead, rec->validLength});
}

namespace {
FFTHorizEvent* p_fftHoriz = nullptr;

// Maps a position in 640 screen columns onto 1024 spectrum points, with position 0 in the middle
// at 512. For a width of 512, position 160 gives 256 - 256 + 512 = 512. The head is not clipped
// here.
FFTDispWin fft_window(int pos, int zoom)
{
    FFTDispWin w{};
    // The zoom id is checked against the four widths before it is used as an index.
    w.length = iFFTWinWidth[static_cast<std::size_t>(Dso_CheckedIndex(zoom, 4, 0))];
    w.head = (pos * 1024) / 640 - w.length / 2 + 512;
    return w;
}
}  // namespace

// Clears the whole table, so InitFFTHorizEvent has to run afterwards or its pointers would be
// lost.
int link_fft_horiz_event(FFTHorizEvent* table)
{
    p_fftHoriz = table;
    *table = FFTHorizEvent{};
    table->FFTHorizCal = WHoriz_FFTHorizCal;
    return 0;
}

void InitFFTHorizEvent(FFTHorizEvent* table)
{
    DsoSetup& d = *get_dso_address();
    table->pPos = &d.mathFftHorizPos.value;
    table->pZoom = &d.mathFftFactor.value;
    table->win = FFTDispWin{};
}

// Gives only the unclipped head and length. It leaves the valid fields untouched and publishes
// nothing, so it can be asked without affecting the display.
void WHoriz_GetFFTDispWin(FFTDispWin* win)
{
    if (win == nullptr) return;
    const FFTDispWin w = fft_window(Dso_GetFFTHorizPos(), Dso_GetFFTXn());
    win->head = w.head;
    win->length = w.length;
}

// Computes the same window, clips it to the spectrum and publishes both ranges.
void WHoriz_FFTHorizCal(FFTDispWin* win)
{
    if (win == nullptr) return;
    const FFTDispWin w = fft_window(Dso_GetFFTHorizPos(), Dso_GetFFTXn());
    win->head = w.head;
    win->length = w.length;
    const int first = std::max(w.head, 0);
    // Point 1023 is the last one. Head -256 with length 1024 ends at 767, which leaves 768 valid
    // points from 0.
    const int last = std::min(w.head + w.length - 1, 1023);
    win->validHead = first;
    // A window wholly outside the spectrum would give a negative count and is reported as empty.
    win->validLength = std::max(last - first + 1, 0);
    // The display reads the spectrum's window through its published positions.
    WDisp_PublishWinPos(g_dispWindows.fftDisp, {win->head, win->length});
    WDisp_PublishWinPos(g_dispWindows.fftData, {win->validHead, win->validLength});
}
