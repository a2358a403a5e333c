#include "disp/stat_disp.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_run_param.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "board/board_root.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "init/dso_pause.h"
#include "opt/average_opt.h"
#include "opt/digital_filter.h"
#include "opt/filter_opt.h"
#include "opt/fpga_event.h"
#include "opt/kernel_event.h"
#include "opt/kernel_flags.h"
#include "opt/kernel_recall.h"
#include "opt/key_disp_mode.h"
#include "opt/interpolate.h"
#include "opt/measure_wave.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/pthread_event.h"
#include "opt/register_run_queue.h"
#include "opt/signal_analysis.h"
#include "opt/store_depth.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"
#include "opt/key_panel_buttons.h"

namespace {

constexpr int kChannels = 2;
constexpr std::int64_t kCornerAboveHz = 77000000;
constexpr std::int64_t kCornerStepHz = 6000000;
constexpr int kHoldOffAfterIrregular = 2;
constexpr int kLongTimeBaseAbove = 20;

int m_bForceMovAutoMdfFilter = 0;
std::array<int, kChannels> m_autoMdyFilterDelayCnt{};
// Set from the key thread (handlers), read by the periodic job of the same thread.
std::atomic<int> m_delayThrowWaveCnt{0};

// The channel's displayed samples: crossings of the mid level, pulses, edges.
bool measure_window(ChsWave* chs, int ch, MdfSignalMeasure* out)
{
    if (chs == nullptr || out == nullptr) return false;
    WaveWinParam w;
    if (GetCHSWaveWinParam(chs, &w, ch) == 0 || w.first == nullptr || w.count <= 0) return false;
    std::array<std::int32_t, 15> cross{};
    int firstRising = 0;
    out->crossings = FindCrossZeroI16(w.first, w.count, cross.data(), &firstRising, static_cast<int>(cross.size()));
    out->firstRising = firstRising;
    for (std::size_t i = 0; i < cross.size(); ++i) out->crossPos[i] = cross[i];
    int at = 0;
    out->pulse = SignANL_FindPulse(w.first, w.count, 20, 8, &at);
    std::int64_t freq = 0;
    Measure_CalWaveRiseFallTimeAndFreq(w.first, w.count, &out->riseTimePs, &out->fallTimePs, &freq);
    return true;
}

int flush_avg_job(int a)
{
    Sync_FlushAvgOpt();
    return a;
}

bool valid_channel(int ch) { return ch >= 0 && ch < kChannels; }

}  // namespace

// ---- run parameters ----------------------------------------------------------------

int UpdateSysRunParam()
{
    TryPauseSysAcq();
    KernelEvent* kernel = get_kernel_event_address();
    kernel->initHardWareIo(0, 0);
    kernel->initFpgaRunParam(0, 0);
    get_sync_event_address()->runSync(0, 0);
    if (Dso_CheckAvgAcq()) LoginAvgLoginQueue(flush_avg_job);
    // Traces kept under the old parameters would no longer match the screen.
    if (!Dso_CheckIsAutoPersist()) ResetPersist();
    InitExtremeQueue();
    TryContinueSysAcq();
    return 0;
}

void Kernel_SyncSetupStore(int depthId)
{
    DsoSetup* dso = get_dso_address();
    if (depthId == dso->acqStoreDepth.value) return;
    TryPauseSysAcq();
    dso->acqStoreDepth.value = depthId;
    Acq_InitAcqParam();
    TryContinueSysAcq();
}

void Kernel_SetupSysTimeBase(int tbId)
{
    DsoSetup* dso = get_dso_address();
    SetValueToData(&dso->horizWinTb, tbId);
    SetValueToData(&dso->horizTb, std::max(dso->horizWinTb.value, Kernel_GetMinAcqTB(GetAcqFDAT())));
    Kenerl_SyncSysTimeBase();
    init_digital_filter_param();  // the corners are fractions of the new sample rate
}

void Kernel_LimitMainTimeBase()
{
    DsoSetup* dso = get_dso_address();
    const int least = Kernel_GetMinAcqTB(Sync_CalcFDAT());
    if (dso->horizTb.value < least) SetValueToData(&dso->horizTb, least);
    const int main = dso->horizTb.value;
    if (Dso_CheckIsDoubleWinYTMode()) {
        // The dual view's knob moves the main time base, the window's with it,
        // and keeps the zoom window 1 to 9 steps faster than the main.
        SetValueToData(&dso->horizWinTb, main);
        SetValueToData(&dso->minorTb, std::clamp(dso->minorTb.value, main - 9, main - 1));
        return;
    }
    // Otherwise the knob leaves the main time base at the window's, or at the
    // least with a faster window (a zoom of that acquisition): never a window
    // slower than the main, nor faster while the main is above the least. The
    // least of two channels stays when one of them goes off, so it counts too.
    const int zoomable = std::max(least, Kernel_GetMinAcqTB(FDAT_DUAL_100M));
    SetValueToData(&dso->horizWinTb, main > zoomable ? main : std::min(dso->horizWinTb.value, main));
}

