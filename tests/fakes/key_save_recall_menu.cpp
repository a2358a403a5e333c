// The save and recall menus for tests that watch the stop of the instrument:
// linked in place of opt/key_save_recall_menu.cpp (tests/fakes/README.md).
// The pages have no handlers; no file list is ever open.
#include "fakes/key_save_recall_menu.h"

#include "opt/key_save_recall_menu.h"

namespace fake {
void (*g_onStopWaveRun)() = nullptr;
}  // namespace fake

void link_key_save_recall_menu(KeyEvent*) {}
void DoKeySavRecall() {}
void Ctrl_SaveRecall() {}
void CtrlShowRefWave() {}
void SyncCSVFileListDis() {}
void StopWaveRun()
{
    if (fake::g_onStopWaveRun) fake::g_onStopWaveRun();
}
