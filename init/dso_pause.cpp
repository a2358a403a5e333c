/*
 * Stops and restarts acquisition, and lets one thread at a time claim a pause session around
 * longer work. Plain pause and continue set the run state outright and empty the stack of saved
 * states, while the try pair pushes the state found and later pops it, so pauses nest. State
 * changes made by these calls happen under the frame-stack mutex, with the stack's own lock taken
 * inside it. The session is separate bookkeeping: claiming it neither pauses nor resumes anything.
 */
#include "init/dso_pause.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "init/dso.h"
#include "opt/kernel_flags.h"
#include "opt/mult_frames_manage.h"
#include "opt/key_event.h"
#include "opt/pthread_event.h"
#include "opt/pthread_timer.h"

namespace {
// 1 means paused and 0 running; TryPauseSysAcq pauses on any value other than 1.
std::atomic<int> m_bAcqState{0};
// The pause stack: 100 saved states and their count. Guarded by m_stackLock,
// a leaf; the operations themselves are serialised by the frame-stack mutex.
std::array<int, PAUSE_STACK_DEPTH + 1> m_qAcqState{};
std::mutex m_stackLock;

// The count sits in the array's extra last element, behind the 100 states.
int& count_word() { return m_qAcqState[PAUSE_STACK_DEPTH]; }

void push_locked(int state)
{
    // With 100 entries the count drops to 99, slot 99 is overwritten and the count returns to 100.
    if (count_word() >= PAUSE_STACK_DEPTH) count_word() -= 1;  // full: the top entry gives way
    if (count_word() < 0) count_word() = 0;
    m_qAcqState[static_cast<std::size_t>(count_word())] = state;
    count_word() += 1;
}

int pop_locked()
{
    if (count_word() <= 0) {
        count_word() = 0;
        return 1;  // as if paused: an unmatched continue never resumes
    }
    count_word() -= 1;
    return m_qAcqState[static_cast<std::size_t>(count_word())];
}

// Pause under the frame-stack mutex. The state is set there too, so a try-pause
// of another thread in the same instant sees "paused" and nests.
void pause_locked()
{
    const int reason = Dso_GetBusyReason();
    // These busy reasons outlive a pause; any other value becomes BUSY_PAUSED.
    const bool keep = reason == 1 || reason == 2 || reason == 4 || reason == 6 || reason == 7;
    if (!keep) Dso_SetBusyReason(BUSY_PAUSED);
    Timer_CancelThrowAway();
    CancelAutoAcq();
    CancelAutoDisp();
    m_bAcqState = 1;
    Pth_NotifyRunState();
}

void continue_locked()
{
    Dso_SetBusyReason(0);
    m_bAcqState = 0;
    EnableAutoAcq();
    Pth_NotifyRunState();
    // Resuming forgets all outstanding nested pauses, so a try-continue that follows finds an
    // empty stack and does nothing.
    std::lock_guard lock(m_stackLock);
    count_word() = 0;
}

// ---- pause session ----
constexpr auto SESSION_WAIT_LIMIT = std::chrono::seconds(2);
// Guards the owner and its depth; the thread_local values below need no lock.
std::mutex m_sessLock;
std::condition_variable m_sessCv;
uint64_t m_sessOwner = 0;
int m_sessDepth = 0;
// Tokens start at 1 because 0 stands for a free session, an unassigned thread or no parent.
std::atomic<uint64_t> m_nextToken{1};
thread_local uint64_t t_token = 0;
thread_local uint64_t t_parentToken = 0;
thread_local int t_memberDepth = 0;

uint64_t self_token()
{
    if (t_token == 0) t_token = m_nextToken.fetch_add(1);
    return t_token;
}
}  // namespace

// Unlike PauseSysAcq, keeps the saved states, so an earlier try-pause can still be matched.
void PauseSysAcq_Org()
{
    {
        // The inner scope releases the frame-stack mutex before the sleep.
        MultRamScope lock;
        pause_locked();
    }
    USleep(100);
}

void PauseSysAcq()
{
    {
        MultRamScope lock;
        pause_locked();
        std::lock_guard stack(m_stackLock);
        count_word() = 0;
    }
    USleep(100);
}

void ContinueSysAcq()
{
    MultRamScope lock;
    continue_locked();
}

// From running, two nested calls push 0 and then 1, and only the first pauses. The matching
// continues pop 1, which changes nothing, and then 0, which resumes.
void TryPauseSysAcq()
{
    bool paused_now = false;
    {
        MultRamScope lock;
        const int state = m_bAcqState.load();
        {
            std::lock_guard stack(m_stackLock);
            push_locked(state);
        }
        if (state != 1) {
            pause_locked();
            paused_now = true;
        }
    }
    if (paused_now) USleep(100);
}

