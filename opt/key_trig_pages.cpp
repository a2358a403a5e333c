// The TRIG key, the trigger-type ring, the options of every trigger page and
// the trigger area's slots of the key table.
#include "disp/msg_disp.h"
#include "opt/fpga_event.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_run_param.h"
#include "opt/kernel_wiring.h"
#include "opt/key_create_tdc.h"
#include "opt/key_disp_mode.h"
#include "opt/key_event.h"
#include "opt/key_mult_knob.h"
#include "opt/key_swap_trig.h"
#include "opt/key_trig_internal.h"
#include "opt/signal_analysis.h"

using namespace trig_area;

namespace {

constexpr int ACQ_MODE_AVERAGE = 2;

// The frames in flight were taken with the old settings.
void restart()
{
    // Callers store the new slope or polarity and send it on before calling this, so what is
    // acquired after the restart already uses the new setting.
    ResetAutoAcqDisp();
    DelayThrowAwayWave();
    InitExtremeQueue();
}

// Option 4 of the edge, pulse, slope and over-time pages. Menu items count from 0, so item 3 is
// the fourth button on all four pages.
void sweep()
{
    data().WheelForwardToData(&dso().trigMode);
    SyncFpgaAutoTrig();
    Key_RedrawItem(Key_MenuId(), 3);
}

// Option 2 of the edge, pulse, slope and over-time pages. The video page has its own handler
// because a new source also needs its line parameter set again.
void source()
{
    DoKeyChangeTrigSrc();
    Key_RedrawItem(Key_MenuId(), 1);
    trigger_field();
}

// Redrawing is left to the caller because the item sits at a different place: item 4 on the edge,
// pulse and slope pages, item 1 on the second over-time page.
void coupling()
{
    data().WheelForwardToData(&trig().coupling);
    UpdateSysRunParam();
}

// Waveform recording switched on (the record page's mode).
bool record_enabled() { return dso().recordMode.value != 0; }

}  // namespace

// ---- TRIG key and the type ring ----------------------------------------------------------------

void DoKeyTrig()
{
    DsoSetup& d = dso();
    // The fourth TRIG within the key thread's one-second window, no other key between.
    if (CheckKeyIDQueue(KEY_TRIG, 3)) {
        // The key queue is reset first, so the presses that led here are not counted again on the
        // next TRIG. The function does not return here: the trigger page is still opened below.
        InitKeyIDQueue();
        EnterCreateTdc();
    }
    // While alternate triggering is active its own page is the only target, and the choice of page
    // by type below is skipped.
    if (Dso_CheckIsSwapTrig()) {
        Key_ShowPage(MENU_ID_TRIG_SWAP);
        return;
    }
    // A stored alternate type cannot stay while filterType is non-zero, so it falls back to edge.
    // The local copy changes too, because the page is looked up from it and not from the setup.
    int type = trig().type.value;
    if (type == TRIG_TYPE_SWAP && d.filterType.value != 0) {
        set_type(TRIG_TYPE_EDGE);
        type = TRIG_TYPE_EDGE;
    }
    const int p = page_of_type(type);
    // A negative result means the type has no page. The menu id then stays as it was and the
    // current menu is simply drawn again.
    if (p >= 0) d.menuId.value = p;
    ShowCurrMenuList();
    CtrlTrigVideoSetLineParam();
    CtrlAdjustOverTimeParam();
}

// Steps the type by one, so the type constants must stay consecutive in ring order. If the item's
// maximum is TRIG_TYPE_OVERTIME, for example, the step from over-time exceeds it and gives edge.
int Trig_NextTypeOfRing(int type)
{
    // The model's limits leave the type item's maximum at the last type it
    // has; past it the ring comes back to edge.
    const int next = type + 1;
    return next > trig().type.max ? TRIG_TYPE_EDGE : next;
}

void DoKeyOption1InTrigEdge()
{
    // The type handed over is the page's own constant, not the stored one, so the step depends
    // only on which page is open. EnterWhichTrigType takes no argument, so the new type has to be
    // stored before the call.
    set_type(Trig_NextTypeOfRing(TRIG_TYPE_EDGE));
    EnterWhichTrigType();
}

void DoKeyOption1InTrigVideo()
{
    set_type(Trig_NextTypeOfRing(TRIG_TYPE_VIDEO));
    EnterWhichTrigType();
}

void DoKeyOption1InTrigPulse()
{
    set_type(Trig_NextTypeOfRing(TRIG_TYPE_PULSE));
    EnterWhichTrigType();
}

