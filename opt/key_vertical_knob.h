// The vertical knobs: CH1 and CH2 position (turn and push) and volts/div
// (coarse and fine steps, the FFT scale), the bandwidth limit kept in step
// with the volts/div, and the fine ratio the DAC calculations read.
#pragma once

#include <array>

struct DataItem;
struct KeyEvent;

void link_key_vertical_knob(KeyEvent* table);

inline constexpr std::array<int, 11> iFineCountStep{75, 50, 50, 75, 50, 50, 75, 50, 50, 75, 50};
void DoKeyCh1VerticVoltTurnRight();
void DoKeyCh1VerticVoltTurnLeft();
void DoKeyCh2VerticVoltTurnRight();
void DoKeyCh2VerticVoltTurnLeft();
void DoKeyPushknob_ch1_vertic_volt();
void DoKeyPushknob_ch2_vertic_volt();
void DoKeyCh1_volt_base_turn_right();
void DoKeyCh1_volt_base_turn_left();
void DoKeyCh2_volt_base_turn_right();
void DoKeyCh2_volt_base_turn_left();
void DoKeyChVertciVoltTurn(int ch, int direction);  // 0 right, 1 left, 2 push
void DoKeyToModifyChannelVoltBase(int ch, int direction);
// Back to coarse adjustment: a fine volts/div in effect becomes the coarse
// value of its range (acquisition paused and restarted).
void Key_SnapToCoarseVoltBase(int ch);
void DoCoastCountVoltBase(int ch, int direction);
void DoFineCountVoltBase(int ch, int direction);
void DoFFTDbCountBase(int ch, int direction);
void BwLimitWhenVbChange(int ch);
void ChangeI32Dat(DataItem* item, int direction, int count, int value);
// f := coarse volts/div / current volts/div of channel ch; 1.0 on a coarse value,
// at the lowest range and for any other channel.
void GetFineDivCtrlRatio(int ch, float& f);
// The remembered FFT volts ids of both sources become their channels' coarse
// volts/div ids; with the volts scale the source's id becomes the FFT scale.
void init_fft_volt_base_param();
// The FFT scale id remembered for source ch: dB (db set) or volts.
int Key_GetFftScaleId(int ch, int db);

// Writes channel ch's offset DAC from its position.
void Key_WriteChOffsetDac(int ch);

// The one-shot flags the next volts/div step reads and clears: fine (1) or
// coarse (0) adjustment was just switched on.
void Key_SetGotoFineAdjust(int fine);
int Key_GetGotoFineAdjustFlag();
int Key_GetGotoCoastAdjustFlag();
// The math trace's position (0 up, 1 down, 2 to the centre).
void DoKeyToModifyMathChannelVerticVolt(int direction);
