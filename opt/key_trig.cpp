#include "opt/key_trig.h"

#include <cstring>

#include "disp/menu_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/calculation_dac_volt.h"
#include "opt/data_event.h"
#include "opt/fpga_event.h"
#include "opt/i2c.h"
#include "opt/io_event.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_event.h"
#include "opt/kernel_key.h"
#include "opt/kernel_run_param.h"
#include "opt/kernel_wiring.h"
#include "opt/key_disp_mode.h"
#include "opt/key_area.h"
#include "opt/key_create_tdc.h"
#include "opt/key_event.h"
#include "opt/key_vertical_knob.h"
#include "opt/kernel_pause_disp.h"
#include "opt/signal_analysis.h"
#include "opt/key_swap_trig.h"
#include "opt/key_mult_knob.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_icon_ctrl.h"

namespace {

constexpr int MSG_PULSE_WIDTH = 44;
constexpr int MSG_VIDEO_LINE = 50;
constexpr int MSG_SLOPE_TIME = 51;
constexpr int MSG_OVERTIME = 52;
constexpr int MSG_LEVEL_IN_SLOPE = 61;
constexpr int MSG_SLOPE_LEVELS = 63;
constexpr int MSG_AC_LINE_FIXED = 64;
constexpr int MSG_SWAP_REFUSED = 83;
constexpr int MSG_SWAP_NEEDS_SHORT_STORE = 84;
constexpr int MSG_SWAP_ENTERED = 90;
constexpr int MSG_SWAP_NO_AVERAGE = 92;

constexpr int ACQ_MODE_AVERAGE = 2;
constexpr int RECORD_LENGTH_SHORT = 0;

DsoSetup& dso() { return *get_dso_address(); }
DataEvent& data() { return *get_data_event_address(); }
FpgaEvent& fpga() { return *get_fpga_event_address(); }
IoEvent& io() { return *get_io_event_address(); }
TrigTypeSetup& trig() { return dso().trig; }

bool external_source(int src) { return src == TRIG_SRC_EXT || src == TRIG_SRC_EXT5; }
bool channel_source(int src) { return src == TRIG_SRC_CH1 || src == TRIG_SRC_CH2; }

void show_msg(int id) { Key_ShowMsg(id); }
int menu_id() { return Key_MenuId(); }

// Item k of the page on show (only while the strip is shown).
void item(int k)
{
    if (!Dso_CheckIsMenuOn() || k < 0 || k >= 6) return;
    e_show.menu.entry[static_cast<std::size_t>(menu_id())].item[static_cast<std::size_t>(k)]();
}

// The page of DsoSetup.menuId built.
void build() { e_show.menu.entry[static_cast<std::size_t>(menu_id())].build(); }

void page(int p)
{
    if (p < 0 || p >= MENU_SHOW_ENTRIES) return;
    dso().menuId.value = p;
    build();
}

void trigger_field() { e_show.measure.showTrigInfo(); }
void frequency_field() { e_show.measure.showTrigFreq(); }

void pause_mode_redraw() { get_kernel_event_address()->doPauseModeWaveDisp(0, 0); }

// The frames in flight were taken with the old settings.
void restart()
{
    ResetAutoAcqDisp();
    DelayThrowAwayWave();
    InitExtremeQueue();
}

void sweep()
{
    data().WheelForwardToData(&dso().trigMode);
    SyncFpgaAutoTrig();
    item(3);
}

void source()
{
    DoKeyChangeTrigSrc();
    item(1);
    trigger_field();
}

void coupling()
{
    data().WheelForwardToData(&trig().coupling);
    UpdateSysRunParam();
}

void set_type(int type) { data().SetValueToData(&trig().type, type); }

// The pulse polarity as the board reads it: hardware-version item 2 "1" has
// its comparator the other way round.
int corrected_pulse_polarity()
{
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

int page_of_type(int type)
{
    switch (type) {
    case TRIG_TYPE_EDGE: return MENU_ID_TRIG_EDGE;
    case TRIG_TYPE_VIDEO: return MENU_ID_TRIG_VIDEO;
    case TRIG_TYPE_PULSE: return MENU_ID_TRIG_PULSE;
    case TRIG_TYPE_SLOPE: return MENU_ID_TRIG_SLOPE;
    case TRIG_TYPE_OVERTIME: return MENU_ID_TRIG_OVERTIME;
    case TRIG_TYPE_SWAP: return MENU_ID_TRIG_SWAP;
    default: return -1;
    }
}

// Waveform recording switched on (the record page's mode).
bool record_enabled() { return dso().recordMode.value != 0; }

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

void ChangeTrigSrc()
{
    DsoSetup& d = dso();
    switch (trig().type.value) {
    case TRIG_TYPE_VIDEO:
    case TRIG_TYPE_PULSE:
        if (d.trigSrc.value == TRIG_SRC_AC_LINE) data().SetValueToData(&d.trigSrc, TRIG_SRC_CH1);
        break;
    case TRIG_TYPE_SLOPE:
        if (d.trigSrc.value == TRIG_SRC_AC_LINE) data().WheelForwardToData(&d.trigSrc);
        LimitSlopeTrigVolt();
        break;
    case TRIG_TYPE_OVERTIME:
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
void SyncOverTimeTrigPolarity() { program_polarity(trig().overtimeNeg.value, false); }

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
    if (Dso_CheckIsDoubleWin() || CheckIsModeXY() || !Fpga_CheckIsShortStore() || Dso_CheckIsSwapTrig()) return;
    set_type(TRIG_TYPE_SWAP);
    EnterSwapTrigMode();
    show_msg(MSG_SWAP_ENTERED);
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
        Sync_SlopeTrigVoltDac();
        break;
    case TRIG_TYPE_OVERTIME: KeyEvent_EnterOverTimeTrig(); break;
    default: break;
    }
    SyncTrigEdgeSlopeSetup();
}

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
    build();
    trigger_field();
    e_show.status.showAcqStatus();
}

void DoKeyChangeTrigSrc()
{
    DsoSetup& d = dso();
    data().WheelForwardToData(&d.trigSrc);
    Key_GetTrigVoltArrowPos(d.trigSrc.value);
    ChangeTrigSrc();
    pause_mode_redraw();
}

void CtrlSlopeTrigCursorDisp()
{
    Ctrl_MutlKnobParm(MULT_KNOB_SLOPE_LEVEL);
    const int src = dso().trigSrc.value;
    if (channel_source(src) && CheckChWaveShow(src) && !CheckIsScanAcq()) ShowSlopeTrigCursor();
}

void CtrlTrigVideoSetLineParam()
{
    if (trig().type.value == TRIG_TYPE_VIDEO && trig().videoSyn.value == VIDEO_SYNC_LINE_NUM)
        Ctrl_MultKeyParam(MULT_KNOB_VIDEO_LINE, MSG_VIDEO_LINE);
}

void CtrlAdjustOverTimeParam()
{
    if (trig().type.value == TRIG_TYPE_OVERTIME) Ctrl_MultKeyParam(MULT_KNOB_OVERTIME, MSG_OVERTIME);
}

void CtrlAdjustSlopeTrigVerticParam() { Ctrl_MultKeyParam(MULT_KNOB_SLOPE_LEVEL, MSG_SLOPE_LEVELS); }
void CtrlAdjustPulseTimeParam() { Ctrl_MultKeyParam(MULT_KNOB_PULSE_WIDTH, MSG_PULSE_WIDTH); }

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
    if (menu_id() == MENU_ID_HOLDOFF) item(0);
}

