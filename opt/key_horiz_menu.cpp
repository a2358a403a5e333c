/*
 * Runs the two horizontal menu pages: entering the dual view, stepping through and editing marks,
 * and an auto-play worker that slides the zoom frame to its end. A handler that needs a certain
 * view or mode tests it first and leaves with a message or silently. The worker and the handlers
 * share the zoom position, the autoPlayOn word, iAutoPlayFlag and the thread handle in the Pth
 * record, while the worker's drawing is done under the display mutex. A run that ends by itself
 * leaves its handle for the next start to join; KillAutoPlayPthread ends one early.
 */
#include "opt/key_horiz_menu.h"

#include <pthread.h>

#include <atomic>

#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/data_event.h"
#include "opt/kernel_run_param.h"
#include "opt/key_disp_mode.h"
#include "opt/key_area.h"
#include "opt/key_event.h"
#include "opt/key_menu_onoff.h"
#include "opt/key_panel_buttons.h"
#include "opt/key_trace.h"
#include "opt/key_vertical_knob.h"
#include "opt/key_horiz_knob.h"
#include "opt/mark.h"
#include "opt/key_mult_knob.h"
#include "opt/mult_win.h"
#include "opt/pthread_event.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_pause_disp.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_icon_ctrl.h"

namespace {

constexpr int TEXT_CLEAR_ALL_MARKS = 12;
constexpr int KEY_ID_F5 = 6;
constexpr unsigned kAutoPlayStepUs = 30000;

// 1 while the auto-play worker runs; it writes it, the key filter reads it.
std::atomic<int> iAutoPlayFlag{0};
// 1 while the clear-all-marks prompt is up.
int m_iClearAllPrompt = 0;

void show_msg(int id) { e_show.msg.createMsgShowArea(id, 1); }

void pause_mode_redraw()
{
    DoPauseModeWaveDisp();
}
void force_flush_wave_area()
{
    ForceFlushWaveArea();
}

// Waveform recording or the pass/fail test keeps the view as it is.
bool record_or_pass_fail() { return Rec_CheckIsRecording() || Dso_CheckPassFailEnable(); }

// Loaded atomically because the worker moves the frame while key handlers read it. Relaxed order
// is enough, since no other data is published through this value.
float zoom_pos() { return std::atomic_ref<float>(dso().minorWinPos.value).load(std::memory_order_relaxed); }
// The fraction is cut off, so a position of 340.6 works on mark column 340.
int zoom_column() { return static_cast<int>(zoom_pos()); }
bool zoom_at_end() { return zoom_pos() >= dso().minorWinPos.max; }

// Leaves in one of two ways. At the end of the range it clears autoPlayOn, redraws the menu and
// shows the message; when asked to stop it returns at once and leaves that word and the flag to
// whoever stopped it.
void* Run_AutoPlay(void*)
{
    iAutoPlayFlag.store(1);
    while (!Pth_StopRequested()) {
        // A step redraws the held frame: under the display mutex, as a key
        // handler or the wave pass draws, so no other drawer or screen
        // snapshot meets it half-way. The end is read under it too: the
        // handlers that change the window's range hold it.
        if (LockAutoDispMutexUnlessStopped() != 0) break;
        const bool end = zoom_at_end();
        if (!end) CtrlMajorWinFrameMove(0, 1);
        // Released before the test of end, so that leaving the loop cannot keep the mutex held.
        UnlockAutoDispMutex();
        if (end) break;
        USleep(kAutoPlayStepUs);
    }
    // Tested again because the loop is also left when the lock was not obtained, which is not the
    // end of the range.
    if (Pth_StopRequested()) return nullptr;
    Dso_StoreWord(dso().autoPlayOn, 0);
    if (LockAutoDispMutexUnlessStopped() == 0) {
        ShowCurrMenuList();
        UnlockAutoDispMutex();
    }
    USleep(kAutoPlayStepUs);
    if (LockAutoDispMutexUnlessStopped() == 0) {
        show_msg(MSG_AUTO_PLAY_AT_END);  // redraws the held frame with it
        UnlockAutoDispMutex();
    }
    // Ended by itself only once its last message is out.
    iAutoPlayFlag.store(0);
    return nullptr;
}

// The worker of a run that ended by itself (or is showing its end) is joined
// before the next one starts.
void join_ended_auto_play()
{
    PthRecord* r = Pth_GetRecord();
    if (r->autoPlayThread != 0) {
        Pth_CancelPth(r->autoPlayThread);
        r->autoPlayThread = 0;
    }
}

// Option buttons start at key 2: button 1 becomes key 2 and button 6 becomes key 7.
void set_option(KeyEvent* t, int menuId, int button, void (*h)())
{
    Key_SetSlot(t, Key_ScopeSlot(button + 1, menuId), h);
}

}  // namespace

