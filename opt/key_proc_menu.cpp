/*
 * Runs the acquire page's mode and averages keys, the steps through the utility pages to the
 * digital-filter page, and that page's keys and knob. A mode change is made with acquisition
 * paused: the setup word is stepped, replaced by sample where averaging is refused, and then the
 * averaging module and the display's mode word are brought into line with it. The filter page's
 * keys work only at record length id 0 and otherwise return silently. The corner keys just assign
 * the knob; the knob's turns arrive through Key_AdjustDFilterCorner.
 */
#include "opt/key_proc_menu.h"

#include <cstddef>

#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/stat_disp.h"
#include "init/dso.h"
#include "init/dso_pause.h"
#include "opt/average_opt.h"
#include "opt/data_event.h"
#include "opt/digital_filter.h"
#include "opt/kernel_recall.h"
#include "opt/kernel_run_param.h"
#include "opt/key_acq_menu.h"
#include "opt/key_bode_menu.h"
#include "opt/key_disp_mode.h"
#include "opt/key_event.h"
#include "opt/key_area.h"
#include "opt/key_mult_knob.h"
#include "opt/sync_event.h"
#include "opt/wave_disp_event.h"

namespace {

// Values of the acqMode setup word. The display's word uses the same numbers, but gets 0 for peak
// when CheckPeakAcqValid refuses it.
constexpr int ACQ_SAMPLE = 0, ACQ_PEAK = 1, ACQ_AVERAGE = 2;

DataEvent& data() { return *get_data_event_address(); }

void show_msg(int id) { Key_ShowMsg(id); }
void redraw_item(int page, int item) { Key_RedrawItem(page, item); }
void build_page(int page) { Key_ShowPage(page); }

// The display's acquisition-mode word: what the trace drawing expects of the frames.
void set_display_acq_mode(int mode) { get_disp_wave_event_address()->param.acqModeMenu = mode; }

// When this is false the acquire keys return without a message.
bool acquire_options_active() { return dso().acqType.value == 0 && get_acq_sps_type_disp() == 0; }

bool short_record() { return Dso_GetStoreDepthID() == 0; }

// Bounded to the two channels with 0 as the fallback, so the source key can find the other channel
// as 1 minus this.
int filtered_channel() { return Dso_CheckedIndex(dso().filterCh.value, 2, 0); }

void set_option(KeyEvent* t, int page, int button, void (*h)()) { Key_SetOption(t, page, button, h); }

}  // namespace

void link_key_proc_menu(KeyEvent* table)
{
    set_option(table, MENU_ID_ACQ, 2, DoKeyOption2InMenuAcq);
    set_option(table, MENU_ID_ACQ, 3, DoKeyOption3InMenuAcq);
    set_option(table, MENU_ID_ACQ, 4, DoKeyOption4InMenuAcq);
    set_option(table, MENU_ID_DIGITAL_FILTER, 1, DoKeyOption1InMenuDigitalFilter);
    set_option(table, MENU_ID_DIGITAL_FILTER, 2, DoKeyOption2InMenuDigitalFilter);
    set_option(table, MENU_ID_DIGITAL_FILTER, 3, DoKeyOption3InMenuDigitalFilter);
    set_option(table, MENU_ID_DIGITAL_FILTER, 4, DoKeyOption4InMenuDigitalFilter);
    set_option(table, MENU_ID_DIGITAL_FILTER, 5, DoKeyOption5InMenuDigitalFilter);
    set_option(table, MENU_ID_DIGITAL_FILTER, 6, DoKeyOption6InMenuDigitalFilter);
    // The road to the digital-filter page through the utility pages.
    set_option(table, MENU_ID_UTILITY, 6, DoKeyOption6InMenuUtility);
    set_option(table, MENU_ID_UTILITY_PAGE2, 6, DoKeyOption6InMenuUtilityPage2);
    set_option(table, MENU_ID_UTILITY_PAGE3, 3, DoKeyOption3InMenuUtilityPage3);
    set_option(table, MENU_ID_UTILITY_PAGE3, 6, DoKeyOption6InMenuUtilityPage3);
}

// ---- utility pages: the way to the filter page -------------------------------------------

void DoKeyOption6InMenuUtility()
{
    SetPreMenuID(MENU_ID_UTILITY);
    build_page(MENU_ID_UTILITY_PAGE2);
}

