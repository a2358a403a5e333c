/*
 * Handles the horizontal position and time/div knobs. A turn is refused during record or playback
 * unless single-frame mode is on; otherwise it goes to the main trace, the FFT or the zoom window,
 * depending on the display format and the selected window. Position turns change the trigger
 * position or the zoom frame, and time/div turns change the window, main or zoom time base. The
 * new setting is then carried on to the trigger, the acquisition and the display, in that
 * dependence. State lives in the shared setup record, plus two one-shot flags that align the first
 * step after switching between coarse and fine.
 */
#include "opt/key_horiz_knob.h"

#include <atomic>
#include <limits>

#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/stat_disp.h"
#include "init/dso.h"
#include "init/dso_pause.h"
#include "opt/average_opt.h"
#include "opt/calculation_dac_volt.h"
#include "opt/data_event.h"
#include "opt/digital_filter.h"
#include "opt/fpga_event.h"
#include "opt/horiz_position.h"
#include "opt/acq_equal_time.h"
#include "opt/key_acq_menu.h"
#include "opt/mult_frames_manage.h"
#include "opt/kernel_key.h"
#include "opt/kernel_recall.h"
#include "opt/kernel_run_param.h"
#include "opt/mark.h"
#include "opt/key_disp_mode.h"
#include "opt/key_area.h"
#include "opt/key_event.h"
#include "opt/key_menu_onoff.h"
#include "opt/key_panel_buttons.h"
#include "opt/key_trace.h"
#include "opt/key_vertical_knob.h"
#include "opt/mult_win.h"
#include "opt/pthread_event.h"
#include "opt/register_run_queue.h"
#include "opt/signal_analysis.h"
#include "opt/store_depth.h"
#include "opt/sync_event.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_pause_disp.h"
#include "opt/wave_acq_event.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_icon_ctrl.h"

namespace {

constexpr int FORMAT_YT = 0, FORMAT_XY = 1, FORMAT_FFT = 2;
constexpr int TRIG_PULSE = 2, TRIG_SLOPE = 3, TRIG_OVERTIME = 4;
constexpr int MENU_ID_DIGITAL_FILTER_PAGE = 57;
constexpr int MENU_ITEM_WHOLE_PAGE = 6;
constexpr std::int64_t kShortestTrigTimePs = 20000;
constexpr std::int64_t kShortestTrigTimePs125M = 24000;
constexpr std::int64_t kStopBoundDivisions = 5000;

// One-shot flags of the fine time-base option, cleared by the next step of their kind.
int m_iTbGotoFineAdjustFlag = 0;
int m_iTbGotoCoastAdjustFlag = 0;
int m_tmpWinTb = FACTORY_TIME_BASE_ID;

void show_msg(int id) { e_show.msg.createMsgShowArea(id, 1); }
void hide_msg() { e_show.msg.createMsgShowArea(MSG_HIDE, 0); }

std::int64_t tb(int id, int fine) { return GetTimeBaseVal(id, fine); }

void reset_auto_acq_disp()
{
    ResetAutoAcqDisp();
}
void pause_mode_redraw()
{
    DoPauseModeWaveDisp();
}
void force_flush_wave_area()
{
    ForceFlushWaveArea();
}

// Hands its argument back unchanged, as the login queue's job signature wants a result.
int flush_avg_job(int a)
{
    Sync_FlushAvgOpt();
    return a;
}
// Queues the restart of averaging instead of running it on the key thread's path; it does nothing
// unless average acquisition is on.
void post_avg_restart()
{
    if (Dso_CheckAvgAcq()) LoginAvgLoginQueue(flush_avg_job);
}

// Stepping through single frames keeps the knobs usable even though playback is flagged as
// running.
bool playback_blocks_knob() { return CheckRecordOrPlayIsRunning() && !CheckIsPlayOneFrameMode(); }

DataItem& window_tb() { return dso().horizWinTb; }
DataItem& fine_tb() { return dso().horizFineTbId; }

// The fine step's maximum follows the window time base it belongs to.
void sync_fine_max()
{
    SetMaxValueToData(&fine_tb(), Key_FineTbMax(window_tb().value));
}

std::int64_t window_value() { return tb(window_tb().value, fine_tb().value); }
// The floor for both coarse and fine turns: the lowest window id without a fine part.
std::int64_t smallest_window_value() { return tb(window_tb().min, 0); }

void set_slot(KeyEvent* t, int key, void (*h)())
{
    Key_SetSlot(t, Key_ScopeSlot(key, 0), h);
}

}  // namespace

