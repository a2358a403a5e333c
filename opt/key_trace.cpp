/*
 * Switches the CH1, CH2 and MATH traces on and off. The panel keys meet in DoKeyCh, which picks
 * the trace's menu page, sets its display item, draws or removes its arrow, then refreshes run
 * parameters, LEDs and menu and restarts the acquisition. CtrlChOpen, CtrlChClose and
 * CtrlOneChOpen leave the menu page alone: they use the TurnOn and TurnOff functions and finish
 * with CtrlChDisSyn. Both routes write the display items of the setup record before
 * UpdateSysRunParam runs.
 */
#include "opt/key_trace.h"

#include "disp/msg_disp.h"
#include "opt/key_horiz_knob.h"

#include "disp/menu_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/kernel_pause_disp.h"
#include "opt/kernel_recall.h"
#include "init/dso_pause.h"
#include "opt/data_event.h"
#include "opt/kernel_run_param.h"
#include "opt/key_acq_menu.h"
#include "opt/key_area.h"
#include "opt/key_disp_mode.h"
#include "opt/key_event.h"
#include "opt/key_led.h"
#include "opt/key_menu_onoff.h"
#include "opt/key_mult_knob.h"
#include "opt/math_opt.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_icon_ctrl.h"

namespace {

DataEvent& data() { return *get_data_event_address(); }

}  // namespace

void link_key_trace(KeyEvent* table)
{
    Key_SetSlot(table, Key_ScopeSlot(KEY_CH1, 0), DoKeyCh1);
    Key_SetSlot(table, Key_ScopeSlot(KEY_CH2, 0), DoKeyCh2);
    Key_SetSlot(table, Key_ScopeSlot(KEY_MATH, 0), DoKeyMath);
}

void DoKeyCh1() { DoKeyCh(0); }
void DoKeyCh2() { DoKeyCh(1); }
void DoKeyMath() { DoKeyCh(2); }

void DoKeyCh(int trace)
{
    if (trace < 0 || trace > 2) return;
    if (CheckIsModeXY()) return;
    DsoSetup& d = dso();
    // The refusal comes before PauseSysAcq and the first write, so a refused key leaves page and
    // traces as they were. Pass/fail bars the MATH key alone.
    if (CheckRecordOrPlayIsRunning() || (trace == 2 && Dso_CheckPassFailEnable())) {
        Key_ShowMsg(MSG_NOT_IN_THIS_MODE);
        return;
    }
    PauseSysAcq();
    if (CheckIsScanAcq()) ResetAcqScanDataWin();
    int target = trace == 0 ? MENU_ID_CH1 : trace == 1 ? MENU_ID_CH2 : MENU_ID_MATH_PAGE2;
    constexpr int MATH_MODE_FFT = 6;
    if (trace == 2 && d.mathMode.value == MATH_MODE_FFT) target = MENU_ID_MATH;
    DataItem& disp = d.ch[trace].disp;
    // A press from another page opens this one and makes sure the trace is on; a press with the
    // page already open steps the item on. With alternate triggering the item is set to 1 on
    // either press. The comparison needs the old page id, so it must stay ahead of the menuId
    // write.
    if (Dso_CheckIsSwapTrig() || Key_MenuId() != target)
        data().SetValueToData(&disp, 1);
    else
        data().WheelForwardToData(&disp);
    d.menuId.value = target;  // the page id is a plain value of the record
    if (trace < 2) {
        if (disp.value == 0) {
            e_show.msg.createMsgShowArea(MSG_HIDE, 0);
            (trace == 0 ? e_show.arrow.ch1Close : e_show.arrow.ch2Close)();
            (trace == 0 ? e_show.measure.ch1Close : e_show.measure.ch2Close)();
        } else {
            if (CheckIsModeFFT()) {
                ExitFFTMode();
            } else {
                // The channel's information cell and arrow come back with it.
                SyncChDispInYT(trace);
                e_show.measure.showTrigInfo();
            }
        }
    } else {
        if (disp.value != 0) {
            // Must precede the next test: FFT with a store depth above 0 drops to math mode 0, and
            // the else branch then draws an ordinary math trace.
            if (d.acqStoreDepth.value > 0 && d.mathMode.value == MATH_MODE_FFT) data().SetValueToData(&d.mathMode, 0);
            if (d.mathMode.value == MATH_MODE_FFT) {
                EnterFFTMode(1);
                ResetPersist();
            } else {
                Math_SetWaveScale();
                e_show.arrow.mathShow();
                // The multi-purpose knob moves the math scale at once, without F4 on the page.
                CtrlAdjustMathScaleParam();
            }
        } else {
            e_show.arrow.mathClose();
        }
    }
    // The display item is settled by now, so a filter whose channel has just been hidden falls
    // back to type 0.
    if (!CheckChWaveShow(Dso_CheckedIndex(d.filterCh.value, 2, 0))) data().SetValueToData(&d.filterType, 0);
    UpdateSysRunParam();
    // A second trace leaves no room for 1M or 2M: the acquisition would stop.
    if (!CheckSysStateIsStop()) Key_SyncStoreIDIs1M();
    CtrlChLed();
    ShowCurrMenuList();
    e_show.measure.showTrigInfo();
    Key_RestartAcquisition();
    WDisp_SetDispChgFlag();
    // No frame of the new traces comes while the picture is held.
    RedrawHeldFrameInStopMode();
}

// Takes MATH (2) as well, but only CH1 and CH2 go through SyncChDispInYT. Run parameters are not
// updated here; the callers below finish with CtrlChDisSyn.
void TurnOnChInStopMode(int ch)
{
    if (ch < 0 || ch > 2 || CheckIsModeXY()) return;
    data().SetValueToData(&dso().ch[ch].disp, 1);
    if (ch < 2) SyncChDispInYT(ch);
    e_show.measure.showTrigInfo();
}

void TurnOffChInStopMode(int ch)
{
    if (ch < 0 || ch > 2 || CheckIsModeXY()) return;
    data().SetValueToData(&dso().ch[ch].disp, 0);
    e_show.msg.createMsgShowArea(MSG_HIDE, 0);
    if (ch < 2) {
        (ch == 0 ? e_show.arrow.ch1Close : e_show.arrow.ch2Close)();
        (ch == 0 ? e_show.measure.ch1Close : e_show.measure.ch2Close)();
        SyncChDispInYT(ch);
    }
    e_show.measure.showTrigInfo();
}

void CtrlChDisSyn()
{
    UpdateSysRunParam();
    Key_RestartFrames();
    Set_WinBarChange();
    Acq_SyncEqualAcq();
    e_show.measure.showTrigInfo();
    WDisp_SetDispChgFlag();
}

void CtrlChOpen(int ch)
{
    // A channel that is already shown returns early, so the frames are not restarted for nothing.
    if ((ch != 0 && ch != 1) || CheckChWaveShow(ch)) return;
    TurnOnChInStopMode(ch);
    CtrlChDisSyn();
}

void CtrlChClose(int ch)
{
    if ((ch != 0 && ch != 1) || !CheckChWaveShow(ch)) return;
    TurnOffChInStopMode(ch);
    CtrlChDisSyn();
}

void CtrlOneChOpen(int ch)
{
    // The wanted trace opens before the other closes, so the change does not pass through a state
    // with both off. A ch outside 0 and 1 switches nothing but still runs the sync.
    if (ch == 0 || ch == 1) {
        const int other = 1 - ch;
        if (!CheckChWaveShow(ch)) TurnOnChInStopMode(ch);
        if (CheckChWaveShow(other)) TurnOffChInStopMode(other);
    }
    CtrlChDisSyn();
}

