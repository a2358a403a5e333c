#include "opt/kernel_pause_disp.h"

#include <atomic>

#include "init/dso.h"
#include "opt/mult_frames_manage.h"

namespace {
MultFrames s_PauseMult{};
// Written by the display thread, read by key handlers.
std::atomic<MultFrames*> pPreWaveDispMult{nullptr};
std::atomic<int> m_IsPauseDispWave{0};
}  // namespace

MultFrames* Kernel_GetPauseMult() { return &s_PauseMult; }

// The held frame is not processed again: the wave area keeps what the last
// display pass drew until the next one.
void DoPauseModeWaveDisp() {}
int ForceShowWaveArea() { return 0; }
void ForceFlushWaveArea() {}

int FlushWaveAreaInStopMode()
{
    if (CheckSysStateIsStop() || Dso_GetRunState() == RUN_STATE_READY) ForceFlushWaveArea();
    return 0;
}

void SavPreWaveDispMult(MultFrames* stack) { pPreWaveDispMult = stack; }
MultFrames* RecallPreWaveDispMult() { return pPreWaveDispMult; }

void EnableDispWaveIsPauseMode() { m_IsPauseDispWave = 1; }
void DisableDispWaveIsPauseMode() { m_IsPauseDispWave = 0; }
int CheckDispWaveIsPauseMode() { return m_IsPauseDispWave; }