void link_key_horiz_knob(KeyEvent* table)
{
    set_slot(table, KEY_HORIZ_POS_RIGHT, DoKeyHoriz_time_turn_right);
    set_slot(table, KEY_HORIZ_POS_LEFT, DoKeyHoriz_time_turn_left);
    set_slot(table, KEY_HORIZ_POS_PUSH, DoKeyPushknob_horiz_time);
    set_slot(table, KEY_TIMEBASE_RIGHT, DoKeyTime_base_turn_right);
    set_slot(table, KEY_TIMEBASE_LEFT, DoKeyTime_base_turn_left);
    set_slot(table, KEY_TIMEBASE_PUSH, DoKeyPushknob_timebase);
}

// Position turns pass 1 for right, 0 for left and 2 for a push. The time/div knob is the other way
// round: right is 0 and lowers the time base id, left is 1 and raises it.
void DoKeyHoriz_time_turn_right() { DoKeyToModifyHorizTime(1); }
void DoKeyHoriz_time_turn_left() { DoKeyToModifyHorizTime(0); }
void DoKeyPushknob_horiz_time() { DoKeyToModifyHorizTime(2); }
void DoKeyTime_base_turn_right() { DoKeyToModifyTimeBase(0); }
void DoKeyTime_base_turn_left() { DoKeyToModifyTimeBase(1); }

// The number of fine steps repeats with every third id: id 9 has 60, ids 10 and 11 have 50.
int Key_FineTbMax(int windowId) { return windowId % 3 == 0 ? 60 : 50; }

// Sets one flag and clears the other, so only the latest switch between coarse and fine is
// pending.
void Key_SetTbGotoFineAdjust(int fine)
{
    m_iTbGotoFineAdjustFlag = fine != 0 ? 1 : 0;
    m_iTbGotoCoastAdjustFlag = fine != 0 ? 0 : 1;
}
int Key_GetTbGotoFineAdjustFlag() { return m_iTbGotoFineAdjustFlag; }
int Key_GetTbGotoCoastAdjustFlag() { return m_iTbGotoCoastAdjustFlag; }

// ---- shared operations ---------------------------------------------------------------------

std::int32_t Key_LimitHorizTimeWhenStop(std::int64_t mainPs, std::int64_t windowPs)
{
    const std::int64_t unit = windowPs / 40;
    if (unit <= 0 || mainPs <= 0) return 0;
    // k main divisions, fewer while the bound does not fit the position's word.
    for (std::int64_t k = kStopBoundDivisions; k > 0; --k) {
        const std::int64_t r = k * mainPs / unit;
        if (r <= std::numeric_limits<std::int32_t>::max()) return static_cast<std::int32_t>(r);
    }
    return 0;
}

// Applies only in the stopped state and leaves the limits alone otherwise. The range is symmetric
// about zero, and both time bases are taken without their fine part.
void LimitHorizTimeWhenStop()
{
    if (!CheckSysStateIsStop()) return;
    const std::int32_t r = Key_LimitHorizTimeWhenStop(tb(GetMainTimeBaseID(), 0), tb(Dso_GetWindowTBID(), 0));
    DataItem& pos = dso().waveArea.trigHorizPos;
    SetMaxValueToData(&pos, r);
    SetMinValueToData(&pos, -r);
}

// Gives the coarse window time divided by the fine one, or 1 when the fine value is not positive;
// a null pointer is ignored.
void GetFineTbCtrlRatio(float* ratio)
{
    if (ratio == nullptr) return;
    const int w = Dso_GetWindowTBID();
    const std::int64_t fine = tb(w, Dso_GetFineTbId());
    *ratio = fine > 0 ? static_cast<float>(tb(w, 0)) / static_cast<float>(fine) : 1.0f;
}

