/*
 * Turns the trigger settings of the setup record into FPGA and front-end calls, and moves the
 * trigger level. Trig_ProgramTypeInUse and EnterWhichTrigType branch on the type to the
 * KeyEvent_Enter functions, which write the type word and then the type's parameters through the
 * Sync functions. The level exists twice, as an arrow position on the screen and as a level in
 * volts: the knob moves the arrow and derives the level, while a channel change keeps the level
 * and derives the arrow. With alternate triggering the level functions use each channel's own
 * block and arrow instead of the main ones.
 */
#include "opt/key_trig.h"

#include <cstdint>
#include <cstring>

#include "disp/msg_disp.h"
#include "opt/calculation_dac_volt.h"
#include "opt/fpga_event.h"
#include "opt/i2c.h"
#include "opt/io_event.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_event.h"
#include "opt/kernel_pause_disp.h"
#include "opt/kernel_run_param.h"
#include "opt/key_mult_knob.h"
#include "opt/key_swap_trig.h"
#include "opt/key_trig_internal.h"
#include "opt/key_vertical_knob.h"
#include "opt/wave_icon_ctrl.h"

using namespace trig_area;

namespace {

FpgaEvent& fpga() { return *get_fpga_event_address(); }
IoEvent& io() { return *get_io_event_address(); }

bool external_source(int src) { return src == TRIG_SRC_EXT || src == TRIG_SRC_EXT5; }
bool channel_source(int src) { return src == TRIG_SRC_CH1 || src == TRIG_SRC_CH2; }

void pause_mode_redraw() { get_kernel_event_address()->doPauseModeWaveDisp(0, 0); }

// The pulse polarity as the board reads it: hardware-version item 2 "1" has
// its comparator the other way round.
int corrected_pulse_polarity()
{
    // This swap and the one for external sources in program_polarity add up. On a version "1"
    // board with EXT as source, value 0 becomes 1 here and is flipped again there, so negative is
    // programmed, just as for an internal source on the other boards.
    const int v = trig().pulseNeg.value;
    if (std::strcmp(GetHardwareVersionItemNum(2), "1") != 0) return v;
    return v == 0 ? 1 : v == 1 ? 0 : v;
}

// Polarity value 0 programs negative for internal sources, positive for the
// external inputs; 1 the other way round; any other value programs nothing.
void program_polarity(int value, bool sourceMatters)
{
    const bool flip = sourceMatters && external_source(dso().trigSrc.value);
    if (value != 0 && value != 1) return;
    const bool positive = (value == 1) != flip;
    positive ? fpga().SetFpgaTrigPulseToPositive() : fpga().SetFpgaTrigPulseToNegative();
}

// Pulse and slope triggers share these four condition codes. Any other code leaves the FPGA with
// the condition it had.
void program_when(int when)
{
    FpgaEvent& f = fpga();
    switch (when) {
    case 0: f.SetFpgaTrigPulseToWhenEt(); break;
    case 1: f.SetFpgaTrigPulseToWhenNet(); break;
    case 2: f.SetFpgaTrigPulseToWhenGt(); break;
    case 3: f.SetFpgaTrigPulseToWhenLt(); break;
    default: break;
    }
}

}  // namespace

// ---- programming ----------------------------------------------------------------------------

void set_trig_src_to_io()
{
    IoEvent& t = io();
    switch (dso().trigSrc.value) {
    case TRIG_SRC_CH1: t.SetIoTrigSrcToCh1(); break;
    case TRIG_SRC_CH2: t.SetIoTrigSrcToCh2(); break;
    case TRIG_SRC_EXT: t.SetIoTrigSrcToExt(); break;
    case TRIG_SRC_EXT5: t.SetIoTrigSrcToExt5(); break;
    case TRIG_SRC_AC_LINE: t.SetIoTrigSrcToAc(); break;
    default: break;
    }
}

