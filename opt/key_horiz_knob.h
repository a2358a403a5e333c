// The horizontal knobs: the horizontal position (trigger position, FFT
// position, the zoom frame in the dual view) and the time/div knob (coarse and
// fine steps of the window time base, the main and zoom time bases in the dual
// view) with everything that follows a time-base change. Also the fine
// time-base ratio the horizontal window reads, the equivalent-time resync and
// the window time base kept across a default setup.
#pragma once

#include <cstdint>

struct KeyEvent;

// Stores the six knob handlers in their slots of the key table.
void link_key_horiz_knob(KeyEvent* table);

void DoKeyHoriz_time_turn_right();  // key 42
void DoKeyHoriz_time_turn_left();   // key 43
void DoKeyPushknob_horiz_time();    // key 32
void DoKeyTime_base_turn_right();   // key 52: faster
void DoKeyTime_base_turn_left();    // key 53: slower
void DoKeyPushknob_timebase();      // key 37

// Horizontal knob: 1 a right turn, 0 a left turn, 2 the push.
void DoKeyToModifyHorizTime(int direction);
void CtrlHorizTime(int direction);
// kind 0 the trigger position, 1 the FFT position; accel is the knob acceleration.
void HorizTimeChangeId(int direction, int accel, int kind);

// While stopped: the trigger position may go 5000 main divisions either way.
void LimitHorizTimeWhenStop();
// The bound of the position (in 1/40 division of the window time base) for
// the main and window time per division, both in ps.
std::int32_t Key_LimitHorizTimeWhenStop(std::int64_t mainPs, std::int64_t windowPs);

// T(window id, 0) / T(window id, fine step): 1.0 at fine step 0.
void GetFineTbCtrlRatio(float* ratio);
// Switches equivalent-time sampling in or out as the settings require; the
// real-time acquisition needs nothing.
void Acq_SyncEqualAcq();
// The window time-base id remembered across a default setup.
void SavTmpWinTb();
int GetTmpWinTb();
// Smallest pulse width, over-time and slope time: 20 ns, 24 ns at 125 MSa/s.
void LimitPulseOverTime();

// Zoom frame: direction 0 right, 1 left, 2 centre; single moves one step.
void CtrlMajorWinFrameMove(int direction, int single);
float GetMinorWinMoveStep();

// Time/div knob: 0 a right turn (faster), 1 a left turn (slower).
void DoKeyToModifyTimeBase(int direction);
void DoLimitTurnTimeBase(int direction);
void AdjustTimeBasePro(int direction);
void ModifyTbInYTMode(int direction);
void DoCoastCountTimeBase(int direction);
void DoFineCountTimeBase(int direction);
void ChangeTbWhenDoubleWin(int direction);
void ChangeMinorTbWhenDoubleWin(int direction);
// The fine step maximum of window time-base id: 60 for multiples of 3, else 50.
int Key_FineTbMax(int windowId);

// The one-shot flags of the fine time-base option: fine 1 switches to fine
// steps, 0 back to coarse ones.
void Key_SetTbGotoFineAdjust(int fine);
int Key_GetTbGotoFineAdjustFlag();
int Key_GetTbGotoCoastAdjustFlag();
