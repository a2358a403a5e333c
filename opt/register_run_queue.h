// One-slot deferred-job queues: a job posted while another is pending replaces it,
// because only the newest setting matters. Jobs run outside the queue mutex.
#pragma once

#include <cstdint>

using RunQueueJob = int (*)(int);

struct RegisterRunQueue {
    RunQueueJob job = nullptr;
    int32_t free = 1;
    int32_t readIndex = 0;
    int32_t writeIndex = 0;
    int32_t empty = 1;
};

int Init_RegisterRunQueue(RegisterRunQueue* queue);
int PushRegisterRun(RegisterRunQueue* queue, RunQueueJob job);
int PushRegisterRun_Org(RegisterRunQueue* queue, RunQueueJob job);
int PopRegisterRun(RegisterRunQueue* queue, RunQueueJob* out);
int DoRegisterRunQueue(RegisterRunQueue* queue);
int CheckRegisterRunQueueEmpty(RegisterRunQueue* queue);
// 1 when a job is waiting in the slot (unlike the empty word, which only
// changes on a take attempt).
int RegisterRun_HasPending(RegisterRunQueue* queue);

// Roll / alternate-trigger mode switches.
int LoginScanSwapModeQueue(RunQueueJob job);
int DoScanSwapModeQueue();
int CheckScanSwapModeQueueEmpty();
int Init_ScanSwapModeQueue();
// Averaging restarts.
int LoginAvgLoginQueue(RunQueueJob job);
int DoAvgLoginQueue();
int CheckAvgLoginQueueEmpty();
int Init_AvgLoginQueue();
// Signal analysis of the automatic setup (nothing posts to it).
int LoginAutoSetQueue(RunQueueJob job);
int DoAutoSetQueue();
int CheckAutoSetQueueEmpty();
int Init_AutoSetQueue();

RegisterRunQueue* RunQueue_ScanSwapMode();
RegisterRunQueue* RunQueue_AvgLogin();
RegisterRunQueue* RunQueue_AutoSet();
