#include "opt/key_swap_trig.h"

// The trigger stays with the channel it is on and no frame is kept for the
// mode: the display shows the frames as they are acquired.
void ProcTrigSwap() {}
ChsWave* GetSwapDispCHSAddr() { return nullptr; }
int Key_CheckSwapTrigSrcChange() { return 0; }
int Key_ChkSwapTrigWavDisp() { return 0; }
void Key_UnitSwapTrigSavChs() {}