void DoKeyOption1InTrigSlope()
{
    set_type(Trig_NextTypeOfRing(TRIG_TYPE_SLOPE));
    EnterWhichTrigType();
    CtrlAdjustOverTimeParam();
}

void DoKeyOption1InMenuTrigOverTime()
{
    DsoSetup& d = dso();
    if (Trig_NextTypeOfRing(TRIG_TYPE_OVERTIME) == TRIG_TYPE_EDGE) {
        // A model without alternate triggering: straight back to edge.
        set_type(TRIG_TYPE_EDGE);
        EnterWhichTrigType();
        return;
    }
    // The checks run in order and the first that fails decides the message, so one press shows at
    // most one. Each refusal still moves on to edge instead of staying on over-time, which keeps
    // the type ring turning.
    if (CheckIsModeXY() || CheckIsModeFFT() || Dso_CheckIsDoubleWin() || Dso_CheckPassFailEnable() ||
        record_enabled()) {
        show_msg(MSG_ALT_TRIG_NOT_NOW);
        set_type(TRIG_TYPE_EDGE);
    } else if (!Fpga_CheckIsShortStore()) {
        show_msg(MSG_ALT_TRIG_NEEDS_SHORTEST);
        set_type(TRIG_TYPE_EDGE);
    } else if (CheckAcqMode(ACQ_MODE_AVERAGE)) {
        show_msg(MSG_ALT_TRIG_NOT_IN_AVERAGE);
        set_type(TRIG_TYPE_EDGE);
    } else {
        // The last condition has no message: with filterType non-zero the press quietly goes to
        // edge. DoKeyTrig applies the same rule to a type that is already stored.
        set_type(d.filterType.value == 0 ? TRIG_TYPE_SWAP : TRIG_TYPE_EDGE);
    }
    EnterWhichTrigType();
}

void DoKeyOption1InMenuTrigSwap()
{
    // The alternate mode is left before the type changes. This is the end of the ring, so edge is
    // set directly and not worked out from the maximum.
    ExitSwapTrigMode();
    set_type(TRIG_TYPE_EDGE);
    EnterWhichTrigType();
}

// ---- edge page ------------------------------------------------------------------------------

void DoKeyOption2InTrigEdge() { source(); }

void DoKeyOption3InTrigEdge()
{
    // The order matters: step the setting, pass it to the trigger, drop the old frames, then
    // redraw the menu item and the trigger field from the new value.
    data().WheelForwardToData(&trig().edgeSlope);
    SyncTrigEdgeSlopeSetup();
    restart();
    Key_RedrawItem(Key_MenuId(), 2);
    trigger_field();
}

void DoKeyOption4InTrigEdge() { sweep(); }

void DoKeyOption5InTrigEdge()
{
    // Edge triggering on the AC line does not let the coupling be chosen. The press puts it back
    // to 0 and explains why, instead of stepping it.
    if (trig().type.value == TRIG_TYPE_EDGE && dso().trigSrc.value == TRIG_SRC_AC_LINE) {
        data().SetValueToData(&trig().coupling, 0);
        show_msg(MSG_NOT_WITH_AC_LINE);
        return;
    }
    coupling();
    Key_RedrawItem(Key_MenuId(), 4);
}

// ---- pulse pages ----------------------------------------------------------------------------

void DoKeyOption2InTrigPulse() { source(); }

void DoKeyOption3InTrigPulse()
{
    data().WheelForwardToData(&trig().pulseNeg);
    SyncPulseTrigPolarity();
    restart();
    Key_RedrawItem(Key_MenuId(), 2);
    trigger_field();
}

void DoKeyOption4InTrigPulse() { sweep(); }

void DoKeyOption5InTrigPulse()
{
    coupling();
    Key_RedrawItem(Key_MenuId(), 4);
}

void DoKeyOption6InTrigPulse()
{
    // The menu id is switched first and the menu drawn last, so the pulse-time call between them
    // already runs with the second page as the current one. In alternate triggering that call is
    // skipped.
    dso().menuId.value = MENU_ID_TRIG_PULSE_PAGE2;
    if (!Dso_CheckIsSwapTrig()) CtrlAdjustPulseTimeParam();
    ShowCurrMenuList();
}

void DoKeyOption4InTrigPulsePage2()
{
    // Item numbers belong to the page and are not always the button number less one. On this page
    // button 4 draws item 1 and button 5 draws item 2.
    data().WheelForwardToData(&trig().pulseWhen);
    SyncPulseTrigWhen();
    Key_RedrawItem(Key_MenuId(), 1);
    trigger_field();
}

