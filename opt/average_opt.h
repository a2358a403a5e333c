// Averaging of frames: in the acquisition mode "average" every frame is
// replaced by the mean of the last N frames over the displayed window, from a
// ring of the frames and a running sum per channel. A second ring of the same
// kind holds the raw frames the frame sequence keeps for re-processing.
#pragma once

#include <array>
#include <cstdint>

#include "opt/horiz_position.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"

inline constexpr int AVG_ARRAY_MAX = 128;

// A ring of frame pairs {buffer, start} per channel; it owns the buffers it holds.
struct AvgArray {
    std::array<std::array<ChWave, MULT_FRAMES_MAX>, CHS_COUNT>* slots = nullptr;
    std::int32_t size = 0;      // the averaging depth when the ring was initialised
    std::int32_t count = 0;     // frames held
    std::int32_t writeIdx = 0;  // next slot to fill
    std::int32_t readIdx = 0;   // oldest slot
    std::int32_t size2 = 0;
};
static_assert(MULT_FRAMES_MAX == AVG_ARRAY_MAX);

// The averaging sub-table of the software-processing table.
struct AverageEvent {
    std::int32_t on = 0;                         // 1 while averaging is logged in
    const std::int32_t* pCh1Disp = nullptr;
    const std::int32_t* pCh2Disp = nullptr;
    std::int32_t zero3 = 0;
    const std::int32_t* pAvgCnt = nullptr;       // DsoSetup.acqAvgCnt
    const HorizDispWin* pWindow = nullptr;       // its valid head and length: the averaged part
    MemoryManage* pMem = nullptr;
    int (*AverageLogin)() = nullptr;
    int (*AverageLogout)() = nullptr;
    void (*AvgArrayAddAndAvg)(ChsWave* out, ChsWave* in) = nullptr;
    std::int32_t zero11 = 0;
    const HorizDispWin* pWindow2 = nullptr;
    const std::int32_t* pCh1Disp2 = nullptr;
    const std::int32_t* pCh2Disp2 = nullptr;
    std::int32_t zero15 = 0;
};

// Stores the three slots, keeps the sub-table, Avg_Init, creates the mutex; returns 0.
int link_wave_average_event(AverageEvent* table);
// The sub-table; a fatal stop (non-zero exit) while it was never linked.
AverageEvent* get_average_event_address();

// Ring operations.
void Avg_InitArray(AvgArray* a);
void Avg_ClearArray(AvgArray* a);
int Avg_ArrayPush(AvgArray* a, ChsWave* pair);    // 0 when 128 are held (the caller keeps the buffers)
int Avg_ArrayPop(AvgArray* a, ChsWave* pair);     // 0 when empty (pair's buffers null)
int Avg_ArrayPopAndReturnMem(AvgArray* a);
void Avg_ResetArray(AvgArray* a);
int Avg_GetArrayNData(const AvgArray* a);
int Avg_GetArraySize(const AvgArray* a);
int Avg_CheckArrayEmpty(const AvgArray* a);
int Avg_CheckArrayFull(const AvgArray* a);
AvgArray* GetInterpolateAvgArray();

// Buffer operations.
void Avg_ReturnChsBuf(ChsWave* pair);

// Arithmetic kernels over n samples. The sums are 32-bit: 128 frames of any
// 16-bit sample fit.
void Avg_ChDataAdd(std::int32_t* sum, const std::int16_t* in, int n);
void Avg_ChDataDec(std::int32_t* sum, const std::int16_t* in, int n);
// out[k] = sum[k] / count, rounded half away from zero (a shift for the counts 4..128).
void Avg_ChDataAvg(std::int16_t* out, const std::int32_t* sum, int n, int count);
// sum[k] += in[k] - old[k] and out[k] as Avg_ChDataAvg gives it, in one pass.
void Avg_ChDataReplaceAvg(std::int32_t* sum, std::int16_t* out, const std::int16_t* in, const std::int16_t* old, int n,
                          int count);

// Module control.
void Avg_Init();
int Avg_AverageLogin();
int Avg_AverageLogout();
// Restarts averaging when it is on (paused around it); 0 when it is off.
int Sync_FlushAvgOpt();
// Posts that restart as the display thread's averaging job when averaging is on.
void Avg_PostFlush();
int CheckAvgOptOn();
void EnableAvgOpt();
void CancelAvgOpt();
void LockAvgOptMutex();
void UnlockAvgOptMutex();
// The per-frame step: in's window added to the sums, the oldest frame dropped
// when N are held, in pushed on the ring (the ring takes its buffers), and out
// given new buffers holding the averages (start index 0).
void Avg_AvgArrayAddAndAvg(ChsWave* out, ChsWave* in);
// Recomputes the sums from every held frame and writes the averages into
// set's own buffers (start index 0).
void Avg_AvgArraySumAndAvg(ChsWave* set);
int Avg_AvgArrayAdd(ChsWave* pair);
void Avg_InitAvgArray();
// After a pool rebuild: forget every buffer of both rings without returning it.
void Avg_ClrAllBuf();
void Avg_CleanUpParam();
