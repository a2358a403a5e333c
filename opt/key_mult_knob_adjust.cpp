/*
 * Turns one move of the multi-purpose knob into a change of a setup value held in dso() or handed
 * in as an item. Ordinary items are stepped through the shared DataEvent, while the 64-bit times
 * and the plain frame counters are stepped and clamped here. The cursor and slope-level functions
 * repeat a one-step helper by the knob's acceleration and keep paired values together. The
 * tracking cursor also pauses acquisition to read the trace or the spectrum under it. The date
 * window works in two stages that hand the knob to each other through its function id: choosing a
 * field, then changing it.
 */
#include "opt/key_mult_knob_adjust.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "disp/show_unwavearea_lcd_event.h"
#include "disp/text_info.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "init/dso_pause.h"
#include "opt/data_event.h"
#include "opt/device_event.h"
#include "opt/fpga_event.h"
#include "opt/horiz_position.h"
#include "opt/kernel_key.h"
#include "opt/kernel_pause_disp.h"
#include "opt/key_disp_mode.h"
#include "opt/key_mult_knob.h"
#include "opt/key_swap_trig.h"
#include "opt/key_trig.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/mult_win.h"
#include "opt/sys_time.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_icon_ctrl.h"

namespace {

// KEEP is no knob move: AdjustXCursorVal_XY takes it to leave X where it is and read Y anew.
constexpr int RIGHT = 0, LEFT = 1, PUSH = 2, KEEP = 3;
constexpr int CONTRAST_PUSH = 8;
constexpr int BRIGHT_PUSH = 8;
constexpr int CURSOR_COLUMN = 1000;  // one wave-area column in cursor units
constexpr int MATH_TRACE = 2;
constexpr int MATH_FFT = 6;
// One microsecond in picoseconds: below it pulse times move by a fixed step, from it up by a share
// of their decade.
constexpr std::int64_t PULSE_SHORT_LIMIT_PS = 1000000;
constexpr int PF_VERT_MAX = 200, PF_HORIZ_MAX = 320;
constexpr int REC_INTERVAL_MAX = 1000000, REC_END_MAX = 1000;

// The function id of the clock field last chosen.
int iParam = MULT_KNOB_SYS_YEAR;

DataEvent& data() { return *get_data_event_address(); }

bool at_max(const DataItem& i) { return i.value >= i.max; }
bool at_min(const DataItem& i) { return i.value <= i.min; }

// Steps a plain int field by one within [lo, hi] (right +1, left -1). The
// record and playback workers read and write these words unlocked: each is
// taken and stored whole.
void step_int(int32_t& field, int direction, int lo, int hi)
{
    int32_t v = Dso_LoadWord(field);
    if (direction == RIGHT && v < hi) ++v;
    if (direction == LEFT && v > lo) --v;
    // Clamped even when no step was taken, so a field left outside by a changed limit comes back:
    // 1200 with hi 1000 and a left turn goes to 1199, then 1000. The upper limit is applied last
    // and wins if hi is below lo.
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    Dso_StoreWord(field, v);
}

void step_int16(int16_t& field, int direction, int lo, int hi)
{
    int32_t v = field;
    step_int(v, direction, lo, hi);
    field = static_cast<int16_t>(v);
}

bool zoom_window_selected() { return Dso_CheckIsDoubleWinYTMode() && !Dso_CheckIsSelMajorWindow(); }

// The time-cursor step: a column, or a zoom-window column in the zoom window.
int x_cursor_step()
{
    if (!zoom_window_selected()) return CURSOR_COLUMN;
    float zoom = 1.0f;
    GetWindowZoomFact(&zoom);
    // A factor below 1 would make the step wider than a column. The return keeps the step at 1 or
    // more, since 0 would freeze the cursor and become a zero divisor in AdjustXCursorVal_XY. Zoom
    // 4 gives 250, zoom 3 gives 333.
    if (zoom < 1.0f) zoom = 1.0f;
    const int s = static_cast<int>(static_cast<float>(CURSOR_COLUMN) / zoom);
    return s > 0 ? s : 1;
}

DataItem* clock_field(SysTimeParam* t, int field)
{
    if (t == nullptr) return nullptr;
    switch (field) {
    case 0: return &t->year;
    case 1: return &t->month;
    case 2: return &t->day;
    case 3: return &t->hour;
    case 4: return &t->minute;
    case 5: return &t->second;
    default: return nullptr;
    }
}

// Runs inside the cursor loop, so an accelerated detent requests a redraw for each step and not
// just for the last position.
void show_cursor_step(int overlay)
{
    ShowWaveAreaIconItem(overlay);
    WDisp_SetDispChgFlag();
    FlushWaveAreaInStopMode();
}

}  // namespace