// Moves the source to one the trigger type accepts, then programs it. The record has to be
// corrected first, because set_trig_src_to_io reads the source from it. Edge and alternate types
// keep whatever source is set.
void ChangeTrigSrc()
{
    DsoSetup& d = dso();
    switch (trig().type.value) {
    case TRIG_TYPE_VIDEO:
    case TRIG_TYPE_PULSE:
        if (d.trigSrc.value == TRIG_SRC_AC_LINE) data().SetValueToData(&d.trigSrc, TRIG_SRC_CH1);
        break;
    case TRIG_TYPE_SLOPE:
        // The source is settled before the limits are set, since the slope bounds differ between
        // external inputs and channels.
        if (d.trigSrc.value == TRIG_SRC_AC_LINE) data().WheelForwardToData(&d.trigSrc);
        LimitSlopeTrigVolt();
        break;
    case TRIG_TYPE_OVERTIME:
        // Overtime works from CH1 or CH2 only: EXT (2), EXT5 (3) and AC line (4) all lie above
        // TRIG_SRC_CH2 (1) and go back to CH1.
        if (d.trigSrc.value > TRIG_SRC_CH2) data().SetValueToData(&d.trigSrc, TRIG_SRC_CH1);
        break;
    default: break;
    }
    SyncTrigVoltTrigTimeDisp();
    set_trig_src_to_io();
    UpdateSysRunParam();
}

void SyncPulseTrigPolarity() { program_polarity(corrected_pulse_polarity(), true); }
void SyncSlopTrigPolarity() { program_polarity(dso().trigSlopeSet.value, true); }
// Passing false ignores the source, so 1 means positive and 0 negative on every input.
void SyncOverTimeTrigPolarity() { program_polarity(trig().overtimeNeg.value, false); }

// The polarity is set in two places, the front end's video coupling and the FPGA's direction, and
// the two must change together. A value other than 0 or 1 leaves both alone.
void SyncVideoTrigPolarity()
{
    if (trig().videoNeg.value == 0) {
        io().SetIoTrigCoupleToVideoPos();
        fpga().SetFpgaTrigVideoToPositive();
    } else if (trig().videoNeg.value == 1) {
        io().SetIoTrigCoupleToVideoNeg();
        fpga().SetFpgaTrigVideoToNegative();
    }
}

void SyncTrigEdgeSlopeSetup()
{
    // The external inputs reach the comparator inverted: a rising edge there
    // takes the falling direction word.
    const bool flip = external_source(dso().trigSrc.value);
    const int slope = trig().edgeSlope.value;
    // Only 0 and 1 have a direction word; another value keeps the one already programmed.
    if (slope != 0 && slope != 1) return;
    const bool up = (slope == 0) != flip;
    up ? fpga().SetFpgaTrigEdgeToUp() : fpga().SetFpgaTrigEdgeToDown();
}

void SyncPulseTrigWhen() { program_when(trig().pulseWhen.value); }
void SyncSlopTrigWhen() { program_when(dso().trigSlopeWhen.value); }

void SyncVideoTrigStandard()
{
    TrigTypeSetup& t = trig();
    if (t.videoPal.value == VIDEO_STD_PAL) {
        data().SetMaxValueToData(&t.videoLine, VIDEO_LINES_PAL);
    } else if (t.videoPal.value == VIDEO_STD_NTSC) {
        data().SetMaxValueToData(&t.videoLine, VIDEO_LINES_NTSC);
        if (t.videoLine.value > VIDEO_LINES_NTSC) data().SetValueToData(&t.videoLine, VIDEO_LINES_NTSC);
    }
    SetFpgaVideoScanLines(t.videoPal.value, t.videoLine.value);
}

void SyncVideoTrigSync() { SetFpgaVideoTrigSyn(trig().videoSyn.value); }

// Unlike the pulse, slope and overtime entries, this one does not write the type into the record.
// It must already be video, as it is in both callers here.
void KeyEvent_EnterVideoTrig()
{
    fpga().SetFpgaTrigTpyeToVideo();
    SyncVideoTrigPolarity();
    SyncVideoTrigStandard();
    SyncVideoTrigSync();
}

void KeyEvent_EnterPulseTrig()
{
    set_type(TRIG_TYPE_PULSE);
    fpga().SetFpgaTrigTpyeToPulse();
    SetTrigPulseTime();
    SyncPulseTrigPolarity();
    SyncPulseTrigWhen();
}

void KeyEvent_EnterSlopeTrig()
{
    set_type(TRIG_TYPE_SLOPE);
    fpga().SetFpgaTrigTpyeToSlope();
    SyncSlopTrigPolarity();
    SyncSlopTrigWhen();
    SetTrigSlopeTime();
}

void KeyEvent_EnterOverTimeTrig()
{
    set_type(TRIG_TYPE_OVERTIME);
    fpga().SetFpgaTrigTpyeToOvertime();
    SyncOverTimeTrigPolarity();
    SetTrigOverTime();
}

