/*
 * Routes turns and pushes of the multi-purpose knob to the setting it controls at the moment. The
 * function id in dso().multKnobFunc is the shared state: menu handlers set it, often with a hint,
 * and InitMultKeyParam picks one to suit the page. On an event the dispatcher selects a branch by
 * page, and the branches that test the id ignore one left over from elsewhere. The setting is
 * stepped first, and the menu item, hardware or picture is brought up to date afterwards. Video
 * playback has a smaller dispatcher that goes by id alone.
 */
#include "opt/key_mult_knob.h"

#include <cstddef>
#include <cstdio>

#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/text_info.h"
#include "init/dso.h"
#include "opt/data_event.h"
#include "opt/device_event.h"
#include "opt/digital_filter.h"
#include "opt/fpga_event.h"
#include "opt/help_opt.h"
#include "opt/kernel_key.h"
#include "opt/kernel_pause_disp.h"
#include "opt/kernel_physical.h"
#include "opt/key_area.h"
#include "opt/key_event.h"
#include "opt/key_math_menu.h"
#include "opt/key_measure_menu.h"
#include "opt/key_menu_onoff.h"
#include "opt/key_mult_knob_adjust.h"
#include "opt/key_panel_buttons.h"
#include "opt/key_proc_menu.h"
#include "opt/key_pass_fail_menu.h"
#include "opt/key_swap_trig.h"
#include "opt/key_trig.h"
#include "opt/key_vertical_knob.h"
#include "opt/math_opt.h"
#include "opt/utility_opt.h"
#include "opt/video_play.h"
#include "opt/wave_color.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_icon_ctrl.h"
#include "opt/wave_record.h"

