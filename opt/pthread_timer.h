// Deadline timers: one service thread runs each timer's job when its deadline
// comes. A timer of a kind replaces the pending one of that kind; cancelling only
// forgets the pending job, it never touches a thread. Jobs run inside a pause
// session with no other lock held, and a job replaced or cancelled after it fell
// due but before it ran does not run.
#pragma once

#include <cstdint>

enum TimerKind : int {
    TIMER_MSG_5S = 0,          // hide a message
    TIMER_TRIG_LINE_5S,        // hide the trigger-level line
    TIMER_SLOPE_CURSOR_5S,     // hide the slope-trigger cursors
    TIMER_SWAP_CH1_LINE_5S,    // hide the CH1 line of alternate triggering
    TIMER_SWAP_CH2_LINE_5S,    // hide the CH2 line of alternate triggering
    TIMER_THROW_DELAY,         // frames thrown away after a setting change, then continue
    TIMER_THROW_SWAP,          // the same after an alternate-trigger channel swap
    TIMER_KIND_COUNT
};

inline constexpr uint32_t TIMER_5S_US = 5000000;

using TimerJob = void (*)();

// 0 started; -1 for a kind outside the table or no job.
int Timer_Start(int kind, uint32_t delayMicroseconds, TimerJob job);
// Starts it and waits until it has run (1), or was replaced, cancelled or the
// caller asked to stop (0). Its job acts within the caller's pause session.
int Timer_RunAndWait(int kind, uint32_t delayMicroseconds, TimerJob job);
void Timer_Cancel(int kind);
int Timer_IsPending(int kind);
// Jobs run so far (all kinds), for waiting in tests without sleeping blindly.
uint64_t Timer_RunCount();
// Cancels every pending timer and ends the service thread (it starts again on demand).
void Timer_Shutdown();
// The two throw-away kinds, as every pause cancels them.
void Timer_CancelThrowAway();
// For a job that redraws the wave area: true with the display mutex taken (the
// job releases it with UnlockAutoDispMutex). A key handler may hold it while it
// waits for this timer thread, so it is never waited for: when busy, the job is
// started again a moment later and false is returned.
bool Timer_TakeDisplayOrRetry(int kind, TimerJob job);
// The throw-away jobs: the FIFO cleared (and the trigger-frequency gate back to
// id 0), then acquisition continues. The starters wait for them: 10 ms after a
// setting change, 500 ms after an alternate-trigger swap; 1 when it ran.
void DoDelayThrowWave();
void DoSwapTrigThrowWave();
int Pth_DelayThrowWave();
int Pth_SwapTrigThrowWave();
