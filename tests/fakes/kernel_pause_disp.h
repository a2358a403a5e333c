// Whom the test's stop-mode redraw tells.
#pragma once

namespace fake {
extern void (*g_onForceFlushWaveArea)();  // called by ForceFlushWaveArea
extern void (*g_onDoPauseModeWaveDisp)();  // called by DoPauseModeWaveDisp
}  // namespace fake