namespace {

// LEFT is 1 to agree with steppers such as SelMathType, where 1 means backward, so a direction can
// be passed through unchanged. A push travels the same path as a turn, so adjusters receive PUSH
// too unless their branch filters it out.
constexpr int RIGHT = 0, LEFT = 1, PUSH = 2;

constexpr int WAVE_AREA_TEXT_HIGH_CLASS = 11;

DataEvent& data() { return *get_data_event_address(); }

// The adjuster applied a + 1 times: the knob's acceleration.
template <typename Step>
void n_steps(int a, Step step)
{
    // With a at 0 the step still runs once, with 3 it runs four times, and a negative value runs
    // none. Callers keep redraws and hardware writes outside the step, so these happen once per
    // event however fast the knob turns.
    for (int i = 0; i <= a; ++i) step();
}

// The flag serves the running display, while the flush covers stop mode, where no new frame would
// come to show the change.
void redraw_wave_area()
{
    WDisp_SetDispChgFlag();
    FlushWaveAreaInStopMode();
}

// A push opens the setting page for the slot already selected; a turn changes the selection and
// shows the view page again to mark it.
void turn_measure_view(int direction)
{
    DsoSetup& d = dso();
    if (direction == PUSH) {
        DoKeyModeInMenuMeasureView();
        return;
    }
    if (direction == RIGHT) data().WheelForwardToData(&d.measureCurOption);
    else data().WheelBackwardToData(&d.measureCurOption);
    Key_ShowPage(MENU_ID_MEASURE_VIEW);
}

// A push leaves the page by the same call as F6. A turn edits the kind directly and need not set
// the knob function, because the caller has already checked that it is the measure kind.
void turn_measure_set(int direction)
{
    if (direction == PUSH) {
        DoKeyMeasure();
        return;
    }
    DsoSetup& d = dso();
    // The selection comes from a stored setup and indexes an array of eight, so it is checked
    // first.
    MeasureItemSetup& slot = d.measureItem[static_cast<std::size_t>(Dso_CheckedIndex(d.measureCurOption.value, 8, 0))];
    if (direction == RIGHT) data().WheelForwardToData(&slot.item);
    else data().WheelBackwardToData(&slot.item);
    Key_RedrawItem(MENU_ID_MEASURE_SET, 1);
}

void turn_display_page2(int id, int direction)
{
    WaveAreaIcon& w = dso().waveArea;
    if (id == MULT_KNOB_GRID_BRIGHT) {
        MultiKnob_Bright(&w.gridBright, direction);
        Key_RedrawItem(MENU_ID_DISPLAY_PAGE2, 1);
        redraw_wave_area();
    } else if (id == MULT_KNOB_WAVE_BRIGHT) {
        MultiKnob_Bright(&w.chColor, direction);
        Key_RedrawItem(MENU_ID_DISPLAY_PAGE2, 3);
        redraw_wave_area();
    }
    // Placed after the branches so that the colour is read once any brightness change has been
    // stored.
    Color_ChColorCfg2(0, Dso_GetChColor());
}

// Serves both the item selection and the clock fields, which share one text window and so end in
// the same redraw.
void turn_clock(int id, int direction)
{
    SetMultTextSel();
    if (id == MULT_KNOB_HIGH_CLASS_ITEM) {
        MultiKnob_SelectHighClass(direction, &dso().highClassSel);
        e_show.other.showWaveAreaText(WAVE_AREA_TEXT_HIGH_CLASS);
    } else if (id >= MULT_KNOB_SYS_YEAR && id <= MULT_KNOB_SYS_SECOND) {
        MultKnob_SelectSysTime(direction);
        e_show.other.showWaveAreaText(WAVE_AREA_TEXT_HIGH_CLASS);
    }
}

// The file list moves one entry per event, while the storage place is accelerated. Several pages
// share this code, so the redraw asks for the current page instead of naming one.
void turn_file_pages(int id, int direction, int a)
{
    if (id == MULT_KNOB_FILE_LIST) {
        std::fprintf(stderr, "mult knob :%d, %d\n", id, MULT_KNOB_FILE_LIST);
        Utility_SelectSaveFileUSB(direction);
    } else if (id == MULT_KNOB_STORE_PLACE) {
        n_steps(a, [&] { MultiKnob_AdjustWaveStorPlac(&dso().waveSaveFileNum, direction); });
        Key_RedrawItem(Key_MenuId(), 2);
    }
}

void turn_record_pages(int page, int id, int direction, int a)
{
    // Runs one adjuster with acceleration and then redraws its menu item once. The adjusters find
    // their own setting and take only the direction.
    auto apply = [&](void (*adjust)(int), int item) {
        n_steps(a, [&] { adjust(direction); });
        Key_RedrawItem(page, item);
    };
    switch (page) {
    case MENU_ID_WAVE_RECORD_REC:
        if (id == MULT_KNOB_REC_INTERVAL) apply(MultKnob_AdjustRecordTimeInter, 2);
        if (id == MULT_KNOB_REC_END) apply(MultKnob_AdjustRecordEndFrame, 3);
        break;
    case MENU_ID_WAVE_RECORD_PLAY_PAGE1:
        if (id == MULT_KNOB_PLAY_INTERVAL) apply(MultKnob_AdjustPlayTimeInter, 2);
        if (id == MULT_KNOB_PLAY_START) apply(MultKnob_AdjustPlayStartFrame, 3);
        if (id == MULT_KNOB_PLAY_END) apply(MultKnob_AdjustPlayEndFrame, 4);
        break;
    case MENU_ID_WAVE_RECORD_PLAY_PAGE2:
        if (id == MULT_KNOB_PLAY_FRAME) {
            apply(MultKnob_AdjustPlayCurFrame, 1);
            // In one-frame mode the chosen frame is played at once, after the adjustment, so that
            // the picture follows the number.
            if (CheckIsPlayOneFrameMode()) PlayOneFrame(-1, direction);
        }
        break;
    case MENU_ID_WAVE_RECORD_STORAGE:
        if (id == MULT_KNOB_SAVE_START) apply(MultKnob_AdjustSaveStartFrame, 1);
        if (id == MULT_KNOB_SAVE_END) apply(MultKnob_AdjustSaveEndFrame, 2);
        break;
    default: break;
    }
}

void turn_pass_fail_rule(int direction, int a)
{
    // Which tolerance the rule page works on: 1 vertical, 2 horizontal.
    const int sel = Key_GetPassFailRuleSel();
    // The rule page's own selection decides here, not the knob function id; a value other than 1
    // or 2 leaves both tolerances alone.
    if (sel == 1) {
        n_steps(a, [&] { MultKnob_AdjustRegularVertical(direction); });
        Key_RedrawItem(MENU_ID_PASS_FAIL_REGULAR, 0);
    } else if (sel == 2) {
        n_steps(a, [&] { MultKnob_AdjustRegularHorizon(direction); });
        Key_RedrawItem(MENU_ID_PASS_FAIL_REGULAR, 1);
    }
}

// Reached from the dispatcher's default, so it also receives pages that have nothing to do with
// triggering; those fall through to its own default and change nothing.
void turn_trigger_page(int page, int id, int direction, int a)
{
    DsoSetup& d = dso();
    switch (page) {
    case MENU_ID_TRIG_PULSE_PAGE2:
        if (id != MULT_KNOB_PULSE_WIDTH) return;
        n_steps(a, [&] { MultiKnob_PulseTime(direction, &d.trig.pulseTime); });
        Key_RedrawItem(page, 2);
        // Sent after the loop, so the hardware gets only the final width and not every accelerated
        // step.
        SetTrigPulseTime();
        return;
    case MENU_ID_TRIG_VIDEO:
        if (id != MULT_KNOB_VIDEO_LINE) return;
        // Lines move by one call per event, without acceleration. The result appears in the
        // trigger information, not in a menu item, and the standard is sent together with the
        // line.
        MultiKnob_SetLines(direction, &d.trig.videoLine);
        e_show.measure.showTrigInfo();
        SetFpgaVideoScanLines(d.trig.videoPal.value, d.trig.videoLine.value);
        return;
    case MENU_ID_TRIG_SLOPE_PAGE2:
        if (id == MULT_KNOB_SLOPE_TIME) {
            n_steps(a, [&] { MultiKnob_PulseTime(direction, &d.trigSlopeTime); });
            Key_RedrawItem(page, 3);
            e_show.measure.showTrigInfo();
            e_show.measure.showTrigFreq();
            SetTrigSlopeTime();
        } else if (id == MULT_KNOB_SLOPE_LEVEL) {
            // The stored levels change first, since the trigger level DACs are then synchronised
            // to them.
            MultiKnob_AdjustSlopeLevels(direction);
            Key_RedrawItem(page, 1);
            e_show.measure.showTrigFreq();
            Key_SyncTrigLevelDacs();
            ForceFlushWaveArea();
        }
        return;
    case MENU_ID_SWAP_CH1_PULSE:
    case MENU_ID_SWAP_CH2_PULSE: {
        // One branch serves both channels: the page gives the channel and the channel gives the id
        // to expect. On the CH2 page ch is 1, so only MULT_KNOB_SWAP_CH2_PULSE passes and
        // swapTrigCh[1] is changed. The video and overtime cases below work the same way.
        const int ch = page == MENU_ID_SWAP_CH1_PULSE ? 0 : 1;
        if (id != (ch == 0 ? MULT_KNOB_SWAP_CH1_PULSE : MULT_KNOB_SWAP_CH2_PULSE)) return;
        MultiKnob_PulseTime(direction, &d.swapTrigCh[ch].pulseTime);
        Key_RedrawItem(page, 3);
        return;
    }
    case MENU_ID_SWAP_CH1_VIDEO:
    case MENU_ID_SWAP_CH2_VIDEO: {
        const int ch = page == MENU_ID_SWAP_CH1_VIDEO ? 0 : 1;
        if (id != (ch == 0 ? MULT_KNOB_SWAP_CH1_VIDEO_LINE : MULT_KNOB_SWAP_CH2_VIDEO_LINE)) return;
        TrigTypeSetup& b = d.swapTrigCh[ch];
        MultiKnob_SetLines(direction, &b.videoLine);
        e_show.measure.showTrigInfo();
        SetFpgaVideoScanLines(b.videoPal.value, b.videoLine.value);
        return;
    }
    case MENU_ID_SWAP_CH1_OVERTIME:
    case MENU_ID_SWAP_CH2_OVERTIME: {
        const int ch = page == MENU_ID_SWAP_CH1_OVERTIME ? 0 : 1;
        if (id != (ch == 0 ? MULT_KNOB_SWAP_CH1_OVERTIME : MULT_KNOB_SWAP_CH2_OVERTIME)) return;
        n_steps(a, [&] { MultiKnob_PulseTime(direction, &d.swapTrigCh[ch].overtimeTime); });
        Key_RedrawItem(page, 2);
        return;
    }
    case MENU_ID_TRIG_OVERTIME:
        if (id == MULT_KNOB_OVERTIME) {
            n_steps(a, [&] { MultiKnob_PulseTime(direction, &d.trig.overtimeTime); });
            Key_RedrawItem(page, 4);
        }
        // Outside the id test, so the overtime is sent for every knob event on this page.
        SetTrigOverTime();
        return;
    default: return;
    }
}

}  // namespace

