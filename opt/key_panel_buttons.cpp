/*
 * Carries out the panel's own buttons: link_key_panel_buttons puts the handlers into the key
 * table, and a press then runs one of them. The page buttons mainly choose a menu page and, for
 * some, a knob function to go with it. The run buttons drive acquisition in a fixed order, with
 * stale frames and samples cleared before RunSys. A pending single acquisition is kept in one
 * atomic flag shared with the acquisition thread, raised by DoKeySingle_trig and dropped by
 * ExitSingleAcq.
 */
#include "opt/key_panel_buttons.h"

#include <atomic>
#include <cstdint>

#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/mult_win.h"
#include "opt/pthread_event.h"
#include "init/dso_pause.h"
#include "opt/calculation_dac_volt.h"
#include "opt/data_event.h"
#include "opt/filter_opt.h"
#include "opt/fpga_event.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_measure_sync.h"
#include "opt/kernel_run_param.h"
#include "opt/kernel_wiring.h"
#include "opt/key_area.h"
#include "opt/key_disp_mode.h"
#include "opt/key_event.h"
#include "opt/key_measure_menu.h"
#include "opt/key_mult_knob.h"
#include "opt/key_trig.h"
#include "opt/mult_frames_manage.h"
#include "opt/signal_analysis.h"
#include "disp/arrow_disp.h"
#include "disp/stat_disp.h"
#include "disp/text_info.h"
#include "opt/average_opt.h"
#include "opt/help_opt.h"
#include "opt/key_acq_menu.h"
#include "opt/key_menu_onoff.h"
#include "opt/key_swap_trig.h"
#include "opt/register_run_queue.h"
#include "opt/save_recall.h"
#include "opt/kernel_recall.h"

namespace {

constexpr int RUN_STATE_READY_ICON = 6;
constexpr int PROBE_WINDOW = 10;
constexpr int RECORD_PLAYING = 2;

// 1 while a SINGLE acquisition is pending; read by the acquisition thread.
std::atomic<int> m_bSingleAcq{0};

DataEvent& data() { return *get_data_event_address(); }

}  // namespace

void link_key_panel_buttons(KeyEvent* table)
{
    Key_SetSlot(table, Key_ScopeSlot(KEY_ACQ, 0), DoKeyAcq);
    Key_SetSlot(table, Key_ScopeSlot(KEY_DISPLAY, 0), DoKeyDisplay);
    Key_SetSlot(table, Key_ScopeSlot(KEY_HORIZ, 0), DoKeyHoriz);
    Key_SetSlot(table, Key_ScopeSlot(KEY_F7, 0), DoKeyMenuF7);
    Key_SetSlot(table, Key_ScopeSlot(KEY_UTILITY, 0), DoKeyUtility);
    Key_SetSlot(table, Key_ScopeSlot(KEY_MEASURE, 0), DoKeyMeasure);
    Key_SetSlot(table, Key_ScopeSlot(KEY_SINGLE, 0), DoKeySingle_trig);
    Key_SetSlot(table, Key_ScopeSlot(KEY_RUN_STOP, 0), DoKeyRun_stop);
    Key_SetSlot(table, Key_ScopeSlot(KEY_TRIG_50P, 0), DoKeySet_trig_50p);
    Key_SetSlot(table, Key_ScopeSlot(KEY_FORCE_TRIG, 0), DoKeyForce_trig);
    Key_SetSlot(table, Key_ScopeSlot(KEY_CURSOR, 0), DoKeyCursor);
    Key_SetSlot(table, Key_ScopeSlot(KEY_PROBE_CHECK, 0), DoKeyProbe_check);
    Key_SetSlot(table, Key_ScopeSlot(KEY_HELP, 0), DoKeyHelp);
    Key_SetSlot(table, Key_ScopeSlot(KEY_DEFAULT, 0), DoKeyDefaultset);
}

void SetSingleAcqFlag()
{
    // Set before the notification, so whoever it wakes already reads 1.
    m_bSingleAcq.store(1);
    Pth_NotifyRunState();
}
void ClrSingleAcqFlag() { m_bSingleAcq.store(0); }
int CheckSingleAcq() { return m_bSingleAcq.load(); }

