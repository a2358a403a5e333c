/*
 * Sets up the scope for an unknown input: Run_AutoSet resets the settings, finds a volts/div id
 * and a trigger frequency for each channel, then chooses time base, trigger source and level and
 * classifies the wave. Samples go from a forced FIFO read into ch_data, which the range, level and
 * classification steps share. The coarse queue carries CheckSignVertRange's readings to
 * CheckDCSignVoltBaseAndSet, so these two run in that order for one channel before the next
 * begins. A failed read or a stop request sets m_failed, which makes the loops end early and
 * leaves the finished flag at 0.
 */
#include "opt/autoset.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/autocheck_run.h"
#include "opt/calculation_dac_volt.h"
#include "opt/data_event.h"
#include "opt/fpga_event.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_flags.h"
#include "opt/kernel_run_param.h"
#include "opt/kernel_wiring.h"
#include "opt/key_disp_mode.h"
#include "opt/key_horiz_knob.h"
#include "opt/key_panel_buttons.h"
#include "opt/key_trig.h"
#include "opt/measure_wave.h"
#include "opt/pthread_event.h"
#include "opt/register_run_queue.h"
#include "opt/signal_analysis.h"
#include "opt/sync_event.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_icon_ctrl.h"

namespace {

// Must be a multiple of 4, as the FIFO delivers groups of four samples per channel. One read takes
// 4000 / 4 = 1000 groups of eight bytes, 8000 bytes in all, which fits the 32000 bytes of
// fifodata.
constexpr int kSamples = 4000;
// A measured frequency counts as a trigger only above this value; exactly 30 is still treated as
// no trigger.
constexpr std::uint32_t kMinTrigFreq = 30;
// Descending order is required: GetTimebaseByTrigFreq compares neighbouring entries and turns
// their index into a time base id.
constexpr std::array<std::uint32_t, 21> kFreqThreshold = {
    50000000, 25000000, 10000000, 5000000, 2500000, 1000000, 500000, 250000, 100000, 50000, 25000,
    10000,    5000,     2500,     1000,    500,     250,     100,    50,     25,     10};

// Both flags are atomic because the procedure runs as a thread body while its launcher polls them.
// The queues and sample buffers below have no lock, so only one run may use them at a time.
std::atomic<int> m_IsAutoSetOk{0};
std::atomic<int> m_failed{0};
// Microseconds to wait before each frequency reading; ScanSignFreqAndSetVoltBase may wait this
// long four times per volts/div id, 320 ms in all.
int m_GetTrigFreqDalay = 80000;
AutoSetQueue m_coarseQueue;
AutoSetQueue m_fineQueue;
std::array<std::uint8_t, 32000> fifodata{};
std::array<std::array<std::int32_t, kSamples>, 2> ch_data{};

DataEvent& data() { return *get_data_event_address(); }

// Any channel number other than 1 maps to CH1, so the two-element arrays are never indexed out of
// range.
std::size_t ch_index(int c) { return c == 1 ? 1u : 0u; }

// The procedure ends early once its thread is asked to stop or a read failed.
bool stopping() { return m_failed.load() != 0 || Pth_StopRequested() != 0; }

void wait_us(int us) { USleep(static_cast<unsigned>(us)); }

// One forced read of a channel into ch_data; on failure the samples are 0 and
// the run is marked failed.
void read_channel(int c)
{
    auto& samples = ch_data[ch_index(c)];
    // stopping() comes first, so once a run has failed no further read spends its time limit. A
    // stop request found here also marks the run failed.
    if (stopping() || ReadFpgaFifoByForce(fifodata.data(), kSamples) != FORCE_READ_OK) {
        m_failed = 1;
        // Zeroed samples keep a later range or level calculation from working on the previous
        // frame.
        samples.fill(0);
        return;
    }
    SeparateChDataFromFifoData(samples.data(), fifodata.data(), kSamples, c);
}

void extremes(int c, int* mn, int* mx, int* pkpk)
{
    std::int32_t lo = 0, hi = 0, range = 0;
    GetExtremeValue(ch_data[ch_index(c)].data(), kSamples, &lo, &hi, &range);
    *mn = lo;
    *mx = hi;
    *pkpk = range;
}

void set_vb(int c, int id) { data().SetValueToData(&dso().ch[ch_index(c)].vb, id); }
void set_coupling_dc(int c) { data().SetValueToData(&dso().ch[ch_index(c)].coup, 0); }

void reprogram()
{
    InitHardWareIo(0, 0);
    InitFpgaRunParam(0, 0);
    RunSyncAcqParam();
}

// Reprograms without the InitHardWareIo step of reprogram(), then reads one frame of the channel
// into ch_data.
void GetChWaveData(int c)
{
    InitFpgaRunParam(0, 0);
    RunSyncAcqParam();
    read_channel(c);
}

int classify(int c, int* menu, int* message);

}  // namespace

