// Alternate triggering: the hand-over of the trigger between CH1 and CH2 and
// the two-channel frame the display keeps while the mode is on.
#pragma once

struct ChsWave;

// Hands the trigger to the other channel.
void ProcTrigSwap();
// The display record of the mode (null while it holds no frame).
ChsWave* GetSwapDispCHSAddr();
// 1 once after the channel in turn changed.
int Key_CheckSwapTrigSrcChange();
// 1 when the display record may be shown again.
int Key_ChkSwapTrigWavDisp();
// Merges the newest frame into the mode's two-channel frame.
void Key_UnitSwapTrigSavChs();
