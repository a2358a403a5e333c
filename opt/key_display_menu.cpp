/*
 * Handles the two display menu pages: trace type, persistence, XY, contrast, brightness, grid and
 * refresh rate. Most buttons step a value in the setup record or hand the multi-purpose knob a
 * parameter, then redraw their menu row. Persistence and XY reach further: they first check for
 * modes that exclude them, then pause acquisition around the change. The format to return to from
 * XY is kept here, while the time bases and math state are kept by EnterXYMode and ExitXYMode.
 */
#include "disp/msg_disp.h"
#include "opt/key_bode_menu.h"
#include "opt/key_display_menu.h"

#include "disp/menu_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/stat_disp.h"
#include "init/dso.h"
#include "init/dso_pause.h"
#include "opt/data_event.h"
#include "opt/kernel_recall.h"
#include "opt/key_disp_mode.h"
#include "opt/key_area.h"
#include "opt/key_event.h"
#include "opt/key_menu_onoff.h"
#include "opt/key_panel_buttons.h"
#include "opt/key_trace.h"
#include "opt/key_vertical_knob.h"
#include "opt/key_mult_knob.h"
#include "opt/pthread_event.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_pause_disp.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_icon_ctrl.h"

namespace {

constexpr int FORMAT_YT = 0;

// The format in force before XY was entered, given back when XY is left.
int s_mode = FORMAT_YT;

void show_msg(int id) { e_show.msg.createMsgShowArea(id, 1); }

// XY on, or off back to the format it was entered from.
void toggle_xy()
{
    if (!CheckIsModeXY()) {
        // Taken before EnterXYMode changes the format; read afterwards it would be XY itself.
        s_mode = GetWaveDispMode();
        EnterXYMode();
    } else {
        // The format is put back before ExitXYMode, which reads it to choose between entering FFT
        // and entering YT.
        if (s_mode == FORMAT_YT)
            SetModeToYT();
        else
            SetModeToFFT();
        ExitXYMode();
        Dso_SetWaveDispMode(s_mode);
    }
    Main_RecallInit();
    // The bandwidth limit is applied again for both channels once the new format is in force.
    BwLimitWhenVbChange(0);
    BwLimitWhenVbChange(1);
    PauseSysAcq();
}

// The first mode that matches decides the message; a fine time base refuses without one.
bool check_change_persist_valid()
{
    if (Dso_CheckIsSwapTrig()) {
        show_msg(MSG_NOT_IN_ALT_TRIG_PERSIST);
        Key_RedrawItem(MENU_ID_DISPLAY, 1);
        return false;
    }
    if (Dso_CheckIsDoubleWin()) {
        show_msg(MSG_NOT_IN_DUAL_WIN_PERSIST);
        Key_RedrawItem(MENU_ID_DISPLAY, 1);
        return false;
    }
    if (Dso_CheckIsTbFine()) return false;
    // Entering roll or FFT saves the persistence and sets it to 0, and leaving writes the saved
    // value back. A change made in between would be lost, so it is refused.
    if (CheckIsScanAcq()) {
        show_msg(MSG_NOT_IN_ROLL);
        return false;
    }
    if (CheckIsModeFFT()) {
        show_msg(MSG_NOT_IN_FFT_PERSIST);
        return false;
    }
    return true;
}

void set_option(KeyEvent* t, int menuId, int button, void (*h)())
{
    // Button numbers are one below the key codes: button 1 becomes 2, which is KEY_F1, and button
    // 6 becomes 7, which is KEY_F6.
    Key_SetSlot(t, Key_ScopeSlot(button + 1, menuId), h);
}

}  // namespace

void link_key_display_menu(KeyEvent* table)
{
    set_option(table, MENU_ID_DISPLAY, 1, DoKeyOption1InMenuDisplay);
    set_option(table, MENU_ID_DISPLAY, 2, DoKeyOption2InMenuDisplay);
    set_option(table, MENU_ID_DISPLAY, 3, DoKeyOption3InMenuDisplay);
    set_option(table, MENU_ID_DISPLAY, 4, DoKeyOption4InMenuDisplay);
    set_option(table, MENU_ID_DISPLAY, 5, DoKeyOption5InMenuDisplay);
    set_option(table, MENU_ID_DISPLAY, 6, DoKeyOption6InMenuDisplay);
    set_option(table, MENU_ID_DISPLAY_PAGE2, 1, DoKeyOption1InMenuDisplay2);
    set_option(table, MENU_ID_DISPLAY_PAGE2, 2, DoKeyOption2InMenuDisplay2);
    set_option(table, MENU_ID_DISPLAY_PAGE2, 3, DoKeyOption3InMenuDisplay2);
    set_option(table, MENU_ID_DISPLAY_PAGE2, 4, DoKeyOption4InMenuDisplay2);
    set_option(table, MENU_ID_DISPLAY_PAGE2, 5, DoKeyOption5InMenuDisplay2);
    set_option(table, MENU_ID_DISPLAY_PAGE2, 6, DoKeyOption6InMenuDisplay2);
}