// The mode in force is settled first, since the later steps depend on it. The old login is dropped
// and a new one made only if the option check still asks for it, all between pause and continue.
void Acq_SyncEqualAcq()
{
    DsoSetup& d = dso();
    // Equivalent time only where the model's bound allows it and not with
    // the alternate trigger; the menu shows what is in force.
    const int type = d.acqType.value;
    if (type < 0 || type > 1 || type > d.acqType.max || (type != 0 && Dso_CheckIsSwapTrig()))
        SetValueToData(&d.acqType, 0);
    set_acq_sps_type_disp(d.acqType.value == 1 ? 1 : 0);
    TryPauseSysAcq();
    // The acquisition thread fills the queue under the frame-stack mutex.
    const bool took = MultRam_MutexHeldBySelf() == 0 && LockMultRamMutex() == 0;
    Acq_LogoutEqualAcq();
    const int on = Kenerl_CheckEqualAcqOpt();
    if (on) Acq_LoginEqualAcq();
    if (took) UnlockMultRamMutex();
    Fpga_SetEqualSampleClock(on);
    TryContinueSysAcq();
}

void SavTmpWinTb()
{
    m_tmpWinTb = get_dso_address()->horizWinTb.value;
}

int GetTmpWinTb()
{
    return m_tmpWinTb;
}

// Raises the minimum of all three trigger times together and lifts values that fall below it: at
// 125 MSps a stored 20000 becomes 24000. Only the setup changes here; the caller has to program
// the trigger afterwards.
void LimitPulseOverTime()
{
    const std::int64_t shortest = CheckFpgaIs125MSps() ? kShortestTrigTimePs125M : kShortestTrigTimePs;
    DsoSetup& d = dso();
    d.trig.pulseTime.min = shortest;
    d.trig.overtimeTime.min = shortest;
    d.trigSlopeTime.min = shortest;
    for (DataItem64* t : {&d.trig.pulseTime, &d.trig.overtimeTime, &d.trigSlopeTime})
        if (t->value < t->min) t->value = t->min;
}

// ---- horizontal position --------------------------------------------------------------------

void HorizTimeChangeId(int direction, int accel, int kind)
{
    DsoSetup& d = dso();
    if (kind == 0) {
        LimitHorizTimeWhenStop();
        // Coarse: one division a detent whatever the acceleration.
        ChangeI32Dat(&d.waveArea.trigHorizPos, direction, Dso_CheckHorzTimeIsFine() ? accel : 39, 0);
    } else {
        ChangeI32Dat(&d.mathFftHorizPos, direction, accel, 0);
    }
}

// Acquisition is paused for the whole change, so each way out, the XY refusal included, has to
// continue it.
void CtrlHorizTime(int direction)
{
    const int a = GetAccel();
    PauseSysAcq();
    switch (dso().dispFormat.value) {
    case FORMAT_XY:
        show_msg(MSG_NOT_IN_XY);
        ContinueSysAcq();
        return;
    case FORMAT_FFT:
        // In the split FFT view the main window's trace moves only while that window is selected;
        // otherwise the turn moves the spectrum.
        HorizTimeChangeId(direction, a, (Dso_CheckIsDoubleWinFFTMode() && Dso_CheckIsSelMajorWindow()) ? 0 : 1);
        break;
    default:
        HorizTimeChangeId(direction, a, 0);
        // The trigger time comes from the position just changed, and the FPGA counter is computed
        // after it, so these steps cannot be swapped.
        Dso_SetHorizTrigtime(Calc_Trigtime());
        CalculateAndSetFpgaTrigCounter();
        post_avg_restart();
        Set_WinBarChange();
        if (!Dso_CheckIsAutoPersist()) ResetPersist();
        break;
    }
    SyncTrigVoltTrigTimeDisp();
    SoftHorizDitheringInit();
    reset_auto_acq_disp();
    if (CheckSysStateIsStop() || dso().runState.value == RUN_STATE_READY) pause_mode_redraw();
    WDisp_SetDispChgFlag();
    ContinueSysAcq();
    Sync_UpdateMenuItem(MENU_ID_CURSOR, 2);
    e_show.other.createTrigTimeShowArea();
    Stat_ShowTrigTime();
}

