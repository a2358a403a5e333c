// The horizontal knobs: the fine time-base ratio the horizontal processing
// reads, the equivalent-time resync after a time-base change, and the window
// time-base id remembered across a default setup.
#pragma once

// Window time base's time/div at fine step 0 divided by its time/div at the
// current fine step (1.0 at fine step 0).
void GetFineTbCtrlRatio(float* ratio);

// Switches equivalent-time sampling in or out as the settings require; the
// real-time acquisition needs nothing.
void Acq_SyncEqualAcq();

void SavTmpWinTb();
int GetTmpWinTb();
