#include "opt/kernel_acq.h"
#include "opt/pthread_event.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <time.h>

#include "init/dso.h"
#include "init/dso_group.h"
#include "init/dso_pause.h"
#include "opt/filter_opt.h"
#include "opt/fpga_event.h"
#include "opt/horiz_position.h"
#include "opt/interpolate.h"
#include "opt/key_disp_mode.h"
#include "opt/wave_disp_event.h"
#include "opt/kernel_flags.h"
#include "opt/kernel_pause_disp.h"
#include "opt/math_opt.h"
#include "opt/mult_frames_manage.h"
#include "opt/register_run_queue.h"
#include "opt/acq_equal_time.h"
#include "opt/average_opt.h"
#include "opt/digital_filter.h"
#include "opt/signal_analysis.h"
#include "opt/store_depth.h"
#include "opt/sync_event.h"
#include "opt/tdc.h"
#include "opt/wave_acq_event.h"
#include "opt/wave_soft_event.h"
#include "opt/wave_zoom_mov_operate.h"

namespace {
ChsWave g_tmpChs{};
// Set by the key thread, read by the acquisition and display threads.
std::atomic<int> s_acqInScan{0};
// Equivalent-time frames dropped for a place already queued (acquisition thread).
int s_equalRepeats = 0;

void sleep_us(long us)
{
    if (us <= 0) return;
    timespec ts{us / 1000000, (us % 1000000) * 1000};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

WaveCable& cable() { return get_dso_group_address()->cable; }
MultFramesRamManage& multram() { return *get_mult_frames_ram_manage_address(); }
MemoryManage& mem() { return *get_memory_manage_address(); }

void empty(ChsWave& s) { s = ChsWave{}; }

// The held frame lives in the cable's own spare buffers, a copy of the raw
// frame: it never shares a buffer with a frame the stacks own.
void keep_held(const ChsWave& raw)
{
    WaveCable& c = cable();
    ChsWave held{};
    for (int ch = 0; ch < 2; ++ch) {
        const auto i = static_cast<std::size_t>(ch);
        if (raw.ch[i].samples != nullptr && c.spareChs.ch[i].samples != nullptr) {
            std::memcpy(c.spareChs.ch[i].samples, raw.ch[i].samples,
                        static_cast<std::size_t>(GetSingleMemSize()) * sizeof(std::int16_t));
            held.ch[i] = {c.spareChs.ch[i].samples, raw.ch[i].start};
        }
    }
    c.heldChs = held;
}

// The held frame takes the raw frame's buffers and leaves the cable's spare
// ones in their place, which then go wherever the raw frame's would have
// gone: no copy of the record on every frame.
void hand_over_held(ChsWave& raw)
{
    WaveCable& c = cable();
    ChsWave held{};
    for (int ch = 0; ch < 2; ++ch) {
        const auto i = static_cast<std::size_t>(ch);
        if (raw.ch[i].samples != nullptr && c.spareChs.ch[i].samples != nullptr) {
            std::swap(raw.ch[i].samples, c.spareChs.ch[i].samples);
            held.ch[i] = {c.spareChs.ch[i].samples, raw.ch[i].start};
        }
    }
    c.heldChs = held;
}

void filter_frame(ChsWave* dst, const ChsWave* src) { Kernel_FilterFrame(dst, src); }

// Roll frames reuse one set of buffers until roll ends: both channels and the
// math trace, cleared so that the ring's unwritten part reads as mid-screen.
void take_roll_buffers()
{
    WaveCable& c = cable();
    empty(c.acqChs);
    mem().RequestChannelCNTBufFromMem(&c.acqChs, FDAT_DUAL_100M);
    c.acqChs.ch[CHS_MATH].samples = mem().RequestBuffFromMem();
    const auto len = static_cast<std::size_t>(GetSingleMemSize());
    for (auto& w : c.acqChs.ch)
        if (w.samples != nullptr) std::memset(w.samples, 0, len * sizeof(std::int16_t));
    empty(c.heldChs);
    s_acqInScan = 1;
    Pth_NotifyRunState();
}
}  // namespace

void Kernel_FilterFrame(ChsWave* dst, const ChsWave* src)
{
    Filter_Opt(dst, src);
    const int fdat = GetAcqPrevFDAT();
    for (int ch = 0; ch < 2; ++ch) {
        const auto i = static_cast<std::size_t>(ch);
        if (Filter_ChannelIndex(fdat, ch, Filter_GetCornerFreq(ch)) >= 0) continue;
        if (src->ch[i].samples == nullptr || dst->ch[i].samples == nullptr) continue;
        std::memcpy(dst->ch[i].samples, src->ch[i].samples,
                    static_cast<std::size_t>(GetSingleMemSize()) * sizeof(std::int16_t));
        dst->ch[i].start = src->ch[i].start;
    }
}

void Kernel_MathStep(ChsWave* chs, bool borrow, int fdat)
{
    WaveSoftEvent& soft = *get_wave_soft_event_address();
    ChWave& m = chs->ch[CHS_MATH];
    const bool fft = CheckIsModeFFT() != 0;
    // The math trace needs its source channels in the frame: the spectrum its
    // source, the arithmetic both channels.
    const int src = Dso_CheckedIndex(Dso_GetFFTSrc(), 2, 0);
    const bool sources = fft ? (CheckChAcqIsEnable(src, fdat) && chs->ch[static_cast<std::size_t>(src)].samples != nullptr)
                             : (CheckChAcqIsEnable(0, fdat) && CheckChAcqIsEnable(1, fdat) &&
                                chs->ch[CHS_CH1].samples != nullptr && chs->ch[CHS_CH2].samples != nullptr);
    if (!sources) return;
    if (borrow) m.samples = mem().RequestBuffFromMem();
    if (m.samples == nullptr) return;
    soft.math.calc(&m, chs);
    if (!fft) return;
    soft.fftHoriz.FFTHorizCal(&soft.fftHoriz.win);
    if (Dso_CheckFFTBaseIsDb())
        fft_wave_vertic_operate(&m, &m);
    else
        fft_wave_vertic_operate2(&m, &m, Dso_GetFFTSrc());
}

int Kernel_ReadFifoDelayUs(int mainTb)
{
    if (mainTb <= 17) return 0;
    const int i = mainTb - 18;
    return i < static_cast<int>(s_iReadFifoDelay.size()) ? s_iReadFifoDelay[static_cast<std::size_t>(i)] : 0;
}

void StoreTdcInWaveData(ChsWave* chs, int tdc)
{
    for (auto& c : chs->ch)
        if (c.samples != nullptr) c.samples[0] = static_cast<std::int16_t>(tdc & 0x3F);
}

int GetTdcInWaveData(const ChsWave* chs)
{
    for (const auto& c : chs->ch)
        if (c.samples != nullptr) return c.samples[0] & 0x3F;
    return 10;
}

int Kenerl_ChkSoftHorizDitheringCondition()
{
    if (SignANL_ChkManualForceMovSoftDithering()) return 0;
    if (Fpga_GetEdgeTrigFreq() == 0) return 0;
    if (Dso_CheckIsSwapTrig() || Dso_CheckAvgAcq()) return 0;
    if (Dso_GetWindowTBID() > 2) return 0;
    const int type = Dso_GetTrigType();
    if (type != 0 && type != 2) return 0;
    const int src = GetTrigSrc();
    if (src == 0 && !CheckChWaveShow(0)) return 0;
    if (src == 1 && !CheckChWaveShow(1)) return 0;
    if (CheckIsModeFFT()) return 0;
    // With the TDC tables being made, the frames show the trigger as measured.
    if (Tdc_CheckTdcEnable()) return 0;
    return 1;
}

int CalcSoftHorizDitering(ChsWave* chs)
{
    const int src = GetTrigSrc();
    if (src != 0 && src != 1) return 0;
    ChWave& w = chs->ch[static_cast<std::size_t>(src)];
    if (w.samples == nullptr) return 0;
    const int type = Dso_GetTrigType();
    int rising = type == 0 ? Dso_ChkEdgeTrigIsRisP() : (Dso_ChkPulseTrigIsPositive() ? 0 : 1);
    if (Dso_ChkIsReversedPhase(src)) rising = 1 - rising;
    const HorizDispWin& win = get_horiz_position_event_address()->win;
    const std::int64_t first = std::int64_t{w.start} + win.head;
    const int count = Horiz_GetDispTotalDotNum();
    // The trace the search reads stays inside its buffer.
    if (first < 0 || count <= 0 || first + count > GetSingleMemSize()) return 0;
    const int shift = SignANL_CalcHorizDithering(w.samples + first, count, Horiz_GetSoftDitheringDotNum(),
                                                 Dso_GetTrigVertDispPos(),
                                                 Horiz_ConvertTrigHorizPosToDispHead(Dso_GetTrigHorizDispPos()), rising);
    w.start += shift;
    return shift;
}

std::int64_t Calc_GetHorizMdfVal() { return Kenerl_ChkSoftHorizDitheringCondition() ? 12000 : 0; }

int Acq_FdatOfNextFrame()
{
    return Dso_CheckIsSwapTrig() ? Sync_RestoreFDATToDoubleAcq(GetAcqFDAT()) : GetAcqFDAT();
}

void SaveAutoAcqSequenceParam()
{
    SetFpgaIs125MSpsPrev(CheckFpgaIs125MSps());
    SyncFilterOnOff(Dso_GetWindowTBID());
    HorizPositionEvent* h = get_horiz_position_event_address();
    Dso_StoreWord(h->acqTb, Dso_GetWindowTBID());
    Dso_SetAcqFineTB(Dso_GetFineTbId());
    const int fdat = Acq_FdatOfNextFrame();
    Dso_StoreWord(h->fdat, fdat);
    SetPrevAcqFDAT(fdat);
    h->acqHorizTime = Dso_GetHorizTrigtime();
    h->acqPoints = Store_GetAcqDepthLib();
    Tdc_SyncTdcTable();
    Horiz_HorizCalculate(&get_wave_soft_event_address()->interp.on, &h->win);
    for (auto& c : cable().acqChs.ch) c.start = h->win.startOffset;
    if (CheckIsScanAcq()) {
        // The display draws the ring as this frame left it.
        const ScanRingParam& r = get_acq_wave_event_address()->ring;
        const std::array<std::int32_t, 7> words{r.firstPass, r.span, r.pointsPerDiv, r.writeIndex,
                                                r.prevWriteIndex, r.ringStart, r.ringLength};
        WaveDispParam* disp = WDisp_GetWaveDispParam();
        for (std::size_t i = 0; i < words.size(); ++i)
            std::atomic_ref<std::intptr_t>(disp->scanRing[i]).store(words[i], std::memory_order_relaxed);
    }
}

namespace {

// Reads the stored frame into the acquisition frame with its TDC value,
// trigger count and trigger flag, and clears the FIFO. When the pool ran dry
// the frame is dropped and nothing stays borrowed.
bool read_stored_frame(WaveCable& c, int fdat)
{
    FpgaEvent& f = *get_fpga_event_address();
    HorizPositionEvent* h = get_horiz_position_event_address();
    if (!Mem_BorrowChsBufs(&c.acqChs, fdat)) {
        f.Fpga_ClrFifo();
        return false;
    }
    Acq_DoAcq(&c.acqChs);
    WavSoft_AutoChkZoom(&c.acqChs);
    h->tdc = Fpga_ReadTdc();
    h->dataCntAfterTrig = static_cast<std::int32_t>(Fpga_GetExtDataCntAfterTrig());
    if (Fpga_CheckSignTrigFlag()) SetCurrAcqTrigFlag();
    else ClrCurrAcqTrigFlag();
    f.Fpga_ClrFifo();
    return true;
}

}  // namespace

int DoAcqSequence(int roll)
{
    if (!CheckAutoAcq()) return 0;
    WaveCable& c = cable();
    AcqWaveEvent* acq = get_acq_wave_event_address();
    WaveSoftEvent& soft = *get_wave_soft_event_address();
    if (Dso_CheckIsSwapTrig()) Sync_SetFDATOnlyAcq(&acq->fdat, GetTrigSrc() == 0 ? 0 : 1);
    const int fdat = GetAcqFDAT();
    HorizPositionEvent* h = get_horiz_position_event_address();
    if (roll == 0) {
        // (The slow-time-base read delay was slept before the frame-stack mutex.)
        if (!read_stored_frame(c, fdat)) return 0;
    } else {
        multram().ResetMultFrames(c.acqStack);
        Acq_DoAcq(&c.acqChs);
        h->tdc = Fpga_ReadTdc();
        h->dataCntAfterTrig = static_cast<std::int32_t>(Fpga_GetExtDataCntAfterTrig());
    }
    SaveAutoAcqSequenceParam();
    WZoom_RecordFrameSettings();
    Math_RecordFrameSettings();
    StoreTdcInWaveData(&c.acqChs, h->tdc);
    if (CheckChsIsReversedPhase()) soft.ReversedPhase(&c.acqChs);
    if (CheckChsIsCoupleGnd()) soft.CoupleGnd(&c.acqChs);
    ChsWave* cur = &c.acqChs;
    ChsWave local{};
    const bool avg = roll == 0 && CheckAvgOptOn() == 1;
    if (roll == 0 && CheckInterpolateOn()) {
        if (!Mem_BorrowChsBufs(&c.procChs, fdat)) {
            mem().ReturnChannelCNTBuffToMem(&c.acqChs);
            return 0;
        }
        if (CheckFilterOn() && Mem_BorrowChsBufs(&g_tmpChs, fdat)) {
            filter_frame(&g_tmpChs, cur);
            soft.interp.ChsInterpolate(&c.procChs, &g_tmpChs);
            mem().ReturnChannelCNTBuffToMem(&g_tmpChs);
        } else {
            soft.interp.ChsInterpolate(&c.procChs, cur);
        }
        // The averaging ring keeps the raw frame: the held one is a copy then.
        if (avg) keep_held(c.acqChs);
        else hand_over_held(c.acqChs);
        if (avg) {
            // The raw frames stay in the interpolation-average ring for redraws.
            AvgArray* ring = GetInterpolateAvgArray();
            if (Avg_CheckArrayFull(ring)) Avg_ArrayPopAndReturnMem(ring);
            if (!Avg_ArrayPush(ring, &c.acqChs)) mem().ReturnChannelCNTBuffToMem(&c.acqChs);
        } else {
            mem().ReturnChannelCNTBuffToMem(&c.acqChs);
        }
        empty(c.acqChs);
        cur = &c.procChs;
    } else if (roll == 0 && CheckFilterOn() && Mem_BorrowChsBufs(&local, fdat)) {
        filter_frame(&local, cur);
        hand_over_held(c.acqChs);
        mem().ReturnChannelCNTBuffToMem(&c.acqChs);
        cur = &local;
    }
    if (Kenerl_ChkSoftHorizDitheringCondition()) CalcSoftHorizDitering(cur);
    if (cur == &c.acqChs && roll == 0) keep_held(c.acqChs);
    if (avg) soft.average.AvgArrayAddAndAvg(cur, cur);
    DigitalFilterEvent& df = *get_digital_filter_event_address();
    const int filterCh = Dso_LoadWord(dso().filterCh.value);
    if (df._get_cur_filter_type() != 0 && CheckChWaveShow(Dso_CheckedIndex(filterCh, 2, 0)))
        df._proc_digital_filter(cur);
    if (Math_CheckShown()) Kernel_MathStep(cur, roll == 0, fdat);
    // The roll ring's buffers are fixed: a refused roll frame keeps them. Any
    // other frame the stack refuses gives its buffers back.
    if (roll == 0)
        MultRam_PushOrGiveBack(c.acqStack, cur);
    else
        multram().PushMultFrames(c.acqStack, cur);
    return 1;
}

int Kenerl_CheckEqualAcqOpt()
{
    if (!Dso_CheckAcqIsEqual() || CheckIsScanAcq() || Kernel_CheckAcqInScan() || Dso_CheckIsSwapTrig()) return 0;
    if (CheckIsModeXY() || CheckIsModeFFT() || Dso_GetStoreDepthID() != STORE_DEPTH_4K) return 0;
    const int fdat = GetAcqFDAT();
    const int W = Dso_GetWindowTBID();
    // Only where the window is drawn finer than the samples.
    if (W >= Kernel_GetMinAcqTB(fdat)) return 0;
    return Acq_EqualAcqFramesFor(W, CheckInputIsSingleCh(fdat)) > 0 ? 1 : 0;
}

int DoAcqInEqualSequence()
{
    if (!CheckAutoAcq()) return 0;
    WaveCable& c = cable();
    WaveSoftEvent& soft = *get_wave_soft_event_address();
    const int fdat = GetAcqFDAT();
    HorizPositionEvent* h = get_horiz_position_event_address();
    if (!read_stored_frame(c, fdat)) return 0;
    SaveAutoAcqSequenceParam();
    WZoom_RecordFrameSettings();
    Math_RecordFrameSettings();
    const int tdc = h->tdc;
    StoreTdcInWaveData(&c.acqChs, tdc);
    if (CheckChsIsReversedPhase()) soft.ReversedPhase(&c.acqChs);
    if (CheckChsIsCoupleGnd()) soft.CoupleGnd(&c.acqChs);
    keep_held(c.acqChs);
    {
        // Stopped, the held frame is drawn alone: it moves by the whole
        // samples of its offset, so it stays within a sample of the trace.
        const int clock = FPGA_CheckOneChipIs125MSpsPrev() ? 8000 : 10000;
        // A TDC table in use has placed the window for this frame already.
        const std::optional<int> placed = Horiz_TdcTableInUse() != 0 ? std::optional<int>(0) : std::nullopt;
        const auto whole = static_cast<std::int32_t>(std::lround(Acq_EqualFrameShift(tdc, Sync_GetFpgaTs(), clock, placed)));
        for (auto& w : c.heldChs.ch)
            if (w.samples != nullptr) w.start += whole;
    }
    // A queue of other settings (time base, channels) starts again.
    if (!Acq_CheckEqualAcqLoggedFor(Dso_GetWindowTBID(), fdat)) {
        Acq_LogoutEqualAcq();
        Acq_LoginEqualAcq();
    }
    if (Fpga_CheckEqualSampleClock() == 0) Fpga_SetEqualSampleClock(1);
    if (!CheckInterpolateOn() || GetEqualAcqQueueSize() <= 0) {
        // The window is no finer than the samples: the frame shows as it is.
        if (Math_CheckShown()) Kernel_MathStep(&c.acqChs, true, fdat);
        MultRam_PushOrGiveBack(c.acqStack, &c.acqChs);
        return 1;
    }
    // A frame at a place between the samples already queued adds nothing,
    // unless the trigger keeps falling at the same few places.
    if (!Check_TdcIsValid(tdc) && ++s_equalRepeats < 4 * GetEqualAcqQueueSize()) {
        mem().ReturnChannelCNTBuffToMem(&c.acqChs);
        empty(c.acqChs);
        return 0;
    }
    ChsWave queued = c.acqChs;
    ChsWave local{};
    if (CheckFilterOn() && Mem_BorrowChsBufs(&local, fdat)) {
        filter_frame(&local, &c.acqChs);
        mem().ReturnChannelCNTBuffToMem(&c.acqChs);
        queued = local;
    }
    PushEqualAcqQueue(&queued, tdc);
    Acq_PushRecycleTdc(tdc);
    empty(c.acqChs);
    if (!CheckEqualAcqQueueIsFull()) return 0;
    s_equalRepeats = 0;
    if (!DoEqualAcqQueue(&c.procChs)) return 0;
    ChsWave* cur = &c.procChs;
    DigitalFilterEvent& df = *get_digital_filter_event_address();
    const int filterCh = Dso_LoadWord(dso().filterCh.value);
    if (df._get_cur_filter_type() != 0 && CheckChWaveShow(Dso_CheckedIndex(filterCh, 2, 0)))
        df._proc_digital_filter(cur);
    if (Math_CheckShown()) Kernel_MathStep(cur, true, fdat);
    MultRam_PushOrGiveBack(c.acqStack, cur);
    return 1;
}

namespace {

enum class WhenStopped { Read, Skip };

int auto_acq(WhenStopped whenStopped)
{
    empty(g_tmpChs);
    int stored = 0;
    get_fpga_event_address()->ReadFpgaStoreSign(&stored);
    if (!stored) return 0;
    // An averaging restart posted by a key runs before the frame that should
    // start the new average. Its pause pair is kept whole by the session.
    if (CheckAvgLoginQueueEmpty() == 0) {
        PauseSession session;
        if (session.entered()) {
            DoAvgLoginQueue();
            Init_AvgLoginQueue();
        }
    }
    // The slow time bases wait here, before the frame-stack mutex, so keys and
    // the display are not held up.
    sleep_us(Kernel_ReadFifoDelayUs(GetMainTimeBaseID()));
    if (MultRam_LockUnlessStopped() != 0) return 0;
    // A stop made while the step waited for the mutex ends it here: a stop
    // is made under the mutex, so no frame is read after it.
    if (whenStopped == WhenStopped::Skip && CheckSysStateIsStop()) {
        UnlockMultRamMutex();
        return 0;
    }
    WaveCable& c = cable();
    if (MultRam_GetUsed(c.acqStack) < Mem_GetSingleFrameWaveCnt()) {
        // While paused the key thread changes the settings: they are read
        // only while acquisition runs.
        const bool running = CheckAutoAcq() != 0;
        const int equal = running && Kenerl_CheckEqualAcqOpt();
        // A setting changed elsewhere may have left the free-running clock
        // behind: real-time frames keep their place to the trigger.
        if (running && !equal && Fpga_CheckEqualSampleClock()) Fpga_SetEqualSampleClock(0);
        const int pushed = equal ? DoAcqInEqualSequence() : DoAcqSequence(0);
        if (pushed) EnableAutoDisp();
        UnlockMultRamMutex();
        return pushed;
    }
    EnableAutoDisp();
    get_fpga_event_address()->Fpga_ClrFifo();
    UnlockMultRamMutex();
    sleep_us(500);
    return 0;
}

}  // namespace

int DoAutoAcq() { return auto_acq(WhenStopped::Read); }
int DoRunningAutoAcq() { return auto_acq(WhenStopped::Skip); }

void DoAutoAcqInScan()
{
    if (MultRam_LockUnlessStopped() != 0) return;
    // Roll may have ended since the thread looked (its buffers are given back
    // under this mutex): a roll step then has nothing to read into.
    if (Kernel_CheckAcqInScan() && DoAcqSequence(1)) EnableAutoDisp();
    UnlockMultRamMutex();
}

void ClrAcqModelMultRam() { multram().PopAndReturnAllBuf(cable().acqStack); }

void ClrAutoAcqDispMult()
{
    multram().PopAndReturnAllBuf(cable().acqStack);
    multram().PopAndReturnAllBuf(cable().dispStack);
}

void ResetAutoAcqDisp()
{
    TryPauseSysAcq();
    // Frames queued for equivalent time were taken at the old settings.
    LockMultRamMutex();
    ReturnEqualAcqQueueBuf();
    UnlockMultRamMutex();
    LockMultRamMutex();
    const bool any = MultRam_GetUsed(cable().acqStack) > 0;
    UnlockMultRamMutex();
    if (any && !CheckIsScanAcq()) {
        // The held frame is in the cable's spare buffers already: it survives.
        LockMultRamMutex();
        ClrAutoAcqDispMult();
        UnlockMultRamMutex();
        sleep_us(10000);
        get_fpga_event_address()->Fpga_ClrFifo();
        sleep_us(10000);
        get_fpga_event_address()->Fpga_ClrFifo();
    }
    // The next display pass draws the first frame of the new settings.
    if (!CheckIsScanAcq()) Kernel_AwaitFreshFrame();
    TryContinueSysAcq();
}

void InitAutoAcqMode()
{
    WaveCable& c = cable();
    mem().RequestChannelCNTBufFromMem(&c.spareChs, FDAT_DUAL_100M);
}

void Acq_InitAcqParam()
{
    Store_Init();
    // The acquisition and display threads look at the stacks under the
    // frame-stack mutex, also while paused: they are rebuilt under it too.
    const bool took = MultRam_MutexHeldBySelf() == 0 && LockMultRamMutex() == 0;
    // Queued equivalent-time frames hold buffers of the old pool.
    Acq_LogoutEqualAcq();
    Init_MemoryManage();
    s_acqInScan = 0;  // the pool is new: no roll buffers are held
    Avg_CleanUpParam();
    init_wave_cable(&get_dso_group_address()->cable);
    // The redraw's stack held buffers of the old pool.
    InitPauseMultWaveDisp();
    InitAutoAcqMode();
    if (CheckIsScanAcq()) {
        // Still rolling at the new record length: new roll buffers, a new ring.
        take_roll_buffers();
        ResetAcqScanDataWin();
    }
    if (took) UnlockMultRamMutex();
}

int Kernel_CheckAcqInScan() { return s_acqInScan; }

void Init_AcqInScan()
{
    TryPauseSysAcq();
    LockMultRamMutex();
    CancelAutoDisp();
    CancelAutoAcq();
    WaveCable& c = cable();
    if (s_acqInScan) {
        // Entered again (a recall re-applies roll): the stacks hold only the
        // roll set, whose buffers are given back once.
        multram().ResetMultFrames(&c.stackA);
        multram().ResetMultFrames(&c.stackB);
        mem().ReturnChannelCNTBuffToMem(&c.acqChs);
    }
    multram().PopAndReturnAllBuf(c.acqStack);
    take_roll_buffers();
    UnlockMultRamMutex();
    sleep_us(20000);
    TryContinueSysAcq();
}

void Init_AcqInUnScan()
{
    TryPauseSysAcq();
    LockMultRamMutex();
    CancelAutoDisp();
    CancelAutoAcq();
    WaveCable& c = cable();
    mem().ReturnChannelCNTBuffToMem(&c.acqChs);
    s_acqInScan = 0;
    multram().ResetMultFrames(&c.stackA);
    multram().ResetMultFrames(&c.stackB);
    empty(c.heldChs);
    UnlockMultRamMutex();
    sleep_us(20000);
    TryContinueSysAcq();
}
