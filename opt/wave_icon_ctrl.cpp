/*
 * Keeps the on/off flags of the overlays drawn on the wave area, such as cursors, trigger marks
 * and reference texts, in the shared dso().waveArea. The Sync functions work out from the current
 * settings which overlays belong on screen and pass through ShowWaveAreaIconItem or
 * CloseWaveAreaIconItem, which store the flag and then mark the display as changed. The trigger
 * and slope lines are temporary: start_timed_item sets a five-second deadline and shows the item,
 * and hide_timed_item closes it when the deadline expires.
 */
#include "opt/wave_icon_ctrl.h"

#include <atomic>
#include <cstdio>

#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/kernel_pause_disp.h"
#include "opt/pthread_event.h"
#include "opt/pthread_timer.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_disp_event.h"

namespace {

// The value word of each item's flag (item 10 has a second one).
std::int32_t* flag_word(int item)
{
    WaveAreaIcon& w = dso().waveArea;
    switch (item) {
    case WAVE_ICON_XCURSOR: return &w.xCursorShow.value;
    case WAVE_ICON_YCURSOR: return &w.yCursorShow.value;
    case WAVE_ICON_TRACK_CURSOR: return &w.trackCursorShow.value;
    case WAVE_ICON_REFA_TEXT: return &w.refAText;
    case WAVE_ICON_REFB_TEXT: return &w.refBText;
    case WAVE_ICON_MSG: return &w.msgShow;
    case WAVE_ICON_TRIG_TIME: return &w.trigTimeMarkShow.value;
    case WAVE_ICON_TRIG_VOLT: return &w.trigLevelArrowShow.value;
    case WAVE_ICON_AUTOSET_TEXT: return &w.autoSetText;
    case WAVE_ICON_SLOPE_LINE: return &w.slopeCursorShow.value;
    case WAVE_ICON_SLOPE_V: return &w.slopeV2Show.value;
    case WAVE_ICON_TRIG_LINE: return &w.trigLineShow.value;
    case WAVE_ICON_ZOOM_FRAME: return &w.zoomFrameShow.value;
    case WAVE_ICON_SWAP_CH1_ARROW: return &w.swapArrowCh1Show.value;
    case WAVE_ICON_SWAP_CH2_ARROW: return &w.swapArrowCh2Show.value;
    case WAVE_ICON_SWAP_CH1_LINE: return &w.swapLineCh1Show.value;
    case WAVE_ICON_SWAP_CH2_LINE: return &w.swapLineCh2Show.value;
    default: return nullptr;
    }
}

void store(std::int32_t* word, int value)
{
    Dso_StoreWord(*word, value);
}

bool roll_mode() { return dso().acqScan.value != 0; }
bool xy_format() { return dso().dispFormat.value == 1; }

// One 5-second overlay: its item, timer kind and expiry.
template <int Item, int Kind>
void hide_timed_item()
{
    if (Timer_IsPending(Kind)) return;  // re-requested meanwhile: the newer deadline hides it
    // On failure the same function is handed over to be tried again, and nothing is closed now. On
    // success the display lock is held until UnlockAutoDispMutex, so no return may be added
    // between the two.
    if (!Timer_TakeDisplayOrRetry(Kind, hide_timed_item<Item, Kind>)) return;
    CloseWaveAreaIconItem(Item);
    FlushWaveAreaInStopMode();
    UnlockAutoDispMutex();
}

// The item and kind given here must match those in the expiry's template arguments, or a different
// overlay would be closed at the deadline.
void start_timed_item(int item, int kind, TimerJob expiry)
{
    // A newer request replaces the pending deadline of the same item.
    if (Timer_Start(kind, TIMER_5S_US, expiry) != 0) std::fputs("create pthread for msg error!!!!\n", stderr);
    ShowWaveAreaIconItem(item);
}

void ShowTrigLinePro() { start_timed_item(WAVE_ICON_TRIG_LINE, TIMER_TRIG_LINE_5S, hide_timed_item<WAVE_ICON_TRIG_LINE, TIMER_TRIG_LINE_5S>); }
void ShowSwapTrigCh1LinePro()
{
    start_timed_item(WAVE_ICON_SWAP_CH1_LINE, TIMER_SWAP_CH1_LINE_5S, hide_timed_item<WAVE_ICON_SWAP_CH1_LINE, TIMER_SWAP_CH1_LINE_5S>);
}
void ShowSwapTrigCh2LinePro()
{
    start_timed_item(WAVE_ICON_SWAP_CH2_LINE, TIMER_SWAP_CH2_LINE_5S, hide_timed_item<WAVE_ICON_SWAP_CH2_LINE, TIMER_SWAP_CH2_LINE_5S>);
}

}  // namespace