void DoKeyAcq() { Key_ShowPage(MENU_ID_ACQ); }

void DoKeyDisplay()
{
    // Under alternate triggering the knob is not given the contrast function; only the page opens.
    if (!Dso_CheckIsSwapTrig()) CtrlAdjustLcdContrastParam();
    Key_ShowPage(MENU_ID_DISPLAY);
}

void DoKeyHoriz() { Key_ShowPage(MENU_ID_HORIZ); }

void DoKeyUtility()
{
    dso().utilityPendingAction = 0;
    const int page = Key_MenuId();
    // Repeated presses go round pages 1, 2, 3 and 1 again; from a page outside the three the first
    // is shown.
    Key_ShowPage(page == MENU_ID_UTILITY ? MENU_ID_UTILITY_PAGE2
              : page == MENU_ID_UTILITY_PAGE2 ? MENU_ID_UTILITY_PAGE3
                                              : MENU_ID_UTILITY);
}

void DoKeyMeasure()
{
    dso().menuId.value = MENU_ID_MEASURE_VIEW;
    CtrlAdjustMeasureParam();
    // A negative result means there is no single channel to choose, and the sources stay. They are
    // set before build() makes the page.
    if (const int ch = Key_SingleShownChannel(); ch >= 0) Key_SetAllMeasureSources(ch);
    e_show.menu.entry[MENU_ID_MEASURE_VIEW].build();
}

void DoKeyCursor()
{
    dso().menuId.value = MENU_ID_CURSOR;
    CtrlAdjustCursorParam();
    e_show.menu.entry[MENU_ID_CURSOR].build();
    CtrlCursorParam();
}

void DoKeyForce_trig() { get_fpga_event_address()->SetFpgaTrigTpyeToForce(); }

void DoKeySingle_trig()
{
    TryPauseSysAcq();
    const int widest = Filter_GetMaxCornerFreq();
    Filter_SetCornerFreq(0, widest);
    Filter_SetCornerFreq(1, widest);
    // An automatic trigger would end the single shot without a real event, so it is off until
    // ExitSingleAcq turns it on again under the same mode test.
    if (CheckTrigModeIsAuto()) CancelFpgaAutoTrig();
    CancelYTScanDispMode();
    Key_PauseModeRedraw();
    LockMultRamMutex();  // the stacks are the frame-stack mutex's
    ClrAutoAcqDispMult();
    UnlockMultRamMutex();
    // Samples taken before the press must not fill the new frame.
    get_fpga_event_address()->Fpga_ClrFifo();
    TryContinueSysAcq();
    SetAndDispSysStateDynamicIcon(RUN_STATE_READY_ICON);
    // Raised before RunSys, so the acquisition thread finds the single pending from its first
    // frame.
    SetSingleAcqFlag();
    RunSys();
    ContinueSysAcq();
}

void ExitSingleAcq()
{
    if (CheckTrigModeIsAuto()) EnableFpgaAutoTrig();
    if (CheckScanAcqCondition()) EnterYTScanMode();
    // Cleared before acquisition goes on, so the next frame is an ordinary one.
    ClrSingleAcqFlag();
    ContinueSysAcq();
}

void DoKeySet_trig_50p()
{
    if (CheckExtremeQIsEmpty()) return;
    ExtremePair extremes{};
    PopFromExtremeQueue(&extremes);
    // The rest of the queue is dropped, so the next press works from extremes queued after this
    // one.
    InitExtremeQueue();
    DsoSetup& d = dso();
    // The sum halved toward minus infinity.
    const int middle = static_cast<int>((static_cast<int64_t>(extremes.max) + extremes.min) >> 1);
    data().SetValueToData(&d.waveArea.trigLevelPos, middle);
    Key_TrigLevelFollowsMarker();
    Key_PauseModeRedraw();
}


// Runs inside the dispatcher's pause with the display mutex held.
void DoKeyRun_stop()
{
    if (CheckIsTextWindowOn()) return;
    Key_StopOrRun();
}