// ---- TRIG key and the type ring ----------------------------------------------------------------

void DoKeyTrig()
{
    DsoSetup& d = dso();
    // The fourth TRIG within the key thread's one-second window, no other key between.
    if (CheckKeyIDQueue(KEY_TRIG, 3)) {
        InitKeyIDQueue();
        EnterCreateTdc();
    }
    if (Dso_CheckIsSwapTrig()) {
        page(MENU_ID_TRIG_SWAP);
        return;
    }
    int type = trig().type.value;
    if (type == TRIG_TYPE_SWAP && d.filterType.value != 0) {
        set_type(TRIG_TYPE_EDGE);
        type = TRIG_TYPE_EDGE;
    }
    const int p = page_of_type(type);
    if (p >= 0) d.menuId.value = p;
    build();
    CtrlTrigVideoSetLineParam();
    CtrlAdjustOverTimeParam();
}

int Trig_NextTypeOfRing(int type)
{
    // The model's limits leave the type item's maximum at the last type it
    // has; past it the ring comes back to edge.
    const int next = type + 1;
    return next > trig().type.max ? TRIG_TYPE_EDGE : next;
}

void DoKeyOption1InTrigEdge()
{
    set_type(Trig_NextTypeOfRing(TRIG_TYPE_EDGE));
    EnterWhichTrigType();
}

