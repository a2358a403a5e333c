// The panel's long operations: automatic setup, self-calibration and the
// creation of TDC tables. Each runs inside one key dispatch: it saves what it
// must give back, stops the threads that would disturb it (cooperatively,
// each join bounded), runs its worker, reads the key device directly for its
// abort key, and at the end restores, re-creates the stopped threads and
// redraws.
#pragma once

struct KeyEvent;

// The AUTOSET key's slot.
void link_key_launch(KeyEvent* table);

// AUTOSET: single window, autoset kind 2, then DoAutoSet.
void DoKeyAutoset();
// One automatic setup; F5 aborts it and brings the previous setup back.
// 1 finished, 0 aborted or failed.
int DoAutoSet();

// The self-calibration from the utility page: F4 aborts it; an abort or an
// error puts the previous calibration record back (its file is untouched).
// 1 finished, 0 aborted, -1 failed.
int AutoCheck();
// 1 when the last self-calibration ended with an error (the result window says so).
int AutoCheck_LastFailed();

// The self-calibration's text windows.
inline constexpr int SELFCAL_WIN_START = 6, SELFCAL_WIN_PROGRESS = 7, SELFCAL_WIN_RESULT = 8,
                     SELFCAL_WIN_ABORTED = 9;

// Time limits, in milliseconds.
inline constexpr int LAUNCH_JOIN_LIMIT_MS = 3000;       // each thread join
inline constexpr int LAUNCH_RESTART_JOINS = 4;          // further joins before a thread is started again
inline constexpr int AUTOSET_RUN_LIMIT_MS = 60000;       // a whole automatic setup
inline constexpr int SELFCAL_RUN_LIMIT_MS = 1800000;     // a whole self-calibration