// ---- display ------------------------------------------------------------------------------

void adjust_lcd_contrast(int direction)
{
    DataItem& c = dso().contrast;
    if (direction == RIGHT) {
        if (at_max(c)) return;
        data().SetValueToData(&c, c.value + 1);
    } else if (direction == LEFT) {
        if (at_min(c)) return;
        data().SetValueToData(&c, c.value - 1);
    } else if (direction == PUSH) {
        data().SetValueToData(&c, CONTRAST_PUSH);
    } else {
        return;
    }
    get_dev_event_address()->set_lcd_contrast(c.value);
}

void MultiKnob_Bright(DataItem* item, int direction)
{
    if (item == nullptr) return;
    if (direction == RIGHT) data().LimitForwardToData(item);
    else if (direction == LEFT) data().LimitBackwardToData(item);
    else if (direction == PUSH) data().SetValueToData(item, BRIGHT_PUSH);
}

// ---- cursors ------------------------------------------------------------------------------

void MultiKnob_TextBoxHandle_1(int direction, DataItem* item)
{
    if (item == nullptr) return;
    if (direction == RIGHT) data().SetValueToData(item, item->value + 1);
    else if (direction == LEFT) data().SetValueToData(item, item->value - 1);
    else if (direction == PUSH) data().SetValueToData(item, 0);
}

void MultiKnob_TextBoxHandle_2(int direction, DataItem* item)
{
    if (item == nullptr) return;
    DsoSetup& d = dso();
    if (direction == RIGHT) {
        data().SetValueToData(item, item->value + 1);
    } else if (direction == LEFT) {
        data().SetValueToData(item, item->value - 1);
    } else if (direction == PUSH) {
        // Sources other than channels 0 and 1 have no position here, so their zero line is taken
        // as 0.
        const int src = d.trigSrc.value;
        data().SetValueToData(item, (src == 0 || src == 1) ? d.ch[src].pos.value : 0);
    }
    DataItem& l1 = d.waveArea.slopeTrigPos1;
    DataItem& l2 = d.waveArea.slopeTrigPos2;
    // Runs after a move of either level, and it is level 2 that gives way: with both at 10, a left
    // turn of level 1 to 9 pulls level 2 to 9, and a right turn of level 2 to 11 is taken back to
    // 10.
    if (l1.value <= l2.value) data().SetValueToData(&l2, l1.value);
}

void AdjustXCursorVal(int direction, DataItem* item)
{
    if (item == nullptr) return;
    const int s = x_cursor_step();
    if (direction == RIGHT) {
        // Cursor units grow to the left from the centre, so a right turn subtracts.
        data().SetValueToData(item, item->value - s);
    } else if (direction == LEFT) {
        data().SetValueToData(item, item->value + s);
    } else if (direction == PUSH) {
        if (Dso_CheckIsDoubleWin() && Dso_CheckIsSelMajorWindow()) {
            data().SetValueToData(item, 0);
        } else {
            // Puts the cursor at half the window width less the minor window's position, in
            // thousandths of a column: width 640 and position 300 give 20 columns, thus 20000.
            float minor = 0.0f;
            Dso_GetMinorWinPos(&minor);
            const double centre = static_cast<double>(Dso_GetWinWidth() / 2) - static_cast<double>(minor);
            data().SetValueToData(item, static_cast<int>(centre * 1000.0));
        }
    }
}