// ---- queues ---------------------------------------------------------------------------------

void InitAutoSetQueue(AutoSetQueue* q)
{
    if (q != nullptr) *q = AutoSetQueue{};
}

// A full queue drops the new entry and returns 0; entries already stored are not overwritten.
int PushAutoSetQueue(AutoSetQueue* q, const AutoSetInfo& info)
{
    if (q == nullptr || q->count >= AUTOSET_QUEUE_LEN || q->count < 0) return 0;
    q->entries[static_cast<std::size_t>(q->count++)] = info;
    return 1;
}

// Takes the newest entry first. A null out discards the entry but still shortens the queue.
bool PopAutoSetQueue(AutoSetQueue* q, AutoSetInfo* out)
{
    if (q == nullptr || q->count <= 0 || q->count > AUTOSET_QUEUE_LEN) return false;
    const AutoSetInfo info = q->entries[static_cast<std::size_t>(--q->count)];
    if (out != nullptr) *out = info;
    return true;
}

// ---- pure rules -----------------------------------------------------------------------------

int GetTimebaseByTrigFreq(std::uint32_t f)
{
    if (f > 49000000u) return 0;
    if (f <= 29u) return 18;
    int id = 18;
    // There is no break: each threshold above f overwrites id, so the smallest one above f
    // decides. For f = 2000 that is 2500 at index 13; the midpoint with 1000 is 1750, so the
    // result is 14. For f = 1000 it is 15.
    for (std::size_t i = 0; i + 1 < kFreqThreshold.size(); ++i) {
        if (f >= kFreqThreshold[i]) continue;
        const std::uint32_t mid = (kFreqThreshold[i] + kFreqThreshold[i + 1]) >> 1;
        id = f > mid ? static_cast<int>(i) + 1 : static_cast<int>(i) + 2;
    }
    return id;
}

// Accepts a wave that stays inside -99..99 and spans 81..159 codes: large enough to use the
// screen, yet not touching its limits.
int CheckBestSignRange(int min, int max, int pkpk)
{
    return (max < 100 && min > -100 && pkpk > 80 && pkpk < 160) ? 1 : 0;
}

// Scores a reading by its span, or 0 if it leaves the range or spans 160 or more. For example,
// -60..70 scores 130, while -90..90 scores 0.
int GetInputSignAutoSetFactor(int min, int max)
{
    return (max < 100 && min > -100 && max - min < 160) ? max - min : 0;
}

// Picks the triggered entry with the highest score. If every triggered entry scores 0, the newest
// triggered one is used; without one it returns false and leaves out untouched.
bool CheckBestAutoSetInfo(const AutoSetQueue* q, AutoSetInfo* out)
{
    if (q == nullptr || q->count <= 0) return false;
    const int n = std::min(q->count, AUTOSET_QUEUE_LEN);
    int best = -1, bestFactor = 0, newestTriggered = -1;
    // Runs from newest to oldest, and the strict comparison below lets the newer entry win a tie.
    for (int i = n - 1; i >= 0; --i) {
        const AutoSetInfo& e = q->entries[static_cast<std::size_t>(i)];
        if (e.freq <= kMinTrigFreq) continue;
        if (newestTriggered < 0) newestTriggered = i;
        const int factor = GetInputSignAutoSetFactor(e.min, e.max);
        if (factor > bestFactor) {
            bestFactor = factor;
            best = i;
        }
    }
    if (best < 0) best = newestTriggered;
    if (best < 0) return false;
    if (out != nullptr) *out = q->entries[static_cast<std::size_t>(best)];
    return true;
}

