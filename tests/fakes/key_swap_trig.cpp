// The alternate-trigger module for tests that watch the hand-over and the
// display record: linked in place of opt/key_swap_trig.cpp (tests/fakes/README.md).
#include "fakes/key_swap_trig.h"

#include "opt/key_swap_trig.h"

namespace fake {
void (*g_onProcTrigSwap)() = nullptr;
ChsWave* g_swapDispChs = nullptr;
std::atomic<int> g_swapTrigSrcChange{0};
std::atomic<int> g_swapTrigWavDisp{0};
void (*g_onUnitSwapTrigSavChs)() = nullptr;
}  // namespace fake

void ProcTrigSwap()
{
    if (fake::g_onProcTrigSwap) fake::g_onProcTrigSwap();
}
ChsWave* GetSwapDispCHSAddr() { return fake::g_swapDispChs; }
int Key_CheckSwapTrigSrcChange() { return fake::g_swapTrigSrcChange; }
int Key_ChkSwapTrigWavDisp() { return fake::g_swapTrigWavDisp; }
void Key_UnitSwapTrigSavChs()
{
    if (fake::g_onUnitSwapTrigSavChs) fake::g_onUnitSwapTrigSavChs();
}

// The rest of the module: nothing is entered, so nothing is saved or shown.
void link_key_swap_trig(KeyEvent*) {}
void EnterSwapTrigMode() {}
void ExitSwapTrigMode() {}
void Key_LeaveSwapTrigForRecall() {}
void SyncSwapTrigParam(int) {}
void SavUnSwapTrigParam() {}
void RetUnSwapTrigParam() {}
void Key_LimitTBWhenEnterSwapTrig() {}
void Key_LimitTBWhenExitSwapTrig() {}
void Key_ExitMathWhenEnterSwapTrig() {}
void SyncCHDispWhenExitSwapTrig() {}
ChsWave* GetSwapSavCHSAddr() { return nullptr; }
void SetSwapTrigWavDispDelayCnt(int) {}
void DecSwapTrigWavDispDelayCnt() {}
void SwapTrigThrowAwayWave() {}
void Key_SwapTrigStoredImage(DsoSetup*) {}
void DoKeySelSwapTrigUnvideoCoup(int, int) {}
void DoKeySelSwapTrigPulsePol(int) {}
void DoKeySelSwapTrigPulseWhen(int) {}
void DoKeySelSwapTrigOverTimePol(int) {}
void DoKeySelSwapTrigVideoSyn(int, int) {}
void CtrlTrigVideoSetLineParamForSwapTrig(int) {}
void CtrlSwapTrigVideoSetLineParam(int) {}
void CtrlAdjustSwapTrigCh2TrigArrow() {}
void DoKey_SelSwapTrigType(int, int) {}
void DoKeyInMenuTrigSwap(int, int) {}
void DoRetToSwapTrigMenu() {}