void DoKeyOption5InTrigPulsePage2()
{
    CtrlAdjustPulseTimeParam();
    Key_RedrawItem(Key_MenuId(), 2);
}

void DoKeyOption6InTrigPulsePage2() { Key_ShowPage(MENU_ID_TRIG_PULSE); }

// ---- video page -----------------------------------------------------------------------------

void DoKeyOption2InTrigVideo()
{
    // The line parameter is set again after a change of source, polarity, standard or sync, so
    // each of those handlers calls CtrlTrigVideoSetLineParam once its setting has been stepped.
    DoKeyChangeTrigSrc();
    CtrlTrigVideoSetLineParam();
    trigger_field();
    Key_RedrawItem(Key_MenuId(), 1);
}

void DoKeyOption3InTrigVideo()
{
    data().WheelForwardToData(&trig().videoNeg);
    Key_RedrawItem(Key_MenuId(), 2);
    CtrlTrigVideoSetLineParam();
    SyncVideoTrigPolarity();
}

void DoKeyOption4InTrigVideo()
{
    data().WheelForwardToData(&trig().videoPal);
    SyncVideoTrigStandard();
    CtrlTrigVideoSetLineParam();
    Key_RedrawItem(Key_MenuId(), 3);
    trigger_field();
}

void DoKeyOption5InTrigVideo()
{
    // Direction 0 steps forward. The shared routine takes the item as a pointer, so it can also
    // step a sync setting kept elsewhere than in trig().
    DoKeySelTrigVideoSyn(0, &trig().videoSyn);
    CtrlTrigVideoSetLineParam();
}

void DoKeyOption6InMenuTrigVideo() {}

// Only direction 1 steps backward; any other value steps forward. A null item is ignored. The
// value sent to the FPGA is read after the step, so the hardware and the menu show the same sync
// choice.
void DoKeySelTrigVideoSyn(int direction, DataItem* syncItem)
{
    if (syncItem == nullptr) return;
    if (direction == 1)
        data().WheelBackwardToData(syncItem);
    else
        data().WheelForwardToData(syncItem);
    SetFpgaVideoTrigSyn(syncItem->value);
    Key_RedrawItem(Key_MenuId(), 4);
    trigger_field();
    e_show.measure.trigFreqClose();
}

void DoKeyOption1InHoldOff() {}

// ---- slope pages ----------------------------------------------------------------------------

void DoKeyOption2InTrigSlope() { source(); }

// Works like the polarity options of the other pages, but refreshes the frequency field as well.
void DoKeyOption3InTrigSlope()
{
    data().WheelForwardToData(&dso().trigSlopeSet);
    SyncSlopTrigPolarity();
    restart();
    Key_RedrawItem(Key_MenuId(), 2);
    trigger_field();
    frequency_field();
}

void DoKeyOption4InTrigSlope() { sweep(); }

void DoKeyOption5InTrigSlope()
{
    coupling();
    Key_RedrawItem(Key_MenuId(), 4);
}

void DoKeyOption6InTrigSlope()
{
    // The second page is shown before the cursor and the level adjustment are set up, as both
    // belong to that page's options.
    Key_ShowPage(MENU_ID_TRIG_SLOPE_PAGE2);
    CtrlSlopeTrigCursorDisp();
    CtrlAdjustSlopeTrigVerticParam();
}

void DoKeyOption1InTrigSlopePage2() {}
void DoKeyOption2InTrigSlopePage2() {}

void DoKeyOption3InTrigSlopePage2()
{
    data().WheelForwardToData(&dso().waveArea.slopeWin);
    Key_RedrawItem(Key_MenuId(), 1);
    CtrlSlopeTrigCursorDisp();
}

void DoKeyOption4InTrigSlopePage2()
{
    // After the condition is stepped and sent, the multi-purpose knob is given to the slope level,
    // so the next turn adjusts the level and not whatever the knob controlled before.
    data().WheelForwardToData(&dso().trigSlopeWhen);
    SyncSlopTrigWhen();
    Key_RedrawItem(Key_MenuId(), 2);
    trigger_field();
    Ctrl_MutlKnobParm(MULT_KNOB_SLOPE_LEVEL);
}

void DoKeyOption5InTrigSlopePage2()
{
    // Changes no setting itself: it gives the multi-purpose knob to the slope time, and the
    // message tells the user so.
    Ctrl_MutlKnobParm(MULT_KNOB_SLOPE_TIME);
    Key_RedrawItem(Key_MenuId(), 3);
    show_msg(MSG_KNOB_SETS_SLOPE_TIME);
}