// Stores the flag without marking the display as changed; ShowWaveAreaIconItem and
// CloseWaveAreaIconItem add that step.
void CtrlWaveAreaIconItem(int item, int value)
{
    std::int32_t* word = flag_word(item);
    if (word == nullptr) return;
    store(word, value);
    // This item has two words, and GetWaveAreaIconItem reads only slopeV2Show, so both must be
    // written together to stay equal.
    if (item == WAVE_ICON_SLOPE_V) store(&dso().waveArea.slopeV1Show.value, value);
}

int GetWaveAreaIconItem(int item)
{
    std::int32_t* word = flag_word(item);
    return word ? Dso_LoadWord(*word) : 0;
}

void ShowWaveAreaIconItem(int item)
{
    CtrlWaveAreaIconItem(item, 1);
    WDisp_SetDispChgFlag();
}

void CloseWaveAreaIconItem(int item)
{
    CtrlWaveAreaIconItem(item, 0);
    WDisp_SetDispChgFlag();
}

void ShowYTDoubleWaveAreaIconItem(int item)
{
    // Outside double-window YT mode the flag is left as it was, not cleared.
    if (Dso_CheckIsDoubleWinYTMode()) ShowWaveAreaIconItem(item);
}

void OpenWaveAreaAutoSetText(int kind)
{
    if (kind == 1 || kind == 2) ShowWaveAreaIconItem(WAVE_ICON_AUTOSET_TEXT);
    else CloseWaveAreaIconItem(WAVE_ICON_AUTOSET_TEXT);
}

void CloseWaveAreaAutoSetText() { CloseWaveAreaIconItem(WAVE_ICON_AUTOSET_TEXT); }

int CheckIsWinHaveText() { return Dso_LoadWord(dso().textWinOn); }

// Each conditional expression picks one of two e_show callables and the trailing parentheses call
// it. Channels other than 0 and 1 must be turned away first, since anything that is not 0 would
// select the ch2 callables.
void SyncChDispInYT(int channel)
{
    if (channel != 0 && channel != 1) return;
    if (dso().ch[channel].disp.value == 0) {
        (channel == 0 ? e_show.measure.ch1Close : e_show.measure.ch2Close)();
        (channel == 0 ? e_show.arrow.ch1Close : e_show.arrow.ch2Close)();
        CloseWaveAreaIconItem(WAVE_ICON_TRIG_VOLT);
        return;
    }
    (channel == 0 ? e_show.measure.showCh1 : e_show.measure.showCh2)();
    (channel == 0 ? e_show.arrow.ch1Show : e_show.arrow.ch2Show)();
    if (dso().trigSrc.value == channel && !roll_mode()) ShowWaveAreaIconItem(WAVE_ICON_TRIG_VOLT);
    else CloseWaveAreaIconItem(WAVE_ICON_TRIG_VOLT);
}

