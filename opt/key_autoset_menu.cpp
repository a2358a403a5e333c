/*
 * Handles the option keys of the pages shown after an automatic or default setup, of the two help
 * pages and of the probe check. The undo keys go to DsoBankParamRestore, which gives back the
 * banked setup. The probe check is a small state machine around m_bProbeChk: F2 banks the setup,
 * raises the flag and loads the factory setup, and F1, F3 and F4 each lower the flag and bring the
 * banked setup back, F3 with the checked probe factor added. The help keys choose the knob
 * function, prepare the help page and then draw it.
 */
#include "opt/key_autoset_menu.h"

#include <atomic>

#include "disp/menu_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/text_info.h"
#include "init/dso.h"
#include "init/dso_pause.h"
#include "opt/autoset.h"
#include "opt/calculation_dac_volt.h"
#include "opt/data_event.h"
#include "opt/help_opt.h"
#include "opt/kernel_recall.h"
#include "opt/kernel_run_param.h"
#include "opt/kernel_wiring.h"
#include "opt/key_area.h"
#include "opt/key_disp_mode.h"
#include "opt/key_event.h"
#include "opt/key_launch.h"
#include "opt/key_menu_onoff.h"
#include "opt/key_mult_knob.h"
#include "opt/key_trig.h"
#include "opt/key_panel_buttons.h"
#include "opt/wave_icon_ctrl.h"

namespace {

constexpr int PROBE_WINDOW = 10;
constexpr int PROBE_X1 = 0, PROBE_X10 = 1;
constexpr int PROBE_CHECK_POS = -50;
constexpr int PROBE_CHECK_TRIG_POS = 30;
constexpr int AUTOSET_KIND_SIN_MULTI = 2, AUTOSET_KIND_SIN_SINGLE = 3, AUTOSET_KIND_SQUARE_MULTI = 4,
              AUTOSET_KIND_SQUARE_SINGLE = 5, AUTOSET_KIND_SQUARE_RISING = 6, AUTOSET_KIND_SQUARE_FALLING = 7;

// Read by the key thread only; atomic because tests look at it from theirs.
std::atomic<int> m_bProbeChk{0};

// DoAutoSet takes no argument, so the wanted kind has to be set up before it is called.
void autoset_again(int kind)
{
    SetupAutoSetKind(kind);
    DoAutoSet();
}

void show_help() { e_show.other.showHelpSys(); }

// The item of the probe check: 0 CH1 x10, 1 CH2 x10, 2 CH1 x1, 3 CH2 x1.
int checked_channel(int item) { return (item == 1 || item == 3) ? DSO_CH2 : DSO_CH1; }
int checked_probe(int item) { return item >= 2 ? PROBE_X1 : PROBE_X10; }

// Leaves the check: the window may close, and only then is it closed.
void end_probe_check_window()
{
    EnableTextWindowFlush();
    TurnOffTextWindow();
    dso().probeCheckOn = 0;
}

}  // namespace

