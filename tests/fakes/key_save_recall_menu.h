// Whom the test's save and recall menus tell.
#pragma once

namespace fake {
extern void (*g_onStopWaveRun)();  // called by StopWaveRun
}  // namespace fake
