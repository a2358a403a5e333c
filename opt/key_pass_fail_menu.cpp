/*
 * Runs the option keys of the three pass/fail pages and enters their handlers in the key table. A
 * handler usually steps one setup word through the shared data event and redraws the menu item
 * that shows it. Handlers that affect the mask also request a new one and flush the wave area, so
 * that a stopped screen follows. The words pfEnable and pfStart gate the first page: the test
 * starts only when enabled and not running, and its source is locked while it runs. The rule
 * page's selection is kept here instead of in the setup.
 */
#include "opt/key_pass_fail_menu.h"

#include <atomic>

#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "init/dso.h"
#include "opt/Pass_Fail.h"
#include "opt/data_event.h"
#include "opt/kernel_pause_disp.h"
#include "opt/key_area.h"
#include "opt/key_event.h"
#include "opt/key_panel_buttons.h"
#include "opt/key_save_recall_menu.h"
#include "opt/key_trace.h"
#include "opt/store_depth.h"

namespace {

// Holds 1 or 2 and nothing else, since the setter drops other values. Being atomic, it can be read
// from another thread without a lock.
std::atomic<int> vertiSel{1};

DataEvent& data() { return *get_data_event_address(); }

void toggle(DataItem& item) { data().WheelBackwardToData(&item); }

bool enabled() { return dso().pfEnable.value != 0; }
bool running() { return dso().pfStart.value != 0; }

void clear_counters()
{
    DsoSetup& d = dso();
    d.pfPassCnt = 0;
    d.pfFailCnt = 0;
    d.pfTotalCnt = 0;
}

// The views and record lengths the test does not work in.
bool test_refused()
{
    // A record of exactly PF_RECORD_MAX still passes. The enable key asks this before it toggles,
    // so switching off is refused in these views too.
    return Dso_CheckIsDoubleWin() || CheckIsModeXY() || CheckIsModeFFT() || Dso_CheckIsSwapTrig() ||
           Store_GetStoreDepthLib() > PF_RECORD_MAX;
}

}  // namespace

int Key_GetPassFailRuleSel() { return vertiSel.load(); }

void Key_SetPassFailRuleSel(int sel)
{
    // Another value leaves the selection as it was: with 2 selected, a call with 3 keeps 2.
    if (sel == 1 || sel == 2) vertiSel.store(sel);
}

// ---- page 1 ----

void DoKeyOption1InMenuPassFail1()
{
    if (test_refused()) {
        Key_ShowMsg(MSG_NOT_IN_THIS_MODE);
        return;
    }
    DsoSetup& d = dso();
    // Asked before the toggle, so "not enabled" means that this press switches the test on. The
    // source channel is opened first if it is hidden.
    if (!enabled() && CheckChWaveShow(d.pfSrc.value) == 0) CtrlChOpen(d.pfSrc.value);
    toggle(d.pfEnable);
    // After the toggle the same question means "just switched off". The start word is cleared with
    // it, so a disabled test is not left marked as running.
    if (!enabled()) data().SetValueToData(&d.pfStart, 0);
    Key_RedrawItem(MENU_ID_PASS_FAIL_PAGE1, 0);
    Key_RedrawItem(MENU_ID_PASS_FAIL_PAGE1, 2);
    PassFail_RequestMask();
    if (!enabled()) clear_counters();
    FlushWaveAreaInStopMode();
}

void DoKeyOption2InMenuPassFail1()
{
    DsoSetup& d = dso();
    if (enabled() && running()) return;
    toggle(d.pfSrc);
    Key_RedrawItem(MENU_ID_PASS_FAIL_PAGE1, 1);
    // With the test disabled the new source stays hidden; the enable key opens it later.
    if (enabled() && CheckChWaveShow(d.pfSrc.value) == 0) CtrlChOpen(d.pfSrc.value);
    PassFail_RequestMask();
    FlushWaveAreaInStopMode();
}

void DoKeyOption3InMenuPassFail1()
{
    if (!enabled() || running()) return;
    // The RUN/STOP handler toggles, so it is called only when acquisition is stopped; otherwise it
    // would halt the frames the test needs.
    if (CheckSysStateIsStop()) DoKeyRun_stop();
    CtrlPassFail(1);
    Key_RedrawItem(MENU_ID_PASS_FAIL_PAGE1, 2);
}

void DoKeyOption4InMenuPassFail1()
{
    if (!enabled() || !running()) return;
    CtrlPassFail(0);
    Key_RedrawItem(MENU_ID_PASS_FAIL_PAGE1, 2);
}

void DoKeyOption5InMenuPassFail1()
{
    toggle(dso().pfMsgDisp);
    // Items count from 0 and keys from 1, and keys 3 and 4 share item 2, so key 5 belongs to item
    // 3.
    Key_RedrawItem(MENU_ID_PASS_FAIL_PAGE1, 3);
    FlushWaveAreaInStopMode();
}

