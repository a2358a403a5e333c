// The video menu for tests that watch the hand-over to the player: linked in
// place of opt/key_video_menu.cpp (tests/fakes/README.md).
#include "fakes/key_video_menu.h"

#include "opt/key_video_menu.h"

namespace fake {
void (*g_onExitScopeStatus)() = nullptr;
}  // namespace fake

void link_key_video_menu(KeyEvent*) {}
void ExitScopeStatus()
{
    if (fake::g_onExitScopeStatus) fake::g_onExitScopeStatus();
}
void EnterScopeStatus() {}
void SynRecordWhenEnterOtherFun() {}