void Kenerl_SyncSysTimeBase()
{
    Stat_ShowMainTimeBase();
    ShowWindowTimeBase();
}

// ---- automatic filter corner -----------------------------------------------------------

void Kernel_InitAutoMdfFilter()
{
    m_bForceMovAutoMdfFilter = board::exists("/soft1.mov") ? 1 : 0;
    m_autoMdyFilterDelayCnt.fill(0);
}

void SetAutoMdyFilterDelayCnt(int ch, int count)
{
    if (valid_channel(ch)) m_autoMdyFilterDelayCnt[static_cast<std::size_t>(ch)] = count;
}

void DecAutoMdyFilterDelayCnt(int ch)
{
    if (valid_channel(ch)) --m_autoMdyFilterDelayCnt[static_cast<std::size_t>(ch)];
}

int ChkAutoMdyFilterDelayComplete(int ch)
{
    return valid_channel(ch) && m_autoMdyFilterDelayCnt[static_cast<std::size_t>(ch)] < 1 ? 1 : 0;
}

int Kernel_GetAutoMdyFilterDelayCnt(int ch)
{
    return valid_channel(ch) ? m_autoMdyFilterDelayCnt[static_cast<std::size_t>(ch)] : 0;
}

int Kernel_ChkAutoMdfFilterCondition()
{
    return m_bForceMovAutoMdfFilter == 0 && !CheckIsModeFFT() && CheckFilterOn() &&
                   !CheckSysStateIsStop()
               ? 1
               : 0;
}

int Kernel_MdfCornerFromMeasure(const MdfSignalMeasure& m, int ch, int maxCorner, int spsMode)
{
    if (!valid_channel(ch)) return maxCorner;
    int corner = maxCorner;
    const int n = std::min(m.crossings, static_cast<int>(std::size(m.crossPos)));
    bool irregular = false;
    if (n > 1 && spsMode == 0) {
        int dmin = m.crossPos[1] - m.crossPos[0];
        int dmax = dmin;
        for (int i = 2; i < n; ++i) {
            const int d = m.crossPos[i] - m.crossPos[i - 1];
            if (d < dmin)
                dmin = d;
            else if (d > dmax)
                dmax = d;
        }
        irregular = dmin < dmax / 4;
    }
    if (irregular) SetAutoMdyFilterDelayCnt(ch, kHoldOffAfterIrregular);
    if (m.pulse) SetAutoMdyFilterDelayCnt(ch, kHoldOffAfterIrregular);
    if (!irregular && !m.pulse) {
        DecAutoMdyFilterDelayCnt(ch);
        // 1 / (2.6 x edge time). An edge time that was not measured, or one
        // so short the divisor is 0, says nothing about the signal: such an
        // edge gives the widest corner, as a frequency beyond the table does.
        const auto edge_hz = [](std::int64_t ps) -> std::int64_t {
            const std::int64_t divisor = ps * 26 / 10;
            if (divisor <= 0) return kCornerAboveHz + 1;
            return 1000000000000LL / divisor;
        };
        const std::int64_t fr = edge_hz(m.riseTimePs);
        const std::int64_t ff = edge_hz(m.fallTimePs);
        std::int64_t f = 0;
        if (m.crossings <= 0)
            f = 0;
        else if (m.crossings == 3)
            f = m.firstRising ? ff : fr;
        else
            f = std::max(fr, ff);
        if (f > kCornerAboveHz) {
            corner = maxCorner;
        } else {
            const auto k = static_cast<int>(f / kCornerStepHz);
            corner = k == 0 ? 5 : 2 * k + 1;
        }
    }
    if (Kernel_GetAutoMdyFilterDelayCnt(ch) >= 1) corner = maxCorner;
    return std::min(corner, maxCorner);
}

int CalcMdfFilterFreq(ChsWave* chs, int ch)
{
    const int maxCorner = Filter_GetMaxCornerFreq();
    MdfSignalMeasure m;
    if (!measure_window(chs, ch, &m)) m = MdfSignalMeasure{};
    return Kernel_MdfCornerFromMeasure(m, ch, maxCorner, Sync_GetFpgaSpsMode());
}

