#include "opt/kernel_pause_disp.h"

#include <array>
#include <atomic>
#include <cstring>

#include "init/dso.h"
#include "init/dso_group.h"
#include "init/dso_pause.h"
#include "opt/average_opt.h"
#include "opt/digital_filter.h"
#include "opt/filter_opt.h"
#include "opt/horiz_position.h"
#include "opt/interpolate.h"
#include "opt/kernel_acq.h"
#include "opt/key_panel_buttons.h"
#include "opt/key_swap_trig.h"
#include "opt/math_opt.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_soft_event.h"
#include "opt/wave_zoom_mov_operate.h"

namespace {

constexpr int PAUSE_MULT_CAPACITY = 10;

MultFrames s_PauseMult{};
// Drawn by the forced redraw when no stack was drawn yet: it holds no frame, ever.
MultFrames s_NoFrames{};
std::atomic<bool> s_waveAreaUp{false};
// Written by the display thread, read by key handlers.
std::atomic<MultFrames*> pPreWaveDispMult{nullptr};
std::atomic<int> m_IsPauseDispWave{0};
ChsWave g_tmpChs{};
ChsWave savedChs{};
// The held frame kept across a window change. Its own storage: the pool is
// rebuilt by the change and would take back any buffer of its own.
OwnedChsWave savedChsStop{};
bool m_savedStopValid = false;

WaveCable& cable() { return *get_wave_cable_address(); }
MemoryManage& mem() { return *get_memory_manage_address(); }
WaveSoftEvent& soft() { return *get_wave_soft_event_address(); }

void empty(ChsWave& s) { s = ChsWave{}; }

// Buffers for the channels the source holds (a recalled waveform may hold a
// channel the frame's format did not have); false (nothing kept) when the pool
// could not give them all.
bool borrow_like(ChsWave* set, const ChsWave* source)
{
    empty(*set);
    for (std::size_t ch = 0; ch < 2; ++ch) {
        if (source->ch[ch].samples == nullptr) continue;
        set->ch[ch].samples = mem().RequestBuffFromMem();
        if (set->ch[ch].samples != nullptr) continue;
        mem().ReturnChannelCNTBuffToMem(set);
        empty(*set);
        return false;
    }
    return true;
}

void give_back(ChsWave* set)
{
    mem().ReturnChannelCNTBuffToMem(set);
    empty(*set);
}

void horiz_calculate()
{
    WaveSoftEvent& s = soft();
    Horiz_HorizCalculate(&s.interp.on, &s.horiz.win);
}

// One raw frame through filter and interpolation into a new set;
// false when the pool ran dry.
bool process_raw(ChsWave* out, const ChsWave* raw)
{
    if (!borrow_like(out, raw)) return false;
    if (CheckInterpolateOn()) {
        if (CheckFilterOn() && borrow_like(&g_tmpChs, raw)) {
            Kernel_FilterFrame(&g_tmpChs, raw);
            soft().interp.ChsInterpolate(out, &g_tmpChs);
            give_back(&g_tmpChs);
        } else {
            soft().interp.ChsInterpolate(out, raw);
        }
    } else {
        WaveChsMemCpy(out, raw);
    }
    return true;
}

// The frames of the interpolation-average ring processed again in their order
// and averaged; the ring keeps the same frames. Null when the pool ran dry.
ChsWave* reaverage_history(AvgArray* ring, int fdat)
{
    const int n = Avg_GetArrayNData(ring);
    Avg_InitAvgArray();
    for (int i = 0; i < n; ++i) {
        ChsWave raw{};
        if (!Avg_ArrayPop(ring, &raw)) break;
        get_horiz_position_event_address()->tdc = GetTdcInWaveData(&raw);
        horiz_calculate();
        ChsWave processed{};
        if (process_raw(&processed, &raw) && !Avg_AvgArrayAdd(&processed)) give_back(&processed);
        if (!Avg_ArrayPush(ring, &raw)) mem().ReturnChannelCNTBuffToMem(&raw);
    }
    ChsWave* out = nullptr;
    if (Mem_BorrowChsBufs(&savedChs, fdat)) {
        Avg_AvgArraySumAndAvg(&savedChs);
        out = &savedChs;
    }
    Avg_InitAvgArray();
    return out;
}

// The held frame processed again; null when the pool ran dry.
ChsWave* reprocess_held(const ChsWave* source, bool roll, ChsWave* local, ChsWave* processed)
{
    if (!borrow_like(&savedChs, source)) return nullptr;
    WaveChsMemCpy(&savedChs, source);
    ChsWave* out = &savedChs;
    if (CheckInterpolateOn()) {
        if (!borrow_like(processed, source)) {
            give_back(&savedChs);
            return nullptr;
        }
        if (CheckFilterOn() && borrow_like(&g_tmpChs, source)) {
            Kernel_FilterFrame(&g_tmpChs, &savedChs);
            soft().interp.ChsInterpolate(processed, &g_tmpChs);
            give_back(&g_tmpChs);
        } else {
            soft().interp.ChsInterpolate(processed, &savedChs);
        }
        give_back(&savedChs);
        out = processed;
    } else if (CheckFilterOn() && borrow_like(local, source)) {
        Kernel_FilterFrame(local, &savedChs);
        give_back(&savedChs);
        out = local;
    }
    if (CheckAvgOptOn() == 1 && !roll) Avg_AvgArraySumAndAvg(out);
    return out;
}

bool saved_stop_empty() { return !m_savedStopValid; }

// The acquisition format of the channels a redrawn set holds: a recalled
// waveform may give the set a channel the held frame's format lacked.
int format_of_held(const ChsWave& set)
{
    const bool ch1 = set.ch[CHS_CH1].samples != nullptr;
    const bool ch2 = set.ch[CHS_CH2].samples != nullptr;
    return ch1 && ch2 ? 2 : ch2 ? 1 : 0;
}

}  // namespace