namespace {

// The newest spectrum of the display stack under cursor position x (in
// thousandths of a column): index start + M/2 - x * M / 640000 of the FFT
// window; false when the stack holds no math trace.
bool spectrum_sample(const FFTDispWin& win, int x, std::int16_t* out)
{
    bool found = false;
    // The newest frame is popped to be read and pushed back under one lock, so no other holder of
    // the mutex finds the stack without it.
    LockMultRamMutex();
    MultFrames* stack = get_wave_cable_address()->dispStack;
    if (stack != nullptr && CheckMultRamIsEmpty(stack) == 0) {
        ChsWave frame;
        PopMultFrames(stack, &frame);
        const ChWave& m = frame.ch[CHS_MATH];
        // The spectrum has 1024 points at most, fewer if the memory ends sooner, and a negative
        // start counts as 0. The clamp below holds the index within them.
        const long long points = std::min(1024, GetSingleMemSize() - std::max(m.start, 0));
        if (m.samples != nullptr && points > 0) {
            const long long at = static_cast<long long>(win.head) + win.length / 2 -
                                 static_cast<long long>(x) * win.length / 640000;
            *out = m.samples[std::max(m.start, 0) + std::clamp(at, 0LL, points - 1)];
            found = true;
        }
        PushMultFrames(stack, &frame);
    }
    UnlockMultRamMutex();
    return found;
}

}  // namespace

void AdjustXCursorVal_XY(int direction, DataItem* x, DataItem* y)
{
    if (x == nullptr || y == nullptr) return;
    if (direction != KEEP) AdjustXCursorVal(direction, x);
    const DsoSetup& d = dso();
    const int src = d.cursorSrc.value;
    if (src < 0 || src > MATH_TRACE) return;
    const int s = x_cursor_step();
    TryPauseSysAcq();
    WaveWinParam w{};
    if (GetWindowWaveParamFromDisp(&w, src) != 0 && w.first != nullptr && w.count > 0) {
        const int L = w.count;
        // X 0 is the middle sample and each step moves L / 640 samples, leftward for positive X.
        // With L 1280, step 1000 and X 10000 the index is 640 - 10 * 2 = 620.
        const long long index = static_cast<long long>(L / 2) -
                                static_cast<long long>(x->value / s) * static_cast<long long>(L / 640);
        // A cursor beyond the window reads the sample at the window's edge.
        const long long checked = index < 0 ? 0 : (index >= L ? L - 1 : index);
        data().SetValueToData(y, w.first[checked]);
        if (src == MATH_TRACE && d.mathMode.value == MATH_FFT) {
            // Its Y is the spectrum's value under the cursor in the spectrum's
            // window (the readout works out the cursor's frequency itself).
            FFTDispWin win{};
            WHoriz_GetFFTDispWin(&win);
            std::int16_t level = 0;
            if (spectrum_sample(win, x->value, &level)) data().SetValueToData(y, level);
        }
    }
    TryContinueSysAcq();
}