int CheckBestDCRange(int x) { return std::abs(x) <= 49 ? 1 : 0; }

// Gives the midpoint between the lowest and highest sample, not the average, so the duty cycle of
// a pulse does not shift it. samples must hold kSamples values.
int GetTrigVoltPos50p(const std::int32_t* samples)
{
    if (samples == nullptr) return 0;
    const auto [lo, hi] = std::minmax_element(samples, samples + kSamples);
    return (*lo + *hi) / 2;
}

// Returns 1 only when the frame has fewer than two zero crossings and its edge takes more than
// threshold dots. Kind 6 measures the rise time, any other kind the fall time. The crossing count
// is reported separately, so a caller can tell a missing edge from a short one.
int CheckWaveRFTime(const std::int16_t* samples, int n, int threshold, int kind, int* crossings)
{
    std::array<std::int32_t, 2> index{};
    int firstDir = 0;
    // The limit of 2 matches the size of index; two crossings are enough to show that more than
    // one edge is in view.
    const int found = FindCrossZeroI16(samples, n, index.data(), &firstDir, 2);
    const int count = std::max(found, 0);
    if (crossings != nullptr) *crossings = count;
    if (count >= 2) return 0;
    const int t = kind == 6 ? Measure_WaveRiseTimeDot(samples, n) : Measure_WaveFallTimeDot(samples, n);
    return t > threshold ? 1 : 0;
}

// Combines the detected signal type with the current kind. A kind that belongs to the type is kept
// (4..7 for square, 2 or 3 for sine); otherwise it becomes the type's first kind, 4 or 2, and an
// unrecognised wave gives 1. The returned kind is also stored through SetupAutoSetKind.
int DoWaveSignType(const std::int32_t* samples, int n, int* menu, int* message)
{
    int k = GetAutoSetKind();
    const int type = GetSignalType(samples, n);
    const bool ch1 = GetTrigSrc() == TRIG_SRC_CH1;
    bool stays = false;
    int m = MENU_ID_AUTOSET_UNKNOWN;
    if (type == SIGNAL_TYPE_SQUARE) {
        m = MENU_ID_AUTOSET_SQUARE;
        if (message != nullptr) *message = ch1 ? MSG_AUTOSET_SQUARE_CH1 : MSG_AUTOSET_SQUARE_CH2;
        stays = k >= 4 && k <= 7;
        if (!stays) k = 4;
    } else if (type == SIGNAL_TYPE_SIN) {
        m = MENU_ID_AUTOSET_SIN;
        if (message != nullptr) *message = ch1 ? MSG_AUTOSET_SINE_CH1 : MSG_AUTOSET_SINE_CH2;
        stays = k == 2 || k == 3;
        if (!stays) k = 2;
    } else {
        if (message != nullptr) *message = ch1 ? MSG_AUTOSET_OTHER_CH1 : MSG_AUTOSET_OTHER_CH2;
        k = 1;
    }
    SetupAutoSetKind(k);
    // Kinds 3 and 5 show the wave one time base id faster. This applies only to a kind that was
    // kept, so a kind just reset to 2 or 4 leaves the time base alone.
    if (stays && (k == 3 || k == 5)) {
        DsoSetup& d = dso();
        data().LimitBackwardToData(&d.horizWinTb);  // never below id 0: the item's minimum
        if (k == 5) {
            Dso_SetTrigHorizDispPos(120);
            Dso_SetHorizTrigtime(Calc_Trigtime());
        }
        Kernel_SetupSysTimeBase(Dso_GetWindowTBID());
    }
    OpenWaveAreaAutoSetText(type == SIGNAL_TYPE_SQUARE || type == SIGNAL_TYPE_SIN ? type : 0);
    if (menu != nullptr) *menu = m;
    return k;
}

