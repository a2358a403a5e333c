// The record and playback pages: the mode switch (off, record, playback,
// storage) and the record, playback and storage parameters.
#pragma once

struct MenuShowEvent;

// Stores this area's page builders in the menu sub-table.
void link_menu_wave_record_disp(MenuShowEvent* table);

void Menu_ShowWaveRecordClose();
void Menu_ShowWaveRecordRec();
void Menu_ShowWaveRecordPlayPage1();
void Menu_ShowWaveRecordPlayPage2();
void Menu_ShowWaveRecordStorage();