void SyncTrigVoltTrigTimeDisp()
{
    // Roll mode and XY format show none of these five marks, so they are closed and the trigger
    // settings are not looked at.
    if (roll_mode() || xy_format()) {
        for (int item : {WAVE_ICON_TRIG_VOLT, WAVE_ICON_TRIG_LINE, WAVE_ICON_SLOPE_V, WAVE_ICON_SLOPE_LINE,
                         WAVE_ICON_TRIG_TIME})
            CloseWaveAreaIconItem(item);
        return;
    }
    ShowWaveAreaIconItem(WAVE_ICON_TRIG_TIME);
    if (!Dso_CheckIsSwapTrig()) {
        SyncTrigVoltDisp(dso().trigSrc.value, dso().trig.type.value);
    } else {
        // The order matters, as both calls write the same TRIG_VOLT and SLOPE_V flags and channel
        // 1 has the last word. With both channels on, type 0 on channel 0 and type 3 on channel 1,
        // the first call shows TRIG_VOLT and the second replaces it with SLOPE_V; channel 0's own
        // arrow stays on.
        SyncTrigVoltDisp(0, dso().swapTrigCh[0].type.value);
        SyncTrigVoltDisp(1, dso().swapTrigCh[1].type.value);
    }
}

void SyncTrigVoltDisp(int source, int type)
{
    // Only sources 0 and 1 index ch[] and have an arrow of their own, so any other source must
    // leave before the lines below.
    if (source != 0 && source != 1) {
        CloseWaveAreaIconItem(WAVE_ICON_TRIG_VOLT);
        CloseWaveAreaIconItem(WAVE_ICON_SLOPE_V);
        return;
    }
    if (dso().ch[source].disp.value == 0) {
        CloseWaveAreaIconItem(WAVE_ICON_TRIG_VOLT);
        CloseWaveAreaIconItem(WAVE_ICON_SLOPE_V);
        CloseWaveAreaIconItem(WAVE_ICON_SLOPE_LINE);
        return;
    }
    const int arrow = source == 0 ? WAVE_ICON_SWAP_CH1_ARROW : WAVE_ICON_SWAP_CH2_ARROW;
    // Type 3 and the types of the last branch are mutually exclusive on screen: one shows SLOPE_V
    // and closes TRIG_VOLT, the other does the reverse and also closes the slope line.
    if (type == 3) {
        ShowWaveAreaIconItem(WAVE_ICON_SLOPE_V);
        CloseWaveAreaIconItem(WAVE_ICON_TRIG_VOLT);
    } else if (type == 1) {
        CloseWaveAreaIconItem(WAVE_ICON_TRIG_VOLT);
        CloseWaveAreaIconItem(arrow);
    } else {
        ShowWaveAreaIconItem(WAVE_ICON_TRIG_VOLT);
        ShowWaveAreaIconItem(arrow);
        CloseWaveAreaIconItem(WAVE_ICON_SLOPE_V);
        CloseWaveAreaIconItem(WAVE_ICON_SLOPE_LINE);
    }
}

int CtrlCursorWhenSwitchSrc(int show, int hide1, int hide2)
{
    const int src = dso().cursorSrc.value;
    bool visible = false;
    if (src >= 0 && src <= 2) visible = Disp_CheckCh(src) != 0;
    else if (src == 3 || src == 4) visible = dso().refWave[src - 3].show.value != 0 && !Dso_CheckIsDoubleWin();
    // The two rival cursors are closed whether or not the source is visible, so at most one of the
    // three stays on.
    CloseWaveAreaIconItem(hide1);
    CloseWaveAreaIconItem(hide2);
    if (visible) {
        ShowWaveAreaIconItem(show);
        return 1;
    }
    CloseWaveAreaIconItem(show);
    return 0;
}