void KeyEvent_EnterSwapTrig()
{
    // Alternate triggering is refused in double-window and XY mode and without short store, and a
    // second entry while it is on does nothing. The test stands before set_type, so a refusal
    // writes nothing to the record.
    if (Dso_CheckIsDoubleWin() || CheckIsModeXY() || !Fpga_CheckIsShortStore() || Dso_CheckIsSwapTrig()) return;
    set_type(TRIG_TYPE_SWAP);
    EnterSwapTrigMode();
    show_msg(MSG_ALT_TRIG_ON);
}

void Trig_ProgramTypeInUse()
{
    switch (trig().type.value) {
    case TRIG_TYPE_EDGE: fpga().SetFpgaTrigTpyeToEdge(); break;
    // Every parameter of the type, not its type word alone: a recalled or
    // PC-written setup arrives here without passing through the pages.
    case TRIG_TYPE_VIDEO: KeyEvent_EnterVideoTrig(); break;
    case TRIG_TYPE_PULSE: KeyEvent_EnterPulseTrig(); break;
    case TRIG_TYPE_SLOPE:
        KeyEvent_EnterSlopeTrig();
        Key_SyncTrigLevelDacs();
        break;
    case TRIG_TYPE_OVERTIME: KeyEvent_EnterOverTimeTrig(); break;
    // The alternate type and unknown values get no type word here, only the edge direction below.
    default: break;
    }
    SyncTrigEdgeSlopeSetup();
}

// Opens the page of the type in the record and programs that type. The page id is written first so
// that ShowCurrMenuList draws the new page, and ChangeTrigSrc follows the type's entry function to
// bring the source within what the type allows.
void EnterWhichTrigType()
{
    const int type = trig().type.value;
    const int p = page_of_type(type);
    if (p >= 0) dso().menuId.value = p;
    switch (type) {
    case TRIG_TYPE_VIDEO:
        KeyEvent_EnterVideoTrig();
        CtrlTrigVideoSetLineParam();
        break;
    case TRIG_TYPE_PULSE: KeyEvent_EnterPulseTrig(); break;
    case TRIG_TYPE_SLOPE: KeyEvent_EnterSlopeTrig(); break;
    case TRIG_TYPE_OVERTIME: KeyEvent_EnterOverTimeTrig(); break;
    case TRIG_TYPE_SWAP: KeyEvent_EnterSwapTrig(); break;
    default: break;
    }
    ChangeTrigSrc();
    ResetAutoAcqDisp();
    ShowCurrMenuList();
    trigger_field();
    e_show.status.showAcqStatus();
}

void DoKeyChangeTrigSrc()
{
    DsoSetup& d = dso();
    data().WheelForwardToData(&d.trigSrc);
    // The stored level stays; its arrow is worked out anew for the source just chosen.
    Key_GetTrigVoltArrowPos(d.trigSrc.value);
    ChangeTrigSrc();
    pause_mode_redraw();
}

void CtrlSlopeTrigCursorDisp()
{
    Ctrl_MutlKnobParm(MULT_KNOB_SLOPE_LEVEL);
    const int src = dso().trigSrc.value;
    // The cursor needs a trace to lie on, so it is drawn only when the source is a channel that is
    // shown, and not during scan acquisition.
    if (channel_source(src) && CheckChWaveShow(src) && !CheckIsScanAcq()) ShowSlopeTrigCursor();
}

void CtrlTrigVideoSetLineParam()
{
    // The line number matters only with line-number sync, so in the other sync modes the knob
    // keeps its present job.
    if (trig().type.value == TRIG_TYPE_VIDEO && trig().videoSyn.value == VIDEO_SYNC_LINE_NUM)
        Ctrl_MultKeyParam(MULT_KNOB_VIDEO_LINE, MSG_KNOB_SETS_VIDEO_LINE);
}

void CtrlAdjustOverTimeParam()
{
    if (trig().type.value == TRIG_TYPE_OVERTIME) Ctrl_MultKeyParam(MULT_KNOB_OVERTIME, MSG_KNOB_SETS_OVERTIME);
}

void CtrlAdjustSlopeTrigVerticParam() { Ctrl_MultKeyParam(MULT_KNOB_SLOPE_LEVEL, MSG_KNOB_MOVES_SLOPE_LEVELS); }
void CtrlAdjustPulseTimeParam() { Ctrl_MultKeyParam(MULT_KNOB_PULSE_WIDTH, MSG_KNOB_SETS_PULSE_WIDTH); }

