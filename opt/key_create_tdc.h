// The hidden factory function that measures a new TDC table from the panel:
// with the creation mode on (the marker file at start-up) the fourth TRIG or
// F7 within a second opens it. It runs in the key thread: it stops the
// acquisition thread (cooperatively, each join bounded), acquires the frames
// itself, reads the key device directly for its keys, and at the end
// restarts the acquisition thread. Every wait has a time limit.
#pragma once

// Nothing unless the creation mode is on; otherwise timers off, the single
// window, then Key_CreateNewTdc.
void EnterCreateTdc();
// The creation: F0 quits, F1 goes on, F3 deletes the marker file; a wrong
// set-up ends with "TDC Setup Error!". While it measures, F0 abandons the
// measurement and leaves the table file and the table in use as they were.
// 1 when a table was written, 0 otherwise.
int Key_CreateNewTdc();
// 1 when the instrument is set up for a table (window time base id 1, CH1
// shown, CH2 off, CH1 the triggered source) and *kind the table kind of the
// trigger type (edge 0, pulse 1, slope 2, over-time 3; video refused).
int CheckCreateTdcSetup(int* kind);
// The first window, titled for the clock (1: 1 GSa/s, 0: 800 MSa/s).
void FlushTdcWin(int clock);

// Time limits, in milliseconds.
inline constexpr int TDC_KEY_WAIT_LIMIT_MS = 120000;   // the first window's answer
inline constexpr int TDC_MEASURE_LIMIT_MS = 600000;    // the whole measurement
inline constexpr int TDC_JOIN_LIMIT_MS = 3000;         // the acquisition thread's join
inline constexpr int TDC_RESTART_JOINS = 4;            // further joins before it is started again