// Keys without a line here, such as F5 on the square page or F6 on the probe check, are not set by
// this function.
void link_key_autoset_menu(KeyEvent* t)
{
    Key_SetOption(t, MENU_ID_NONE, 1, DoKeyOption1InMenuNull);
    Key_SetOption(t, MENU_ID_NONE, 2, DoKeyOption2InMenuNull);
    Key_SetOption(t, MENU_ID_NONE, 3, DoKeyOption3InMenuNull);
    Key_SetOption(t, MENU_ID_NONE, 4, DoKeyOption4InMenuNull);
    Key_SetOption(t, MENU_ID_NONE, 5, DoKeyOption5InMenuNull);
    Key_SetOption(t, MENU_ID_AUTOSET_SQUARE, 1, DoKeyOption1InMenuAutoSetSquare);
    Key_SetOption(t, MENU_ID_AUTOSET_SQUARE, 2, DoKeyOption2InMenuAutoSetSquare);
    Key_SetOption(t, MENU_ID_AUTOSET_SQUARE, 3, DoKeyOption3InMenuAutoSetSquare);
    Key_SetOption(t, MENU_ID_AUTOSET_SQUARE, 4, DoKeyOption4InMenuAutoSetSquare);
    Key_SetOption(t, MENU_ID_AUTOSET_SQUARE, 6, DoKeyOption6InMenuAutoSetSquare);
    Key_SetOption(t, MENU_ID_AUTOSET_SIN, 1, DoKeyOption1InMenuAutoSetSin);
    Key_SetOption(t, MENU_ID_AUTOSET_SIN, 2, DoKeyOption2InMenuAutoSetSin);
    Key_SetOption(t, MENU_ID_AUTOSET_SIN, 3, DoKeyOption3InMenuAutoSetSin);
    Key_SetOption(t, MENU_ID_AUTOSET_SIN, 6, DoKeyOption6InMenuAutoSetSin);
    Key_SetOption(t, MENU_ID_AUTOSET_UNKNOWN, 6, DoKeyOption6InMenuAutoSetUnknow);
    Key_SetOption(t, MENU_ID_DEFAULT, 1, DoKeyOption1InMenuDefaultset);
    Key_SetOption(t, MENU_ID_DEFAULT, 2, DoKeyOption2InMenuDefaultset);
    Key_SetOption(t, MENU_ID_DEFAULT, 3, DoKeyOption3InMenuDefaultset);
    Key_SetOption(t, MENU_ID_DEFAULT, 4, DoKeyOption4InMenuDefaultset);
    Key_SetOption(t, MENU_ID_DEFAULT, 5, DoKeyOption5InMenuDefaultset);
    Key_SetOption(t, MENU_ID_HELP_INDEX, 1, DoKeyOption1InMenuHelp1);
    Key_SetOption(t, MENU_ID_HELP_INDEX, 2, DoKeyOption2InMenuHelp1);
    Key_SetOption(t, MENU_ID_HELP_INDEX, 3, DoKeyOption3InMenuHelp1);
    Key_SetOption(t, MENU_ID_HELP_INDEX, 4, DoKeyOption4InMenuHelp1);
    Key_SetOption(t, MENU_ID_HELP_INDEX, 5, DoKeyOption5InMenuHelp1);
    Key_SetOption(t, MENU_ID_HELP_TOPIC, 1, DoKeyOption1InMenuHelp2);
    Key_SetOption(t, MENU_ID_HELP_TOPIC, 2, DoKeyOption2InMenuHelp2);
    Key_SetOption(t, MENU_ID_HELP_TOPIC, 3, DoKeyOption3InMenuHelp2);
    Key_SetOption(t, MENU_ID_HELP_TOPIC, 4, DoKeyOption4InMenuHelp2);
    Key_SetOption(t, MENU_ID_HELP_TOPIC, 5, DoKeyOption5InMenuHelp2);
    Key_SetOption(t, MENU_ID_PROBE_CHECK, 1, DoKeyOption1InMenuProbeCheck);
    Key_SetOption(t, MENU_ID_PROBE_CHECK, 2, DoKeyOption2InMenuProbeCheck);
    Key_SetOption(t, MENU_ID_PROBE_CHECK, 3, DoKeyOption3InMenuProbeCheck);
    Key_SetOption(t, MENU_ID_PROBE_CHECK, 4, DoKeyOption4InMenuProbeCheck);
}

// ---- no page -------------------------------------------------------------------------

void DoKeyOption1InMenuNull() {}
void DoKeyOption2InMenuNull() {}
void DoKeyOption3InMenuNull() {}
void DoKeyOption4InMenuNull() {}
void DoKeyOption5InMenuNull() {}

// ---- automatic-setup results ---------------------------------------------------------

void DoKeyOption1InMenuAutoSetSquare() { autoset_again(AUTOSET_KIND_SQUARE_MULTI); }
void DoKeyOption2InMenuAutoSetSquare() { autoset_again(AUTOSET_KIND_SQUARE_SINGLE); }
void DoKeyOption3InMenuAutoSetSquare() { autoset_again(AUTOSET_KIND_SQUARE_RISING); }
void DoKeyOption4InMenuAutoSetSquare() { autoset_again(AUTOSET_KIND_SQUARE_FALLING); }
void DoKeyOption6InMenuAutoSetSquare() { DsoBankParamRestore(); }
void DoKeyOption1InMenuAutoSetSin() { autoset_again(AUTOSET_KIND_SIN_MULTI); }
void DoKeyOption2InMenuAutoSetSin() { autoset_again(AUTOSET_KIND_SIN_SINGLE); }
void DoKeyOption3InMenuAutoSetSin() {}
void DoKeyOption6InMenuAutoSetSin() { DsoBankParamRestore(); }
void DoKeyOption6InMenuAutoSetUnknow() { DsoBankParamRestore(); }

