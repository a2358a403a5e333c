// The panel buttons that open their pages (ACQUIRE, DISPLAY, HORIZ, UTILITY,
// MEASURE, CURSOR, PROBE CHECK, HELP), RUN/STOP, SINGLE, FORCE, SET TO 50%
// and DEFAULT SETUP.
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
// RUN/STOP's steps (stopped: runs, else stops), also for the PC link; under the
// key mutex, a pause session and the display mutex. False while a record plays
// back, which owns the run state; then nothing changes.
bool Key_StopOrRun();
void DoKeyProbe_check();
void DoKeyHelp();
// The factory setup, the setup before the first press kept as the undo.
void DoKeyDefaultset();
// The factory setup (the colour scheme kept), page 25 shown, everything applied.
void SetupSysDefault();
// The single-acquisition flag: set by SINGLE, cleared by ExitSingleAcq.
void SetSingleAcqFlag();
void ClrSingleAcqFlag();
int CheckSingleAcq();
// After the single frame (acquisition thread) or from RUN/STOP: back to normal acquisition.
void ExitSingleAcq();
