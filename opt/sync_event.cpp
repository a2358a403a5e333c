/*
 * Turns the current scope settings into an acquisition format, a sample-rate divider and trigger
 * counters, and programs the FPGA and the analog switches with them. link_sync_event has to come
 * first, then InitSyncEvent, which fills the shared table, caches its pointers and does the first
 * full run. After that RunSyncAcqParam repeats the whole chain: load the depth profile, choose the
 * format (the FDAT number), derive rate mode and store type from it, switch the hardware, then set
 * divider and counters. The results stay in file statics that the getters read.
 */
#include "opt/sync_event.h"

#include <time.h>

#include "init/dso.h"
#include "opt/key_disp_mode.h"
#include "opt/autocheck_param.h"
#include "opt/calculation_dac_volt.h"
#include "opt/fpga_event.h"
#include "opt/io_event.h"
#include "opt/store_depth.h"
#include "opt/wave_acq_event.h"
#include "opt/wave_color.h"

SyncEvent e_sync;

namespace {
// Cached from the table by InitSyncEventParam; until then fpga() and io() fall back to the global
// addresses.
IoEvent* p_io = nullptr;
FpgaEvent* p_fpga = nullptr;
std::int32_t* p_acq_param = nullptr;
const std::int8_t** pt_pt_admodify = nullptr;
AutoCheckParam* p_chkparam = nullptr;
SyncEvent* p_sync = nullptr;

int sys_max_sps = 1;
int m_fpgaSpsMode = FPGA_SPS_DIV;
int m_FSTID = FSTID_DIV;
std::uint32_t s_setDivFreqCnt = 0;
TrigCounters s_trigCnt{};
std::int64_t s_iFpgaTs = 1000;

// nanosleep writes the time left back into ts, so a sleep cut short by a signal goes on with the
// remainder instead of starting over. us must not be negative.
void sleep_us(long us)
{
    timespec ts{us / 1000000, (us % 1000000) * 1000};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

// The shown traces as the format choice sees them; in XY the math trace counts as shown.
struct Shown {
    bool ch1, ch2, math;
    // The math trace needs both inputs, so it forces a two-channel format even if one or both
    // channels are hidden.
    bool both() const { return math || (ch1 && ch2); }
    bool ch1Only() const { return ch1 && !ch2 && !math; }
    bool ch2Only() const { return ch2 && !ch1 && !math; }
};
Shown shown_traces()
{
    return {CheckChWaveShow(0) != 0, CheckChWaveShow(1) != 0, CheckChWaveShow(2) != 0 || CheckIsModeXY() != 0};
}

FpgaEvent& fpga() { return p_fpga != nullptr ? *p_fpga : *get_fpga_event_address(); }
IoEvent& io() { return p_io != nullptr ? *p_io : *get_io_event_address(); }

// Rows of the 2-4-8 divider series by depth group.
constexpr std::array<std::uint32_t, 22> kDiv0to3{1, 3, 9, 19, 39, 99, 199, 399, 999, 1999, 3999,
                                                 9999, 19999, 39999, 99999, 199999, 399999, 999999,
                                                 1999999, 3999999, 9999999, 19999999};
// Entries are the division ratio minus one, since Sync_SamplePeriodPs multiplies by the entry plus
// one. The second entry here, 4, means a ratio of 5 and a period of 50000 ps, where the other two
// rows have 3, a ratio of 4.
constexpr std::array<std::uint32_t, 22> kDiv4{1, 4, 9, 19, 49, 99, 199, 499, 999, 1999, 4999,
                                              9999, 19999, 49999, 99999, 199999, 499999, 999999,
                                              1999999, 4999999, 9999999, 19999999};
// The third entry is 7, a ratio of 8, where the other rows divide by 10.
constexpr std::array<std::uint32_t, 22> kDiv5{1, 3, 7, 19, 39, 79, 199, 399, 799, 1999, 3999,
                                              7999, 19999, 39999, 79999, 199999, 399999, 799999,
                                              1999999, 3999999, 7999999, 19999999};
}  // namespace

// Resets the table to its defaults, so linking again drops the pointers InitSyncEvent stored and
// that call has to follow once more. Both callbacks ignore their second argument and return the
// first.
int link_sync_event(SyncEvent* table)
{
    p_sync = table;
    *table = SyncEvent{};
    table->initParam = [](int a, int) { InitSyncEventParam(); return a; };
    table->runSync = [](int a, int) { RunSyncAcqParam(); return a; };
    return 0;
}

SyncEvent* get_sync_event_address()
{
    if (p_sync == nullptr) Dso_FatalStop("((void *)0) != p_sync", __FILE__, __LINE__, __func__);
    return p_sync;
}

// The table gets addresses of the setup fields, not copies, so later setting changes show through
// it. It must be complete before InitSyncEventParam copies and checks the pointers, and that in
// turn must precede the first RunSyncAcqParam.
void InitSyncEvent()
{
    SyncEvent* s = get_sync_event_address();
    DsoSetup* d = get_dso_address();
    s->io = get_io_event_address();
    s->fpga = get_fpga_event_address();
    s->calculate = get_calculation_manage_address();
    s->pSpsId = &d->spsId;
    s->pStoreDepth = &d->acqStoreDepth.value;
    s->pAcqMode = &d->acqMode.value;
    AcqWaveEvent* acq = get_acq_wave_event_address();
    s->ppLaneOffset = &acq->pLaneOffset;
    s->pFdat = &acq->fdat;
    InitSyncEventParam();
    // The acquisition parameters are computed once here, before any setting changes.
    RunSyncAcqParam();
}

void InitSyncEventParam()
{
    SyncEvent* s = get_sync_event_address();
    p_io = s->io;
    p_fpga = s->fpga;
    p_acq_param = s->pStoreDepth;
    pt_pt_admodify = s->ppLaneOffset;
    // Unlike the pointers around it this is a copied value; it changes only when
    // InitSyncEventParam runs again.
    sys_max_sps = s->pSpsId != nullptr ? *s->pSpsId : 1;
    p_chkparam = get_autocheck_param_address();
    if (p_io == nullptr) Dso_FatalStop("((void *)0) != p_io", __FILE__, __LINE__, __func__);
    if (p_fpga == nullptr) Dso_FatalStop("((void *)0) != p_fpga", __FILE__, __LINE__, __func__);
    if (p_acq_param == nullptr) Dso_FatalStop("((void *)0) != p_acq_param", __FILE__, __LINE__, __func__);
}

// Formats run 0 to 2 for 100M, 3 to 5 for 250M and 6 to 8 for 500M, each in the order channel 1,
// channel 2, both. 9 and 10 are channel 1 and channel 2 at 1G. Anything outside 3 to 10 is taken
// as the divided mode.
void ConverToFpgaSpsMode(int* out, int fdat)
{
    if (fdat >= 3 && fdat <= 5) *out = FPGA_SPS_250M;
    else if (fdat >= 6 && fdat <= 8) *out = FPGA_SPS_500M;
    else if (fdat == 9 || fdat == 10) *out = FPGA_SPS_1G;
    else *out = FPGA_SPS_DIV;
}

// 250M and 500M share the interleaved type, while 1G has one type per channel. The result also
// serves as a row index into the calibration tables, so each value must have a row there.
void ConverToFpgaStoreType(int* out, int fdat)
{
    if (fdat >= 3 && fdat <= 8) *out = FSTID_INTERLEAVE;
    else if (fdat == 9) *out = FSTID_CH1_FULL;
    else if (fdat == 10) *out = FSTID_CH2_FULL;
    else *out = FSTID_DIV;
}

// Format 8 enables both channels and 9 only channel 1. An unknown format or channel counts as
// disabled.
int CheckChAcqIsEnable(int ch, int fdat)
{
    switch (ch) {
    case 0: return (fdat == 0 || fdat == 2 || fdat == 3 || fdat == 5 || fdat == 6 || fdat == 8 || fdat == 9) ? 1 : 0;
    case 1: return (fdat == 1 || fdat == 2 || fdat == 4 || fdat == 5 || fdat == 7 || fdat == 8 || fdat == 10) ? 1 : 0;
    default: return 0;
    }
}

int CheckInputIsSingleCh(int fdat) { return (CheckChAcqIsEnable(0, fdat) + CheckChAcqIsEnable(1, fdat)) == 1 ? 1 : 0; }

// The acquisition thread narrows the format per alternate-trigger frame while
// the key thread's filter job reads it before its pause, without the
// frame-stack mutex: the word is taken and stored whole.
void Sync_SetFDATOnlyAcq(std::int32_t* fdat, int ch)
{
    // Read once, so that all range tests judge the same value. The rate class is kept except for
    // 1G, which drops to 500M: format 8 with channel 1 becomes 7, and so does 10. Values outside 0
    // to 10 are left alone.
    const int f = Dso_LoadWord(*fdat);
    const int second = ch != 0 ? 1 : 0;
    if (f >= 0 && f <= 2) Dso_StoreWord(*fdat, 0 + second);
    else if (f >= 3 && f <= 5) Dso_StoreWord(*fdat, 3 + second);
    else if (f >= 6 && f <= 10) Dso_StoreWord(*fdat, 6 + second);
}

// There is no two-channel 1G format, so 9 and 10 widen to the 500M pair. An unknown format gives
// the 100M pair.
int Sync_RestoreFDATToDoubleAcq(int fdat)
{
    if (fdat >= 3 && fdat <= 5) return FDAT_DUAL_250M;
    if (fdat >= 6 && fdat <= 10) return FDAT_DUAL_500M;
    return FDAT_DUAL_100M;
}

int Sync_FDATToDoubleAcq() { return Sync_RestoreFDATToDoubleAcq(Sync_CalcFDAT()); }

// Uses the threshold of the loaded profile, so Store_Init must run first after a depth change.
// With no trace shown, or with an unknown depth, the previous format is kept.
int Sync_CalcFDAT()
{
    const int d = Dso_GetStoreDepthID();
    const int P = GetAcqPrevFDAT();
    if (d < 0 || d > 5) return P;
    const int W = Dso_GetWindowTBID();
    const int F = Store_GetOverFreqAcqTB();
    const Shown s = shown_traces();
    // Above the threshold the 100M class is enough at every depth. With the 4K threshold of 8,
    // time base 9 and both channels shown give FDAT_DUAL_100M.
    if (W > F) {
        if (s.both()) return FDAT_DUAL_100M;
        if (s.ch1Only()) return FDAT_CH1_100M;
        if (s.ch2Only()) return FDAT_CH2_100M;
        return P;
    }
    // Per rate class: W = F the 250M class, F - 1 the 500M class, below the 1G class.
    auto by_rate = [&](int at250, int at500, int at1g) { return W == F ? at250 : (W == F - 1 ? at500 : at1g); };
    // Only the 4K depth reaches 1G. With threshold 8 and channel 1 alone, time base 8 gives format
    // 3, 7 gives 6, and 6 or lower gives 9.
    if (d == 0) {
        // In FFT mode the source channel decides, whatever traces are shown; another source falls
        // through to the trace rules.
        if (CheckIsModeFFT()) {
            if (Dso_GetFFTSrc() == 0) return by_rate(3, 6, 9);
            if (Dso_GetFFTSrc() == 1) return by_rate(4, 7, 10);
        }
        if (s.both()) return W == F ? FDAT_DUAL_250M : FDAT_DUAL_500M;
        if (s.ch1Only()) return by_rate(3, 6, 9);
        if (s.ch2Only()) return by_rate(4, 7, 10);
        return P;
    }
    // Longer records stay one class lower: two channels remain at 250M however fast the time base,
    // and a single channel stops at 500M.
    if (s.both()) return FDAT_DUAL_250M;
    if (s.ch1Only()) return W == F ? FDAT_CH1_250M : FDAT_CH1_500M;
    if (s.ch2Only()) return W == F ? FDAT_CH2_250M : FDAT_CH2_500M;
    return P;
}

int Sync_GetFpgaSpsMode() { return m_fpgaSpsMode; }
int Sync_GetFpgaStoreType() { return m_FSTID; }

std::uint32_t Calc_FpgaDivFreqFactor(int W) { return Sync_DivFreqFactorOf(Dso_GetStoreDepthID(), W); }

std::uint32_t Sync_DivFreqFactorOf(int depth, int W)
{
    // B is the first time base that needs division, two above the profile's over-frequency
    // threshold (8 and 10 for 4K, 16 and 18 for 2M). The two sets of numbers have to be changed
    // together.
    int B = 10;
    switch (depth) {
    case 1: B = 12; break;
    case 2: B = 13; break;
    case 3: B = 16; break;
    case 4: B = 17; break;
    case 5: B = 18; break;
    default: break;
    }
    // The 64-bit subtraction cannot overflow even for an extreme W.
    const std::int64_t k = std::int64_t{W} - B;  // W may come from a stored setup
    // Zero means no division. At depth 1, time base 14 gives k = 2 and the factor 9, while time
    // base 11 gives k = -1 and returns 0 here.
    if (k < 0 || k > 21) return 0;
    const auto& row = depth == 4 ? kDiv4 : (depth == 5 ? kDiv5 : kDiv0to3);
    return row[static_cast<std::size_t>(k)];
}

int Sync_GetDivFreqCnt() { return static_cast<int>(s_setDivFreqCnt); }

// The limit of threshold plus two matches the base of the divider table, here applied to the main
// time base: 10 and up for 4K.
int CheckPeakAcqValid() { return (Dso_GetAcqMode() == 1 && GetMainTimeBaseID() >= Store_GetOverFreqAcqTB() + 2) ? 1 : 0; }

void FpgaSel800M1G()
{
    const int W = Dso_GetWindowTBID();
    if ((Fpga_CheckIsShortStore() && W <= 2) || (W <= 8 && CheckIsModeFFT())) Fpga_SetOneChipSpsEQ125M();
    else Fpga_SetOneChipSpsLE100M();
}

int SyncDsoScanSwitch()
{
    const int r = CheckScanAcqCondition() ? 1 : 0;
    Dso_ChangeScanSwitch(r);
    return r;
}

void Sync_ChColorSetup() { Color_ChColorCfg2(0, Dso_GetChColor()); }

void RunSyncAcqParam() { RunSyncAcqParamInSPS(sys_max_sps); }

// The order matters: the profile feeds the format, the format feeds the rate mode and store type,
// and the later steps read those statics.
void RunSyncAcqParamInSPS(int /*spsClass: not used*/)
{
    FpgaEvent& f = fpga();
    const Shown s = shown_traces();                     // 1
    // Sync_CalcFDAT and the trigger counters read the profile, so it has to be loaded before them.
    Store_Init();                                       // 2
    if (CheckIsScanAcq()) ResetAcqScanDataWin();       // 3
    const int fdat = Sync_CalcFDAT();                   // 4
    SetAcqFDAT(fdat);
    ConverToFpgaSpsMode(&m_fpgaSpsMode, fdat);          // 5
    ConverToFpgaStoreType(&m_FSTID, fdat);
    const AutoCheckParam* chk = p_chkparam != nullptr ? p_chkparam : get_autocheck_param_address();
    const auto st = static_cast<std::size_t>(m_FSTID);  // 6
    get_acq_wave_event_address()->pLaneOffset = chk->laneOffset[st].data();
    // The cast below reads one calibration row as an AdLinearSource. This catches a size mismatch
    // only; the field order must be kept equal by hand.
    static_assert(sizeof(chk->adcLinear[0]) == sizeof(AdLinearSource));
    Acq_SetupAcqModelMultAdTable(reinterpret_cast<const AdLinearSource*>(chk->adcLinear[st].data()));
    const int depth = Dso_GetStoreDepthID();            // 7
    if (depth == 0) {
        f.Fpga_SetFpgaShortStore();
    } else {
        // Divided sampling counts as fast only for the 1M and 2M depths; the 500M mode does at
        // each depth handled here.
        const bool fast = (m_fpgaSpsMode == FPGA_SPS_DIV && depth > 3) || m_fpgaSpsMode == FPGA_SPS_500M;
        if (fast) f.Fpga_SetFpgaLongStoreEq500MHz();
        else f.Fpga_SetFpgaLongStoreLe250Mhz();
        const bool ch2Only = !s.ch1 && s.ch2 && !CheckChWaveShow(2) && !CheckIsModeXY();
        if (ch2Only) {
            if (fast) f.Fpga_SetChFullStore(1);
        } else {
            f.Fpga_SetChFullStore(0);
        }
    }
    if (m_fpgaSpsMode == FPGA_SPS_DIV) {                // 8
        f.Fpga_CloseFpgaOverFreqSwitch();
        f.Fpga_CloseFpga125MhzSpsSwitch();
        f.Fpga_SetFpgaFifoToLE100MHzStore();
    } else {
        f.Fpga_OpenFpgaOverFreqSwitch();
        f.Fpga_OpenFpga125MhzSpsSwitch();
        f.Fpga_SetFpgaFifoToOverFreqStore();
    }
    // Must follow step 8, because peak acquisition overrides the switches and FIFO mode just
    // chosen there.
    if (CheckPeakAcqValid()) {                          // 9
        f.Fpga_CloseFpga125MhzSpsSwitch();
        f.Fpga_CloseFpgaOverFreqSwitch();
        f.Fpga_SetFpgaFifoToPeakAcq();
    }
    IoEvent& e = io();                                  // 10
    // Only the 1G formats open a maximum-rate switch, and the other channel's switch is closed
    // with it, so both are never left open.
    if (fdat == FDAT_CH1_1G) {
        e.OpenIoCh1MaxSpsSwitch();
        e.CloseIoCh2MaxSpsSwitch();
    } else if (fdat == FDAT_CH2_1G) {
        e.CloseIoCh1MaxSpsSwitch();
        e.OpenIoCh2MaxSpsSwitch();
    } else {
        e.CloseIoCh1MaxSpsSwitch();
        e.CloseIoCh2MaxSpsSwitch();
    }
    FpgaSel800M1G();                                    // 11
    s_setDivFreqCnt = Calc_FpgaDivFreqFactor(Dso_GetWindowTBID());  // 12
    f.Fpga_SetFgapDivFreqFactor(s_setDivFreqCnt);
    // Comes last because the counters depend on the rate mode and the profile's FPGA count set
    // above.
    CalculateAndSetFpgaTrigCounter();                   // 13
}

// ---- trigger counters and sample period -----------------------------------------

std::int64_t Sync_GetTrigCntAcq() { return s_trigCnt.acq; }
TrigCounters Sync_GetTrigCounters() { return s_trigCnt; }

namespace {
// Stores the trigger time and refreshes its screen arrow together; Calc_FpgaTrigCounter changes
// the time only through here.
void store_trig_time(std::int64_t t)
{
    Dso_SetHorizTrigtime(t);
    Dso_SetTrigHorizDispPos(CalculateTrigtimeDispArrow());
}
}  // namespace

// Counts in clock ticks how much to take before the trigger, how long to delay and how much to
// acquire. If a counter turns negative it is set to zero, the trigger time is moved to the
// matching limit and the sums are redone. The stored trigger time is rewritten too, so this is not
// a pure calculation. Example: short store, mode 0, count 1000, U = 10000, T = 1000000 gives N =
// 250 and tu = 100, so pre = 154, delay = 0, acq = 354.
void Calc_FpgaTrigCounter(TrigCounters* out)
{
    // One tick in picoseconds: 8000 at 125 MHz, 10000 at 100 MHz.
    const std::int64_t U = CheckFpgaIs125MSps() ? 8000 : 10000;
    const std::int64_t TB = GetTimeBaseVal(Dso_GetWindowTBID(), 0);
    std::int64_t T = Dso_GetHorizTrigtime();
    const int M = Sync_GetFpgaSpsMode();
    const bool L = Store_CheckIsLargeStore() != 0;
    const std::int64_t A = Store_GetSetFpgaAcqCnt();
    const std::int64_t Q = Store_GetTBFactor();
    constexpr std::int64_t kMaxT = 30000000000000LL;
    // The limit is 30 seconds in picoseconds; the capped time is stored at once.
    if (T > kMaxT) {
        T = kMaxT;
        store_trig_time(T);
    }
    struct K { std::int64_t k1, k2, k3; };
    constexpr std::array<K, 4> kShort{{{4, 0, 4}, {24, 0, 8}, {16, 0, 16}, {0, 0, 16}}};
    constexpr std::array<K, 4> kLong{{{10, 0, 0}, {18, 0, -4}, {84, 0, -12}, {0, 0, 0}}};
    // An unknown mode is handled as mode 3, which also keeps the index inside the four-row tables.
    const int m = (M >= 0 && M <= 3) ? M : 3;
    const K k = (L ? kLong : kShort)[static_cast<std::size_t>(m)];
    std::int64_t N = 1000;
    // N is a quarter, half or all of the FPGA count, so 1000 gives 250, 500 or 1000. Mode 3 uses D
    // from the time base instead.
    if (m == 0) N = A >> 2;
    else if (m == 1) N = A >> 1;
    else if (m == 2) N = A;

    TrigCounters c{};
    int pass = 0;
    for (; pass < 10; ++pass) {
        std::int64_t Lpre, Ldel, Lacq;
        const std::int64_t tu = T / U;
        if (m == 3) {
            const std::int64_t D = Q != 0 ? TB / Q : 0;
            c.pre = D - tu + k.k1;
            c.delay = tu - D + k.k2;
            c.acq = D + tu + k.k3;
            Lpre = D, Ldel = 0, Lacq = -D;
        } else {
            c.pre = N - tu + k.k1;
            c.delay = tu - N + k.k2;
            c.acq = N + tu + k.k3;
            // The tick positions of T at which pre, delay and acq each reach zero, found by
            // solving the three sums above for tu.
            Lpre = N + k.k1, Ldel = N - k.k2, Lacq = -(N + k.k3);
        }
        // A delay is kept only when the trigger lies beyond the whole pre-trigger span; otherwise
        // it is zero.
        if (T > 0 && c.pre < 0) c.pre = 0;
        else c.delay = 0;
        // With no pre-trigger part, delay and acq are worked out afresh from half the trigger
        // time. In the short mode 0 case with N = 250, U = 10000, T = 10000000 and TB = 1000000, H
        // / U is 500, so delay = 1015 - 250 + 500 = 1265 and acq = 250 + 500 + 4 = 754.
        if (c.pre == 0) {
            const std::int64_t H = T / 2;
            const std::int64_t V = TB / 40;
            if (m == 3) {
                c.delay = (406 * V) / U - TB / 1000 + H / U + k.k2;
                c.acq = TB / 1000 + H / U + k.k3;
            } else {
                c.delay = (406 * V) / U - N + H / U + k.k2;
                c.acq = N + H / U + k.k3;
            }
        }
        // One counter is corrected per pass, acq first. With N = 250 in short mode 0, T = -3000000
        // gives acq = -46; T moves to -2540000, and the next pass yields acq = 0 and stops.
        if (c.acq < 0) {
            c.acq = 0;
            T = U * Lacq;
        } else if (c.pre < 0) {
            c.pre = 0;
            T = U * Lpre;
        } else if (c.delay < 0) {
            c.delay = 0;
            T = U * Ldel;
        } else {
            break;
        }
    }
    // The tenth pass counts as run out, whether or not it stopped normally.
    if (pass >= 9) T = 0;
    store_trig_time(T);
    *out = c;
}

void CalculateAndSetFpgaTrigCounter()
{
    Calc_FpgaTrigCounter(&s_trigCnt);
    FpgaEvent& f = fpga();
    // Each counter goes out as 32 low and 16 high bits, so 0x100000005 is sent as 5 and 1. Bits
    // above 48 are dropped.
    auto lo = [](std::int64_t v) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) & 0xFFFFFFFFu); };
    auto hi = [](std::int64_t v) { return static_cast<std::uint16_t>((static_cast<std::uint64_t>(v) >> 32) & 0xFFFFu); };
    f.SetFpgaAcqDataCounter(lo(s_trigCnt.acq), hi(s_trigCnt.acq));
    f.SetFpgaDelayTrigCounter(lo(s_trigCnt.delay), hi(s_trigCnt.delay));
    f.SetFpgaPreTrigCounter(lo(s_trigCnt.pre), hi(s_trigCnt.pre));
    // The FIFO is cleared after all three counters are written, and the short pause delays the
    // return to the caller.
    f.Fpga_ClrFifo();
    sleep_us(10);
}