void MultiKnob_AdjustCursor(int direction)
{
    DsoSetup& d = dso();
    WaveAreaIcon& w = d.waveArea;
    if (Dso_CheckIsDoubleWinYTMode()) SetMarkChangeFlag();
    const int a = GetAccel();
    const int type = d.cursorType.value;
    // Acceleration is turned into repeats, and the +1 lets a reading of 0 still move one step. A
    // reading of 8 gives 5 steps, or 3 in the zoom window and for voltage cursors. A push repeats
    // too, which only sets the same value again.
    int steps = (Dso_CheckIsDoubleWin() && !Dso_CheckIsSelMajorWindow()) ? a / 4 + 1 : a / 2 + 1;
    if (type == 2) steps = a / 4 + 1;
    const int sel = w.cursorSel.value;
    const bool first = sel == 0 || sel == 2, second = sel == 1 || sel == 2;
    for (int i = 0; i < steps; ++i) {
        if (type == 1) {
            // Both time cursors keep their distance: a right turn lowers them.
            if (sel == 2 && direction == RIGHT && (at_min(w.xCursor1) || at_min(w.xCursor2))) break;
            if (sel == 2 && direction == LEFT && (at_max(w.xCursor1) || at_max(w.xCursor2))) break;
            if (first) AdjustXCursorVal(direction, &w.xCursor1);
            if (second) AdjustXCursorVal(direction, &w.xCursor2);
            show_cursor_step(WAVE_ICON_XCURSOR);
        } else if (type == 2) {
            // Voltage cursors rise with a right turn, the reverse of the time cursors, so the
            // bounds tested are swapped. The pair stops as soon as either is at its bound; as each
            // step is 1, a turn never changes their distance.
            if (sel == 2 && direction == RIGHT && (at_max(w.yCursor1) || at_max(w.yCursor2))) break;
            if (sel == 2 && direction == LEFT && (at_min(w.yCursor1) || at_min(w.yCursor2))) break;
            if (first) MultiKnob_TextBoxHandle_1(direction, &w.yCursor1);
            if (second) MultiKnob_TextBoxHandle_1(direction, &w.yCursor2);
            show_cursor_step(WAVE_ICON_YCURSOR);
        } else if (type == 3) {
            if (sel == 2 && direction == RIGHT && (at_min(w.trackCursorX1) || at_min(w.trackCursorX2))) break;
            if (sel == 2 && direction == LEFT && (at_max(w.trackCursorX1) || at_max(w.trackCursorX2))) break;
            if (first) AdjustXCursorVal_XY(direction, &w.trackCursorX1, &w.trackCursorY1);
            if (second) AdjustXCursorVal_XY(direction, &w.trackCursorX2, &w.trackCursorY2);
            show_cursor_step(WAVE_ICON_TRACK_CURSOR);
        } else {
            break;
        }
    }
}

void MultiKnob_AdjustSlopeLevels(int direction)
{
    CtrlSlopeTrigCursorDisp();
    DsoSetup& d = dso();
    WaveAreaIcon& w = d.waveArea;
    const int steps = GetAccel() / 4 + 1;
    for (int i = 0; i < steps; ++i) {
        const bool equal = w.slopeTrigPos1.value == w.slopeTrigPos2.value;
        switch (w.slopeWin.value) {
        case 0:
            MultiKnob_TextBoxHandle_2(direction, &w.slopeTrigPos1);
            if (direction == LEFT && equal) MultiKnob_TextBoxHandle_2(direction, &w.slopeTrigPos2);
            break;
        case 1:
            // Level 1 must rise first when the two are equal, or the handler would pull level 2
            // straight back: from 10 and 10, level 1 goes to 11, then level 2 can follow to 11.
            if (direction == RIGHT && equal) MultiKnob_TextBoxHandle_2(direction, &w.slopeTrigPos1);
            MultiKnob_TextBoxHandle_2(direction, &w.slopeTrigPos2);
            break;
        case 2:
            MultiKnob_TextBoxHandle_2(direction, &w.slopeTrigPos1);
            MultiKnob_TextBoxHandle_2(direction, &w.slopeTrigPos2);
            break;
        default: break;
        }
    }
    // The marks carry no bounds of their own: they are the levels.
    w.slopeV1Pos.value = w.slopeTrigPos1.value;
    w.slopeV2Pos.value = w.slopeTrigPos2.value;
}

// ---- trigger times --------------------------------------------------------------------------

std::int64_t Change_HoldOffValue(std::int64_t value, int direction, std::int64_t min, std::int64_t max)
{
    if (direction == PUSH) return min;
    // Finds the decade of the value in units of 100000 and steps by a fiftieth of it: 2500000
    // gives q 25, m 10 and a step of 20000. Below 100000 q is 0 and m stays 1, so the step is
    // never less than 2000.
    std::int64_t q = value / 100000;
    std::int64_t m = 1;
    while (q / 10 != 0) {
        q /= 10;
        m *= 10;
    }
    const std::int64_t step = 2000 * m;
    if (direction == RIGHT) {
        if (value >= max) return max;
        value += step;
    } else if (direction == LEFT) {
        if (value <= min) return min;
        value -= step;
    }
    return value < min ? min : value > max ? max : value;
}

