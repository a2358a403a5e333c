// The record and playback pages: the mode switch (off, record, playback,
// storage), the record and playback parameters through the multi-purpose
// knob, and the start and stop of the record and playback workers.
#pragma once

struct KeyEvent;

void link_key_wave_record_menu(KeyEvent* table);

// Playback begun on one of its pages, once the record and play workers were
// told to end: pass/fail off with its counts cleared, the recorded channel
// alone, the instrument stopped and the first frame drawn, frame by frame.
void EnterWaveRecordPlay(int page);

void DoKeyOption1InMenuWaveRecordClose();
void DoKeyOption1InMenuWaveRecordRec();
void DoKeyOption2InMenuWaveRecordRec();
void DoKeyOption3InMenuWaveRecordRec();
void DoKeyOption4InMenuWaveRecordRec();
void DoKeyOption5InMenuWaveRecordRec();
void DoKeyOption6InMenuWaveRecordRec();
void DoKeyOption1InMenuWaveRecordPlayPage1();
void DoKeyOption2InMenuWaveRecordPlayPage1();
void DoKeyOption3InMenuWaveRecordPlayPage1();
void DoKeyOption4InMenuWaveRecordPlayPage1();
void DoKeyOption5InMenuWaveRecordPlayPage1();
void DoKeyOption6InMenuWaveRecordPlayPage1();
void DoKeyOption3InMenuWaveRecordPlayPage2();
void DoKeyOption4InMenuWaveRecordPlayPage2();
void DoKeyOption5InMenuWaveRecordPlayPage2();
void DoKeyOption6InMenuWaveRecordPlayPage2();
void DoKeyOption1InMenuWaveRecordStorage();
void DoKeyOption2InMenuWaveRecordStorage();
void DoKeyOption3InMenuWaveRecordStorage();
void DoKeyOption4InMenuWaveRecordStorage();