int SyncCursorDisp()
{
    if (!xy_format()) {
        switch (dso().cursorType.value) {
        case 1: return CtrlCursorWhenSwitchSrc(WAVE_ICON_XCURSOR, WAVE_ICON_YCURSOR, WAVE_ICON_TRACK_CURSOR);
        case 2: return CtrlCursorWhenSwitchSrc(WAVE_ICON_YCURSOR, WAVE_ICON_XCURSOR, WAVE_ICON_TRACK_CURSOR);
        case 3: return CtrlCursorWhenSwitchSrc(WAVE_ICON_TRACK_CURSOR, WAVE_ICON_XCURSOR, WAVE_ICON_YCURSOR);
        default: break;
        }
    }
    // Reached in XY format or with a cursor type other than 1 to 3; the result 0 means no cursor
    // is shown, as in CtrlCursorWhenSwitchSrc.
    for (int item : {WAVE_ICON_XCURSOR, WAVE_ICON_YCURSOR, WAVE_ICON_TRACK_CURSOR}) CloseWaveAreaIconItem(item);
    return 0;
}

void SyncRefMsgDsip()
{
    if (dso().refWave[0].show.value != 0) {
        // The create call comes before the flag is raised, so the text is not announced before its
        // area has been requested.
        e_show.other.createRefAArea();
        ShowWaveAreaIconItem(WAVE_ICON_REFA_TEXT);
    } else {
        CloseWaveAreaIconItem(WAVE_ICON_REFA_TEXT);
    }
    if (dso().refWave[1].show.value != 0) {
        e_show.other.createRefBArea();
        ShowWaveAreaIconItem(WAVE_ICON_REFB_TEXT);
    } else {
        CloseWaveAreaIconItem(WAVE_ICON_REFB_TEXT);
    }
}

void SyncWinFrame()
{
    if (Dso_CheckIsDoubleWinYTMode()) ShowWaveAreaIconItem(WAVE_ICON_ZOOM_FRAME);
    else CloseWaveAreaIconItem(WAVE_ICON_ZOOM_FRAME);
}

void SyncWaveAreaIconDisp()
{
    SyncTrigVoltTrigTimeDisp();
    SyncCursorDisp();
    SyncRefMsgDsip();
    SyncWinFrame();
}

void InitWaveAreaIconDisp()
{
    SyncWaveAreaIconDisp();
    // These are the four items that start_timed_item shows. The sync above never turns them on, so
    // they are cleared here, and one flush then covers all the changes.
    for (int item : {WAVE_ICON_TRIG_LINE, WAVE_ICON_SWAP_CH1_LINE, WAVE_ICON_SWAP_CH2_LINE, WAVE_ICON_SLOPE_LINE})
        CloseWaveAreaIconItem(item);
    FlushWaveAreaInStopMode();
}

void Key_ShowTrigVoltLine(int source)
{
    if (source != 0 && source != 1) return;
    if (dso().ch[source].disp.value == 0) return;
    // With swap trigger each channel has its own line and deadline, so showing one does not
    // restart the other's; otherwise both sources share a single line.
    if (!Dso_CheckIsSwapTrig()) ShowTrigLinePro();
    else if (source == 0) ShowSwapTrigCh1LinePro();
    else ShowSwapTrigCh2LinePro();
}

void ShowSlopeTrigCursor()
{
    const int format = dso().dispFormat.value;
    // Format 1 is the one xy_format tests. In formats 1 and 2 the request is dropped before the
    // timer is touched, so a deadline already pending is not replaced.
    if (format == 1 || format == 2) return;
    start_timed_item(WAVE_ICON_SLOPE_LINE, TIMER_SLOPE_CURSOR_5S, hide_timed_item<WAVE_ICON_SLOPE_LINE, TIMER_SLOPE_CURSOR_5S>);
}

// Cancelling does not clear the flag here, so a caller that wants the overlay gone must also close
// its item.
void CancleSlopeTrigCursor5sPthread() { Timer_Cancel(TIMER_SLOPE_CURSOR_5S); }
// Acts on the deadline that ShowTrigLinePro starts, not on the slope cursor's.
void CancleSlopeTrigLine5sPthread() { Timer_Cancel(TIMER_TRIG_LINE_5S); }