namespace {

void write_result(int menu, int message)
{
    // Page and message ids keep no bounds of their own.
    DsoSetup& d = dso();
    d.menuId.value = menu;
    d.msgId.value = message;
}

// Classification on an acquired, processed frame (the fast time bases and the
// edge kinds).
int DoWaveSignTypeInsert(int* menu, int* message)
{
    // Read before DoWaveSignType runs, because that call may store a different kind; the
    // comparison with t below needs the old one.
    const int k0 = GetAutoSetKind();
    const int c = GetTrigSrc() == TRIG_SRC_CH1 ? 0 : 1;
    // Polls for a processed frame, arming the acquisition again on each try. Ten tries at 20000 us
    // limit the wait itself to about 200 ms.
    auto take_frame = [&](int tries, int waitUs) {
        for (int i = 0; i < tries && !stopping(); ++i) {
            EnableAutoAcq();
            wait_us(waitUs);
            if (DoAutoAcq()) return true;
        }
        return false;
    };
    UpdateSysRunParam();
    std::array<std::int32_t, 8192> wide{};
    // 1 remains if a frame arrives without usable samples, and 0 marks that no frame came. Both
    // end in the unknown result below.
    int t = 1;
    if (take_frame(10, 20000)) {
        WaveWinParam w;
        if (GetWindowWaveParamFromAcq(&w, c) && w.first != nullptr && w.count > 0) {
            const int n = std::min<int>(w.count, static_cast<int>(wide.size()));
            WDTBufToI32(wide.data(), w.first, n);
            t = DoWaveSignType(wide.data(), n, menu, message);
        }
        ClrAcqModelMultRam();
    } else {
        t = 0;
    }
    // DoWaveSignType returns kind 6 or 7 only when the frame was square and that kind was already
    // selected, so the edge search is skipped for any other wave.
    if (t == k0 && (k0 == 6 || k0 == 7)) {
        // Each edge kind triggers on the edge it measures: the setup says so,
        // so that every reprogramming after this one keeps it.
        data().SetValueToData(&dso().trig.edgeSlope, k0 == 7 ? 1 : 0);
        SyncTrigEdgeSlopeSetup();
        // Zooms in on the edge: each round takes a new frame and moves one time base id faster. It
        // stops when a lone edge spans more than 50 dots, when no crossing is left in view, when
        // no frame comes, or at id 0.
        for (int round = 0; round < 20 && !stopping(); ++round) {
            UpdateSysRunParam();
            EnableAutoAcq();
            get_fpga_event_address()->Fpga_ClrFifo();
            ClrAcqModelMultRam();
            if (!take_frame(10, 10000)) break;
            WaveWinParam w;
            const bool have = GetWindowWaveParamFromAcq(&w, c) && w.first != nullptr && w.count > 0;
            int crossings = 0;
            const int slow = have ? CheckWaveRFTime(w.first, w.count, 50, k0, &crossings) : 0;
            ClrAcqModelMultRam();
            if (!have || slow == 1 || crossings == 0) break;
            const int tb = Dso_GetWindowTBID();
            if (tb <= 0) break;  // already the fastest time base
            Kernel_SetupSysTimeBase(tb - 1);
        }
        return k0;
    }
    // DoWaveSignType may not have run in these cases, so menu and message are filled here.
    if (t == 0 || t == 1) {
        if (menu != nullptr) *menu = MENU_ID_AUTOSET_UNKNOWN;
        if (message != nullptr) *message = c == 0 ? MSG_AUTOSET_OTHER_CH1 : MSG_AUTOSET_OTHER_CH2;
    }
    return t;
}

int classify(int c, int* menu, int* message)
{
    const int k = GetAutoSetKind();
    // Time base ids up to 8 and the edge kinds need a newly acquired frame; otherwise the samples
    // already in ch_data are classified, so they must belong to channel c.
    if (Dso_GetWindowTBID() <= 8 || k == 6 || k == 7) return DoWaveSignTypeInsert(menu, message);
    return DoWaveSignType(ch_data[ch_index(c)].data(), kSamples, menu, message);
}

}  // namespace

// ---- measurement steps ----------------------------------------------------------------------

std::uint32_t get_trigfreq_bydelay(int microseconds)
{
    wait_us(microseconds);
    return Fpga_GetEdgeTrigFreq();
}