// The zoom frame counts directions the other way from the position knob, so 1 and 0 are exchanged
// on the way to CtrlMajorWinFrameMove; 2, the push, stays the same.
void DoKeyToModifyHorizTime(int direction)
{
    if (playback_blocks_knob()) {
        show_msg(MSG_NOT_IN_THIS_MODE);
        return;
    }
    if (!Dso_CheckIsDoubleWin()) {
        CtrlHorizTime(direction);
    } else if (Dso_CheckIsDoubleWinYTMode()) {
        if (Dso_CheckDoubleWinSelMinorWin())
            CtrlMajorWinFrameMove(direction == 1 ? 0 : direction == 0 ? 1 : 2, 0);
        else
            CtrlHorizTime(direction);
    } else if (Dso_CheckIsDoubleWinFFTMode()) {
        CtrlHorizTime(direction);
    }
    FlushWaveAreaInStopMode();
}

// Takes the larger of 1/n and 1/z, where n is the store depth over 800 and z the zoom factor. A
// depth of 8000 gives n = 10: z = 20 yields 0.1 and z = 5 yields 0.2. Depths under 800 use 1/z,
// and a zoom factor of 0 or less counts as 1.
float GetMinorWinMoveStep()
{
    float z = 1.0f;
    GetWindowZoomFact(&z);
    if (z <= 0.0f) z = 1.0f;
    const int n = Store_GetStoreDepthLib() / 800;
    if (n <= 0) return 1.0f / z;
    return static_cast<float>(n) / z < 1.0f ? 1.0f / static_cast<float>(n) : 1.0f / z;
}

// Direction 0 moves up, 1 down and 2 centres the frame; other values leave the position but still
// ask for a redraw. An acceleration of 4 makes 4 / 2 + 1 = 3 steps, while single always makes one.
void CtrlMajorWinFrameMove(int direction, int single)
{
    DataItemF& pos = dso().minorWinPos;
    // The field is a plain float, so it is read and written through an atomic reference. The steps
    // run on a local copy and other readers see just the final position.
    std::atomic_ref<float> value(pos.value);
    if (direction == 2) {
        value.store(static_cast<float>(WINC_AREA_XLEN / 2), std::memory_order_relaxed);
    } else if (direction == 0 || direction == 1) {
        const float s = GetMinorWinMoveStep();
        const int c = single != 0 ? 1 : GetAccel();
        float v = value.load(std::memory_order_relaxed);
        for (int i = 0; i < c / 2 + 1; ++i) {
            const float next = direction == 0 ? v + s : v - s;
            // A step past a bound stops at the bound.
            if (next > pos.max) {
                v = pos.max;
                break;
            }
            if (next < pos.min) {
                v = pos.min;
                break;
            }
            v = next;
        }
        value.store(v, std::memory_order_relaxed);
    }
    if (CheckHaveMarkPoint()) SetMarkChangeFlag();
    WDisp_SetDispChgFlag();
    FlushWaveAreaInStopMode();
}

// ---- time/div -------------------------------------------------------------------------------

void DoCoastCountTimeBase(int direction)
{
    DataItem& w = window_tb();
    DataItem& fine = fine_tb();
    if (direction == 0) {
        if (window_value() > smallest_window_value()) {
            LimitBackwardToData(&w);
            SetValueToData(&fine, 0);
        }
    } else if (direction == 1) {
        // Larger fine values mean a shorter time, so the next longer coarse value is the current
        // id itself. From id 10 with fine 20, the id goes to 9 and then forward to 10 with fine 0;
        // without this the first turn would skip to 11.
        if (m_iTbGotoCoastAdjustFlag != 0 && fine.value > 0 && fine.value <= Key_FineTbMax(w.value))
            SetValueToData(&w, w.value - 1);
        m_iTbGotoCoastAdjustFlag = 0;
        LimitForwardToData(&w);
        SetValueToData(&fine, 0);
    }
    sync_fine_max();
}

