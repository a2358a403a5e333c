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

// Time limits, in milliseconds.
inline constexpr int LAUNCH_JOIN_LIMIT_MS = 3000;       // each thread join
inline constexpr int LAUNCH_RESTART_JOINS = 4;          // further joins before a thread is started again
inline constexpr int AUTOSET_RUN_LIMIT_MS = 60000;       // a whole automatic setup
