// What the test's alternate-trigger module answers and whom it tells.
#pragma once

#include <atomic>

struct ChsWave;

namespace fake {
extern void (*g_onProcTrigSwap)();            // called by ProcTrigSwap
extern ChsWave* g_swapDispChs;                // GetSwapDispCHSAddr
extern std::atomic<int> g_swapTrigSrcChange;  // Key_CheckSwapTrigSrcChange
extern std::atomic<int> g_swapTrigWavDisp;    // Key_ChkSwapTrigWavDisp
extern void (*g_onUnitSwapTrigSavChs)();      // called by Key_UnitSwapTrigSavChs
}  // namespace fake