// ---- page 1 ---------------------------------------------------------------------------------

void DoKeyOption1InMenuDisplay()
{
    WheelForwardToData(&dso().dispMode);
    Key_RedrawItem(MENU_ID_DISPLAY, 0);
    Stat_ShowWaveDispType();
}

void DoKeyChangePersistType(int direction)
{
    if (!check_change_persist_valid()) return;
    // Acquisition stays paused until ResetPersist has dropped the old accumulation, so frames
    // taken under the new setting start from an empty one.
    PauseSysAcq();
    DataItem& persist = dso().dispPersist;
    if (direction == 0)
        WheelForwardToData(&persist);
    else
        WheelBackwardToData(&persist);
    Key_RedrawItem(MENU_ID_DISPLAY, 1);
    Stat_ShowWaveDispPersist();
    Stat_ShowWavePersistTime();
    ResetPersist();
    ContinueSysAcq();
    SyncBodeAssiant();
}

// The two buttons share one menu row: button 2 steps back and button 3 steps forward.
void DoKeyOption2InMenuDisplay() { DoKeyChangePersistType(1); }
void DoKeyOption3InMenuDisplay() { DoKeyChangePersistType(0); }

void DoKeyOption4InMenuDisplay()
{
    DsoSetup& d = dso();
    // Tested only in YT, so alternate triggering does not block the way out of XY. The checks
    // after it apply in both directions.
    if (CheckIsModeYT() && Dso_CheckIsSwapTrig()) {
        show_msg(MSG_XY_NOT_IN_ALT_TRIG);
        return;
    }
    if (d.filterType.value != 0 || Rec_CheckIsRecording() || Dso_CheckPassFailEnable()) {
        show_msg(MSG_NOT_IN_THIS_MODE);
        return;
    }
    if (Dso_CheckIsTbFine()) return;
    TryPauseSysAcq();
    // The format change rebuilds the pool: the held frame is kept across it
    // and drawn in the new format.
    Key_ChangeViewKeepingHeldFrame(toggle_xy);
    Key_RedrawItem(MENU_ID_DISPLAY, 2);
}

void DoKeyOption5InMenuDisplay()
{
    CtrlAdjustLcdContrastParam();
    Key_RedrawItem(MENU_ID_DISPLAY, 3);
}

void DoKeyOption6InMenuDisplay()
{
    // The page id must change before ShowCurrMenuList, which builds the list from it. The knob
    // goes to this page's grid brightness, except in alternate triggering, where its present
    // assignment is kept.
    dso().menuId.value = MENU_ID_DISPLAY_PAGE2;
    if (!Dso_CheckIsSwapTrig()) CtrlAdjustGridBrightParam();
    ShowCurrMenuList();
}

// ---- page 2 ---------------------------------------------------------------------------------

void DoKeyOption1InMenuDisplay2()
{
    WheelForwardToData(&dso().waveArea.gridKind);
    Key_RedrawItem(MENU_ID_DISPLAY_PAGE2, 0);
    if (CheckIsModeYT()) WDisp_SetDispChgFlag();
    // While stopped, no new frame would bring the changed grid to the screen, so the wave area is
    // redrawn here.
    FlushWaveAreaInStopMode();
}

void DoKeyOption2InMenuDisplay2()
{
    CtrlAdjustGridBrightParam();
    Key_RedrawItem(MENU_ID_DISPLAY_PAGE2, 1);
}

void DoKeyOption3InMenuDisplay2()
{
    // Buttons 3 and 4 step the same value in opposite directions, hence the shared row 2. The
    // display interval is brought into line after each step.
    WheelBackwardToData(&dso().screenFreshId);
    Key_RedrawItem(MENU_ID_DISPLAY_PAGE2, 2);
    Sync_AutoDispInterval();
}

void DoKeyOption4InMenuDisplay2()
{
    WheelForwardToData(&dso().screenFreshId);
    Key_RedrawItem(MENU_ID_DISPLAY_PAGE2, 2);
    Sync_AutoDispInterval();
}

void DoKeyOption5InMenuDisplay2()
{
    CtrlAdjustWaveBrightParam();
    Key_RedrawItem(MENU_ID_DISPLAY_PAGE2, 3);
}

void DoKeyOption6InMenuDisplay2()
{
    dso().menuId.value = MENU_ID_DISPLAY;
    // Mirror of the way in: back on page 1 the knob adjusts contrast again.
    if (!Dso_CheckIsSwapTrig()) CtrlAdjustLcdContrastParam();
    ShowCurrMenuList();
}

void SyncChDispWhenEnterXy()
{
    // XY plots one channel against the other, so both are marked as shown; in other formats
    // nothing is touched.
    if (!CheckIsModeXY()) return;
    DsoSetup& d = dso();
    SetValueToData(&d.ch[DSO_CH1].disp, 1);
    SetValueToData(&d.ch[DSO_CH2].disp, 1);
}
