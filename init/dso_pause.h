// Pause and continue of acquisition and display, nestable through a 100-deep
// stack of saved states. Only the outermost try-pair actually stops and restarts.
//
// Every operation runs under one pause lock. A whole pair of one thread is kept
// apart from the pairs of other threads by a pause session (PauseSession below):
// the thread that holds the session does its pauses, continues and everything in
// between without another thread's pause or continue landing in the middle.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int PAUSE_STACK_DEPTH = 100;

void PauseSysAcq_Org();
void PauseSysAcq();
void ContinueSysAcq();
void TryPauseSysAcq();
void TryContinueSysAcq();
int CheckAcqState();   // 0 running, 1 paused
void SetAcqState(int s);

void InitQAcqState();
int CheckQAcqStateFull();
int CheckQAcqStateEmpty();
void PushQAcqState();
int PopQAcqState();
int PauseStack_Count();
int PauseStack_Entry(int i);   // -1 outside 0 .. count-1

void PauseScanKey();
void ContinueScanKey();

// Pause session: recursive per thread; threads created by the holder while it holds
// the session act within it (a worker the holder waits for must not wait for it).
// Waiting gives up when the waiting thread is asked to stop or after a time limit
// (then the caller goes on with its single operations serialised only).
// Order: after the key mutex, before the display mutex.
int PauseSession_Enter();        // 1 entered (or already inside), 0 gave up
int PauseSession_TryEnter();     // no waiting: 1 entered, 0 someone else holds it
void PauseSession_Leave();
int PauseSession_HeldBySelf();
// Called by the thread wrappers for a new thread; the holder's children share it.
void PauseSession_AdoptParent(uint64_t parentToken);
uint64_t PauseSession_TokenOfSelf();

class PauseSession {
public:
    PauseSession() : m_entered(PauseSession_Enter() != 0) {}
    ~PauseSession() { if (m_entered) PauseSession_Leave(); }
    PauseSession(const PauseSession&) = delete;
    PauseSession& operator=(const PauseSession&) = delete;
    bool entered() const { return m_entered; }
private:
    bool m_entered;
};
