/*
 * Holds frames on fixed-size stacks as buffer pointers and start indexes, without touching the
 * samples. A push copies the set's channel entries into slot used, a pop copies slot used - 1 out,
 * and the dropping functions send the buffers back through pool(). Ownership travels with the
 * pointers: to the stack on a stored push, to the caller on a pop. The stack functions take no
 * lock themselves, so threads sharing a stack hold the frame-stack mutex around them.
 * InitMultFramesManage comes first, because a stack of capacity 0 refuses every push.
 */
#include "opt/mult_frames_manage.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "opt/module_table.h"
#include "opt/pthread_event.h"

MultFramesRamManage e_multram;

namespace {
MultFramesRamManage* p_multram = nullptr;
MemoryManage* m_pMem = nullptr;
pthread_mutex_t m_mutexPthMult = PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP;
// Holds the thread that has the mutex, 0 when none. It is written only by a thread that holds the
// mutex at that moment.
std::atomic<pthread_t> m_multOwner{0};

MemoryManage* pool()
{
    // Before the link (tests of the stacks alone) the pool is reached by name.
    static MemoryManage direct{
        .InitMem = InitMem,
        .RequestBuffFromMem = RequestBuffFromMem,
        .ReturnBufToMem = ReturnBufToMem,
        .RequestChannelCNTBufFromMem = RequestChannelCNTBufFromMem,
        .ReturnChannelCNTBuffToMem = ReturnChannelCNTBuffToMem,
    };
    return m_pMem ? m_pMem : &direct;
}

// The number of frames a stack really holds, whatever its words say.
int held(const MultFrames* stack)
{
    // A used word of 200 counts as 128 and one of -3 as 0, so loops over the result stay inside
    // the frames array.
    int used = stack->used;
    if (used < 0) used = 0;
    if (used > MULT_FRAMES_MAX) used = MULT_FRAMES_MAX;
    return used;
}

// Storage runs channel first, so frame k is gathered from one row per channel. The caller must
// pass a k from 0 to held() - 1.
void take_frame(const MultFrames* stack, int k, ChsWave* set)
{
    for (int c = 0; c < CHS_COUNT; ++c)
        set->ch[static_cast<std::size_t>(c)] = stack->frames[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)];
}

// Forgets the pointers without returning the buffers, so it belongs after they have found another
// owner.
void empty_set(ChsWave* set)
{
    for (auto& c : set->ch) c = ChWave{};
}
}  // namespace

int link_mult_frames_ram_manage(MultFramesRamManage* table)
{
    p_multram = table;
    // Stops the process if the memory table is not linked yet, so link_memory_manage has to run
    // first.
    m_pMem = get_memory_manage_address();
    *table = MultFramesRamManage{
        .InitMultFramesManage = InitMultFramesManage,
        .PushMultFrames = PushMultFrames,
        .PopMultFrames = PopMultFrames,
        .PopMultFrameAndReturnBuf = PopMultFrameAndReturnBuf,
        .PopMultFramesByReserveRencentlyFrame = PopMultFramesByReserveRencentlyFrame,
        .PopAndReturnBufMultFramesByReserveRencentlyFrame = PopAndReturnBufMultFramesByReserveRencentlyFrame,
        .PopAndReturnAllBuf = PopAndReturnAllBuf,
        .ResetMultFrames = ResetMultFrames,
    };
    return 0;
}

MultFramesRamManage* get_mult_frames_ram_manage_address()
{
    if (!p_multram) Dso_FatalStop("((void *)0) != p_multram", __FILE__, __LINE__, __func__);
    return p_multram;
}

MultFrames* InitMultFramesManage(MultFrames* stack, int capacity)
{
    DSO_CHECK(stack != nullptr);
    DSO_CHECK(capacity >= 0 && capacity <= MULT_FRAMES_MAX);
    // Clears the slots without giving buffers back; a stack that still holds frames must be
    // emptied with PopAndReturnAllBuf beforehand.
    for (auto& ch : stack->frames)
        for (int k = 0; k < capacity; ++k) ch[static_cast<std::size_t>(k)] = ChWave{};
    stack->capacity = capacity;
    stack->reserved = 0;
    stack->used = 0;
    return stack;
}

int PushMultFrames(MultFrames* stack, ChsWave* set)
{
    if (!stack || !set) return 0;
    const int capacity = stack->capacity < MULT_FRAMES_MAX ? stack->capacity : MULT_FRAMES_MAX;
    if (stack->used < 0) stack->used = 0;
    if (stack->used >= capacity) return 0;
    const auto k = static_cast<std::size_t>(stack->used);
    // The set is not changed, so after a stored push both it and the stack have the same pointers.
    // The caller must forget its own, or the buffers get two owners.
    for (int c = 0; c < CHS_COUNT; ++c)
        stack->frames[static_cast<std::size_t>(c)][k] = set->ch[static_cast<std::size_t>(c)];
    ++stack->used;
    return 1;
}

int MultRam_PushOrGiveBack(MultFrames* stack, ChsWave* set)
{
    if (!set) return 0;
    const int stored = PushMultFrames(stack, set);
    // Only a refused frame goes back to the pool; a stored one now belongs to the stack.
    if (stored == 0) pool()->ReturnChannelCNTBuffToMem(set);
    empty_set(set);
    return stored;
}

