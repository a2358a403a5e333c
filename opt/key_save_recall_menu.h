// Save and recall menus: the top page, setups (internal slots or the USB
// disk), reference waveforms A and B, CSV files and pass/fail rules, the
// SAVE/RECALL key, and the helpers that close the file lists and stop the
// instrument for a recall.
#pragma once

struct KeyEvent;

// Fills the SAVE/RECALL key and the option slots of pages 47, 18, 19, 48, 49.
void link_key_save_recall_menu(KeyEvent* table);

void DoKeySavRecall();
// The medium switch of the save pages: selects the page's save kind and opens
// its USB file list, or closes the list for the internal memory.
void Ctrl_SaveRecall();
// Shows reference A or B (DsoSetup.waveSavRef) when its file exists.
void CtrlShowRefWave();
// Closes the CSV or record file list window and redraws its menu item.
void SyncCSVFileListDis();
// Closes a text window and stops the instrument (for a recall).
void StopWaveRun();