void link_key_mult_knob(KeyEvent* table)
{
    // Bound with page 0 only, unlike MENU ON/OFF, which is bound for every page; the current page
    // is looked up later, when the event is dispatched.
    Key_SetSlot(table, Key_ScopeSlot(KEY_MULTI_PUSH, 0), DoKeyMultiknob1_push_down);
    Key_SetSlot(table, Key_ScopeSlot(KEY_MULTI_RIGHT, 0), DoKeyMultiknob1_turn_right);
    Key_SetSlot(table, Key_ScopeSlot(KEY_MULTI_LEFT, 0), DoKeyMultiknob1_turn_left);
}

// ---- store and selectors --------------------------------------------------------------------

void Ctrl_MutlKnobParm(int id) { dso().multKnobFunc.value = id; }

int Get_MultKnobParam() { return dso().multKnobFunc.value; }

// Ties the hint to the function, so that the message tells what the next turn will change.
// Ctrl_MutlKnobParm alone makes the switch silently.
void Ctrl_MultKeyParam(int id, int msgId)
{
    Key_ShowMsg(msgId);
    Ctrl_MutlKnobParm(id);
}

void CtrlAdjustLcdContrastParam() { Ctrl_MultKeyParam(MULT_KNOB_CONTRAST, MSG_KNOB_SETS_CONTRAST); }
void CtrlAdjustGridBrightParam() { Ctrl_MultKeyParam(MULT_KNOB_GRID_BRIGHT, MSG_KNOB_SETS_GRID_BRIGHTNESS); }
void CtrlAdjustWaveBrightParam() { Ctrl_MultKeyParam(MULT_KNOB_WAVE_BRIGHT, MSG_KNOB_SETS_WAVE_BRIGHTNESS); }
void CtrlAdjustHoldTimeParam() { Ctrl_MultKeyParam(MULT_KNOB_HOLDOFF, MSG_KNOB_SETS_HOLDOFF); }
void CtrlAdjustMeasureParam() { Ctrl_MultKeyParam(MULT_KNOB_MEASURE, MSG_KNOB_SELECTS_MEASURE); }
void CtrlAdjustMeasureSetParam() { Ctrl_MultKeyParam(MULT_KNOB_MEASURE_SET, MSG_KNOB_SETS_MEASURE_TYPE); }
void CtrlAdjustMathScaleParam() { Ctrl_MultKeyParam(MULT_KNOB_MATH_SCALE, MSG_KNOB_SETS_MATH_SCALE); }
void CtrlAdjustMathPosParam() { Ctrl_MultKeyParam(MULT_KNOB_MATH_POS, MSG_KNOB_SETS_MATH_POSITION); }

