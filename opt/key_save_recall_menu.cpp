#include "opt/key_save_recall_menu.h"

// No file list window is ever open.
void SyncCSVFileListDis() {}
// The instrument keeps running: no save stops it.
void StopWaveRun() {}