// Puts the scope into a known state before measuring: YT mode, both channels shown at id 8 and
// position 0, time base 9, and an edge trigger on CH1. The former settings are not saved here, so
// a run that ends early does not bring them back.
void EnterAutoSetSysParamInit()
{
    DsoSetup& d = dso();
    DataEvent& e = data();
    if (!CheckIsModeYT()) EnterYTDispMode();
    if (CheckSingleAcq()) ExitSingleAcq();
    Dso_ChangeScanSwitch(0);
    Init_ScanSwapModeQueue();
    CancelFineTbCtl();
    e.SetValueToData(&d.acqType, 0);
    Acq_SyncEqualAcq();
    WDisp_SetPersistType(0);
    for (int c = 0; c < 2; ++c) {
        ChannelSetup& ch = d.ch[static_cast<std::size_t>(c)];
        e.SetValueToData(&ch.vb, 8);
        e.SetValueToData(&ch.cntFine, 0);
        e.SetValueToData(&ch.fine, 0);
        e.SetValueToData(&ch.coup, 0);
        e.SetValueToData(&ch.rphase, 0);
        e.SetValueToData(&ch.pos, 0);
        SetupChWaveShow(c, 1);
    }
    Kernel_SyncSetupStore(0);
    Kernel_SetupSysTimeBase(9);
    Dso_SetHorizTrigtime(0);
    Dso_SetTrigHorizDispPos(0);
    SetupChWaveShow(DSO_CH_MATH, 0);
    e.SetValueToData(&d.trig.type, TRIG_TYPE_EDGE);
    e.SetValueToData(&d.trigSrc, TRIG_SRC_CH1);
    e.SetValueToData(&d.trig.coupling, 1);
    e.SetValueToData(&d.trig.edgeSlope, 0);
    e.SetValueToDataI32s(&d.trig.level, 0);
    e.SetValueToData(&d.waveArea.trigLevelPos, 0);
    e.SetValueToData(&d.acqMode, 0);
    UpdateSysRunParam();
    SetFpgaTrigFreqCntTimer(5);
    m_GetTrigFreqDalay = 80000;
    InitExtremeQueue();
    wait_us(100000);
}

// Measures the channel at volts/div ids 8, 5 and 2 and returns 1 if the input varies by 12 codes
// or more at one of them. It also leaves a starting id for ScanSignFreqAndSetVoltBase and the
// readings for CheckDCSignVoltBaseAndSet.
int CheckSignVertRange(int c)
{
    InitAutoSetQueue(&m_coarseQueue);
    for (int id : {8, 5, 2}) {
        if (stopping()) return 0;
        set_vb(c, id);
        set_coupling_dc(c);
        Kernel_SetupSysTimeBase(9);
        reprogram();
        wait_us(30000);
        read_channel(c);
        int mn1, mx1, pp1;
        extremes(c, &mn1, &mx1, &pp1);
        // A second read at a much slower time base catches slow changes that the window at id 9
        // would miss. The extremes of both reads are merged.
        Kernel_SetupSysTimeBase(18);
        UpdateSysRunParam();
        read_channel(c);
        int mn2, mx2, pp2;
        extremes(c, &mn2, &mx2, &pp2);
        const int mn = std::min(mn1, mn2), mx = std::max(mx1, mx2);
        PushAutoSetQueue(&m_coarseQueue, AutoSetInfo{id, 0, mn, mx, mx - mn});
    }
    // The indexes follow the order of the loop above: q[0] is id 8, q[1] id 5 and q[2] id 2.
    // Changing the id list means changing the users of these indexes too.
    const auto& q = m_coarseQueue.entries;
    const bool varying = q[0].pkpk >= 12 || q[1].pkpk >= 12 || q[2].pkpk >= 12;
    auto exceeds = [](const AutoSetInfo& e) { return e.max > 100 || e.min < -100; };
    // Checked from the coarsest range down, so the first one that overflows bounds the signal from
    // below. The scan then starts one id finer than the value set here, for instance at 8 when id
    // 9 is set.
    if (exceeds(q[0])) {
        set_vb(c, 9);
        wait_us(300000);
    } else if (exceeds(q[1])) {
        set_vb(c, 5);
    } else if (exceeds(q[2])) {
        set_vb(c, 2);
    } else {
        set_vb(c, 0);
    }
    return varying ? 1 : 0;
}

