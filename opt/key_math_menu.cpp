/*
 * Runs the soft keys of the three math pages and moves the instrument between the YT and FFT
 * displays when the math type changes. A key handler steps a stored setting or hands the
 * multi-purpose knob to it, then redraws its menu item and, where the trace depends on it, the
 * held picture. Type changes from the keys and from the knob both pass through SelMathType, which
 * also decides the page that follows. The source, window and zoom handlers do nothing unless
 * fft_only() holds.
 */
#include "opt/key_math_menu.h"

#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_pause.h"
#include "opt/data_event.h"
#include "opt/fpga_event.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_pause_disp.h"
#include "opt/kernel_run_param.h"
#include "opt/key_area.h"
#include "opt/key_disp_mode.h"
#include "opt/key_event.h"
#include "opt/key_menu_onoff.h"
#include "opt/key_mult_knob.h"
#include "opt/key_vertical_knob.h"
#include "opt/math_fft.h"
#include "opt/math_opt.h"
#include "opt/wave_icon_ctrl.h"
#include "opt/wave_soft_event.h"

namespace {

DataEvent& data() { return *get_data_event_address(); }

// Depth id 0 is the same condition SelMathType sets before it lets the type rest on FFT, so a
// deeper record also blocks the handlers that ask here.
bool fft_only() { return dso().mathMode.value == MATH_TYPE_FFT && Dso_GetStoreDepthID() == 0; }

// Only 1 steps backward. The knob passes its direction straight in, so a push (2) steps forward
// just as a right turn (0) does.
void step_type(int direction)
{
    DataItem& mode = dso().mathMode;
    if (direction == 1)
        data().WheelBackwardToData(&mode);
    else
        data().WheelForwardToData(&mode);
}

void show_trig_fields()
{
    e_show.measure.showTrigInfo();
    e_show.measure.showTrigFreq();
}

void redraw_if_stopped()
{
    if (CheckSysStateIsStop()) Key_PauseModeRedraw();
}

// The knob is given the math type first, so turning it after the key press goes on stepping the
// same setting.
void math_type_option(int direction)
{
    Ctrl_MutlKnobParm(MULT_KNOB_MATH_TYPE);
    SelMathType(direction);
    redraw_if_stopped();
}

}  // namespace

void link_key_math_menu(KeyEvent* table)
{
    // F1 and F2 use the same handlers on both type pages, because a step can move the user from
    // one page to the other.
    Key_SetOption(table, MENU_ID_MATH_PAGE2, 1, DoKeyOption1InMath);
    Key_SetOption(table, MENU_ID_MATH_PAGE2, 2, DoKeyOption2InMath);
    Key_SetOption(table, MENU_ID_MATH_PAGE2, 3, DoKeyOption3InMenuMathPage2);
    Key_SetOption(table, MENU_ID_MATH_PAGE2, 4, DoKeyOption4InMenuMathPage2);
    Key_SetOption(table, MENU_ID_MATH, 1, DoKeyOption1InMath);
    Key_SetOption(table, MENU_ID_MATH, 2, DoKeyOption2InMath);
    Key_SetOption(table, MENU_ID_MATH, 3, DoKeyOption3InMath);
    Key_SetOption(table, MENU_ID_MATH, 4, DoKeyOption4InMath);
    Key_SetOption(table, MENU_ID_MATH, 5, DoKeyOption5InMath);
    Key_SetOption(table, MENU_ID_MATH, 6, DoKeyOption6InMath);
    Key_SetOption(table, MENU_ID_MATH_FFT_PAGE2, 1, DoKeyOption1InMenuMathFFTPage2);
    Key_SetOption(table, MENU_ID_MATH_FFT_PAGE2, 2, DoKeyOption2InMenuMathFFTPage2);
    Key_SetOption(table, MENU_ID_MATH_FFT_PAGE2, 3, DoKeyOption3InMenuMathFFTPage2);
    Key_SetOption(table, MENU_ID_MATH_FFT_PAGE2, 4, DoKeyOption4InMenuMathFFTPage2);
    Key_SetOption(table, MENU_ID_MATH_FFT_PAGE2, 5, DoKeyOption5InMenuMathFFTPage2);
    Key_SetOption(table, MENU_ID_MATH_FFT_PAGE2, 6, DoKeyOption6InMenuMathFFTPage2);
}