// Also remembers the period for Sync_GetFpgaTs, which gives 1000 until the first call. Use
// Sync_SamplePeriodPs to ask about another time base without changing it; out may be null.
std::int64_t Calc_FpgaTs(std::int64_t* out, int timeBaseId, int fdat)
{
    const std::int64_t ts = Sync_SamplePeriodPs(timeBaseId, fdat);
    if (out != nullptr) *out = ts;
    s_iFpgaTs = ts;
    return ts;
}

std::int64_t Sync_SamplePeriodPs(int timeBaseId, int fdat)
{
    const std::uint32_t d = Calc_FpgaDivFreqFactor(timeBaseId);
    std::int64_t ts = 10000;
    if (d > 0) {
        // Widened before multiplying, as the largest factor gives 200000000000 ps, too big for 32
        // bits. A factor of 1 gives 20000 ps.
        ts = 10000 * (static_cast<std::int64_t>(d) + 1);
    } else {
        // Without division the format sets the period: format 5 gives 4000 or 5000 ps depending on
        // the chip rate, and the 100M formats keep 10000.
        const bool prev125 = FPGA_CheckOneChipIs125MSpsPrev() != 0;
        if (fdat >= 3 && fdat <= 5) ts = prev125 ? 4000 : 5000;
        else if (fdat >= 6 && fdat <= 8) ts = prev125 ? 2000 : 2500;
        else if (fdat == 9 || fdat == 10) ts = prev125 ? 1000 : 1250;
    }
    return ts;
}

std::int64_t Sync_GetFpgaTs() { return s_iFpgaTs; }