// ---- default setup -------------------------------------------------------------------

void DoKeyOption1InMenuDefaultset() { DsoBankParamRestore(); }
void DoKeyOption2InMenuDefaultset() {}
void DoKeyOption3InMenuDefaultset() {}
void DoKeyOption4InMenuDefaultset() {}
void DoKeyOption5InMenuDefaultset() {}

// ---- help ----------------------------------------------------------------------------

void DoKeyOption1InMenuHelp1()
{
    Ctrl_MutlKnobParm(MULT_KNOB_HELP_TOPIC);
    Create_HelpContentPageForOneIndex();
    show_help();
    Key_ShowPage(MENU_ID_HELP_TOPIC);
}

// F2 and F3 differ only in the argument, 1 here and 0 there. The index stays the page on show, so
// the help is redrawn without Key_ShowPage.
void DoKeyOption2InMenuHelp1()
{
    Ctrl_MutlKnobParm(MULT_KNOB_HELP_INDEX);
    DownOrUpHelpIndexPage(1);
    show_help();
}

void DoKeyOption3InMenuHelp1()
{
    Ctrl_MutlKnobParm(MULT_KNOB_HELP_INDEX);
    DownOrUpHelpIndexPage(0);
    show_help();
}

void DoKeyOption4InMenuHelp1() { DoKeyRetunHelpPage(); }
void DoKeyOption5InMenuHelp1() { ExitHelpSysAndRecallPreMenu(); }

// Unlike F1 on the index page, this one already runs on the topic page, so only the help content
// changes and the option list stays.
void DoKeyOption1InMenuHelp2()
{
    Ctrl_MutlKnobParm(MULT_KNOB_HELP_TOPIC);
    Create_HelpContentPageForOneKeyword();
    show_help();
}

void DoKeyOption2InMenuHelp2()
{
    Ctrl_MutlKnobParm(MULT_KNOB_HELP_INDEX);
    Create_HelpIndexPage();
    show_help();
    Key_ShowPage(MENU_ID_HELP_INDEX);
}

void DoKeyOption3InMenuHelp2()
{
    SetValueToData(&dso().multKnobFunc, MULT_KNOB_HELP_TOPIC);
    Ctrl_MutlKnobParm(MULT_KNOB_HELP_TOPIC);
    DownOrUpHelpIndexPage(0);
    Create_HelpContentPageForOneMenu(Key_MenuId());
    show_help();
}

void DoKeyOption4InMenuHelp2() { DoKeyRetunHelpPage(); }
void DoKeyOption5InMenuHelp2() { ExitHelpSysAndRecallPreMenu(); }

// A result of 0 from Back_ToPreviousHelpPage leads to the index, anything else to a topic. menuId
// and the knob function are set before ShowCurrMenuList so that the options drawn belong to the
// page chosen.
void DoKeyRetunHelpPage()
{
    if (Back_ToPreviousHelpPage() != 0) {
        dso().menuId.value = MENU_ID_HELP_TOPIC;
        Ctrl_MutlKnobParm(MULT_KNOB_HELP_TOPIC);
    } else {
        dso().menuId.value = MENU_ID_HELP_INDEX;
        Ctrl_MutlKnobParm(MULT_KNOB_HELP_INDEX);
    }
    ShowCurrMenuList();
    show_help();
}

void ExitHelpSysAndRecallPreMenu()
{
    dso().utilityPendingAction = 0;
    Key_ShowPage(ReturnMenuID_WhenExitHelpSys());
    ExitHelpSys();
}

// ---- probe check ---------------------------------------------------------------------

int TestProbeChk() { return m_bProbeChk.load(); }
// F2 raises the flag only after BankDsoParam, so during a test the flag also tells F1, F3 and F4
// that the bank holds the setup from before it.
void SetProbeChkFlag() { m_bProbeChk.store(1); }
void ClrProbeChkFlag() { m_bProbeChk.store(0); }

