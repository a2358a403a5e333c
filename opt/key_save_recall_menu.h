// Save and recall menus: the file list windows and the stop before a save.
#pragma once

// Closes the CSV or record file list window and redraws its menu item.
void SyncCSVFileListDis();
// Stops the instrument for a save.
void StopWaveRun();
