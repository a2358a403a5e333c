// The stop-mode redraw for tests that watch the forced redraw: linked in place
// of opt/kernel_pause_disp.cpp (tests/fakes/README.md).
#include "fakes/kernel_pause_disp.h"

#include <atomic>

#include "opt/kernel_pause_disp.h"
#include "opt/mult_frames_manage.h"

namespace fake {
// Plain pointers, not atomics: set them before other threads can reach the calls below. Null means
// the call does nothing.
void (*g_onForceFlushWaveArea)() = nullptr;
void (*g_onDoPauseModeWaveDisp)() = nullptr;
}  // namespace fake

namespace {
MultFrames s_PauseMult{};
std::atomic<MultFrames*> s_prev{nullptr};
std::atomic<int> s_pauseMode{0};
}  // namespace

// The stack is static, so the pointer stays valid for the whole run, but InitPauseMultWaveDisp
// must run before its frames are used.
MultFrames* Kernel_GetPauseMult() { return &s_PauseMult; }
void InitPauseMultWaveDisp() { InitMultFramesManage(&s_PauseMult, 10); }
int Disp_SyncChOnOff() { return 2; }
int SaveWaveDataInStopMode() { return 0; }
int RecallWaveDataInStopMode() { return 0; }
void ClearWaveDataInStopMode() {}
void DoPauseModeWaveDisp()
{
    if (fake::g_onDoPauseModeWaveDisp) fake::g_onDoPauseModeWaveDisp();
}
int ForceShowWaveArea() { return 0; }
void NoteWaveAreaSetUp() {}
void ForceFlushWaveArea()
{
    if (fake::g_onForceFlushWaveArea) fake::g_onForceFlushWaveArea();
}
bool CheckWaveAreaIsHeld() { return false; }
int FlushWaveAreaInStopMode() { return 0; }
void RedrawHeldFrameInStopMode() {}
// Keeps the pointer, not a copy, so the stack must outlive the recall. Until the first save the
// recall gives null.
void SavPreWaveDispMult(MultFrames* stack) { s_prev = stack; }
MultFrames* RecallPreWaveDispMult() { return s_prev; }
// The mode is really kept, so enable, disable and check agree with each other; repeated enables do
// not add up.
void EnableDispWaveIsPauseMode() { s_pauseMode = 1; }
void DisableDispWaveIsPauseMode() { s_pauseMode = 0; }
int CheckDispWaveIsPauseMode() { return s_pauseMode; }