void DoKeyOption1InTrigVideo()
{
    set_type(Trig_NextTypeOfRing(TRIG_TYPE_VIDEO));
    EnterWhichTrigType();
}

void DoKeyOption1InTrigPulse()
{
    set_type(Trig_NextTypeOfRing(TRIG_TYPE_PULSE));
    EnterWhichTrigType();
}

void DoKeyOption1InTrigSlope()
{
    set_type(Trig_NextTypeOfRing(TRIG_TYPE_SLOPE));
    EnterWhichTrigType();
    CtrlAdjustOverTimeParam();
}

void DoKeyOption1InMenuTrigOverTime()
{
    DsoSetup& d = dso();
    if (Trig_NextTypeOfRing(TRIG_TYPE_OVERTIME) == TRIG_TYPE_EDGE) {
        // A model without alternate triggering: straight back to edge.
        set_type(TRIG_TYPE_EDGE);
        EnterWhichTrigType();
        return;
    }
    if (CheckIsModeXY() || CheckIsModeFFT() || Dso_CheckIsDoubleWin() || Dso_CheckPassFailEnable() ||
        record_enabled()) {
        show_msg(MSG_SWAP_REFUSED);
        set_type(TRIG_TYPE_EDGE);
    } else if (!Fpga_CheckIsShortStore()) {
        show_msg(MSG_SWAP_NEEDS_SHORT_STORE);
        set_type(TRIG_TYPE_EDGE);
    } else if (CheckAcqMode(ACQ_MODE_AVERAGE)) {
        show_msg(MSG_SWAP_NO_AVERAGE);
        set_type(TRIG_TYPE_EDGE);
    } else {
        set_type(d.filterType.value == 0 ? TRIG_TYPE_SWAP : TRIG_TYPE_EDGE);
    }
    EnterWhichTrigType();
}

void DoKeyOption1InMenuTrigSwap()
{
    ExitSwapTrigMode();
    set_type(TRIG_TYPE_EDGE);
    EnterWhichTrigType();
}

// ---- edge page ------------------------------------------------------------------------------

void DoKeyOption2InTrigEdge() { source(); }

void DoKeyOption3InTrigEdge()
{
    data().WheelForwardToData(&trig().edgeSlope);
    SyncTrigEdgeSlopeSetup();
    restart();
    item(2);
    trigger_field();
}

void DoKeyOption4InTrigEdge() { sweep(); }

void DoKeyOption5InTrigEdge()
{
    if (trig().type.value == TRIG_TYPE_EDGE && dso().trigSrc.value == TRIG_SRC_AC_LINE) {
        data().SetValueToData(&trig().coupling, 0);
        show_msg(MSG_AC_LINE_FIXED);
        return;
    }
    coupling();
    item(4);
}

// ---- pulse pages ----------------------------------------------------------------------------

void DoKeyOption2InTrigPulse() { source(); }

void DoKeyOption3InTrigPulse()
{
    data().WheelForwardToData(&trig().pulseNeg);
    SyncPulseTrigPolarity();
    restart();
    item(2);
    trigger_field();
}

void DoKeyOption4InTrigPulse() { sweep(); }

void DoKeyOption5InTrigPulse()
{
    coupling();
    item(4);
}

void DoKeyOption6InTrigPulse()
{
    dso().menuId.value = MENU_ID_TRIG_PULSE_PAGE2;
    if (!Dso_CheckIsSwapTrig()) CtrlAdjustPulseTimeParam();
    build();
}

void DoKeyOption4InTrigPulsePage2()
{
    data().WheelForwardToData(&trig().pulseWhen);
    SyncPulseTrigWhen();
    item(1);
    trigger_field();
}

void DoKeyOption5InTrigPulsePage2()
{
    CtrlAdjustPulseTimeParam();
    item(2);
}

void DoKeyOption6InTrigPulsePage2() { page(MENU_ID_TRIG_PULSE); }

// ---- video page -----------------------------------------------------------------------------

void DoKeyOption2InTrigVideo()
{
    DoKeyChangeTrigSrc();
    CtrlTrigVideoSetLineParam();
    trigger_field();
    item(1);
}