void DoFineCountTimeBase(int direction)
{
    DataItem& w = window_tb();
    DataItem& fine = fine_tb();
    sync_fine_max();
    if (m_iTbGotoFineAdjustFlag != 0 && fine.value == Key_FineTbMax(w.value)) {
        LimitForwardToData(&w);
        sync_fine_max();
    }
    m_iTbGotoFineAdjustFlag = 0;
    if (direction == 0) {
        // Never below the smallest window time base, never a fine step on id 0.
        if (window_value() <= smallest_window_value()) return;
        // At the top of the fine range the step carries into the next lower id: from id 10, fine
        // 50, it goes to id 9, fine 0, and the step below makes that 1.
        if (fine.value >= Key_FineTbMax(w.value)) {
            if (w.value <= w.min + 1) return;
            LimitBackwardToData(&w);
            sync_fine_max();
            SetValueToData(&fine, 0);
        }
        LimitForwardToData(&fine);
    } else if (direction == 1) {
        LimitBackwardToData(&fine);
        // Fine 0 is replaced by the top of the next higher id: from id 9, fine 1, a turn gives id
        // 10, fine 50. The maximum is renewed before the value, because going from id 8 to 9
        // raises it from 50 to 60. At the highest id the fine part stays 0.
        if (fine.value < 1) {
            if (w.value < w.max) {
                LimitForwardToData(&w);
                sync_fine_max();
                SetValueToData(&fine, Key_FineTbMax(w.value));
            } else {
                SetValueToData(&w, w.max);
                SetValueToData(&fine, 0);
            }
        }
    }
}

void ModifyTbInYTMode(int direction)
{
    if (Dso_CheckIsTbFine())
        DoFineCountTimeBase(direction);
    else
        DoCoastCountTimeBase(direction);
}

void AdjustTimeBasePro(int direction)
{
    ModifyTbInYTMode(direction);
    Stat_ShowAcqType();
    if (Dso_CheckIsSwapTrig() && window_tb().value >= window_tb().max) show_msg(MSG_TIME_BASE_AT_MAX);
}

// Steps the zoom time base only while its distance to the main one allows: shorter below 9, longer
// above 1.
void ChangeMinorTbWhenDoubleWin(int direction)
{
    DataItem& z = dso().minorTb;
    const int delta = Dso_GetMajorMinorTbDelta();
    if (direction == 0 && delta < 9)
        SetValueToData(&z, z.value - 1);
    else if (direction == 1 && delta > 1)
        SetValueToData(&z, z.value + 1);
}

void ChangeTbWhenDoubleWin(int direction)
{
    DsoSetup& d = dso();
    // Read before anything changes, so the limit messages at the end judge the distance the turn
    // started from.
    const int delta = Dso_GetMajorMinorTbDelta();
    const bool zoomYT = Dso_CheckDoubleWinSelMinorWin() && Dso_CheckIsDoubleWinYTMode();
    if (Dso_CheckDoubleWinSelMinorWin()) {
        if (Dso_CheckIsDoubleWinYTMode()) {
            ChangeMinorTbWhenDoubleWin(direction);
            // Turning the zoom leaves the main time base alone, and the window id is set to follow
            // it.
            SetValueToData(&d.horizWinTb, d.horizTb.value);
        } else if (Dso_CheckIsDoubleWinFFTMode()) {
            AdjustTimeBasePro(direction);
        }
    } else {
        DataItem& main = d.horizTb;
        if (direction == 0) {
            // The zoom steps before the main time base, and neither moves once the main one has
            // reached its minimum or the shortest that the acquisition allows.
            if (main.value > main.min && Kernel_GetMinAcqTB(GetAcqFDAT()) < main.value) {
                ChangeMinorTbWhenDoubleWin(0);
                SetValueToData(&main, main.value - 1);
            }
        } else if (direction == 1) {
            if (main.value < main.max) {
                ChangeMinorTbWhenDoubleWin(1);
                LimitForwardToData(&main);
            }
        }
        SetValueToData(&d.horizWinTb, main.value);
    }
    // The limit is told only for the turn it stopped: a turn away from it steps the zoom.
    if (zoomYT && direction == 1 && delta < 2)
        show_msg(MSG_ZOOM_TB_LIMIT_NEAR);
    else if (zoomYT && direction == 0 && delta >= 9)
        show_msg(MSG_ZOOM_TB_LIMIT_FAR);
    else
        hide_msg();
    Stat_ShowAcqType();
}