// The cursors get the knob only when SyncCursorDisp() returns non-zero; otherwise the knob is left
// without a function and no hint appears.
void CtrlAdjustCursorParam()
{
    if (SyncCursorDisp() != 0)
        Ctrl_MultKeyParam(MULT_KNOB_CURSOR, MSG_KNOB_MOVES_CURSORS);
    else
        Ctrl_MutlKnobParm(MULT_KNOB_NONE);
}

// Works out from the settings alone, and without a message, whether the knob may move the cursors.
// Cursor type 0 or an unlisted source gives none, and sources 0 to 2 must be on show. Sources 3
// and 4 are the reference waves, so 4 looks at refWave[1], and they count only outside the double
// window.
void CtrlCursorParam()
{
    const DsoSetup& d = dso();
    int id = MULT_KNOB_NONE;
    const int src = d.cursorSrc.value;
    if (d.cursorType.value == 0) {
        id = MULT_KNOB_NONE;
    } else if (src >= 0 && src <= 2) {
        if (Disp_CheckCh(src) != 0) id = MULT_KNOB_CURSOR;
    } else if (src == 3 || src == 4) {
        if (d.refWave[src - 3].show.value != 0 && !Dso_CheckIsDoubleWin()) id = MULT_KNOB_CURSOR;
    }
    Ctrl_MutlKnobParm(id);
}

