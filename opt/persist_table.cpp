#include "opt/persist_table.h"

#include "opt/wave_disp_event.h"

// Nothing is stored: each pass draws its frames over what the window holds,
// which the display buffer keeps between passes while persistence is on.
void Q_WaveInQ5(const DispFrames* frames, const WaveDispParam* param, int, int, int kind)
{
    WDisp_DispCurrWave(frames, param, kind);
}

void Q_WaveInQ5_Infility(const DispFrames* frames, const WaveDispParam* param, int kind)
{
    WDisp_DispCurrWave(frames, param, kind);
}

void Q_ResetPersistQ() {}
