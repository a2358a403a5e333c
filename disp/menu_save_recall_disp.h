// Save and recall pages: the top page, setups (internal slots or the USB disk),
// reference waveforms, CSV files, pass/fail rules, waveform files and recordings.
#pragma once

struct MenuShowEvent;

// Stores this area's page builders in the menu sub-table.
void link_menu_save_recall_disp(MenuShowEvent* table);

void Menu_ShowSaveRecall();
void Menu_ShowSaveRecallSetup();
void Menu_ShowSaveRecallWave();
void Menu_ShowSaveRecallCSV();
void Menu_ShowSaveRegular();
void Menu_ShowSaveWave();
void Menu_ShowSaveWavePage2();
void Menu_ShowSaveRecallRecord();