void DoKeyOption6InTrigSlopePage2() { Key_ShowPage(MENU_ID_TRIG_SLOPE); }

// ---- over-time pages ------------------------------------------------------------------------

void DoKeyOption2InMenuTrigOverTime() { source(); }

void DoKeyOption3InMenuTrigOverTime()
{
    data().WheelForwardToData(&trig().overtimeNeg);
    SyncOverTimeTrigPolarity();
    restart();
    Key_RedrawItem(Key_MenuId(), 2);
    trigger_field();
}

void DoKeyOption4InMenuTrigOverTime() { sweep(); }

void DoKeyOption5InMenuTrigOverTime()
{
    CtrlAdjustOverTimeParam();
    Key_RedrawItem(Key_MenuId(), 4);
}

void DoKeyOption6InMenuTrigOverTime() { Key_ShowPage(MENU_ID_TRIG_OVERTIME_PAGE2); }

void DoKeyOption5InMenuTrigOverTimePage2()
{
    coupling();
    Key_RedrawItem(Key_MenuId(), 1);
}

void DoKeyOption6InMenuTrigOverTimePage2()
{
    // Going back to the first page also calls CtrlAdjustOverTimeParam, the same call that page's
    // option 5 makes. Opening the second page does not.
    Key_ShowPage(MENU_ID_TRIG_OVERTIME);
    CtrlAdjustOverTimeParam();
}

// ---- alternate-trigger page -----------------------------------------------------------------

void DoKeyOption2InMenuTrigSwap() { DoKeyInMenuTrigSwap(dso().swapTrigCh[0].type.value, 0); }
// The two buttons differ only in the index: option 2 works on entry 0 of swapTrigCh and option 3
// on entry 1. Type and index must come from the same entry.
void DoKeyOption3InMenuTrigSwap() { DoKeyInMenuTrigSwap(dso().swapTrigCh[1].type.value, 1); }
void DoKeyOption4InMenuTrigSwap() {}

// ---- the key table ------------------------------------------------------------------------------------