void TryContinueSysAcq()
{
    MultRamScope lock;
    int saved;
    {
        // This scope must end before continue_locked, which takes the same non-recursive mutex.
        std::lock_guard stack(m_stackLock);
        if (count_word() <= 0) return;
        saved = pop_locked();
    }
    if (saved == 0) continue_locked();
}

int CheckAcqState() { return m_bAcqState.load(); }
// Sets the state and notifies, leaving the saved states and the busy reason alone.
void SetAcqState(int s)
{
    m_bAcqState = s;
    Pth_NotifyRunState();
}

void InitQAcqState()
{
    std::lock_guard stack(m_stackLock);
    count_word() = 0;
}

int CheckQAcqStateFull()
{
    std::lock_guard stack(m_stackLock);
    return count_word() >= PAUSE_STACK_DEPTH ? 1 : 0;
}

int CheckQAcqStateEmpty()
{
    std::lock_guard stack(m_stackLock);
    return count_word() <= 0 ? 1 : 0;
}

void PushQAcqState()
{
    const int state = m_bAcqState.load();
    std::lock_guard stack(m_stackLock);
    push_locked(state);
}

int PopQAcqState()
{
    std::lock_guard stack(m_stackLock);
    return pop_locked();
}

int PauseStack_Count()
{
    std::lock_guard stack(m_stackLock);
    return count_word();
}

// Gives -1 for an index outside the saved entries; index 0 is the oldest.
int PauseStack_Entry(int i)
{
    std::lock_guard stack(m_stackLock);
    if (i < 0 || i >= count_word() || i >= PAUSE_STACK_DEPTH) return -1;
    return m_qAcqState[static_cast<std::size_t>(i)];
}

void PauseScanKey()
{
    LockKeyOnMutex();
    CancelScanKeyboard();
    UnlockKeyOnMutex();
}

void ContinueScanKey()
{
    LockKeyOnMutex();
    EnableScanKeyboard();
    UnlockKeyOnMutex();
}

namespace {

// With m_sessLock held: takes the session when it is free, this thread's
// already, or its parent's (a worker of the holder acts inside its session).
bool claim_session_locked(uint64_t self)
{
    if (m_sessOwner == 0) {
        m_sessOwner = self;
        m_sessDepth = 1;
        return true;
    }
    if (m_sessOwner == self) {
        ++m_sessDepth;
        return true;
    }
    if (t_parentToken != 0 && m_sessOwner == t_parentToken) {
        ++t_memberDepth;
        return true;
    }
    return false;
}

}  // namespace

// Returns 1 once claimed, or 0 on a stop request or after the time limit; a 0 has counted nothing,
// so it needs no matching leave.
int PauseSession_Enter()
{
    const uint64_t self = self_token();
    std::unique_lock lock(m_sessLock);
    const auto deadline = std::chrono::steady_clock::now() + SESSION_WAIT_LIMIT;
    for (;;) {
        if (claim_session_locked(self)) return 1;
        if (Pth_StopRequested()) return 0;
        if (std::chrono::steady_clock::now() >= deadline) {
            // A long operation (self-calibration, automatic setup) may hold it for minutes.
            static std::atomic<int> reported{0};
            if (reported.fetch_add(1) < 5)
                std::fprintf(stderr, "pause: session busy for 2 s, going on without it\n");
            return 0;
        }
        // The short wait lets the loop notice a stop request even when nobody signals the
        // condition.
        m_sessCv.wait_for(lock, std::chrono::milliseconds(5));
    }
}

int PauseSession_TryEnter()
{
    const uint64_t self = self_token();
    std::lock_guard lock(m_sessLock);
    return claim_session_locked(self) ? 1 : 0;
}

void PauseSession_Leave()
{
    const uint64_t self = self_token();
    std::lock_guard lock(m_sessLock);
    // An owner frees the session at its outermost leave; a worker only lowers its own count, and a
    // thread with no claim changes nothing.
    if (m_sessOwner == self) {
        if (--m_sessDepth <= 0) {
            m_sessDepth = 0;
            m_sessOwner = 0;
            m_sessCv.notify_all();
        }
    } else if (t_memberDepth > 0) {
        --t_memberDepth;
    }
}

int PauseSession_HeldBySelf()
{
    const uint64_t self = self_token();
    std::lock_guard lock(m_sessLock);
    // A worker's count alone is not enough, since the parent may have released the session
    // meanwhile.
    return m_sessOwner == self || (t_memberDepth > 0 && t_parentToken != 0 && m_sessOwner == t_parentToken) ? 1 : 0;
}

// Must run on the worker thread itself, as the parent token is thread-local; the value comes from
// PauseSession_TokenOfSelf called on the parent.
void PauseSession_AdoptParent(uint64_t parentToken) { t_parentToken = parentToken; }

uint64_t PauseSession_TokenOfSelf() { return self_token(); }