void link_key_horiz_menu(KeyEvent* table)
{
    set_option(table, MENU_ID_HORIZ, 1, DoKeyOption1InMenuHoriz);
    set_option(table, MENU_ID_HORIZ, 2, DoKeyOption2InMenuHoriz);
    set_option(table, MENU_ID_HORIZ, 3, DoKeyOption3InMenuHoriz);
    set_option(table, MENU_ID_HORIZ, 4, DoKeyOption4InMenuHoriz);
    set_option(table, MENU_ID_HORIZ, 5, DoKeyOption5InMenuHoriz);
    set_option(table, MENU_ID_HORIZ, 6, DoKeyOption6InMenuHoriz);
    set_option(table, MENU_ID_HORIZ_PAGE2, 1, DoKeyOption1InMenuHorizPage2);
    set_option(table, MENU_ID_HORIZ_PAGE2, 2, DoKeyOption2InMenuHorizPage2);
    set_option(table, MENU_ID_HORIZ_PAGE2, 3, DoKeyOption3InMenuHorizPage2);
    set_option(table, MENU_ID_HORIZ_PAGE2, 4, DoKeyOption4InMenuHorizPage2);
    set_option(table, MENU_ID_HORIZ_PAGE2, 5, DoKeyOption5InMenuHorizPage2);
    set_option(table, MENU_ID_HORIZ_PAGE2, 6, DoKeyOption6InMenuHorizPage2);
}

// ---- page 1 ---------------------------------------------------------------------------------

void DoKeyOption1InMenuHoriz()
{
    if (Dso_CheckIsSwapTrig()) {
        show_msg(MSG_DUAL_WIN_NOT_IN_ALT_TRIG);
        return;
    }
    if (record_or_pass_fail()) {
        show_msg(MSG_NOT_IN_THIS_MODE);
        return;
    }
    DsoSetup& d = dso();
    if (!Dso_CheckIsDoubleWin()) {
        SetValueToData(&d.mulWin, 1);
        // A model without the dual view keeps the single one. The switch
        // rebuilds the pool: the frame the user stopped for is kept across it.
        if (Dso_CheckIsDoubleWin()) Key_ChangeViewKeepingHeldFrame(+[] {
            SetToDoubleWin();
            Key_SyncYCursor();
        });
        return;
    }
    // Already in the dual view, so the same button now steps the window selection instead of
    // switching the view.
    WheelForwardToData(&d.winSel);
    Key_RedrawItem(MENU_ID_HORIZ, 0);
    force_flush_wave_area();
}

void JumpMarkPointCtrlPor(int direction)
{
    const int pos = zoom_column();
    // Mark_Jump handing back the starting column means there is no mark that way. The position is
    // then not written, so 340.6 keeps its fraction, whereas a jump to 512 stores exactly 512.0.
    const int to = Mark_Jump(pos, direction);
    if (to == pos)
        show_msg(direction == 0 ? MSG_NO_LATER_MARK : MSG_NO_EARLIER_MARK);
    else
        std::atomic_ref<float>(dso().minorWinPos.value).store(static_cast<float>(to), std::memory_order_relaxed);
    SetMarkChangeFlag();
    WDisp_SetDispChgFlag();
    pause_mode_redraw();
}

void DoKeyOption2InMenuHoriz()
{
    if (!Dso_CheckIsDoubleWinYTMode()) {
        show_msg(MSG_ONLY_IN_DUAL_YT_PLAY);
        return;
    }
    JumpMarkPointCtrlPor(0);
}

void DoKeyOption3InMenuHoriz()
{
    if (!Dso_CheckIsDoubleWinYTMode()) {
        show_msg(MSG_ONLY_IN_DUAL_YT_PLAY);
        return;
    }
    JumpMarkPointCtrlPor(1);
}

void DoKeyOption4InMenuHoriz()
{
    // The pending clear-all is looked at first, so while the prompt is up this button confirms it
    // instead of editing the mark at the zoom column. The key filter drops the pending state on
    // keys other than KEY_F4, so the confirmation has to follow the prompt directly.
    if (CheckCancelAllMark()) {
        Mark_ClrAll();
        Mark_GetValidMarkPointCnt();
        pause_mode_redraw();
        Key_RedrawItem(MENU_ID_HORIZ, 2);
        show_msg(MSG_ALL_MARKS_CLEARED);
        ClrCancelAllMark();
        m_iClearAllPrompt = 0;
    } else if (!Dso_CheckIsDoubleWinYTMode()) {
        show_msg(MSG_ONLY_IN_DUAL_YT_MARK);
    } else {
        Mark_SetClr(zoom_column());
        Key_RedrawItem(MENU_ID_HORIZ, 2);
        Mark_GetValidMarkPointCnt();
        pause_mode_redraw();
    }
    FlushWaveAreaInStopMode();
}

