// Sample-buffer pool: one allocation of equal 16-bit buffers, lent and returned
// through a free stack under the pool mutex (the last mutex of the lock order).
// Also the channel set type that carries one frame's buffers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <pthread.h>
#include <string>
#include <vector>

#include "opt/module_table.h"

// Channel positions inside a channel set.
inline constexpr int CHS_CH1 = 0;
inline constexpr int CHS_CH2 = 1;
inline constexpr int CHS_MATH = 2;
inline constexpr int CHS_COUNT = 3;

// One channel of a frame: a pool buffer (or null) and the index of its first valid sample.
struct ChWave {
    int16_t* samples = nullptr;
    int32_t start = 0;
    bool operator==(const ChWave&) const = default;
};
static_assert(offsetof(ChWave, samples) == 0 && offsetof(ChWave, start) == 8 && sizeof(ChWave) == 16);

// A channel set: CH1, CH2 and the math trace. All three null means an empty set.
struct ChsWave {
    std::array<ChWave, CHS_COUNT> ch{};
};
static_assert(sizeof(ChsWave) == 3 * sizeof(ChWave));

// The pool's table, slot order fixed.
struct MemoryManage {
    int (*InitMem)(int depth) = nullptr;
    int16_t* (*RequestBuffFromMem)() = nullptr;
    int (*ReturnBufToMem)(int16_t* buffer) = nullptr;
    int (*RequestChannelCNTBufFromMem)(ChsWave* set, int fdat) = nullptr;
    int (*ReturnChannelCNTBuffToMem)(ChsWave* set) = nullptr;
};
MODULE_SLOT_COUNT(MemoryManage, 5);

extern MemoryManage e_mem;

int link_memory_manage(MemoryManage* table);
// Unlinked: message, one console character, exit 0 (as the module tables of this kind do).
MemoryManage* get_memory_manage_address();

int Init_MemoryManage();                // InitMem(record points + 100), then the callbacks
int InitMem(int depth);                 // depth = samples per buffer
int16_t* RequestBuffFromMem();          // null when none is free (never waits)
// 0 done, -1 null buffer, -2 pool already full, -3 not a buffer this pool has lent
// (foreign pointer, a buffer already returned, or one lent before a re-init).
int ReturnBufToMem(int16_t* buffer);
int RequestChannelCNTBufFromMem(ChsWave* set, int fdat);
int ReturnChannelCNTBuffToMem(ChsWave* set);
// Buffers for every channel a frame of data format fdat holds; false, with the
// set emptied and nothing kept, when the pool could not give them all.
bool Mem_BorrowChsBufs(ChsWave* set, int fdat);
void WaveChsMemCpy(ChsWave* target, const ChsWave* source);
void Mem_UnitCpyCHSFromWavDat(ChsWave* target, const ChsWave* setA, const ChWave* pairB);
int CheckChsIsEmpty(const ChsWave* set);

int UnlockPthMutexMem();                // only by the thread that holds it (see the .cpp)
int GetSingleMemSize();
int GetMemPoolValidCnt();
int GetMemPoolTotalCnt();
// "<free> <total>", read together: the board's "pool" probe.
std::string Mem_PoolReport();
int Mem_GetSingleFrameWaveCnt();
void Mem_SetSingleFrameWaveCnt(int n);
int Mem_CalcSingleFrameWaveCnt();
// 1 when the buffer is one of this pool's buffers and currently lent out.
int Mem_IsLent(const int16_t* buffer);

// Callbacks replayed (newest first, argument 1) after every pool init.
using MemReinitCallback = int (*)(int);
int RegisterMem(MemReinitCallback callback);   // 1 stored, 0 when 20 are registered
void Init_RegisterMem();
// Holders that keep pool buffers across a pool init register here: called (newest
// first, argument 1) BEFORE the pool is rebuilt, so they hand their buffers back
// (or copy what they need into their own storage) and no buffer gets two owners.
int RegisterMemRelease(MemReinitCallback callback);  // 1 stored, 0 when 20 are registered
void Init_RegisterMemRelease();

// Own storage for a frame that must outlive a pool rebuild (the held stopped
// frame across a window change, the alternate-trigger records): copy it out
// before the rebuild, hand the pool buffers back, and restore it into fresh
// buffers afterwards. Nothing in it points into the pool.
struct OwnedChsWave {
    std::array<std::vector<int16_t>, CHS_COUNT> samples{};
    std::array<int32_t, CHS_COUNT> start{};
};
// Copies every channel the set has (one buffer length each); returns the channels kept.
int Mem_KeepChsCopy(OwnedChsWave* keep, const ChsWave* set);
// Borrows a buffer for each kept channel and copies the samples back (cut or
// zero-filled to the current buffer length); the channels restored. The set's
// earlier pointers are overwritten, so it must hold none.
int Mem_RestoreChsCopy(ChsWave* target, const OwnedChsWave* keep);

// Plain allocation wrappers of the memory manager.
void* memory_allocator_alloc(std::size_t size);
void memory_allocator_free(void* p);
void* memory_allocator_zalloc(std::size_t size);
void* memory_allocator_realloc(void* a, std::size_t b, std::size_t c, void* d);