// Gives the knob a starting function for the current page. Alternate triggering comes first and
// overrides the page. The default clears the function, so one from the previous page cannot
// linger.
void InitMultKeyParam()
{
    if (Dso_CheckIsSwapTrig()) {
        CtrlAdjustSwapTrigCh2TrigArrow();
        Key_ShowMsg(MSG_ALT_TRIG_ON);
        return;
    }
    switch (Key_MenuId()) {
    case MENU_ID_DISPLAY: CtrlAdjustLcdContrastParam(); break;
    case MENU_ID_TRIG_PULSE_PAGE2: CtrlAdjustPulseTimeParam(); break;
    case MENU_ID_CURSOR: CtrlAdjustCursorParam(); break;
    case MENU_ID_MEASURE_VIEW: CtrlAdjustMeasureParam(); break;
    case MENU_ID_MEASURE_SET: CtrlAdjustMeasureSetParam(); break;
    case MENU_ID_TRIG_SLOPE_PAGE2: CtrlAdjustSlopeTrigVerticParam(); break;
    case MENU_ID_HELP_INDEX: Ctrl_MutlKnobParm(MULT_KNOB_HELP_INDEX); break;
    case MENU_ID_HELP_TOPIC: Ctrl_MutlKnobParm(MULT_KNOB_HELP_TOPIC); break;
    case MENU_ID_DISPLAY_PAGE2: CtrlAdjustGridBrightParam(); break;
    case MENU_ID_TRIG_OVERTIME:
        // Cleared first, so the knob has no function unless the next call assigns one.
        Ctrl_MutlKnobParm(MULT_KNOB_NONE);
        CtrlAdjustOverTimeParam();
        break;
    case MENU_ID_HORIZ_PAGE2: CtrlAdjustHoldTimeParam(); break;
    // This page starts with the scale; its F3 key turns the knob over to the position.
    case MENU_ID_MATH_PAGE2: CtrlAdjustMathScaleParam(); break;
    default: Ctrl_MutlKnobParm(MULT_KNOB_NONE); break;
    }
}

// ---- handlers and dispatch ------------------------------------------------------------------

void DoKeyMultiknob1_turn_right()
{
    // While playback owns the keys, the function is worked out afresh on each turn: file choice
    // while a file is being selected, volume otherwise. Whatever a scope page had stored is
    // overwritten.
    if (CheckKeyBoardBelongToVideo()) {
        Ctrl_MutlKnobParm(CheckIsSelFile() ? MULT_KNOB_VIDEO_FILE : MULT_KNOB_VIDEO_VOLUME);
        dokey_multiknob1_turn_function_video(RIGHT);
        return;
    }
    dokey_multiknob1_turn_function(RIGHT);
}

void DoKeyMultiknob1_turn_left()
{
    if (CheckKeyBoardBelongToVideo()) {
        Ctrl_MutlKnobParm(CheckIsSelFile() ? MULT_KNOB_VIDEO_FILE : MULT_KNOB_VIDEO_VOLUME);
        dokey_multiknob1_turn_function_video(LEFT);
        return;
    }
    dokey_multiknob1_turn_function(LEFT);
}

// Does not ask who owns the keys; a push reaches the video handler only through the dispatcher's
// page test.
void DoKeyMultiknob1_push_down() { dokey_multiknob1_turn_function(PUSH); }