void DoLimitTurnTimeBase(int direction)
{
    if (Dso_CheckIsDoubleWin())
        ChangeTbWhenDoubleWin(direction);
    else
        AdjustTimeBasePro(direction);
}

// Refusals come before the pause, so they leave no state behind. After the step, the system time
// base is set up before the run parameters and the trigger arrow that are worked out from it.
void DoKeyToModifyTimeBase(int direction)
{
    if (direction != 0 && direction != 1) return;
    // Taken on entry, before the pause and the setup calls, so the later branches follow the state
    // the user turned the knob in.
    const bool stopped = CheckSysStateIsStop() != 0;
    const int trigType = Dso_GetTrigType();
    if (playback_blocks_knob()) {
        show_msg(MSG_NOT_IN_THIS_MODE);
        return;
    }
    SyncScanModeCondition(direction);
    PauseSysAcq();
    DsoSetup& d = dso();
    switch (d.dispFormat.value) {
    case FORMAT_XY:
        // The trigger time windows below are still re-programmed.
        show_msg(MSG_NOT_IN_XY);
        break;
    case FORMAT_FFT:
        DoLimitTurnTimeBase(direction);
        Kernel_SetupSysTimeBase(Dso_GetWindowTBID());
        UpdateSysRunParam();
        pause_mode_redraw();
        break;
    default:
        LimitHorizTimeWhenStop();
        DoLimitTurnTimeBase(direction);
        Kernel_SetupSysTimeBase(Dso_GetWindowTBID());
        EnterYTDispMode();
        UpdateSysRunParam();
        Dso_SetTrigHorizDispPos(CalculateTrigtimeDispArrow());
        Set_WinBarChange();
        // A stopped scope redraws its held data, a scan starts its window afresh, and other
        // acquisitions also have the equivalent-time mode settled again for the new time base.
        if (stopped) {
            pause_mode_redraw();
        } else if (CheckIsScanAcq()) {
            ResetAcqScanDataWin();
        } else {
            pause_mode_redraw();
            reset_auto_acq_disp();
            Acq_SyncEqualAcq();
        }
        break;
    }
    // The minimum is applied before the trigger time is programmed, so the value sent is the one
    // already raised. Only the trigger type in use is programmed.
    LimitPulseOverTime();
    if (trigType == TRIG_PULSE) SetTrigPulseTime();
    else if (trigType == TRIG_SLOPE) SetTrigSlopeTime();
    else if (trigType == TRIG_OVERTIME) SetTrigOverTime();
    // Peak detect holds only from a time base on: the display draws envelopes by this flag.
    get_disp_wave_event_address()->param.acqModeMenu = CheckPeakAcqValid();
    post_avg_restart();
    Sync_UpdateMenuItem(MENU_ID_CURSOR, 2);
    Sync_UpdateMenuItem(MENU_ID_DIGITAL_FILTER_PAGE, MENU_ITEM_WHOLE_PAGE);
    Sync_UpdateMenuItem(MENU_ID_ACQ, MENU_ITEM_WHOLE_PAGE);
    // 1M is not acquired at 200 us/div, nor 2M at 500 us/div.
    if (!stopped) Key_SyncStoreIDIs1M();
    if (Dso_GetStoreDepthID() == STORE_DEPTH_2M) Store_Init();
    Sync_AutoDispInterval();
    Sync_ChColorSetup();
    DelayThrowAwayWave();
    SyncTrigVoltTrigTimeDisp();
    e_show.other.createTrigTimeShowArea();
    init_digital_filter_param();
    ShowZoomFact();
    e_show.measure.showTrigInfo();
    SoftHorizDitheringInit();
    if (check_is_max_zoom_reached()) show_msg(MSG_MAX_ZOOM);
    FlushWaveAreaInStopMode();
}

// Switches the selected window and so what both knobs act on; without a double window it does
// nothing. The menu is drawn again only while the horizontal page is showing.
void DoKeyPushknob_timebase()
{
    if (!Dso_CheckIsDoubleWin()) return;
    WheelForwardToData(&dso().winSel);
    force_flush_wave_area();
    if (Dso_CheckIsMenuOn() && dso().menuId.value == MENU_ID_HORIZ) ShowCurrMenuList();
}