bool Key_StopOrRun()
{
    DsoSetup& d = dso();
    if (d.recordMode.value == RECORD_PLAYING) return false;
    data().SetValueToData(&d.pfStart, 0);
    if (CheckSysStateIsStop()) {
        // Frames, scan queue and averaging start afresh ahead of RunSys, so that nothing from
        // before the stop enters the new run.
        Key_RestartFrames();
        DoScanSwapModeQueue();
        Init_ScanSwapModeQueue();
        // A roll restarts on an empty FIFO; elsewhere the next trigger starts a new frame anyway.
        if (CheckIsScanAcq()) {
            ResetAcqScanDataWin();
            get_fpga_event_address()->Fpga_ClrFifo();
        }
        Sync_FlushAvgOpt();
        Init_AvgLoginQueue();
        Set_WinBarChange();
        Key_SyncStoreIDIs1M();
        RunSys();
        VerticArrow_SyncShow();
        UpdateSysRunParam();
    } else {
        // Stopped first, since the measurement update after it is the one for stop mode.
        StopSys();
        ForceSyncMeasureDispInStopMode();
        Key_RestartFrames();
        Key_PauseModeRedraw();
    }
    if (Key_MenuId() == MENU_ID_HORIZ_PAGE2 && Dso_CheckIsMenuOn()) Key_ShowPage(MENU_ID_HORIZ_PAGE2);
    // A pending single ends on either path, and the status is drawn after it to show the final
    // state.
    if (CheckSingleAcq()) ExitSingleAcq();
    e_show.status.showAcqStatus();
    return true;
}

void SetupSysDefault()
{
    if (Dso_CheckIsSwapTrig()) ExitSwapTrigMode();
    PauseSysAcq();
    DsoSetup& d = dso();
    // The colour scheme is the user's choice of screen, not a setting of the measurement.
    const int colour = d.colorScheme.value;
    get_save_recall_event_address()->recallDefault();
    data().SetValueToData(&d.colorScheme, colour);
    d.menuId.value = MENU_ID_DEFAULT;
    Main_RecallInit();
    ForceShowWinBar();
}

void DoKeyDefaultset()
{
    // Repeated presses keep the setup from before the first one as the undo.
    if (Key_MenuId() != MENU_ID_DEFAULT) BankDsoParam();
    // Overwrites the setup, so it has to follow the banking; it also sets the page id that the
    // test above relies on.
    SetupSysDefault();
    Key_ShowMsg(MSG_DEFAULT_SETUP_RECALLED);
}

void DoKeyProbe_check()
{
    Key_ShowPage(MENU_ID_PROBE_CHECK);
    e_show.other.showWaveAreaText(PROBE_WINDOW);
    dso().probeCheckOn = 1;
}

void DoKeyHelp()
{
    DsoSetup& d = dso();
    // Comes before the help-page test, so a press with help already up still makes this call when
    // the menu is hidden.
    if (!Dso_CheckIsDoubleWin() && !Dso_CheckIsMenuOn()) CtrlMenuDisp();
    const int page = Key_MenuId();
    if (page == MENU_ID_HELP_INDEX || page == MENU_ID_HELP_TOPIC) return;
    Key_ShowMsg(MSG_HELP_PRESS_A_KEY);
    // Saved before EnterHelpSys and the page change, after which menuId names a help page; the
    // local copy keeps the old id for building that menu's topic.
    SavHelpMenuId(&d.menuId.value);
    // Read before EnterHelpSys, so the value restored at the end is the one from before help.
    const int busyBefore = Dso_GetBusyReason();
    EnterHelpSys();
    Ctrl_MutlKnobParm(MULT_KNOB_HELP_TOPIC);
    BackToInitHelpSysState();
    Create_HelpContentPageForOneMenu(page);
    e_show.other.showHelpSys();
    Key_ShowPage(MENU_ID_HELP_TOPIC);
    // Without a help window on show the keys are not the help's: the help
    // pages stay, their exit and back options lead back.
    if (!CheckIsTextWindowOn()) Dso_SetBusyReason(busyBefore);
}