MultFrames* Kernel_GetPauseMult() { return &s_PauseMult; }

void InitPauseMultWaveDisp()
{
    // The buffers belong to a pool being rebuilt: forget them.
    InitMultFramesManage(&s_PauseMult, PAUSE_MULT_CAPACITY);
    if (pPreWaveDispMult.load() == &s_PauseMult) pPreWaveDispMult = nullptr;
    empty(savedChs);
    empty(g_tmpChs);
}

int Disp_SyncChOnOff()
{
    if (CheckIsModeFFT()) {
        Disp_CancelCh(0);
        Disp_CancelCh(1);
        if (CheckChWaveShow(2)) Disp_EnableCh(2);
        else Disp_CancelCh(2);
        return 2;
    }
    for (int t = 0; t < 3; ++t) {
        if (CheckChWaveShow(t)) Disp_EnableCh(t);
        else Disp_CancelCh(t);
    }
    return 2;
}

void DoPauseModeWaveDisp()
{
    const bool roll = CheckIsScanAcq() != 0;
    const bool pausedBefore = CheckAcqState() == 1;
    WaveCable& c = cable();
    // The acquisition thread replaces the held frame under the frame-store
    // mutex: it is looked at only while that mutex is held here.
    auto held = [&c]() -> const ChsWave* {
        const ChsWave* source = Dso_CheckIsSwapTrig() ? GetSwapSavCHSAddr() : &c.heldChs;
        return source == nullptr || CheckChsIsEmpty(source) ? nullptr : source;
    };
    {
        const bool peek = MultRam_MutexHeldBySelf() == 0 && LockMultRamMutex() == 0;
        const bool any = held() != nullptr;
        if (peek) UnlockMultRamMutex();
        if (!any) return;
    }
    if (!pausedBefore) PauseSysAcq();
    const bool took = MultRam_MutexHeldBySelf() == 0 && LockMultRamMutex() == 0;
    const int fdat = GetAcqPrevFDAT();
    const ChsWave* const source = held();
    if (source == nullptr) {
        if (took) UnlockMultRamMutex();
        if (!pausedBefore) ContinueSysAcq();
        return;
    }
    EnableDispWaveIsPauseMode();

    MultFrames* const keptDispStack = c.dispStack;
    c.dispStack = &s_PauseMult;
    PopAndReturnAllBuf(&s_PauseMult);
    InitMultFramesManage(&s_PauseMult, PAUSE_MULT_CAPACITY);

    empty(g_tmpChs);
    // The traces shown now, for this drawing only: the live passes keep theirs.
    std::array<int, 3> liveEnables{};
    for (int t = 0; t < 3; ++t) liveEnables[static_cast<std::size_t>(t)] = Disp_CheckCh(t);
    Disp_SyncChOnOff();
    horiz_calculate();

    ChsWave local{};
    ChsWave processed{};
    AvgArray* ring = GetInterpolateAvgArray();
    ChsWave* out = Avg_CheckArrayEmpty(ring) ? reprocess_held(source, roll, &local, &processed)
                                             : reaverage_history(ring, fdat);
    // An XY picture needs both channels of the frame.
    if (out != nullptr && CheckIsModeXY() &&
        (out->ch[CHS_CH1].samples == nullptr || out->ch[CHS_CH2].samples == nullptr)) {
        give_back(out);
        out = nullptr;
    }
    if (out != nullptr) {
        DigitalFilterEvent& df = *get_digital_filter_event_address();
        const int filterCh = Dso_LoadWord(dso().filterCh.value);
        if (df._get_cur_filter_type() != 0 && CheckChWaveShow(Dso_CheckedIndex(filterCh, 2, 0)))
            df._proc_digital_filter(out);
        // The math trace or spectrum from the channels as they were taken (the
        // math keeps the settings of the last live frame), then the channels
        // rescaled to the present settings.
        if (Math_CheckShown()) Kernel_MathStep(out, true, format_of_held(*out));
        yt_unscan_wave_vertic_operate(&out->ch[CHS_CH1], &out->ch[CHS_CH1], 0);
        yt_unscan_wave_vertic_operate(&out->ch[CHS_CH2], &out->ch[CHS_CH2], 1);
        MultRam_PushOrGiveBack(&s_PauseMult, out);
        CheckMultRamAddr(CheckChWaveShow(0), CheckChWaveShow(1), &s_PauseMult);
        WDisp_ThreadPass(&c.dispStack);
        SavPreWaveDispMult(&s_PauseMult);
    }

    c.dispStack = keptDispStack;
    for (int t = 0; t < 3; ++t) {
        if (liveEnables[static_cast<std::size_t>(t)] != 0) Disp_EnableCh(t);
        else Disp_CancelCh(t);
    }
    DisableDispWaveIsPauseMode();
    if (took) UnlockMultRamMutex();
    if (!pausedBefore) ContinueSysAcq();
}