void DoKeyOption3InTrigVideo()
{
    data().WheelForwardToData(&trig().videoNeg);
    item(2);
    CtrlTrigVideoSetLineParam();
    SyncVideoTrigPolarity();
}

void DoKeyOption4InTrigVideo()
{
    data().WheelForwardToData(&trig().videoPal);
    SyncVideoTrigStandard();
    CtrlTrigVideoSetLineParam();
    item(3);
    trigger_field();
}

void DoKeyOption5InTrigVideo()
{
    DoKeySelTrigVideoSyn(0, &trig().videoSyn);
    CtrlTrigVideoSetLineParam();
}

void DoKeyOption6InMenuTrigVideo() {}

void DoKeySelTrigVideoSyn(int direction, DataItem* syncItem)
{
    if (syncItem == nullptr) return;
    if (direction == 1)
        data().WheelBackwardToData(syncItem);
    else
        data().WheelForwardToData(syncItem);
    SetFpgaVideoTrigSyn(syncItem->value);
    item(4);
    trigger_field();
    e_show.measure.trigFreqClose();
}

void DoKeyOption1InHoldOff() {}

// ---- slope pages ----------------------------------------------------------------------------

void DoKeyOption2InTrigSlope() { source(); }

void DoKeyOption3InTrigSlope()
{
    data().WheelForwardToData(&dso().trigSlopeSet);
    SyncSlopTrigPolarity();
    restart();
    item(2);
    trigger_field();
    frequency_field();
}

void DoKeyOption4InTrigSlope() { sweep(); }

void DoKeyOption5InTrigSlope()
{
    coupling();
    item(4);
}

void DoKeyOption6InTrigSlope()
{
    page(MENU_ID_TRIG_SLOPE_PAGE2);
    CtrlSlopeTrigCursorDisp();
    CtrlAdjustSlopeTrigVerticParam();
}

void DoKeyOption1InTrigSlopePage2() {}
void DoKeyOption2InTrigSlopePage2() {}

void DoKeyOption3InTrigSlopePage2()
{
    data().WheelForwardToData(&dso().waveArea.slopeWin);
    item(1);
    CtrlSlopeTrigCursorDisp();
}

void DoKeyOption4InTrigSlopePage2()
{
    data().WheelForwardToData(&dso().trigSlopeWhen);
    SyncSlopTrigWhen();
    item(2);
    trigger_field();
    Ctrl_MutlKnobParm(MULT_KNOB_SLOPE_LEVEL);
}

void DoKeyOption5InTrigSlopePage2()
{
    Ctrl_MutlKnobParm(MULT_KNOB_SLOPE_TIME);
    item(3);
    show_msg(MSG_SLOPE_TIME);
}

void DoKeyOption6InTrigSlopePage2() { page(MENU_ID_TRIG_SLOPE); }

// ---- over-time pages ------------------------------------------------------------------------

void DoKeyOption2InMenuTrigOverTime() { source(); }

void DoKeyOption3InMenuTrigOverTime()
{
    data().WheelForwardToData(&trig().overtimeNeg);
    SyncOverTimeTrigPolarity();
    restart();
    item(2);
    trigger_field();
}

void DoKeyOption4InMenuTrigOverTime() { sweep(); }

void DoKeyOption5InMenuTrigOverTime()
{
    CtrlAdjustOverTimeParam();
    item(4);
}

void DoKeyOption6InMenuTrigOverTime() { page(MENU_ID_TRIG_OVERTIME_PAGE2); }

void DoKeyOption5InMenuTrigOverTimePage2()
{
    coupling();
    item(1);
}

void DoKeyOption6InMenuTrigOverTimePage2()
{
    page(MENU_ID_TRIG_OVERTIME);
    CtrlAdjustOverTimeParam();
}

// ---- alternate-trigger page -----------------------------------------------------------------

void DoKeyOption2InMenuTrigSwap() { DoKeyInMenuTrigSwap(dso().swapTrigCh[0].type.value, 0); }
void DoKeyOption3InMenuTrigSwap() { DoKeyInMenuTrigSwap(dso().swapTrigCh[1].type.value, 1); }
void DoKeyOption4InMenuTrigSwap() {}

// ---- trigger-level knob -----------------------------------------------------------------------