// ---- hold-off -------------------------------------------------------------------------------

void Trig_SetHoldTime(std::int64_t ps)
{
    DataItem64& h = dso().trigHoldTime;
    h.value = ps < h.min ? h.min : ps > h.max ? h.max : ps;
    SyncTrigHoldTime();
}

void SyncTrigHoldTime()
{
    Fpga_SetTrigHoldTime();
    // The readout is item 0 of the hold-off page; on another page only the hardware is programmed.
    if (menu_id() == MENU_ID_HOLDOFF) Key_RedrawItem(Key_MenuId(), 0);
}

// ---- trigger-level knob -----------------------------------------------------------------------

void LimitTrigVolt()
{
    DataItem& pos = dso().waveArea.trigLevelPos;
    // The bounds lie evenly about 0: -150 to 150 for EXT and EXT5, -200 to 200 for the channels
    // and AC line. They depend on the source, so ModifyTrigVolt sets them again before each turn
    // of the knob.
    const int bound = external_source(dso().trigSrc.value) ? 150 : 200;
    data().SetMaxValueToData(&pos, bound);
    data().SetMinValueToData(&pos, -bound);
}

void LimitSlopeTrigVolt()
{
    WaveAreaIcon& w = dso().waveArea;
    const int bound = external_source(dso().trigSrc.value) ? 150 : 125;
    for (DataItem* p : {&w.slopeTrigPos1, &w.slopeTrigPos2}) {
        data().SetMaxValueToData(p, bound);
        data().SetMinValueToData(p, -bound);
    }
}

void Key_SyncTrigLevelDacs()
{
    fpga().SetFpgaTrigVerticDac(Calc_TrigVoltDACOut());
    fpga().SetFpgaVideoTrigDac(Calc_VideoTrigVoltDACOut());
}

// The opposite direction to Key_GetTrigVoltArrowPos: here the arrow is given and the level follows
// it.
void Key_TrigLevelFollowsMarker()
{
    Key_StoreTrigLevel(&dso().trig.level, CalculateTrigVolt());
    Key_SyncTrigLevelDacs();
    e_show.measure.showTrigInfo();
}

void Key_SetVideoTrigDac(int source)
{
    if (!Dso_CheckIsSwapTrig()) {
        fpga().SetFpgaVideoTrigDac(Calc_VideoTrigVoltDACOut());
        return;
    }
    if (!channel_source(source)) return;
    const TrigTypeSetup& block = dso().swapTrigCh[source];
    const DataItem& arrow = source == 0 ? dso().waveArea.swapTrigPosCh1 : dso().waveArea.swapTrigPosCh2;
    fpga().SetFpgaTrigVerticDac(
        Calc_VideoTrigVoltDACOutForSwapTrig(block.coupling.value, arrow.value, block.type.value, source));
}

// Run after the arrow has moved. In ordinary mode position is only checked for null, since
// CalculateTrigVolt takes no argument and works from the record; with alternate triggering its
// value is converted with the scale of source.
void Key_SyncTrigVolt(DataItem* position, DataItemI32s* level, int source)
{
    if (position == nullptr || level == nullptr) return;
    const int v = Dso_CheckIsSwapTrig() ? CalculateTrigVoltForSwapTrig(source, position->value) : CalculateTrigVolt();
    Key_StoreTrigLevel(level, v);
    Key_SyncDacTrigVertic(source);
    Key_SetVideoTrigDac(source);
}

void Key_StoreTrigLevel(DataItemI32s* level, int v)
{
    if (level == nullptr) return;
    Dso_StoreWord(level->value, v);
    Dso_StoreWord(level->copy, v);
}

// Puts the arrow on the source's zero line: a channel at position 40 gives 40, a source without a
// trace gives 0. Only the arrow changes, so Key_SyncTrigVolt must follow to bring level and DAC
// along.
void SetTrigVolt2WaveMiddle(int source)
{
    DsoSetup& d = dso();
    const int middle = channel_source(source) ? d.ch[source].pos.value : 0;
    DataItem* target = &d.waveArea.trigLevelPos;
    if (Dso_CheckIsSwapTrig()) target = source == 0 ? &d.waveArea.swapTrigPosCh1 : &d.waveArea.swapTrigPosCh2;
    data().SetValueToData(target, middle);
}