// Repeated presses alternate: after some other key, three presses in a row give 1, 0, 1, which is
// prompt, withdrawn, prompt. A key in between makes the next press start at 1 again, whatever the
// old value was.
void DoKeyOption5InMenuHoriz()
{
    if (!Dso_CheckIsDoubleWinYTMode()) {
        show_msg(MSG_ONLY_IN_DUAL_YT_MARK);
        return;
    }
    // The previous key: the dispatcher writes it after each handler.
    m_iClearAllPrompt = dso().lastKey == KEY_ID_F5 ? (m_iClearAllPrompt == 0 ? 1 : 0) : 1;
    if (m_iClearAllPrompt == 0) {
        ClrCancelAllMark();
        ShowCurrMenuList();
        return;
    }
    if (!CheckCancelAllMark()) {
        e_show.other.showWaveAreaText(TEXT_CLEAR_ALL_MARKS);
        SetCancelAllMark();
    }
}

void DoKeyOption6InMenuHoriz()
{
    dso().menuId.value = MENU_ID_HORIZ_PAGE2;
    // The same condition makes the first option of page 2 refuse with a message; when opening the
    // page the step is just skipped.
    if (!Dso_CheckIsSwapTrig()) CtrlAdjustHoldTimeParam();
    ShowCurrMenuList();
}

// ---- page 2 ---------------------------------------------------------------------------------

void DoKeyOption1InMenuHorizPage2()
{
    if (Dso_CheckIsSwapTrig()) {
        show_msg(MSG_NOT_IN_ALT_TRIG);
        return;
    }
    CtrlAdjustHoldTimeParam();
    ShowCurrMenuList();
    Key_RedrawItem(MENU_ID_HORIZ_PAGE2, 0);
}

// Toggles auto-play. A start goes through a fixed order: show the new state, select the window,
// join the previous worker, raise the flag, create the thread. A frame already at its end is
// refused before autoPlayOn is touched.
void DoKeyOption2InMenuHorizPage2()
{
    if (!Dso_CheckIsDoubleWinYTMode()) {
        show_msg(MSG_ONLY_IN_DUAL_YT_PLAY);
        return;
    }
    if (zoom_at_end()) {
        show_msg(MSG_AUTO_PLAY_AT_END);
        return;
    }
    DsoSetup& d = dso();
    std::atomic_ref<std::int32_t> on(d.autoPlayOn);
    on.store(on.load(std::memory_order_relaxed) == 1 ? 0 : 1, std::memory_order_relaxed);
    if (on.load(std::memory_order_relaxed) != 1) {
        KillAutoPlayPthread();
        return;
    }
    Key_RedrawItem(MENU_ID_HORIZ_PAGE2, 1);
    USleep(300000);
    SetValueToData(&d.winSel, 1);
    // Must come before the handle is overwritten below, or the ended thread could no longer be
    // joined.
    join_ended_auto_play();
    // Raised here and not only in the worker, so CheckAutoPlay reports the run even before the new
    // thread is first scheduled.
    iAutoPlayFlag.store(1);
    PthRecord* r = Pth_GetRecord();
    r->autoPlayThread = CreatPthread(Run_AutoPlay);
    // No thread was created: flag and option word both go back to 0, or the page would show a run
    // that does not exist.
    if (r->autoPlayThread == 0) {
        iAutoPlayFlag.store(0);
        on.store(0, std::memory_order_relaxed);
    }
}

void DoKeyOption3InMenuHorizPage2()
{
    // Outside the condition the press has no effect, and this handler shows no message.
    if (!CheckIsTbFineAdjustCondition()) return;
    DsoSetup& d = dso();
    WheelForwardToData(&d.horizTbFine);
    if (d.horizTbFine.value == 1) {
        Key_SetTbGotoFineAdjust(1);
    } else {
        // Going back to coarse steps drops the fine control first, and only then is the system
        // time base synchronised.
        CancelFineTbCtl();
        Kenerl_SyncSysTimeBase();
    }
    Key_RedrawItem(MENU_ID_HORIZ_PAGE2, 2);
}

void DoKeyOption4InMenuHorizPage2()
{
    WheelForwardToData(&dso().horzTimeFineSwi);
    Key_RedrawItem(MENU_ID_HORIZ_PAGE2, 3);
}

void DoKeyOption5InMenuHorizPage2() {}

void DoKeyOption6InMenuHorizPage2() { Key_ShowPage(MENU_ID_HORIZ); }

// ---- auto-play ------------------------------------------------------------------------------

int CheckAutoPlay() { return iAutoPlayFlag.load(); }

void KillAutoPlayPthread()
{
    PthRecord* r = Pth_GetRecord();
    if (iAutoPlayFlag.load() == 1) {
        Pth_CancelPth(r->autoPlayThread);
        // Cleared so that join_ended_auto_play does not cancel the same thread a second time at
        // the next start.
        r->autoPlayThread = 0;
        USleep(3000);
        Dso_StoreWord(dso().autoPlayOn, 0);
        // Only page 2 shows the auto-play option, so another page or a hidden menu needs no
        // redraw.
        if (Dso_CheckIsMenuOn() && dso().menuId.value == MENU_ID_HORIZ_PAGE2) ShowCurrMenuList();
    }
    // A worker that was asked to stop returns without lowering the flag, so it is lowered here.
    iAutoPlayFlag.store(0);
}