void LimitTrigVolt()
{
    DataItem& pos = dso().waveArea.trigLevelPos;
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

void Sync_SlopeTrigVoltDac()
{
    fpga().SetFpgaTrigVerticDac(Calc_TrigVoltDACOut());
    fpga().SetFpgaVideoTrigDac(Calc_VideoTrigVoltDACOut());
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

void Key_SyncTrigVolt(DataItem* position, DataItemI32s* level, int source)
{
    if (position == nullptr || level == nullptr) return;
    const int v = Dso_CheckIsSwapTrig() ? CalculateTrigVoltForSwapTrig(source, position->value) : CalculateTrigVolt();
    level->value = v;
    level->copy = v;
    Key_SyncDacTrigVertic(source);
    Key_SetVideoTrigDac(source);
}

void SetTrigVolt2WaveMiddle(int source)
{
    DsoSetup& d = dso();
    const int middle = channel_source(source) ? d.ch[source].pos.value : 0;
    DataItem* target = &d.waveArea.trigLevelPos;
    if (Dso_CheckIsSwapTrig()) target = source == 0 ? &d.waveArea.swapTrigPosCh1 : &d.waveArea.swapTrigPosCh2;
    data().SetValueToData(target, middle);
}

void ModifyTrigVolt(int direction, DataItem* position, DataItemI32s* level, int source)
{
    if (position == nullptr || level == nullptr) return;
    const int a = GetAccel();
    if (CheckTrigType(TRIG_TYPE_SLOPE)) {
        show_msg(MSG_LEVEL_IN_SLOPE);
        return;
    }
    if (CheckTrigType(TRIG_TYPE_EDGE) && source == TRIG_SRC_AC_LINE) {
        show_msg(MSG_AC_LINE_FIXED);
        return;
    }
    if (direction == 0 || direction == 1) {
        LimitTrigVolt();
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

void Key_SyncTrigAfterChannelChange(int channel)
{
    Key_GetTrigVoltArrowPos(channel);
    Key_SyncDacTrigVertic(channel);
    if (!Dso_CheckIsSwapTrig()) fpga().SetFpgaVideoTrigDac(Calc_VideoTrigVoltDACOut());
}

// ---- the key table ------------------------------------------------------------------------------------

void link_key_trig(KeyEvent* t)
{
    DSO_CHECK(t != nullptr);
    Key_SetSlot(t, Key_ScopeSlot(KEY_TRIG, 0), DoKeyTrig);
    Key_SetSlot(t, Key_ScopeSlot(KEY_TRIG_LEVEL_RIGHT, 0), DoKeyTrig_volt_turn_right);
    Key_SetSlot(t, Key_ScopeSlot(KEY_TRIG_LEVEL_LEFT, 0), DoKeyTrig_volt_turn_left);
    Key_SetSlot(t, Key_ScopeSlot(KEY_TRIG_LEVEL_PUSH, 0), DoKeyPushknob_trig_volt);

    Key_SetOption(t, MENU_ID_TRIG_EDGE, 1, DoKeyOption1InTrigEdge);
    Key_SetOption(t, MENU_ID_TRIG_EDGE, 2, DoKeyOption2InTrigEdge);
    Key_SetOption(t, MENU_ID_TRIG_EDGE, 3, DoKeyOption3InTrigEdge);
    Key_SetOption(t, MENU_ID_TRIG_EDGE, 4, DoKeyOption4InTrigEdge);
    Key_SetOption(t, MENU_ID_TRIG_EDGE, 5, DoKeyOption5InTrigEdge);

    Key_SetOption(t, MENU_ID_TRIG_PULSE, 1, DoKeyOption1InTrigPulse);
    Key_SetOption(t, MENU_ID_TRIG_PULSE, 2, DoKeyOption2InTrigPulse);
    Key_SetOption(t, MENU_ID_TRIG_PULSE, 3, DoKeyOption3InTrigPulse);
    Key_SetOption(t, MENU_ID_TRIG_PULSE, 4, DoKeyOption4InTrigPulse);
    Key_SetOption(t, MENU_ID_TRIG_PULSE, 5, DoKeyOption5InTrigPulse);
    Key_SetOption(t, MENU_ID_TRIG_PULSE, 6, DoKeyOption6InTrigPulse);
    Key_SetOption(t, MENU_ID_TRIG_PULSE_PAGE2, 4, DoKeyOption4InTrigPulsePage2);
    Key_SetOption(t, MENU_ID_TRIG_PULSE_PAGE2, 5, DoKeyOption5InTrigPulsePage2);
    Key_SetOption(t, MENU_ID_TRIG_PULSE_PAGE2, 6, DoKeyOption6InTrigPulsePage2);

    Key_SetOption(t, MENU_ID_TRIG_VIDEO, 1, DoKeyOption1InTrigVideo);
    Key_SetOption(t, MENU_ID_TRIG_VIDEO, 2, DoKeyOption2InTrigVideo);
    Key_SetOption(t, MENU_ID_TRIG_VIDEO, 3, DoKeyOption3InTrigVideo);
    Key_SetOption(t, MENU_ID_TRIG_VIDEO, 4, DoKeyOption4InTrigVideo);
    Key_SetOption(t, MENU_ID_TRIG_VIDEO, 5, DoKeyOption5InTrigVideo);
    Key_SetOption(t, MENU_ID_TRIG_VIDEO, 6, DoKeyOption6InMenuTrigVideo);

    Key_SetOption(t, MENU_ID_HOLDOFF, 1, DoKeyOption1InHoldOff);

    Key_SetOption(t, MENU_ID_TRIG_SLOPE, 1, DoKeyOption1InTrigSlope);
    Key_SetOption(t, MENU_ID_TRIG_SLOPE, 2, DoKeyOption2InTrigSlope);
    Key_SetOption(t, MENU_ID_TRIG_SLOPE, 3, DoKeyOption3InTrigSlope);
    Key_SetOption(t, MENU_ID_TRIG_SLOPE, 4, DoKeyOption4InTrigSlope);
    Key_SetOption(t, MENU_ID_TRIG_SLOPE, 5, DoKeyOption5InTrigSlope);
    Key_SetOption(t, MENU_ID_TRIG_SLOPE, 6, DoKeyOption6InTrigSlope);
    Key_SetOption(t, MENU_ID_TRIG_SLOPE_PAGE2, 1, DoKeyOption1InTrigSlopePage2);
    Key_SetOption(t, MENU_ID_TRIG_SLOPE_PAGE2, 2, DoKeyOption2InTrigSlopePage2);
    Key_SetOption(t, MENU_ID_TRIG_SLOPE_PAGE2, 3, DoKeyOption3InTrigSlopePage2);
    Key_SetOption(t, MENU_ID_TRIG_SLOPE_PAGE2, 4, DoKeyOption4InTrigSlopePage2);
    Key_SetOption(t, MENU_ID_TRIG_SLOPE_PAGE2, 5, DoKeyOption5InTrigSlopePage2);
    Key_SetOption(t, MENU_ID_TRIG_SLOPE_PAGE2, 6, DoKeyOption6InTrigSlopePage2);

    Key_SetOption(t, MENU_ID_TRIG_OVERTIME, 1, DoKeyOption1InMenuTrigOverTime);
    Key_SetOption(t, MENU_ID_TRIG_OVERTIME, 2, DoKeyOption2InMenuTrigOverTime);
    Key_SetOption(t, MENU_ID_TRIG_OVERTIME, 3, DoKeyOption3InMenuTrigOverTime);
    Key_SetOption(t, MENU_ID_TRIG_OVERTIME, 4, DoKeyOption4InMenuTrigOverTime);
    Key_SetOption(t, MENU_ID_TRIG_OVERTIME, 5, DoKeyOption5InMenuTrigOverTime);
    Key_SetOption(t, MENU_ID_TRIG_OVERTIME, 6, DoKeyOption6InMenuTrigOverTime);
    Key_SetOption(t, MENU_ID_TRIG_OVERTIME_PAGE2, 5, DoKeyOption5InMenuTrigOverTimePage2);
    Key_SetOption(t, MENU_ID_TRIG_OVERTIME_PAGE2, 6, DoKeyOption6InMenuTrigOverTimePage2);

    Key_SetOption(t, MENU_ID_TRIG_SWAP, 1, DoKeyOption1InMenuTrigSwap);
    Key_SetOption(t, MENU_ID_TRIG_SWAP, 2, DoKeyOption2InMenuTrigSwap);
    Key_SetOption(t, MENU_ID_TRIG_SWAP, 3, DoKeyOption3InMenuTrigSwap);
    Key_SetOption(t, MENU_ID_TRIG_SWAP, 4, DoKeyOption4InMenuTrigSwap);

    link_key_swap_trig(t);
}
