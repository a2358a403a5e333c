// The trigger area of the panel: programming of every trigger type from the
// setup record, the TRIG key and the trigger pages' options, the trigger-level
// knob, the trigger-arrow and trigger-DAC resynchronisation after a channel
// moves and the hold-off programming.
//
// The setup record is the only truth: the FPGA and the front end are always
// reprogrammed from it. Everything runs in the key thread inside the
// dispatcher's pause pair, or during a full re-application of the settings.
// Programming, the level knob and the channel resynchronisation are in
// opt/key_trig.cpp; the TRIG key, the pages and the key table slots in
// opt/key_trig_pages.cpp.
#pragma once

#include <cstdint>

struct KeyEvent;
struct DataItem;
struct DataItemI32s;

// Trigger types, sources and value codes of the setup record.
inline constexpr int TRIG_TYPE_EDGE = 0, TRIG_TYPE_VIDEO = 1, TRIG_TYPE_PULSE = 2, TRIG_TYPE_SLOPE = 3,
                     TRIG_TYPE_OVERTIME = 4, TRIG_TYPE_SWAP = 5;
inline constexpr int TRIG_SRC_CH1 = 0, TRIG_SRC_CH2 = 1, TRIG_SRC_EXT = 2, TRIG_SRC_EXT5 = 3,
                     TRIG_SRC_AC_LINE = 4;
inline constexpr int VIDEO_STD_NTSC = 0, VIDEO_STD_PAL = 1;
inline constexpr int VIDEO_SYNC_ALL_LINES = 0, VIDEO_SYNC_LINE_NUM = 1, VIDEO_SYNC_ODD_FIELD = 2,
                     VIDEO_SYNC_EVEN_FIELD = 3, VIDEO_SYNC_ALL_FIELDS = 4;
inline constexpr int VIDEO_LINES_NTSC = 525, VIDEO_LINES_PAL = 625;

// Fills the trigger slots of the key table (TRIG key, trigger-level knob,
// the options of every trigger page). Called by the key link.
void link_key_trig(KeyEvent* table);

// ---- programming ------------------------------------------------------------------------
void set_trig_src_to_io();
void ChangeTrigSrc();
void SyncPulseTrigPolarity();
void SyncSlopTrigPolarity();
void SyncOverTimeTrigPolarity();
void SyncVideoTrigPolarity();
void SyncTrigEdgeSlopeSetup();
void SyncPulseTrigWhen();
void SyncSlopTrigWhen();
void SyncVideoTrigStandard();
void SyncVideoTrigSync();
void KeyEvent_EnterVideoTrig();
void KeyEvent_EnterPulseTrig();
void KeyEvent_EnterSlopeTrig();
void KeyEvent_EnterOverTimeTrig();
void KeyEvent_EnterSwapTrig();
void EnterWhichTrigType();
void DoKeyChangeTrigSrc();
void CtrlSlopeTrigCursorDisp();
// Programs the type in use completely: the FPGA type word, then the type's
// parameters (the edge direction for every type). Run by the FPGA
// run-parameter initialisation.
void Trig_ProgramTypeInUse();
// The multi-purpose knob for the trigger pages that need it.
void CtrlTrigVideoSetLineParam();
void CtrlAdjustOverTimeParam();
void CtrlAdjustSlopeTrigVerticParam();
void CtrlAdjustPulseTimeParam();

// ---- hold-off ---------------------------------------------------------------------------
// DsoSetup.trigHoldTime set (clamped to its bounds, picoseconds), programmed
// and its readout redrawn where it is shown.
void Trig_SetHoldTime(std::int64_t ps);
// Programs the hold-off of the setup and redraws its readout.
void SyncTrigHoldTime();