void DoKeyOption6InMenuUtilityPage2()
{
    // The stored previous page gives the direction. Page 1 stores itself, so page 2 goes on to
    // page 3; page 3 stores itself, so page 2 goes back to page 1. Repeated presses thus walk 1,
    // 2, 3, 2, 1.
    build_page(GetPreMenuID() == MENU_ID_UTILITY ? MENU_ID_UTILITY_PAGE3 : MENU_ID_UTILITY);
}

void DoKeyOption3InMenuUtilityPage3() { build_page(MENU_ID_DIGITAL_FILTER); }

void DoKeyOption6InMenuUtilityPage3()
{
    SetPreMenuID(MENU_ID_UTILITY_PAGE3);
    build_page(MENU_ID_UTILITY_PAGE2);
}

// ---- acquire page ------------------------------------------------------------------------

int check_avg_mode_valid_bydepth(int r)
{
    // More than a query: r = 2 resets the averages id and returns 1, while r = 3 returns 0 and
    // changes nothing.
    if (r == 0) return 1;
    if (r == 1 || r == 2) {
        data().SetValueToData(&dso().acqAvgCnt, 0);
        redraw_item(MENU_ID_ACQ, 2);
        return 1;
    }
    return 0;
}

void DoKeyOption2InMenuAcq()
{
    if (!acquire_options_active()) return;
    DsoSetup& d = dso();
    SyncBodeAssiant();
    PauseSysAcq();
    // The flag means that an earlier press chose peak in FFT or XY and the word was put back to
    // sample. Peak is restored before stepping; otherwise each press there would go from sample to
    // peak again and never get past it.
    if (CheckAcqToPkXYModeFlg()) {
        data().SetValueToData(&d.acqMode, ACQ_PEAK);
        CancelAcqToPkXYModeFlg();
    }
    data().WheelForwardToData(&d.acqMode);
    // Averaging is refused here with alternate trigger, in roll or in XY, the last without a
    // message. The word goes back to sample before the switch below, which then also ends any
    // averaging still active.
    if (d.acqMode.value == ACQ_AVERAGE) {
        if (Dso_CheckIsSwapTrig()) {
            show_msg(MSG_NOT_IN_ALT_TRIG);
            data().SetValueToData(&d.acqMode, ACQ_SAMPLE);
        } else if (CheckIsScanAcq()) {
            show_msg(MSG_AVERAGE_NOT_IN_ROLL);
            data().SetValueToData(&d.acqMode, ACQ_SAMPLE);
        } else if (CheckIsModeXY()) {
            data().SetValueToData(&d.acqMode, ACQ_SAMPLE);
        }
    }
    // Made on every press, whatever the new mode.
    if (!check_avg_mode_valid_bydepth(Dso_GetStoreDepthID()) && d.acqMode.value == ACQ_AVERAGE) {
        // A refused length gives up both the mode and the length. With the depth id now 0, the
        // next attempt at averaging passes the length check.
        show_msg(MSG_AVERAGE_NOT_AT_LENGTH);
        data().SetValueToData(&d.acqMode, ACQ_SAMPLE);
        data().SetValueToData(&d.acqStoreDepth, 0);
        Main_RecallInit();
    }
    switch (d.acqMode.value) {
    case ACQ_PEAK:
        set_display_acq_mode(CheckPeakAcqValid() ? 1 : 0);
        redraw_item(MENU_ID_ACQ, 1);
        // In these views the stored mode returns to sample, and the flag remembers the peak choice
        // for the next press.
        if (CheckIsModeFFT() || CheckIsModeXY()) {
            data().SetValueToData(&d.acqMode, ACQ_SAMPLE);
            SetAcqToPkXYModeFlg();
        }
        break;
    case ACQ_AVERAGE:
        // Login and logout are each guarded by the current state, so a repeated choice does not
        // log in or out twice.
        if (!CheckAvgOptOn()) Avg_AverageLogin();
        set_display_acq_mode(2);
        redraw_item(MENU_ID_ACQ, 1);
        break;
    default:
        if (CheckAvgOptOn()) Avg_AverageLogout();
        set_display_acq_mode(0);
        redraw_item(MENU_ID_ACQ, 1);
        break;
    }
    // The run parameters are updated while still paused, so acquisition resumes with the final
    // mode.
    UpdateSysRunParam();
    ContinueSysAcq();
    Stat_ShowAcqType();
    build_page(MENU_ID_ACQ);
}