// Leaves FFT first if it is on, steps the type, then sets up the display the new type needs. The
// order matters: the exit work must see the old mode, and the menu may be built only once the page
// id is final.
void SelMathType(int direction)
{
    DsoSetup& d = dso();
    PauseSysAcq();
    // The arithmetic page is chosen provisionally here; the FFT branch below overwrites it if the
    // new type is FFT again.
    if (CheckIsModeFFT()) {
        ExitFFTMode();
        SetupChWaveShow(DSO_CH_MATH, 1);
        Math_CheckShown();
        e_show.arrow.mathShow();
        d.menuId.value = MENU_ID_MATH_PAGE2;
    }
    step_type(direction);
    // FFT needs the short record and the coarse time base: it is passed over
    // otherwise, so the type never reads FFT outside the FFT display.
    if (d.mathMode.value == MATH_TYPE_FFT && (Dso_GetStoreDepthID() > 0 || Dso_CheckIsTbFine())) {
        // A second step in the same direction lands on the neighbour beyond FFT, so the user still
        // gets a change of type along with the message.
        step_type(direction);
        Key_ShowMsg(MSG_NOT_IN_FFT_LENGTH);
    }
    // This can only switch FFT on, so the test after it tells which of the two displays has to be
    // prepared.
    SyncFFTMode();
    if (CheckIsModeFFT()) {
        EnterFFTMode(1);
        ResetPersist();
        d.menuId.value = MENU_ID_MATH;
    } else {
        // Taken for a step between two arithmetic types as well, not just on the way out of FFT.
        SetModeToYT();
        Math_SetWaveScale();
        SyncChDispInYT(0);
        SyncChDispInYT(1);
        show_trig_fields();
    }
    Disp_SyncChOnOff();
    ShowCurrMenuList();
    Key_RedrawItem(Key_MenuId(), 0);
    UpdateSysRunParam();
    // The remembered sample-rate state is renewed only while running; when stopped, the earlier
    // one is kept.
    if (!CheckSysStateIsStop()) SetFpgaIs125MSpsPrev(CheckFpgaIs125MSps());
    show_trig_fields();
    PauseSysAcq();
    ResetAutoAcqDisp();
    DelayThrowAwayWave();
    FlushWaveAreaInStopMode();
}

void SyncFFTMode()
{
    if (dso().mathMode.value == MATH_TYPE_FFT) SetModeToFFT();
}

int get_fft_def_volt_base() { return Dso_GetChVB(Dso_CheckedIndex(dso().mathFftSrc.value, 2, 0)); }

void DoKeyOption1InMath() { math_type_option(1); }
void DoKeyOption2InMath() { math_type_option(0); }

// No value changes here: the key points the knob at the position, and the knob's branch for this
// page does the moving.
void DoKeyOption3InMenuMathPage2()
{
    CtrlAdjustMathPosParam();
    Key_RedrawItem(MENU_ID_MATH_PAGE2, 1);
}

void DoKeyOption4InMenuMathPage2()
{
    CtrlAdjustMathScaleParam();
    Key_RedrawItem(MENU_ID_MATH_PAGE2, 2);
}

// The scale id belongs to a source, so after the step it is looked up again for the new one. Only
// the scale of the unit in force, dB or Vrms, is renewed; the other keeps its stored value.
void DoKeyOption3InMath()
{
    if (!fft_only()) return;
    DsoSetup& d = dso();
    data().WheelForwardToData(&d.mathFftSrc);
    init_fft_volt_base_param();
    const int src = Dso_CheckedIndex(d.mathFftSrc.value, 2, 0);
    if (Dso_CheckFFTBaseIsDb())
        data().SetValueToData(&d.mathFftDb, Key_GetFftScaleId(src, 1));
    else
        data().SetValueToData(&d.mathFftVrms, Key_GetFftScaleId(src, 0));
    KeyDisp_ShowFftSourceCell(src == 0);
    Key_RedrawItem(MENU_ID_MATH, 1);
    UpdateSysRunParam();
    Key_PauseModeRedraw();
}

void DoKeyOption4InMath()
{
    if (!fft_only()) return;
    DataItem& win = dso().mathFftWin;
    data().WheelForwardToData(&win);
    // Read after the step, so the message names the window just chosen; another value shows no
    // message but is still redrawn.
    switch (win.value) {
    case FFT_WIN_HANNING: Key_ShowMsg(MSG_FFT_WINDOW_HANNING); break;
    case FFT_WIN_FLATTOP: Key_ShowMsg(MSG_FFT_WINDOW_FLAT_TOP); break;
    case FFT_WIN_RECT: Key_ShowMsg(MSG_FFT_WINDOW_RECTANGLE); break;
    default: break;
    }
    Key_RedrawItem(MENU_ID_MATH, 2);
    Key_PauseModeRedraw();
}

// The window list is stepped one way only, by F4; F5 beside it has no use.
void DoKeyOption5InMath() {}
void DoKeyOption6InMath() { Key_ShowPage(MENU_ID_MATH_FFT_PAGE2); }

void DoKeyOption1InMenuMathFFTPage2() {}
void DoKeyOption2InMenuMathFFTPage2() {}
void DoKeyOption3InMenuMathFFTPage2() {}

void DoKeyOption4InMenuMathFFTPage2()
{
    if (!fft_only()) return;
    data().WheelForwardToData(&dso().mathFftFactor);
    Key_RedrawItem(MENU_ID_MATH_FFT_PAGE2, 1);
    e_show.measure.showTrigInfo();
    Key_PauseModeRedraw();
}

// Steps the unit backward and, unlike the zoom key, does not ask fft_only().
void DoKeyOption5InMenuMathFFTPage2()
{
    data().WheelBackwardToData(&dso().mathFftBase);
    Key_RedrawItem(MENU_ID_MATH_FFT_PAGE2, 2);
    Key_ShowChField(Dso_CheckedIndex(dso().mathFftSrc.value, 2, 0));
    Key_PauseModeRedraw();
}

void DoKeyOption6InMenuMathFFTPage2() { Key_ShowPage(MENU_ID_MATH); }