int ForceShowWaveArea()
{
    TryPauseSysAcq();
    // The pause keeps the display thread from drawing; the mutex keeps the
    // stack drawn here from being emptied meanwhile.
    const bool took = MultRam_MutexHeldBySelf() == 0 && LockMultRamMutex() == 0;
    EnableDispWaveIsPauseMode();
    WaveCable& c = cable();
    MultFrames* const kept = c.dispStack;
    // With nothing drawn since start-up or the last rebuild (a start or a
    // recall while stopped), a pass without a frame still draws the grid,
    // the references and the overlays (trigger-time mark, level arrow, cursors).
    MultFrames* const last = RecallPreWaveDispMult();
    MultFrames* const drawn = last != nullptr ? last : s_waveAreaUp.load() ? &s_NoFrames : nullptr;
    if (drawn != nullptr) {
        c.dispStack = drawn;
        WDisp_ThreadPass(&c.dispStack);
    }
    c.dispStack = kept;
    DisableDispWaveIsPauseMode();
    if (took) UnlockMultRamMutex();
    TryContinueSysAcq();
    return 0;
}

void NoteWaveAreaSetUp() { s_waveAreaUp = true; }

void ForceFlushWaveArea()
{
    TryPauseSysAcq();
    ForceShowWaveArea();
    TryContinueSysAcq();
}

bool CheckWaveAreaIsHeld()
{
    // A single armed a moment ago may not show its run state yet.
    return CheckSysStateIsStop() || Dso_GetRunState() == RUN_STATE_READY || CheckSingleAcq() != 0;
}

int FlushWaveAreaInStopMode()
{
    // Whenever no frame may come to draw over what a window or a box left:
    // held, or the Normal sweep, which may wait for a trigger however long
    // (a frame that does come draws over it anyway).
    if (CheckWaveAreaIsHeld() || CheckTrigModeIsAuto() == 0) ForceFlushWaveArea();
    return 0;
}

void RedrawHeldFrameInStopMode()
{
    if (CheckWaveAreaIsHeld()) DoPauseModeWaveDisp();
}

int SaveWaveDataInStopMode()
{
    WaveCable& c = cable();
    // Waiting for a trigger, the acquisition may replace the held frame meanwhile.
    LockMultRamMutex();
    const bool empty = CheckChsIsEmpty(&c.heldChs);
    if (!empty && CheckWaveAreaIsHeld()) {
        ClearWaveDataInStopMode();
        m_savedStopValid = Mem_KeepChsCopy(&savedChsStop, &c.heldChs) > 0;
    }
    UnlockMultRamMutex();
    return empty ? 1 : 0;
}

int RecallWaveDataInStopMode()
{
    if (!CheckWaveAreaIsHeld()) return 0;
    if (saved_stop_empty()) return 1;
    WaveCable& c = cable();
    LockMultRamMutex();
    // Back into the cable's own buffers, so the held set never shares a buffer
    // with anything the pool lends.
    ChsWave held{};
    const int len = GetSingleMemSize();
    for (std::size_t ch = 0; ch < 2; ++ch) {
        const std::vector<std::int16_t>& kept = savedChsStop.samples[ch];
        std::int16_t* spare = c.spareChs.ch[ch].samples;
        if (kept.empty() || spare == nullptr || len <= 0) continue;
        const std::size_t n = std::min(kept.size(), static_cast<std::size_t>(len));
        std::copy_n(kept.data(), n, spare);
        std::fill(spare + n, spare + len, std::int16_t{0});
        held.ch[ch] = {spare, savedChsStop.start[ch]};
    }
    c.heldChs = held;
    UnlockMultRamMutex();
    ClearWaveDataInStopMode();
    DoPauseModeWaveDisp();
    return 0;
}

void ClearWaveDataInStopMode()
{
    savedChsStop = OwnedChsWave{};
    m_savedStopValid = false;
}

void SavPreWaveDispMult(MultFrames* stack) { pPreWaveDispMult = stack; }
MultFrames* RecallPreWaveDispMult() { return pPreWaveDispMult; }

void EnableDispWaveIsPauseMode() { m_IsPauseDispWave = 1; }
void DisableDispWaveIsPauseMode() { m_IsPauseDispWave = 0; }
int CheckDispWaveIsPauseMode() { return m_IsPauseDispWave; }