// Chooses the branch by page and lets the function id decide whether it acts. A new knob function
// therefore needs both an id set by some handler and a branch under the page where it is used.
void dokey_multiknob1_turn_function(int direction)
{
    // Read before the alternate-trigger handler runs, so the page branches work with the function
    // that was in force when the knob moved.
    const int id = Get_MultKnobParam();
    const int a = GetAccel();
    // This does not end the event: the page dispatch below still follows.
    if (Dso_CheckIsSwapTrig()) DoKey_MultiknobForSwapTrigCh2(direction);
    const int page = Key_MenuId();
    if (page == MENU_ID_VIDEO) {
        dokey_multiknob1_turn_function_video(direction);
        return;
    }
    DsoSetup& d = dso();
    switch (page) {
    case MENU_ID_DISPLAY:
        if (id != MULT_KNOB_CONTRAST) return;
        adjust_lcd_contrast(direction);
        Key_RedrawItem(page, 3);
        return;
    case MENU_ID_CURSOR:
        if (id != MULT_KNOB_CURSOR) return;
        MultiKnob_AdjustCursor(direction);
        Key_RedrawItem(page, 2);
        return;
    case MENU_ID_MATH:
        if (id != MULT_KNOB_MATH_TYPE) return;
        // A push counts as a forward step here, since only 1 means backward.
        SelMathType(direction);
        Key_PauseModeRedraw();
        return;
    case MENU_ID_SAVE_RECALL_SETUP:
    case MENU_ID_SAVE_RECALL_CSV:
    case MENU_ID_SAVE_REGULAR:
    case MENU_ID_SAVE_RECALL_RECORD:
    case MENU_ID_SAVE_WAVE:
    case MENU_ID_SAVE_WAVE_PAGE2: turn_file_pages(id, direction, a); return;
    case MENU_ID_MEASURE_VIEW:
        if (id == MULT_KNOB_MEASURE) turn_measure_view(direction);
        return;
    case MENU_ID_MEASURE_SET:
        if (id == MULT_KNOB_MEASURE_SET) turn_measure_set(direction);
        return;
    case MENU_ID_HELP_INDEX:
        if (id != MULT_KNOB_HELP_INDEX) return;
        TurnHelpIndexPage(direction);
        e_show.other.showHelpSys();
        // A push opened the selected topic.
        if (Get_HelpInfo2Disp()->mode == 1) {
            // The function has to change along with the page, because the topic branch accepts
            // only the topic id.
            Ctrl_MutlKnobParm(MULT_KNOB_HELP_TOPIC);
            Key_ShowPage(MENU_ID_HELP_TOPIC);
        }
        return;
    case MENU_ID_HELP_TOPIC:
        if (id != MULT_KNOB_HELP_TOPIC) return;
        TurnHelpContentPage(direction);
        e_show.other.showHelpSys();
        return;
    case MENU_ID_DISPLAY_PAGE2: turn_display_page2(id, direction); return;
    case MENU_ID_HORIZ_PAGE2:
        if (id != MULT_KNOB_HOLDOFF) return;
        n_steps(a, [&] { MultiKnob_HoldOff(direction); });
        Key_RedrawItem(page, 0);
        // The hold-off goes to the hardware once, after all accelerated steps.
        Fpga_SetTrigHoldTime();
        return;
    case MENU_ID_MATH_PAGE2:
        if (id == MULT_KNOB_MATH_POS) {
            // The position moves only while the math trace is on show; the redraws follow in
            // either case.
            if (CheckChWaveShow(DSO_CH_MATH)) DoKeyToModifyMathChannelVerticVolt(direction);
            Key_RedrawItem(page, 1);
            Key_PauseModeRedraw();
        } else if (id == MULT_KNOB_MATH_SCALE) {
            Math_AdjustWaveScale(direction);
            Key_RedrawItem(page, 2);
            Key_PauseModeRedraw();
        } else if (id == MULT_KNOB_MATH_TYPE) {
            SelMathType(direction);
            Key_PauseModeRedraw();
        }
        return;
    case MENU_ID_UTILITY_PAGE2: turn_clock(id, direction); return;
    case MENU_ID_PASS_FAIL_REGULAR: turn_pass_fail_rule(direction, a); return;
    case MENU_ID_WAVE_RECORD_REC:
    case MENU_ID_WAVE_RECORD_PLAY_PAGE1:
    case MENU_ID_WAVE_RECORD_PLAY_PAGE2:
    case MENU_ID_WAVE_RECORD_STORAGE: turn_record_pages(page, id, direction, a); return;
    case MENU_ID_DIGITAL_FILTER: Key_AdjustDFilterCorner(id, direction, 1); return;
    case MENU_ID_BODE_ASSIANT:
        // The calculation stands last in the test, so it runs only for a push with the switch on;
        // a negative result ends the event.
        if (direction != PUSH || d.bodeAssiantSwi.value == 0 || KernelCalRateAndDelay() < 0) return;
        // CtrlMenuDisp() toggles the strip, so it may be called only when the menu is hidden; with
        // the menu on it would hide it.
        if (!Dso_CheckIsMenuOn())
            CtrlMenuDisp();
        else
            Key_ShowPage(MENU_ID_BODE_ASSIANT);
        return;
    default: turn_trigger_page(page, id, direction, a); return;
    }
}

// Called both from the turn handlers and from the page dispatcher, so it goes by the function id
// alone and ignores ids that are not its own.
void dokey_multiknob1_turn_function_video(int direction)
{
    const int id = Get_MultKnobParam();
    if (id == MULT_KNOB_VIDEO_FILE) {
        video_play_select_file(direction);
        return;
    }
    if (id != MULT_KNOB_VIDEO_VOLUME) return;
    DataItem& volume = dso().videoVoice;
    if (direction == RIGHT) {
        // Each turn event moves the volume by two limited steps.
        data().LimitForwardToData(&volume);
        data().LimitForwardToData(&volume);
    } else if (direction == LEFT) {
        data().LimitBackwardToData(&volume);
        data().LimitBackwardToData(&volume);
    }
    // A push leaves the volume as it is but is still passed on, with the present value and its
    // direction.
    video_play_change_voice(volume.value, direction);
    // The picture number is the volume plus 10, so a volume of 5 asks for picture 15.
    DrawVideoCtlPic(volume.value + 10);
}
