// The kernel's measurement refresh: the key thread's periodic recompute and
// redraw of the measurement page (or of the automatic-setup result), and the
// stop-mode recompute after RUN/STOP and after a single acquisition.
#pragma once

// Every 25 key ticks while the run state is 2, 3 or 4.
void Kernel_SyncMeasureDisp();
// Also while stopped: all measurements of both channels from the shown frame.
void ForceSyncMeasureDispInStopMode();
