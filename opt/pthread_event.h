// Threads of the firmware: the creation wrappers, the process-wide mutexes,
// cooperative stop of threads, and the four long-running thread bodies.
//
// Lock order, outermost first: key mutex, pause session (init/dso_pause.h),
// display mutex, frame-stack mutex, averaging mutex, pool mutex. The job-queue
// mutex, the timer lock and the update mutex are leaves.
//
// No thread is ever cancelled asynchronously. A stop request is a flag that the
// thread sees at its loop points, in USleep and in Pth_LockUnlessStopped; the
// thread leaves its loop, releases what it holds and ends; the requester joins it.
#pragma once

#include <cstdint>
#include <string>
#include <pthread.h>

#include "opt/mem_manage.h"

// Thread handles, one word each (0 = none).
struct PthRecord {
    pthread_t keyThread = 0;
    pthread_t dispThread = 0;
    pthread_t acqThread = 0;
    pthread_t autoChkThread = 0;
    pthread_t autoSetThread = 0;
    pthread_t pcThread = 0;
    pthread_t updateThread = 0;
    pthread_t autoPlayThread = 0;
    pthread_t videoThread = 0;
};

using PthRoutine = void* (*)(void*);

// A handle word of the thread record read or written whole: start-up writes
// the handles while the threads it created already run and read them.
inline pthread_t Pth_LoadHandle(const pthread_t& word) { return __atomic_load_n(&word, __ATOMIC_ACQUIRE); }
inline void Pth_StoreHandle(pthread_t& word, pthread_t handle) { __atomic_store_n(&word, handle, __ATOMIC_RELEASE); }

// Joinable thread running routine(nullptr); 0 when it could not be created
// ("create pthread error!!!!" and the system's reason on the console). Sleeps 10 ms.
pthread_t CreatPthread(PthRoutine routine);
pthread_t CreatPthreadByDetached(PthRoutine routine);
int LockPthreadMutex(pthread_mutex_t* mutex);
int UnlockPthreadMutex(pthread_mutex_t* mutex);
// Sleeps; a thread asked to stop wakes at once. Returns 0.
int USleep(unsigned int microseconds);
// The acquisition's run state (paused, stopped, single, roll) changed: wakes
// the acquisition thread's wait. Pth_RunStateChanges counts the changes; read
// it before looking at the state, then Pth_WaitRunStateChange(seen, us) sleeps
// at most `us`, returning early at a later change or a stop request.
void Pth_NotifyRunState();
std::uint64_t Pth_RunStateChanges();
void Pth_WaitRunStateChange(std::uint64_t seen, unsigned int microseconds);

// Cooperative stop. Pth_CancelPth: 0 for handle 0, else asks the thread to stop
// and joins it (the join's result; EDEADLK for the calling thread itself).
int Pth_CancelPth(pthread_t thread);
// As Pth_CancelPth, but waits at most timeoutMs for the thread to end:
// ETIMEDOUT when it is still running (it stays asked to stop; call again to join it).
int Pth_StopAndJoin(pthread_t thread, int timeoutMs);
// Asks a detached thread to stop and sleeps 10 us; an ended thread is left alone.
int Pth_CancelPthByDetached(pthread_t thread);
void Pth_RequestStop(pthread_t thread);
// 1 when the calling thread has been asked to stop.
int Pth_StopRequested();
// Locks unless the calling thread is asked to stop while it waits: 0 locked,
// ECANCELED not locked. Threads use it for locks held by someone who may join them.
int Pth_LockUnlessStopped(pthread_mutex_t* mutex);
// The thread record the threads write their handles into: the group record's
// unless a test sets another (null: back to the group record's).
PthRecord* Pth_GetRecord();
void Pth_SetRecord(PthRecord* record);
// Threads created through the wrappers that are still running.
int Pth_LiveCount();

// The mutexes of the thread module (error-checking: an unlock by a thread that
// does not hold the mutex fails instead of releasing it).
void Pthread_Init();
int LockAutoDispMutex();
// The display mutex for worker threads: 0 locked, ECANCELED when asked to stop meanwhile.
int LockAutoDispMutexUnlessStopped();
int TryLockAutoDispMutex();  // 0 taken, EBUSY held by another thread (or this one)
int UnlockAutoDispMutex();
int LockAutoAcqMutex();
int UnlockAutoAcqMutex();
int LockAutoUpdateMutex();
int UnlockAutoUpdateMutex();
pthread_mutex_t* Pth_AutoDispMutex();

// Key thread: the tick counter, the auto-save countdown and one tick's work.
int GetNewKeyOnCnt();
void DecNewKeyOnCnt();
void SetNewKeyOnCnt(int n);
int Kernel_GetStepCounter();
void Kernel_SetStepCounter(int n);
// One key-thread tick without its 10 ms sleep (tests drive time through it).
void Kernel_KeyTick();
// One display pass without its sleep.
void Kernel_DispPass();
// "<begun> <done> <key> <keys>": the display passes begun and done, the
// passes done when the last panel key's handler let the display go, and the
// keys handled (the board's display probe); Kernel_NoteKeyPass records the
// last two, under the display mutex.
std::string Kernel_DispPassReport();
void Kernel_NoteKeyPass();
// One acquisition-loop step (including its waits).
void Kernel_AcqStep();
// The longest the acquisition thread waits for a frame, and while paused or
// stopped for a run-state change, before it looks again (the notifications
// and stop requests end the waits sooner).
inline constexpr unsigned int ACQ_FRAME_WAIT_LIMIT_US = 10000;
inline constexpr unsigned int ACQ_RUN_STATE_WAIT_LIMIT_US = 50000;
// The display thread's held newest frame (for redraws while stopped).
ChsWave* Kernel_GetDispHeldChs();
// The display thread's state back to its start (pass parity, held sets).
void Kernel_ResetDispState();

// Refresh interval of the display thread, in microseconds.
int Sync_AutoDispInterval();
int Sync_GetAutoDispInterval();

// Set by the pass/fail test when the instrument must stop; the display thread acts on it.
extern int pauseSysFlag;

// The thread bodies: each ignores its argument and runs until asked to stop.
void* pth_scan_keyboard(void*);
void* pth_do_disp(void*);
void* pth_auto_acq(void*);
void* pth_pc_uart(void*);