void link_key_trig(KeyEvent* t)
{
    // The table is checked once here, before the first slot is written. Panel keys use one scope
    // slot each, while option buttons are filed by menu page and button number.
    DSO_CHECK(t != nullptr);
    Key_SetSlot(t, Key_ScopeSlot(KEY_TRIG, 0), DoKeyTrig);
    Key_SetSlot(t, Key_ScopeSlot(KEY_TRIG_LEVEL_RIGHT, 0), DoKeyTrig_volt_turn_right);
    Key_SetSlot(t, Key_ScopeSlot(KEY_TRIG_LEVEL_LEFT, 0), DoKeyTrig_volt_turn_left);
    Key_SetSlot(t, Key_ScopeSlot(KEY_TRIG_LEVEL_PUSH, 0), DoKeyPushknob_trig_volt);

    Key_SetOption(t, MENU_ID_TRIG_EDGE, 1, DoKeyOption1InTrigEdge);
    Key_SetOption(t, MENU_ID_TRIG_EDGE, 2, DoKeyOption2InTrigEdge);
    Key_SetOption(t, MENU_ID_TRIG_EDGE, 3, DoKeyOption3InTrigEdge);
    Key_SetOption(t, MENU_ID_TRIG_EDGE, 4, DoKeyOption4InTrigEdge);
    Key_SetOption(t, MENU_ID_TRIG_EDGE, 5, DoKeyOption5InTrigEdge);

    Key_SetOption(t, MENU_ID_TRIG_PULSE, 1, DoKeyOption1InTrigPulse);
    Key_SetOption(t, MENU_ID_TRIG_PULSE, 2, DoKeyOption2InTrigPulse);
    Key_SetOption(t, MENU_ID_TRIG_PULSE, 3, DoKeyOption3InTrigPulse);
    Key_SetOption(t, MENU_ID_TRIG_PULSE, 4, DoKeyOption4InTrigPulse);
    Key_SetOption(t, MENU_ID_TRIG_PULSE, 5, DoKeyOption5InTrigPulse);
    Key_SetOption(t, MENU_ID_TRIG_PULSE, 6, DoKeyOption6InTrigPulse);
    // This page has handlers only for buttons 4 to 6; none are set here for 1 to 3. A new option
    // needs both its handler and a line in this list.
    Key_SetOption(t, MENU_ID_TRIG_PULSE_PAGE2, 4, DoKeyOption4InTrigPulsePage2);
    Key_SetOption(t, MENU_ID_TRIG_PULSE_PAGE2, 5, DoKeyOption5InTrigPulsePage2);
    Key_SetOption(t, MENU_ID_TRIG_PULSE_PAGE2, 6, DoKeyOption6InTrigPulsePage2);

    Key_SetOption(t, MENU_ID_TRIG_VIDEO, 1, DoKeyOption1InTrigVideo);
    Key_SetOption(t, MENU_ID_TRIG_VIDEO, 2, DoKeyOption2InTrigVideo);
    Key_SetOption(t, MENU_ID_TRIG_VIDEO, 3, DoKeyOption3InTrigVideo);
    Key_SetOption(t, MENU_ID_TRIG_VIDEO, 4, DoKeyOption4InTrigVideo);
    Key_SetOption(t, MENU_ID_TRIG_VIDEO, 5, DoKeyOption5InTrigVideo);
    Key_SetOption(t, MENU_ID_TRIG_VIDEO, 6, DoKeyOption6InMenuTrigVideo);

    Key_SetOption(t, MENU_ID_HOLDOFF, 1, DoKeyOption1InHoldOff);

    Key_SetOption(t, MENU_ID_TRIG_SLOPE, 1, DoKeyOption1InTrigSlope);
    Key_SetOption(t, MENU_ID_TRIG_SLOPE, 2, DoKeyOption2InTrigSlope);
    Key_SetOption(t, MENU_ID_TRIG_SLOPE, 3, DoKeyOption3InTrigSlope);
    Key_SetOption(t, MENU_ID_TRIG_SLOPE, 4, DoKeyOption4InTrigSlope);
    Key_SetOption(t, MENU_ID_TRIG_SLOPE, 5, DoKeyOption5InTrigSlope);
    Key_SetOption(t, MENU_ID_TRIG_SLOPE, 6, DoKeyOption6InTrigSlope);
    Key_SetOption(t, MENU_ID_TRIG_SLOPE_PAGE2, 1, DoKeyOption1InTrigSlopePage2);
    Key_SetOption(t, MENU_ID_TRIG_SLOPE_PAGE2, 2, DoKeyOption2InTrigSlopePage2);
    Key_SetOption(t, MENU_ID_TRIG_SLOPE_PAGE2, 3, DoKeyOption3InTrigSlopePage2);
    Key_SetOption(t, MENU_ID_TRIG_SLOPE_PAGE2, 4, DoKeyOption4InTrigSlopePage2);
    Key_SetOption(t, MENU_ID_TRIG_SLOPE_PAGE2, 5, DoKeyOption5InTrigSlopePage2);
    Key_SetOption(t, MENU_ID_TRIG_SLOPE_PAGE2, 6, DoKeyOption6InTrigSlopePage2);

    Key_SetOption(t, MENU_ID_TRIG_OVERTIME, 1, DoKeyOption1InMenuTrigOverTime);
    Key_SetOption(t, MENU_ID_TRIG_OVERTIME, 2, DoKeyOption2InMenuTrigOverTime);
    Key_SetOption(t, MENU_ID_TRIG_OVERTIME, 3, DoKeyOption3InMenuTrigOverTime);
    Key_SetOption(t, MENU_ID_TRIG_OVERTIME, 4, DoKeyOption4InMenuTrigOverTime);
    Key_SetOption(t, MENU_ID_TRIG_OVERTIME, 5, DoKeyOption5InMenuTrigOverTime);
    Key_SetOption(t, MENU_ID_TRIG_OVERTIME, 6, DoKeyOption6InMenuTrigOverTime);
    Key_SetOption(t, MENU_ID_TRIG_OVERTIME_PAGE2, 5, DoKeyOption5InMenuTrigOverTimePage2);
    Key_SetOption(t, MENU_ID_TRIG_OVERTIME_PAGE2, 6, DoKeyOption6InMenuTrigOverTimePage2);

    Key_SetOption(t, MENU_ID_TRIG_SWAP, 1, DoKeyOption1InMenuTrigSwap);
    Key_SetOption(t, MENU_ID_TRIG_SWAP, 2, DoKeyOption2InMenuTrigSwap);
    Key_SetOption(t, MENU_ID_TRIG_SWAP, 3, DoKeyOption3InMenuTrigSwap);
    Key_SetOption(t, MENU_ID_TRIG_SWAP, 4, DoKeyOption4InMenuTrigSwap);

    link_key_swap_trig(t);
}