int PopMultFrames(MultFrames* stack, ChsWave* set)
{
    if (!set) return 0;
    if (!stack || held(stack) <= 0) {
        // Also repairs a negative count.
        if (stack) stack->used = 0;
        empty_set(set);
        return 0;
    }
    const int k = held(stack) - 1;
    take_frame(stack, k, set);
    // With 3 frames held, frame 2 is handed out and used becomes 2. The old slot keeps its
    // pointers, but the other functions look only below used.
    stack->used = k;
    return 1;
}

int PopMultFrameAndReturnBuf(MultFrames* stack)
{
    ChsWave local{};
    if (!PopMultFrames(stack, &local)) return 0;
    pool()->ReturnChannelCNTBuffToMem(&local);
    return 1;
}

int PopMultFramesByReserveRencentlyFrame(MultFrames* stack, ChsWave* set)
{
    // The newest frame goes to the caller, every older one back to the pool.
    if (!PopMultFrames(stack, set)) return 0;
    // The pop has already lowered used, so the caller's frame is not among those returned here.
    PopAndReturnAllBuf(stack);
    return 1;
}

int PopAndReturnBufMultFramesByReserveRencentlyFrame(MultFrames* stack)
{
    // With fewer than two frames there is nothing older to drop, and the stack stays as it is.
    if (!stack || held(stack) < 2) return 0;
    ChsWave newest{};
    PopMultFrames(stack, &newest);
    PopAndReturnAllBuf(stack);
    // Of 5 frames, frame 4 is taken off, 3 to 0 go back to the pool, and frame 4 lands in slot 0
    // with used at 1.
    PushMultFrames(stack, &newest);
    return 1;
}

int PopAndReturnAllBuf(MultFrames* stack)
{
    if (!stack) return 0;
    for (int k = held(stack) - 1; k >= 0; --k) {
        for (auto& ch : stack->frames) {
            auto& pair = ch[static_cast<std::size_t>(k)];
            if (pair.samples) pool()->ReturnBufToMem(pair.samples);
            // Cleared so that no slot keeps a pointer to a buffer the pool may lend again.
            pair.samples = nullptr;
        }
    }
    stack->used = 0;
    return 0;
}

int ResetMultFrames(MultFrames* stack)
{
    if (!stack) return 0;
    // Unlike PopAndReturnAllBuf this returns no buffers: any still on the stack stay on loan until
    // the pool is rebuilt, unless something else holds their pointers.
    stack->used = 0;
    stack->reserved = 0;
    return 0;
}

int ReturnCHSBuf(ChsWave* set, int ch)
{
    if (!set || ch < 0 || ch >= CHS_COUNT) return -1;
    auto& pair = set->ch[static_cast<std::size_t>(ch)];
    const int r = pool()->ReturnBufToMem(pair.samples);
    // Cleared whatever the pool answered, so a second call for this channel finds null.
    pair.samples = nullptr;
    return r;
}

int MultRam_GetUsed(const MultFrames* stack) { return stack ? stack->used : 0; }

int CheckMultRamIsEmpty(const MultFrames* stack) { return !stack || stack->used <= 0 ? 1 : 0; }

int LockMultRamMutex()
{
    const int r = pthread_mutex_lock(&m_mutexPthMult);
    // Marked only on success: a holder locking again gets EDEADLK, and its mark must stay as it
    // is.
    if (r == 0) m_multOwner = pthread_self();
    return r;
}

int MultRam_LockUnlessStopped()
{
    const int r = Pth_LockUnlessStopped(&m_mutexPthMult);
    // A stop request gives a non-zero result without the mutex, so the mark is left alone.
    if (r == 0) m_multOwner = pthread_self();
    return r;
}

int UnlockMultRamMutex()
{
    // Only the holder may release it (error-checking mutex: others get EPERM).
    if (m_multOwner.load() != pthread_self()) return EPERM;
    // Cleared before the unlock, or it could erase the mark of the next holder.
    m_multOwner = 0;
    return pthread_mutex_unlock(&m_mutexPthMult);
}

// Reliable without the mutex, since a thread's own id is stored and cleared only by that thread.
int MultRam_MutexHeldBySelf() { return m_multOwner.load() == pthread_self() ? 1 : 0; }

int MultRam_FindDoubleUse(int checkCh1, int checkCh2, const MultFrames* stack)
{
    if (!stack) return 0;
    const int n = held(stack);
    const auto& f1 = stack->frames[CHS_CH1];
    const auto& f2 = stack->frames[CHS_CH2];
    for (int i = 0; i < n; ++i) {
        const auto ui = static_cast<std::size_t>(i);
        if (checkCh1 && f1[ui].samples) {
            // Starts at i + 1 because earlier frames were already compared with this one.
            for (int j = i + 1; j < n; ++j)
                if (f1[static_cast<std::size_t>(j)].samples == f1[ui].samples) return 1;
            // Scans every frame, i included, because one frame's CH1 and CH2 must not share a
            // buffer either.
            if (checkCh2)
                for (int j = 0; j < n; ++j)
                    if (f2[static_cast<std::size_t>(j)].samples == f1[ui].samples) return 1;
        }
        if (checkCh2 && !checkCh1 && f2[ui].samples) {
            for (int j = i + 1; j < n; ++j)
                if (f2[static_cast<std::size_t>(j)].samples == f2[ui].samples) return 1;
        }
    }
    return 0;
}

void DEBUG_MultRamAddr(const MultFrames*) {}

void CheckMultRamAddr(int checkCh1, int checkCh2, const MultFrames* stack)
{
    if (MultRam_FindDoubleUse(checkCh1, checkCh2, stack))
        Dso_FatalStop("a sample buffer is used twice on one frame stack", __FILE__, __LINE__, __func__);
}