void DoKeyOption1InMenuProbeCheck()
{
    // A test left by choosing another probe gives the setup from before it
    // back: the factory setup it ran on is no setting of the user's.
    if (TestProbeChk()) {
        ClrProbeChkFlag();
        // The restore writes over the whole setup, so the item is read first, then item and page
        // are put back. With item 1 under test, the step below therefore goes on from 1 and not
        // from an older choice.
        const int item = dso().probeCheckItem.value;
        DsoBankParamRestore();
        SetValueToData(&dso().probeCheckItem, item);
        dso().menuId.value = MENU_ID_PROBE_CHECK;
    }
    WheelForwardToData(&dso().probeCheckItem);
    Show_WaveAreaText(PROBE_WINDOW);
    dso().probeCheckOn = 1;
    Key_ShowPage(MENU_ID_PROBE_CHECK);
}

void DoKeyOption2InMenuProbeCheck()
{
    // A second F2 during a test would bank the factory setup over the user's, and F3 or F4 could
    // then no longer give it back.
    if (TestProbeChk()) return;
    DsoSetup& d = dso();
    // An item outside 0 to 3 is taken as 0, which is CH1 at x10.
    const int item = Dso_CheckedIndex(d.probeCheckItem.value, 4, 0);
    BankDsoParam();
    SetProbeChkFlag();
    Key_RedrawItem(MENU_ID_PROBE_CHECK, 1);
    SetupSysDefault();
    // SetupSysDefault resets the page and the item along with the rest, so both are written again
    // from what was on show before.
    d.menuId.value = MENU_ID_PROBE_CHECK;
    SetValueToData(&d.probeCheckItem, item);
    ChannelSetup& ch1 = d.ch[DSO_CH1];
    ChannelSetup& ch2 = d.ch[DSO_CH2];
    if (checked_channel(item) == DSO_CH1) {
        SetValueToData(&ch1.pos, PROBE_CHECK_POS);
        // Only x1 is written. For x10 the factor that SetupSysDefault left stays as it is.
        if (checked_probe(item) == PROBE_X1) SetValueToData(&ch1.probe, PROBE_X1);
    } else {
        // The factory setup has to be turned over to CH2: CH1 is hidden, CH2 shown and the trigger
        // source set to 1, CH2. Item 3, for example, takes this branch and also sets CH2 to x1.
        SetupChWaveShow(DSO_CH1, 0);
        SetupChWaveShow(DSO_CH2, 1);
        EnterYTDispMode();
        SetValueToData(&ch2.pos, PROBE_CHECK_POS);
        SetValueToData(&d.trigSrc, 1);
        if (checked_probe(item) == PROBE_X1) SetValueToData(&ch2.probe, PROBE_X1);
    }
    SetValueToData(&d.waveArea.trigLevelPos, PROBE_CHECK_TRIG_POS);
    // The level follows its marker, as SET TO 50% makes it.
    Key_TrigLevelFollowsMarker();
    // Runs after all the values above are in the setup, so the changes for the check are applied
    // together.
    UpdateSysRunParam();
    InitLcdUnwaveareaShow(0, 0);
    EnableTextWindowFlush();
    // The check stays in force until F3 or F4 (or F1) ends it: only those
    // keys reach the page, so no other key can leave the factory setup standing.
    d.probeCheckOn = 1;
    ForceShowWinBar();
    e_show.other.createTrigTimeShowArea();
    SyncWaveAreaIconDisp();
}

void DoKeyOption3InMenuProbeCheck()
{
    // Without a running test there is no banked setup to accept, so the key does nothing.
    if (!TestProbeChk()) return;
    ClrProbeChkFlag();
    PauseSysAcq();
    // Read before the bank is copied back, because the copy overwrites the setup that holds the
    // item.
    const int item = Dso_CheckedIndex(dso().probeCheckItem.value, 4, 0);
    DsoBankCopyToSetup();
    DsoSetup& d = dso();
    // The factor goes in between the copy and Main_RecallInit, so the earlier setup is applied
    // once, already with the new factor. Item 2 gives CH1 and x1, item 1 gives CH2 and x10.
    SetValueToData(&d.ch[checked_channel(item)].probe, checked_probe(item));
    Main_RecallInit();
    end_probe_check_window();
    Key_ShowPage(MENU_ID_CH1);
}

void DoKeyOption4InMenuProbeCheck()
{
    // Before F2 has been pressed the setup is still the user's, so nothing is restored and only
    // the window is closed.
    if (TestProbeChk()) {
        ClrProbeChkFlag();
        DsoBankParamRestore();
    }
    end_probe_check_window();
    DoKeyUtility();
}