void MultiKnob_HoldOff(int direction)
{
    DataItem64& h = dso().trigHoldTime;
    h.value = Change_HoldOffValue(h.value, direction, h.min, h.max);
}

namespace {

std::int64_t pulse_short_step(std::int64_t value, int direction)
{
    const std::int64_t step = CheckFpgaIs125MSps() ? 8000 : 10000;
    value += direction == RIGHT ? step : -step;
    // Rounded down to a multiple of the step (toward minus infinity).
    std::int64_t r = value % step;
    // The remainder takes the sign of the value, and a left step from a time shorter than the step
    // goes negative. With step 10000, 25000 becomes 30000 to the right (35000 rounded down) and
    // 10000 to the left.
    if (r < 0) r += step;
    return value - r;
}

std::int64_t pulse_long_step(std::int64_t value, int direction)
{
    // One percent of the decade: 2500000 gives q 25000 and m 10000, so a step leads to 2510000 or
    // 2490000. The caller passes values of 1000000 and more, which keeps m at 10000 or above.
    std::int64_t q = value / 100;
    std::int64_t m = 1;
    while (q / 10 != 0) {
        q /= 10;
        m *= 10;
    }
    return value + (direction == RIGHT ? m : -m);
}

}  // namespace

std::int64_t Change_PulseTimeValue(std::int64_t value, int direction, std::int64_t min, std::int64_t max)
{
    if (direction == PUSH) return min;
    if (direction == LEFT) {
        // Just above the limit a long step would land below it, off the short grid, so these
        // values are first cut to 1000000: 1005000 goes to 990000 at the 10000 step. From 1010000
        // the long step lands exactly on 1000000.
        if (value <= 1009999) {
            if (value > PULSE_SHORT_LIMIT_PS) value = PULSE_SHORT_LIMIT_PS;
            value = pulse_short_step(value, LEFT);
        } else {
            value = pulse_long_step(value, LEFT);
        }
        if (value <= min) value = min;
    } else if (direction == RIGHT) {
        value = value <= 999999 ? pulse_short_step(value, RIGHT) : pulse_long_step(value, RIGHT);
        if (value >= max) value = max;
    }
    return value;
}

void MultiKnob_PulseTime(int direction, DataItem64* item)
{
    if (item == nullptr) return;
    item->value = Change_PulseTimeValue(item->value, direction, item->min, item->max);
}

void MultiKnob_SetLines(int direction, DataItem* item)
{
    if (item == nullptr) return;
    if (direction == PUSH) {
        data().SetValueToData(item, item->min);
        return;
    }
    auto step = [&] {
        if (direction == RIGHT) data().WheelForwardToData(item);
        else if (direction == LEFT) data().WheelBackwardToData(item);
    };
    step();
    // A second step in the same direction carries the value over 0: from 1 a left turn gives 0,
    // then -1 if the bounds reach below zero, else the wrapped maximum.
    if (item->value == 0) step();
}

// ---- date and time window ---------------------------------------------------------------------

int Key_GetHighClassParam() { return iParam; }

void MultiKnob_SelectHighClass(int direction, DataItem* item)
{
    if (item == nullptr) return;
    if (direction == PUSH) {
        SetHighClassWindowItemStat(2);
        // Hands the knob to the chosen field: item 3 gives function 34, which
        // MultKnob_SelectSysTime turns back into field 3.
        Ctrl_MutlKnobParm(MULT_KNOB_SYS_YEAR + item->value);
        return;
    }
    if (direction == RIGHT) data().WheelForwardToData(item);
    else data().WheelBackwardToData(item);
    iParam = MULT_KNOB_SYS_YEAR + item->value;
    SetHighClassWindowItemStat(1);
}