// Both refusals return before anything is written. After that the arrow moves first,
// Key_SyncTrigVolt derives level and DACs from it, and trigger_field comes later so that it prints
// the new level.
void ModifyTrigVolt(int direction, DataItem* position, DataItemI32s* level, int source)
{
    if (position == nullptr || level == nullptr) return;
    const int a = GetAccel();
    if (CheckTrigType(TRIG_TYPE_SLOPE)) {
        show_msg(MSG_SLOPE_TRIG_OWN_LEVELS);
        return;
    }
    if (CheckTrigType(TRIG_TYPE_EDGE) && source == TRIG_SRC_AC_LINE) {
        show_msg(MSG_NOT_WITH_AC_LINE);
        return;
    }
    if (direction == 0 || direction == 1) {
        LimitTrigVolt();
        // The step is half the knob's acceleration in whole numbers: 5 gives 2.
        ChangeI32Dat(position, direction, a / 2, 0);
    } else if (direction == 2) {
        SetTrigVolt2WaveMiddle(source);
    } else {
        return;
    }
    SyncTrigVoltTrigTimeDisp();
    Key_ShowTrigVoltLine(source);
    Key_SyncTrigVolt(position, level, source);
    trigger_field();
    FlushWaveAreaInStopMode();
    if (CheckTrigType(TRIG_TYPE_VIDEO) && external_source(source)) frequency_field();
}

// With alternate triggering this knob serves CH1's arrow and block alone, whichever channel holds
// the trigger at that moment.
void DoKeyToModifyTrigVolt(int direction)
{
    DsoSetup& d = dso();
    if (!Dso_CheckIsSwapTrig())
        ModifyTrigVolt(direction, &d.waveArea.trigLevelPos, &d.trig.level, d.trigSrc.value);
    else
        ModifyTrigVolt(direction, &d.waveArea.swapTrigPosCh1, &d.swapTrigCh[0].level, 0);
}

void DoKeyTrig_volt_turn_right() { DoKeyToModifyTrigVolt(0); }
void DoKeyTrig_volt_turn_left() { DoKeyToModifyTrigVolt(1); }
void DoKeyPushknob_trig_volt() { DoKeyToModifyTrigVolt(2); }

// ---- after a channel moved -----------------------------------------------------------------------

void Key_GetTrigVoltArrowPos(int channel)
{
    DsoSetup& d = dso();
    if (!Dso_CheckIsSwapTrig()) {
        // The channel argument is ignored in ordinary mode: the one arrow belongs to the trigger
        // source, whichever channel was changed.
        const int arrow = CalculateTrigVoltDispArrow(d.trigSrc.value, d.trig.level.value);
        data().SetValueToData(&d.waveArea.trigLevelPos, arrow);
        return;
    }
    if (!channel_source(channel)) return;
    DataItem& arrow = channel == 0 ? d.waveArea.swapTrigPosCh1 : d.waveArea.swapTrigPosCh2;
    data().SetValueToData(&arrow, CalculateTrigVoltDispArrow(channel, d.swapTrigCh[channel].level.value));
}

void Key_SyncDacTrigVertic(int channel)
{
    DsoSetup& d = dso();
    if (!Dso_CheckIsSwapTrig()) {
        fpga().SetFpgaTrigVerticDac(Calc_TrigVoltDACOut());
        return;
    }
    if (!channel_source(channel)) return;
    // Only the channel holding the trigger now reaches the comparator; the
    // other one is programmed at its turn.
    if (d.trigSrc.value != channel) return;
    const DataItem& arrow = channel == 0 ? d.waveArea.swapTrigPosCh1 : d.waveArea.swapTrigPosCh2;
    fpga().SetFpgaTrigVerticDac(Calc_TrigVoltDACOutForSwapTrig(d.swapTrigCh[channel].coupling.value, arrow.value, channel));
}

// The arrow has to be refreshed first, because the alternate mode's DAC value is computed from it;
// in the reverse order the comparator would get the threshold of the old scale or position.
void Key_SyncTrigAfterChannelChange(int channel)
{
    Key_GetTrigVoltArrowPos(channel);
    if (Dso_CheckIsSwapTrig())
        Key_SyncDacTrigVertic(channel);
    else
        Key_SyncTrigLevelDacs();
}
