// The panel buttons that open their pages (ACQUIRE, DISPLAY, HORIZ, UTILITY,
// MEASURE, CURSOR), RUN/STOP, SINGLE, FORCE and SET TO 50%.
#pragma once

struct KeyEvent;

void link_key_panel_buttons(KeyEvent* table);

void DoKeyAcq();
void DoKeyDisplay();
void DoKeyHoriz();
void DoKeyUtility();
void DoKeyMeasure();
void DoKeyCursor();
void DoKeyForce_trig();
void DoKeySingle_trig();
void DoKeySet_trig_50p();
void DoKeyRun_stop();
// The single-acquisition flag: set by SINGLE, cleared by ExitSingleAcq.
void SetSingleAcqFlag();
void ClrSingleAcqFlag();
int CheckSingleAcq();
// After the single frame (acquisition thread) or from RUN/STOP: back to normal acquisition.
void ExitSingleAcq();