void MultKnob_SelectSysTime(int direction)
{
    const int field = Get_MultKnobParam() - MULT_KNOB_SYS_YEAR;
    // The push ends the editing: the knob goes back to choosing a field and SetRtcTime is called.
    // It returns before SysTime_Hold, so that call is made without the hold taken below.
    if (direction == PUSH) {
        SetHighClassWindowItemStat(1);
        Ctrl_MutlKnobParm(MULT_KNOB_HIGH_CLASS_ITEM);
        SetRtcTime();
        return;
    }
    auto hold = SysTime_Hold();
    DataItem* item = clock_field(Get_StaticSysTime(), field);
    if (item == nullptr) return;
    // The year stops at its bounds; the other fields wrap.
    if (field == 0) {
        if (direction == RIGHT) data().LimitForwardToData(item);
        else data().LimitBackwardToData(item);
    } else if (direction == RIGHT) {
        data().WheelForwardToData(item);
    } else {
        data().WheelBackwardToData(item);
    }
}

// ---- alternate trigger ------------------------------------------------------------------------

void DoKey_MultiknobForSwapTrigCh2(int direction)
{
    if (!Dso_CheckIsSwapTrig()) return;
    CtrlAdjustSwapTrigCh2TrigArrow();
    if (Get_MultKnobParam() != MULT_KNOB_SWAP_CH2_LEVEL) return;
    DsoSetup& d = dso();
    ModifyTrigVolt(direction, &d.waveArea.swapTrigPosCh2, &d.swapTrigCh[1].level, 1);
}

// ---- pass/fail, record and playback -------------------------------------------------------------

void MultKnob_AdjustRegularVertical(int direction) { step_int16(dso().pfRegVert, direction, 1, PF_VERT_MAX); }
void MultKnob_AdjustRegularHorizon(int direction) { step_int16(dso().pfRegHoriz, direction, 1, PF_HORIZ_MAX); }

void MultKnob_AdjustRecordTimeInter(int direction) { step_int(dso().recordInterval, direction, 1, REC_INTERVAL_MAX); }
void MultKnob_AdjustRecordEndFrame(int direction) { step_int(dso().recordEndFrame, direction, 1, REC_END_MAX); }
void MultKnob_AdjustPlayTimeInter(int direction) { step_int(dso().playInterval, direction, 1, REC_INTERVAL_MAX); }

void MultKnob_AdjustPlayStartFrame(int direction)
{
    DsoSetup& d = dso();
    step_int(d.playStartFrame, direction, 1, Dso_LoadWord(d.recordEndFrame));
    // The start may not pass the play end: with both at 5 a right turn gives 6, cut back to 5. The
    // current frame is moved to the start as well, on a push too.
    const int start = std::min(Dso_LoadWord(d.playStartFrame), Dso_LoadWord(d.playEndFrame));
    Dso_StoreWord(d.playStartFrame, start);
    Dso_StoreWord(d.playCurFrame, start);
}

void MultKnob_AdjustPlayEndFrame(int direction)
{
    DsoSetup& d = dso();
    step_int(d.playEndFrame, direction, 1, Dso_LoadWord(d.recordEndFrame));
    Dso_StoreWord(d.playEndFrame, std::max(Dso_LoadWord(d.playEndFrame), Dso_LoadWord(d.playStartFrame)));
}

void MultKnob_AdjustPlayCurFrame(int direction)
{
    DsoSetup& d = dso();
    // Limited by the play range, not the recording; a position outside it is pulled to the nearer
    // end.
    step_int(d.playCurFrame, direction, Dso_LoadWord(d.playStartFrame), Dso_LoadWord(d.playEndFrame));
}

void MultKnob_AdjustSaveStartFrame(int direction)
{
    DsoSetup& d = dso();
    step_int(d.saveStartFrame, direction, 1, Dso_LoadWord(d.saveEndFrame));
}

void MultKnob_AdjustSaveEndFrame(int direction)
{
    DsoSetup& d = dso();
    step_int(d.saveEndFrame, direction, 1, Dso_LoadWord(d.recordEndFrame));
    // Lowering the end stops at the start and does not push the start down.
    Dso_StoreWord(d.saveEndFrame, std::max(Dso_LoadWord(d.saveEndFrame), Dso_LoadWord(d.saveStartFrame)));
}

void MultiKnob_AdjustWaveStorPlac(DataItem* item, int direction)
{
    if (item == nullptr) return;
    if (direction == RIGHT) data().LimitForwardToData(item);
    else if (direction == LEFT) data().LimitBackwardToData(item);
}
