/*
 * Defers callbacks through three static queues that each hold at most one job, all guarded by a
 * single mutex. Posting stores a function pointer and returns; the job runs later, on the thread
 * that calls the matching Do function. That drain takes jobs through PopRegisterRun until a take
 * fails, and the failed take is also what raises the empty word again.
 */
#include "opt/register_run_queue.h"

#include <mutex>

namespace {
// One mutex for the three queues; a leaf: nothing is locked or called under it.
std::mutex m_mutexPthRunQueue;
RegisterRunQueue m_scanSwapModeQueue;
RegisterRunQueue m_avgLoginQueue;
RegisterRunQueue m_autoSetAnalyseSignQueue;

// The caller must already hold the mutex, which is not recursive. An occupied slot is left
// untouched and gives 0.
int store_locked(RegisterRunQueue* queue, RunQueueJob job)
{
    if (queue->free <= 0) return 0;
    queue->job = job;
    queue->writeIndex = 0;  // one slot: the index always comes back to it
    queue->free -= 1;
    queue->empty = 0;
    return 1;
}
}  // namespace

// A job still pending is discarded without running. The result is 0 for a null queue and for
// success alike.
int Init_RegisterRunQueue(RegisterRunQueue* queue)
{
    if (!queue) return 0;
    std::lock_guard lock(m_mutexPthRunQueue);
    queue->job = nullptr;
    queue->free = 1;
    queue->readIndex = 0;
    queue->writeIndex = 0;
    queue->empty = 1;
    return 0;
}

int PushRegisterRun(RegisterRunQueue* queue, RunQueueJob job)
{
    if (!queue) return 0;
    // Newest job wins: a pending one is dropped, in the same step as the store.
    std::lock_guard lock(m_mutexPthRunQueue);
    // Posting A and then B takes free from 1 to 0, back to 1 here, then to 0 again with B stored;
    // A never runs.
    if (queue->free <= 0) {
        queue->job = nullptr;
        queue->readIndex = 0;
        queue->free += 1;
    }
    store_locked(queue, job);
    return 1;
}

// Unlike PushRegisterRun, an occupied slot keeps its older job and the new one is refused with 0.
int PushRegisterRun_Org(RegisterRunQueue* queue, RunQueueJob job)
{
    if (!queue) return 0;
    std::lock_guard lock(m_mutexPthRunQueue);
    return store_locked(queue, job);
}

int PopRegisterRun(RegisterRunQueue* queue, RunQueueJob* out)
{
    if (!queue) return 0;
    std::lock_guard lock(m_mutexPthRunQueue);
    if (queue->free > 0) {
        // A successful take leaves empty at 0, so a running job still sees its queue as not empty.
        queue->empty = 1;
        return 0;
    }
    queue->readIndex = 0;
    if (out) *out = queue->job;
    queue->job = nullptr;
    queue->free += 1;
    return 1;
}

int DoRegisterRunQueue(RegisterRunQueue* queue)
{
    int ran = 0;
    RunQueueJob job = nullptr;
    while (PopRegisterRun(queue, &job)) {
        if (job) job(1);  // outside the queue mutex: the job may post again
        // A null job is counted too, though nothing was called.
        ++ran;
    }
    return ran;
}

int CheckRegisterRunQueueEmpty(RegisterRunQueue* queue)
{
    if (!queue) return 1;
    std::lock_guard lock(m_mutexPthRunQueue);
    return queue->empty;
}

int RegisterRun_HasPending(RegisterRunQueue* queue)
{
    if (!queue) return 0;
    std::lock_guard lock(m_mutexPthRunQueue);
    return queue->free <= 0 ? 1 : 0;
}

int LoginScanSwapModeQueue(RunQueueJob job) { PushRegisterRun(&m_scanSwapModeQueue, job); return 1; }
int DoScanSwapModeQueue() { return DoRegisterRunQueue(&m_scanSwapModeQueue); }
int CheckScanSwapModeQueueEmpty() { return CheckRegisterRunQueueEmpty(&m_scanSwapModeQueue); }
int Init_ScanSwapModeQueue() { return Init_RegisterRunQueue(&m_scanSwapModeQueue); }

int LoginAvgLoginQueue(RunQueueJob job) { PushRegisterRun(&m_avgLoginQueue, job); return 1; }
int DoAvgLoginQueue() { return DoRegisterRunQueue(&m_avgLoginQueue); }
int CheckAvgLoginQueueEmpty() { return CheckRegisterRunQueueEmpty(&m_avgLoginQueue); }
int Init_AvgLoginQueue() { return Init_RegisterRunQueue(&m_avgLoginQueue); }

int LoginAutoSetQueue(RunQueueJob job) { PushRegisterRun(&m_autoSetAnalyseSignQueue, job); return 1; }
int DoAutoSetQueue() { return DoRegisterRunQueue(&m_autoSetAnalyseSignQueue); }
int CheckAutoSetQueueEmpty() { return CheckRegisterRunQueueEmpty(&m_autoSetAnalyseSignQueue); }
int Init_AutoSetQueue() { return Init_RegisterRunQueue(&m_autoSetAnalyseSignQueue); }

// Callers share the live queue, so its fields should be reached through the functions above, which
// take the mutex.
RegisterRunQueue* RunQueue_ScanSwapMode() { return &m_scanSwapModeQueue; }
RegisterRunQueue* RunQueue_AvgLogin() { return &m_avgLoginQueue; }
RegisterRunQueue* RunQueue_AutoSet() { return &m_autoSetAnalyseSignQueue; }
