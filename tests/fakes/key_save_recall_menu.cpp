// The save and recall menus for tests that watch the stop of the instrument:
// linked in place of opt/key_save_recall_menu.cpp (tests/fakes/README.md).
#include "fakes/key_save_recall_menu.h"

#include "opt/key_save_recall_menu.h"

namespace fake {
void (*g_onStopWaveRun)() = nullptr;
}  // namespace fake

void SyncCSVFileListDis() {}
void StopWaveRun()
{
    if (fake::g_onStopWaveRun) fake::g_onStopWaveRun();
}