// Chooses a range for a steady input from how far its centre lies from zero in the three coarse
// readings. The first range, coarse to fine, with a deflection of 13 or more decides, and 101 or
// more moves to a coarser id. With 5 codes at id 8 and 40 at id 5, id 5 is chosen.
void CheckDCSignVoltBaseAndSet(int c)
{
    const auto& q = m_coarseQueue.entries;
    auto mid = [](const AutoSetInfo& e) { return std::abs((e.min + e.max) >> 1); };
    const int m8 = mid(q[0]), m5 = mid(q[1]), m2 = mid(q[2]);
    if (m8 < 12 && m5 < 12 && m2 < 12) {
        set_vb(c, 5);
        return;
    }
    if (m8 >= 101) set_vb(c, 10);
    else if (m8 >= 13) set_vb(c, 8);
    else if (m5 >= 101) set_vb(c, 7);
    else if (m5 >= 13) set_vb(c, 5);
    else if (m2 >= 101) set_vb(c, 4);
    else if (m2 >= 13) set_vb(c, 2);
}

// Tries up to six volts/div ids, from fine to coarse, until the signal triggers and fits the
// screen. Returns the trigger frequency, or 0 if none above 30 was found, in which case the caller
// picks the range with CheckDCSignVoltBaseAndSet.
std::uint32_t ScanSignFreqAndSetVoltBase(int c)
{
    if (c != 0 && c != 1) return 0;
    DsoSetup& d = dso();
    data().SetValueToData(&d.trigSrc, c);
    // Starts one id finer than the coarse choice, but not below 0. From a coarse id of 9 the ids
    // tried are 8, 9 and 10.
    int v = std::max(Dso_GetChVB(c) - 1, 0);
    InitAutoSetQueue(&m_fineQueue);
    std::uint32_t freq = 0;
    bool accepted = false;
    int mn = 0, mx = 0, pp = 0;
    for (int step = 0; step < 6 && v <= 10 && !stopping(); ++step) {
        set_vb(c, v);
        set_coupling_dc(c);
        data().SetValueToData(&d.trig.coupling, 1);
        UpdateSysRunParam();
        freq = 0;
        for (int i = 0; i < 4 && freq <= kMinTrigFreq && !stopping(); ++i)
            freq = get_trigfreq_bydelay(m_GetTrigFreqDalay);
        if (freq > kMinTrigFreq) {
            read_channel(c);
            extremes(c, &mn, &mx, &pp);
            // The time base is set after the extremes were read, so it takes effect for the next
            // range tried. Run_AutoSet sets it again from the returned frequency.
            Kernel_SetupSysTimeBase(GetTimebaseByTrigFreq(freq));
            if (CheckBestSignRange(mn, mx, pp)) {
                accepted = true;
                break;
            }
        }
        // Without a trigger the entry still carries the extremes of an earlier range. This does no
        // harm, because CheckBestAutoSetInfo skips entries with a frequency of 30 or less.
        PushAutoSetQueue(&m_fineQueue, AutoSetInfo{v, freq, mn, mx, pp});
        ++v;
    }
    if (!accepted) {
        AutoSetInfo best;
        if (CheckBestAutoSetInfo(&m_fineQueue, &best)) {
            v = best.voltBase;
            freq = best.freq;
        }
    }
    // After a scan without a result v is one past the last id tried and can be 11, hence the
    // limit.
    set_vb(c, std::min(v, 10));
    return freq > kMinTrigFreq ? freq : 0;
}

// ---- the procedure --------------------------------------------------------------------------

void Init_AutoSet()
{
    // Run_AutoSet clears both flags itself; clearing them before the thread starts keeps a poller
    // from seeing the previous run's result.
    m_IsAutoSetOk = 0;
    m_failed = 0;
}

int chk_autoset_ok() { return m_IsAutoSetOk.load(); }
int AutoSet_Failed() { return m_failed.load(); }