void Kernel_AutoMdyFilterCorner()
{
    const int maxCorner = Filter_GetMaxCornerFreq();
    const int fdat = GetAcqFDAT();
    TryPauseSysAcq();
    for (int ch = 0; ch < kChannels; ++ch)
        if (CheckChAcqIsEnable(ch, fdat)) Filter_SetCornerFreq(ch, maxCorner);
    // Measured on the raw held frame filtered at the widest corner: the frame
    // on show is already filtered at the corner being chosen.
    const bool took = MultRam_MutexHeldBySelf() == 0 && LockMultRamMutex() == 0;
    ChsWave filtered{};
    ChsWave interpolated{};
    ChsWave* measured = nullptr;
    if (!CheckChsIsEmpty(&dso_group.cable.heldChs) && Mem_BorrowChsBufs(&filtered, fdat)) {
        Kernel_FilterFrame(&filtered, &dso_group.cable.heldChs);
        measured = &filtered;
        if (CheckInterpolateOn() && Mem_BorrowChsBufs(&interpolated, fdat)) {
            WData_ChsInterpolate(&interpolated, &filtered);
            get_memory_manage_address()->ReturnChannelCNTBuffToMem(&filtered);
            measured = &interpolated;
        }
    }
    ChsWave none{};
    for (int ch = 0; ch < kChannels; ++ch)
        if (CheckChAcqIsEnable(ch, fdat))
            Filter_SetCornerFreq(ch, CalcMdfFilterFreq(measured != nullptr ? measured : &none, ch));
    if (measured != nullptr) get_memory_manage_address()->ReturnChannelCNTBuffToMem(measured);
    if (took) UnlockMultRamMutex();
    TryContinueSysAcq();
}

// ---- trigger frequency -------------------------------------------------------------

int KeyEvent_GetDelayThrowWaveCnt() { return m_delayThrowWaveCnt.load(); }
void KeyEvent_DecDelayThrowWaveCnt() { m_delayThrowWaveCnt.fetch_sub(1); }
void KeyEvent_SetDelayThrowWaveCnt(int n) { m_delayThrowWaveCnt.store(n); }

void Kernel_CalcTrigFreqShowData()
{
    if (KeyEvent_GetDelayThrowWaveCnt() > 0) {
        KeyEvent_DecDelayThrowWaveCnt();
        return;
    }
    DsoSetup* dso = get_dso_address();
    std::uint32_t count = 0;
    if (GetTrigFreq(&count, dso->trig.type.value) == 0) return;
    const std::int64_t scale = CheckFpgaIs125MSps() ? 1250 : 1000;
    Dso_StoreWord64(&dso->trigFreq, static_cast<std::int64_t>(count) * scale);  // the PC link reads it
}

// ---- run-state icon ------------------------------------------------------------------

int Kernel_SyncSysStatueDisp()
{
    const int seen = Dso_GetRunState();
    int state = seen;
    const bool longTb = Dso_GetMajorTB() > kLongTimeBaseAbove;
    if (state == RUN_STATE_SINGLE_DONE || state == RUN_STATE_STOP) {
        // stays as it is
    } else if (CheckSingleAcq()) {
        state = RUN_STATE_READY;
    } else if (CheckIsScanAcq()) {
        state = RUN_STATE_SCAN;
    } else if (CheckTrigModeIsAuto()) {
        if (CheckCurrAcqTrigFlag() == 0)
            state = RUN_STATE_AUTO;
        else if (!longTb)
            state = RUN_STATE_TRIGGERED;
        else if (Fpga_CheckArmedFlag())
            state = RUN_STATE_ARMED;
        else if (Fpga_CheckReadyFlag())
            state = RUN_STATE_READY;
        else if (Fpga_CheckTrigdFlag())
            state = RUN_STATE_TRIGGERED;
    } else {
        if (Fpga_CheckReadyFlag())
            state = RUN_STATE_READY;
        else if (!longTb)
            state = RUN_STATE_TRIGGERED;
        else if (Fpga_CheckArmedFlag())
            state = RUN_STATE_ARMED;
        else if (Fpga_CheckTrigdFlag())
            state = RUN_STATE_TRIGGERED;
    }
    // The display thread stops the instrument on a pass/fail outcome: a stop
    // made after the state was read is kept.
    return Dso_ReplaceRunStateAndDisp(seen, state);
}