void DoKeyMenuSelAcqMode(int direction)
{
    DsoSetup& d = dso();
    if (d.acqMode.value != ACQ_AVERAGE) return;
    PauseSysAcq();
    const int depth = Dso_GetStoreDepthID();
    // At most AVG_TIMES_CNT steps: some id is always allowed at the depths that allow averaging.
    for (int i = 0; i < AVG_TIMES_CNT; ++i) {
        if (direction == 1) data().WheelBackwardToData(&d.acqAvgCnt);
        else data().WheelForwardToData(&d.acqAvgCnt);
        // At depth ids other than 1 and 2 the first step is always kept. At 1 and 2 the loop goes
        // on in the same direction past averages ids that the depth does not allow.
        if ((depth != 1 && depth != 2) || check_avg_times_valid_bydepth(depth, d.acqAvgCnt.value)) break;
    }
    redraw_item(MENU_ID_ACQ, 2);
    // Called before acquisition continues, so it comes ahead of the frames taken with the new
    // count.
    Avg_PostFlush();
    ContinueSysAcq();
}

void DoKeyOption3InMenuAcq()
{
    if (acquire_options_active()) DoKeyMenuSelAcqMode(1);
}

void DoKeyOption4InMenuAcq()
{
    if (acquire_options_active()) DoKeyMenuSelAcqMode(0);
}

// ---- digital-filter page -----------------------------------------------------------------

namespace {

void step_filter_type(bool forward)
{
    DsoSetup& d = dso();
    // The filtered channel must be shown, the record short and the view not XY; otherwise the type
    // stays as it is.
    if (!CheckChWaveShow(filtered_channel()) || !short_record() || CheckIsModeXY()) return;
    if (forward) data().WheelForwardToData(&d.filterType);
    else data().WheelBackwardToData(&d.filterType);
    redraw_item(MENU_ID_DIGITAL_FILTER, 0);
    // The whole page is rebuilt because the type decides which corner keys respond.
    build_page(MENU_ID_DIGITAL_FILTER);
}

}  // namespace

void DoKeyOption1InMenuDigitalFilter() { step_filter_type(true); }
void DoKeyOption2InMenuDigitalFilter() { step_filter_type(false); }

void DoKeyOption3InMenuDigitalFilter()
{
    if (!short_record() || (!CheckChWaveShow(0) && !CheckChWaveShow(1))) return;
    const int other = 1 - filtered_channel();
    // The source moves only to a channel that is shown: with channel 0 filtered, index 1 must be
    // on.
    if (!CheckChWaveShow(other)) return;
    data().WheelForwardToData(&dso().filterCh);
    redraw_item(MENU_ID_DIGITAL_FILTER, 1);
}

void DoKeyOption4InMenuDigitalFilter()
{
    const int type = dso().filterType.value;
    if (!short_record() || type == DFILTER_OFF) return;
    // High-pass keeps its single corner in FREQ2, the other types their first one in FREQ1, so
    // this key picks the knob function by type.
    Ctrl_MutlKnobParm(type == DFILTER_HIGH ? MULT_KNOB_DFILTER_FREQ2 : MULT_KNOB_DFILTER_FREQ1);
    redraw_item(MENU_ID_DIGITAL_FILTER, 2);
}

void DoKeyOption5InMenuDigitalFilter()
{
    const int type = dso().filterType.value;
    // Only the band types have a second corner to adjust.
    if (!short_record() || (type != DFILTER_BAND_PASS && type != DFILTER_BAND_STOP)) return;
    Ctrl_MutlKnobParm(MULT_KNOB_DFILTER_FREQ2);
    redraw_item(MENU_ID_DIGITAL_FILTER, 3);
}

// Linked in the table, but a press changes nothing.
void DoKeyOption6InMenuDigitalFilter() {}

void Key_AdjustDFilterCorner(int knobFunction, int direction, int n)
{
    DigitalFilterEvent& f = *get_digital_filter_event_address();
    if (knobFunction == MULT_KNOB_DFILTER_FREQ1) {
        for (int i = 0; i < n; ++i) f._change_filter_up_freq_id(direction);
        redraw_item(MENU_ID_DIGITAL_FILTER, 2);
    } else if (knobFunction == MULT_KNOB_DFILTER_FREQ2) {
        for (int i = 0; i < n; ++i) f._change_filter_down_freq_id(direction);
        // High-pass shows its FREQ2 corner in item 2, the item of key 4; the band types show it in
        // item 3, the item of key 5. A count of 0 makes no step but still redraws.
        redraw_item(MENU_ID_DIGITAL_FILTER, f._get_cur_filter_type() == DFILTER_HIGH ? 2 : 3);
    }
}
