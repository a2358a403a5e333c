// Averaging of frames.
#pragma once

// Restarts averaging when it is on. Frames are not averaged, so averaging is
// never on: it records the call and returns 0.
int Sync_FlushAvgOpt();