// ---- TRIG key and pages ------------------------------------------------------------------
// The type option 1 of a trigger page moves to from type: the next one the
// model has (the type item's maximum), after the last one edge.
int Trig_NextTypeOfRing(int type);
void DoKeyTrig();
void DoKeyOption1InTrigEdge();
void DoKeyOption2InTrigEdge();
void DoKeyOption3InTrigEdge();
void DoKeyOption4InTrigEdge();
void DoKeyOption5InTrigEdge();
void DoKeyOption1InTrigPulse();
void DoKeyOption2InTrigPulse();
void DoKeyOption3InTrigPulse();
void DoKeyOption4InTrigPulse();
void DoKeyOption5InTrigPulse();
void DoKeyOption6InTrigPulse();
void DoKeyOption4InTrigPulsePage2();
void DoKeyOption5InTrigPulsePage2();
void DoKeyOption6InTrigPulsePage2();
void DoKeyOption1InTrigVideo();
void DoKeyOption2InTrigVideo();
void DoKeyOption3InTrigVideo();
void DoKeyOption4InTrigVideo();
void DoKeyOption5InTrigVideo();
void DoKeyOption6InMenuTrigVideo();
void DoKeySelTrigVideoSyn(int direction, DataItem* item);
void DoKeyOption1InHoldOff();
void DoKeyOption1InTrigSlope();
void DoKeyOption2InTrigSlope();
void DoKeyOption3InTrigSlope();
void DoKeyOption4InTrigSlope();
void DoKeyOption5InTrigSlope();
void DoKeyOption6InTrigSlope();
void DoKeyOption1InTrigSlopePage2();
void DoKeyOption2InTrigSlopePage2();
void DoKeyOption3InTrigSlopePage2();
void DoKeyOption4InTrigSlopePage2();
void DoKeyOption5InTrigSlopePage2();
void DoKeyOption6InTrigSlopePage2();
void DoKeyOption1InMenuTrigOverTime();
void DoKeyOption2InMenuTrigOverTime();
void DoKeyOption3InMenuTrigOverTime();
void DoKeyOption4InMenuTrigOverTime();
void DoKeyOption5InMenuTrigOverTime();
void DoKeyOption6InMenuTrigOverTime();
void DoKeyOption5InMenuTrigOverTimePage2();
void DoKeyOption6InMenuTrigOverTimePage2();
void DoKeyOption1InMenuTrigSwap();
void DoKeyOption2InMenuTrigSwap();
void DoKeyOption3InMenuTrigSwap();
void DoKeyOption4InMenuTrigSwap();

// ---- trigger-level knob --------------------------------------------------------------------
void DoKeyTrig_volt_turn_right();
void DoKeyTrig_volt_turn_left();
void DoKeyPushknob_trig_volt();
void DoKeyToModifyTrigVolt(int direction);  // 0 up, 1 down, 2 to the source's zero line
void ModifyTrigVolt(int direction, DataItem* position, DataItemI32s* level, int source);
void LimitTrigVolt();
void LimitSlopeTrigVolt();
// Both trigger-level DACs written from the setup: the level comparator and
// the second one (the video trigger, or the slope trigger's second level).
void Key_SyncTrigLevelDacs();
// The main trigger's level taken from its marker's position, both level DACs
// written and the trigger readout drawn.
void Key_TrigLevelFollowsMarker();
void Key_SetVideoTrigDac(int source);
void Key_SyncTrigVolt(DataItem* position, DataItemI32s* level, int source);
// The level and its copy set to v, each stored whole: the recording worker
// reads the level for its file's header without the key mutex.
void Key_StoreTrigLevel(DataItemI32s* level, int v);
void SetTrigVolt2WaveMiddle(int source);

// ---- after a channel moved (position, scale, invert) ---------------------------------------
// The trigger-level arrow recomputed from the unchanged level in volts.
void Key_GetTrigVoltArrowPos(int channel);
// The trigger-level DAC rewritten from the arrow.
void Key_SyncDacTrigVertic(int channel);
// Both, and the second comparator's DAC: what every handler that moves or
// rescales a channel runs so that the level in volts stays.
void Key_SyncTrigAfterChannelChange(int channel);