void* Run_AutoSet(void*)
{
    m_IsAutoSetOk = 0;
    m_failed = 0;
    DsoSetup& d = dso();
    DataEvent& e = data();
    d.trigHoldTime.value = 100000;
    EnterAutoSetSysParamInit();

    std::array<std::uint32_t, 2> f{};
    for (int c = 0; c < 2 && !stopping(); ++c) {
        // A steady input skips the frequency scan, so its f stays 0 and the channel counts as
        // having no trigger in the choice below.
        if (!CheckSignVertRange(c)) {
            CheckDCSignVoltBaseAndSet(c);
            continue;
        }
        f[static_cast<std::size_t>(c)] = ScanSignFreqAndSetVoltBase(c);
        if (f[static_cast<std::size_t>(c)] == 0) CheckDCSignVoltBaseAndSet(c);
    }
    if (stopping()) {
        m_failed = 1;
        return nullptr;
    }

    int menu = MENU_ID_AUTOSET_UNKNOWN, message = MSG_AUTOSET_OTHER_CH1;
    int level = 0;
    if (f[0] == 0 && f[1] == 0) {
        Kernel_SetupSysTimeBase(GetTimebaseByTrigFreq(0));
        e.SetValueToData(&d.trigSrc, TRIG_SRC_CH1);
        SetupChWaveShow(0, 1);
        SetupChWaveShow(1, 0);
        classify(0, &menu, &message);
    } else if (f[0] == 0) {
        Kernel_SetupSysTimeBase(GetTimebaseByTrigFreq(f[1]));
        e.SetValueToData(&d.trigSrc, TRIG_SRC_CH2);
        SetupChWaveShow(0, 0);
        SetupChWaveShow(1, 1);
        UpdateSysRunParam();
        // The samples of these two reads are overwritten by GetChWaveData; only that last frame
        // gives the trigger level and the classification.
        read_channel(1);
        read_channel(1);
        GetChWaveData(1);
        level = GetTrigVoltPos50p(ch_data[1].data());
        e.SetValueToData(&d.waveArea.trigLevelPos, level);
        classify(1, &menu, &message);
    } else {
        // When both channels trigger, CH1 decides the time base and is the trigger source, and the
        // frequency of CH2 only decides whether CH2 is shown.
        Kernel_SetupSysTimeBase(GetTimebaseByTrigFreq(f[0]));
        e.SetValueToData(&d.trigSrc, TRIG_SRC_CH1);
        SetupChWaveShow(0, 1);
        if (f[1] == 0) {
            SetupChWaveShow(1, 0);
        } else {
            SetupChWaveShow(1, 1);
            // Two traces share the screen: CH1 moves up and CH2 down by 40, and each goes one
            // volts/div id coarser so that its wave takes less height. This must come before the
            // final read, as the trigger level is taken from the shifted trace.
            e.SetValueToData(&d.ch[0].pos, 40);
            e.SetValueToData(&d.ch[1].pos, -40);
            e.SetValueToData(&d.ch[0].vb, d.ch[0].vb.value + 1);
            e.SetValueToData(&d.ch[1].vb, d.ch[1].vb.value + 1);
            UpdateSysRunParam();
            read_channel(0);
            read_channel(0);
        }
        GetChWaveData(0);
        level = GetTrigVoltPos50p(ch_data[0].data());
        e.SetValueToData(&d.waveArea.trigLevelPos, level);
        classify(0, &menu, &message);
    }
    // Checked before anything is published, so an interrupted run writes no menu or message id and
    // does not report success.
    if (stopping()) {
        m_failed = 1;
        return nullptr;
    }
    write_result(menu, message);

    e.SetValueToData(&d.trig.coupling, 0);
    e.SetValueToDataI32s(&d.trig.level, CalculateTrigVolt());
    e.SetValueToData(&d.trigMode, 0);
    UpdateSysRunParam();
    RunSys();
    SetFpgaTrigFreqCntTimer(0);
    InitExtremeQueue();
    // Set last, so a poller that sees 1 finds the result ids written and the acquisition started
    // again.
    m_IsAutoSetOk = 1;
    return nullptr;
}

