// Frame stacks: whole frames (channel sets) held between the thread that
// produces them and the one that consumes them. A stack stores buffer pointers
// only; the buffers belong to the pool and go back to it when frames are dropped.
// All stacks are guarded together by the frame-stack mutex.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "opt/mem_manage.h"
#include "opt/module_table.h"

inline constexpr int MULT_FRAMES_MAX = 128;

struct MultFrames {
    // frames[ch][k]: channel ch of frame k; frames 0 .. used-1 are valid, used-1 is the newest.
    std::array<std::array<ChWave, MULT_FRAMES_MAX>, CHS_COUNT> frames{};
    int32_t capacity = 0;  // at most MULT_FRAMES_MAX
    int32_t reserved = 0;  // kept at 0; nothing reads it
    int32_t used = 0;
};

// The frame-stack table, slot order fixed.
struct MultFramesRamManage {
    MultFrames* (*InitMultFramesManage)(MultFrames* stack, int capacity) = nullptr;
    int (*PushMultFrames)(MultFrames* stack, ChsWave* set) = nullptr;
    int (*PopMultFrames)(MultFrames* stack, ChsWave* set) = nullptr;
    int (*PopMultFrameAndReturnBuf)(MultFrames* stack) = nullptr;
    int (*PopMultFramesByReserveRencentlyFrame)(MultFrames* stack, ChsWave* set) = nullptr;
    int (*PopAndReturnBufMultFramesByReserveRencentlyFrame)(MultFrames* stack) = nullptr;
    int (*PopAndReturnAllBuf)(MultFrames* stack) = nullptr;
    int (*ResetMultFrames)(MultFrames* stack) = nullptr;
};
MODULE_SLOT_COUNT(MultFramesRamManage, 8);

extern MultFramesRamManage e_multram;

int link_mult_frames_ram_manage(MultFramesRamManage* table);
// Unlinked: message, one console character, exit 0 (as the module tables of this kind do).
MultFramesRamManage* get_mult_frames_ram_manage_address();

MultFrames* InitMultFramesManage(MultFrames* stack, int capacity);
// 1 stored. 0 when the stack is full: nothing is stored and the set keeps its
// buffers, which stay the caller's to keep or give back.
int PushMultFrames(MultFrames* stack, ChsWave* set);
// The push of a producer that has no other use for a refused frame: 1 stored,
// 0 refused, the set's buffers then back in the pool. Either way the set is
// left empty, since it owns nothing any more.
int MultRam_PushOrGiveBack(MultFrames* stack, ChsWave* set);
// 1 popped; 0 when empty (the set is then emptied).
int PopMultFrames(MultFrames* stack, ChsWave* set);
int PopMultFrameAndReturnBuf(MultFrames* stack);
int PopMultFramesByReserveRencentlyFrame(MultFrames* stack, ChsWave* set);
int PopAndReturnBufMultFramesByReserveRencentlyFrame(MultFrames* stack);
int PopAndReturnAllBuf(MultFrames* stack);
int ResetMultFrames(MultFrames* stack);

int ReturnCHSBuf(ChsWave* set, int ch);
int MultRam_GetUsed(const MultFrames* stack);
int CheckMultRamIsEmpty(const MultFrames* stack);
int LockMultRamMutex();
int UnlockMultRamMutex();
// Stop-aware lock for thread loops: 0 locked, ECANCELED when asked to stop meanwhile.
int MultRam_LockUnlessStopped();
// 1 when the calling thread holds the frame-stack mutex (for checks and clean-up).
int MultRam_MutexHeldBySelf();

// Takes the frame-stack mutex unless the caller already holds it (an acquisition
// step or a display pass that pauses or stops from inside).
class MultRamScope {
public:
    MultRamScope() : m_took(!MultRam_MutexHeldBySelf()) { if (m_took) LockMultRamMutex(); }
    ~MultRamScope() { if (m_took) UnlockMultRamMutex(); }
    MultRamScope(const MultRamScope&) = delete;
    MultRamScope& operator=(const MultRamScope&) = delete;
private:
    bool m_took;
};

// Double-use check of a stack's buffers: ends the process (non-zero status) when a
// buffer appears twice among the checked channels.
void CheckMultRamAddr(int checkCh1, int checkCh2, const MultFrames* stack);
void DEBUG_MultRamAddr(const MultFrames* stack);
// The check itself, without ending: 1 when a buffer is used twice.
int MultRam_FindDoubleUse(int checkCh1, int checkCh2, const MultFrames* stack);