void DoKeyOption6InMenuPassFail1() { Key_ShowPage(MENU_ID_PASS_FAIL_PAGE2); }

// ---- page 2 ----

void DoKeyOption1InMenuPassFail2()
{
    data().WheelForwardToData(&dso().pfOutputCond);
    Key_RedrawItem(MENU_ID_PASS_FAIL_PAGE2, 0);
}

void DoKeyOption2InMenuPassFail2()
{
    data().WheelBackwardToData(&dso().pfOutputCond);
    Key_RedrawItem(MENU_ID_PASS_FAIL_PAGE2, 0);
}

void DoKeyOption3InMenuPassFail2()
{
    toggle(dso().pfStopSet);
    Key_RedrawItem(MENU_ID_PASS_FAIL_PAGE2, 1);
}

void DoKeyOption4InMenuPassFail2() { Key_ShowPage(MENU_ID_PASS_FAIL_REGULAR); }
void DoKeyOption6InMenuPassFail2() { Key_ShowPage(MENU_ID_PASS_FAIL_PAGE1); }

// ---- the rule page ----

void DoKeyOption1InMenuPassFailRegular()
{
    vertiSel.store(1);
    // Both tolerance items are redrawn because the selection may have moved from one to the other.
    Key_RedrawItem(MENU_ID_PASS_FAIL_REGULAR, 0);
    Key_RedrawItem(MENU_ID_PASS_FAIL_REGULAR, 1);
}

void DoKeyOption2InMenuPassFailRegular()
{
    vertiSel.store(2);
    Key_RedrawItem(MENU_ID_PASS_FAIL_REGULAR, 0);
    Key_RedrawItem(MENU_ID_PASS_FAIL_REGULAR, 1);
}

// A new mask from the next frame; the running test stops first.
void DoKeyOption3InMenuPassFailRegular()
{
    // Only the start word is cleared; the test stays enabled and has to be started again from page
    // 1.
    data().SetValueToData(&dso().pfStart, 0);
    PassFail_RequestMask();
    FlushWaveAreaInStopMode();
}

void DoKeyOption4InMenuPassFailRegular()
{
    // The rule-saving page returns to the page stored here. Ctrl_SaveRecall works on the current
    // menu page, so it has to come after the page change.
    SetPreMenuID(MENU_ID_PASS_FAIL_REGULAR);
    Key_ShowPage(MENU_ID_SAVE_REGULAR);
    Ctrl_SaveRecall();
}

void DoKeyOption6InMenuPassFailRegular() { Key_ShowPage(MENU_ID_PASS_FAIL_PAGE2); }

void link_key_pass_fail_menu(KeyEvent* table)
{
    Key_SetOption(table, MENU_ID_PASS_FAIL_PAGE1, 1, DoKeyOption1InMenuPassFail1);
    Key_SetOption(table, MENU_ID_PASS_FAIL_PAGE1, 2, DoKeyOption2InMenuPassFail1);
    Key_SetOption(table, MENU_ID_PASS_FAIL_PAGE1, 3, DoKeyOption3InMenuPassFail1);
    Key_SetOption(table, MENU_ID_PASS_FAIL_PAGE1, 4, DoKeyOption4InMenuPassFail1);
    Key_SetOption(table, MENU_ID_PASS_FAIL_PAGE1, 5, DoKeyOption5InMenuPassFail1);
    Key_SetOption(table, MENU_ID_PASS_FAIL_PAGE1, 6, DoKeyOption6InMenuPassFail1);
    Key_SetOption(table, MENU_ID_PASS_FAIL_PAGE2, 1, DoKeyOption1InMenuPassFail2);
    Key_SetOption(table, MENU_ID_PASS_FAIL_PAGE2, 2, DoKeyOption2InMenuPassFail2);
    Key_SetOption(table, MENU_ID_PASS_FAIL_PAGE2, 3, DoKeyOption3InMenuPassFail2);
    Key_SetOption(table, MENU_ID_PASS_FAIL_PAGE2, 4, DoKeyOption4InMenuPassFail2);
    Key_SetOption(table, MENU_ID_PASS_FAIL_PAGE2, 6, DoKeyOption6InMenuPassFail2);
    Key_SetOption(table, MENU_ID_PASS_FAIL_REGULAR, 1, DoKeyOption1InMenuPassFailRegular);
    Key_SetOption(table, MENU_ID_PASS_FAIL_REGULAR, 2, DoKeyOption2InMenuPassFailRegular);
    Key_SetOption(table, MENU_ID_PASS_FAIL_REGULAR, 3, DoKeyOption3InMenuPassFailRegular);
    Key_SetOption(table, MENU_ID_PASS_FAIL_REGULAR, 4, DoKeyOption4InMenuPassFailRegular);
    Key_SetOption(table, MENU_ID_PASS_FAIL_REGULAR, 6, DoKeyOption6InMenuPassFailRegular);
}
