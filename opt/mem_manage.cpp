/*
 * Carves one heap allocation into equal 16-bit sample buffers and lends them out, last returned
 * first. A borrow pops a pointer off m_freeStack and marks its index in m_lent; a return works the
 * index out again from the address, clears the mark and pushes the pointer back. InitMem must run
 * before anything can be borrowed: it calls the release callbacks, then resets the stack and the
 * loan marks. Borrowing and returning happen under one mutex that is not recursive, so code
 * already inside it uses the _locked helpers, and callbacks run outside it so that they can use
 * the pool themselves.
 */
#include "opt/mem_manage.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "opt/module_table.h"
#include "opt/store_depth.h"

MemoryManage e_mem;

namespace {
constexpr int MEM_STACK_SLOTS = 5000;
constexpr int MEM_CALLBACK_MAX = 20;
constexpr int FRAME_STACK_MAX_FRAMES = 50;

MemoryManage* p_mem = nullptr;
int16_t* m_pWaveMem = nullptr;
// Samples per buffer: set under the pool's lock, read without it (the frame
// path asks for it several times a frame; it changes only with the pool).
std::atomic<int> s_Depth{0};
// The free stack and its three words: total, free count, top index.
std::array<int16_t*, MEM_STACK_SLOTS> m_freeStack{};
int m_total = 0;
int m_free = 0;
// Moves in step with m_free and stays at m_free - 1: with 100 buffers and 3 on loan, m_free is 97
// and m_top is 96.
int m_top = -1;
// Which buffers are out on loan: a return of anything else is refused, so a
// buffer can never be free and lent at once (a double return, a foreign pointer,
// or a buffer lent before the last rebuild).
std::vector<uint8_t> m_lent;
// InitMem and Mem_CalcSingleFrameWaveCnt derive it from the pool size; a value set by hand lasts
// until one of them runs again.
int m_singleFrameWaveCnt = 1;
std::array<MemReinitCallback, MEM_CALLBACK_MAX> m_registerQueue{};
int m_registerCount = 0;
std::array<MemReinitCallback, MEM_CALLBACK_MAX> m_releaseQueue{};
int m_releaseCount = 0;

// The error-checking type makes an unlock by a thread that does not hold it fail with EPERM
// instead of being undefined.
pthread_mutex_t g_mutexpthMem = PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP;
std::atomic<pthread_t> m_memOwner{0};

// Holds the pool mutex for a scope and records the holder for UnlockPthMutexMem. A function that
// opens one must not call another that does.
struct PoolLock {
    PoolLock()
    {
        pthread_mutex_lock(&g_mutexpthMem);
        // Only the holder compares the mark with itself: the mutex orders it.
        m_memOwner.store(pthread_self(), std::memory_order_relaxed);
    }
    ~PoolLock()
    {
        // Cleared while the mutex is still held; after the unlock, this store could wipe the mark
        // of the next holder.
        m_memOwner.store(0, std::memory_order_relaxed);
        pthread_mutex_unlock(&g_mutexpthMem);
    }
    PoolLock(const PoolLock&) = delete;
    PoolLock& operator=(const PoolLock&) = delete;
};

// Index of a pool buffer, or -1 for anything that is not the start of one.
int buffer_index(const int16_t* buffer)
{
    const int depth = s_Depth.load(std::memory_order_relaxed);
    if (!m_pWaveMem || depth <= 0 || m_total <= 0) return -1;
    // Compared as integers, because ordering or subtracting pointers from different allocations
    // gives no dependable result.
    const auto base = reinterpret_cast<std::uintptr_t>(m_pWaveMem);
    const auto p = reinterpret_cast<std::uintptr_t>(buffer);
    const std::uintptr_t bytes = static_cast<std::uintptr_t>(depth) * sizeof(int16_t);
    if (p < base) return -1;
    const std::uintptr_t off = p - base;
    // With a depth of 1100 a buffer takes 2200 bytes: an offset of 4400 is buffer 2, while 4402
    // points inside that buffer and is refused.
    if (off % bytes != 0) return -1;
    const std::uintptr_t idx = off / bytes;
    return idx < static_cast<std::uintptr_t>(m_total) ? static_cast<int>(idx) : -1;
}

void replay(const std::array<MemReinitCallback, MEM_CALLBACK_MAX>& list, int count)
{
    // A copy, so a callback that registers another does not disturb the replay.
    const auto copy = list;
    // The count was taken before the replay, so a callback registered meanwhile waits for the next
    // one. Null entries are skipped because registration does not test for them.
    for (int i = count - 1; i >= 0; --i)
        if (copy[static_cast<std::size_t>(i)]) copy[static_cast<std::size_t>(i)](1);
}
}  // namespace

int link_memory_manage(MemoryManage* table)
{
    p_mem = table;
    *table = MemoryManage{
        .InitMem = InitMem,
        .RequestBuffFromMem = RequestBuffFromMem,
        .ReturnBufToMem = ReturnBufToMem,
        .RequestChannelCNTBufFromMem = RequestChannelCNTBufFromMem,
        .ReturnChannelCNTBuffToMem = ReturnChannelCNTBuffToMem,
    };
    return 0;
}

MemoryManage* get_memory_manage_address()
{
    if (!p_mem) Dso_FatalStop("((void *)0) != p_mem", __FILE__, __LINE__, __func__);
    return p_mem;
}

int Init_MemoryManage()
{
    // Called without the mutex, since InitMem takes it itself. A store depth of 1000 gives buffers
    // of 1100 samples.
    InitMem(Store_GetStoreDepthLib() + 100);
    int count;
    {
        // The lock covers only the read of the count; it is gone before the replay, so the
        // callbacks can borrow buffers from the new pool.
        PoolLock lock;
        count = m_registerCount;
    }
    replay(m_registerQueue, count);
    return 0;
}

int InitMem(int depth)
{
    // Holders that keep buffers across the rebuild hand them back first.
    int releaseCount;
    {
        PoolLock lock;
        releaseCount = m_releaseCount;
    }
    // Must come before the lock below, because handing a buffer back takes the same mutex.
    replay(m_releaseQueue, releaseCount);

    const int n = Store_GetMemDivNum();
    DSO_CHECK(depth > 0);
    DSO_CHECK(n > 0 && n <= MEM_STACK_SLOTS);

    PoolLock lock;
    // The allocation is kept when neither depth nor count changed, but the free stack and loan
    // marks are reset either way, so a buffer still held by someone would be lent a second time.
    if (depth != s_Depth.load(std::memory_order_relaxed) || n != m_total || !m_pWaveMem) {
        // Freed before the new allocation, so two pools never have to fit in memory together.
        delete[] m_pWaveMem;
        m_pWaveMem = new (std::nothrow) int16_t[static_cast<std::size_t>(depth) * static_cast<std::size_t>(n)];
        if (m_pWaveMem == nullptr)
            Dso_FatalStop("*ppWaveMem != ((void *)0)", __FILE__, __LINE__, "GetMemDivParam");
        m_total = n;
    }
    // Release order pairs with the acquire in GetSingleMemSize.
    s_Depth.store(depth, std::memory_order_release);
    // With a depth of 1100, entry 2 points 2200 samples into the allocation. The last entry is on
    // top, so the buffer at the highest address is lent first.
    for (int i = 0; i < m_total; ++i)
        m_freeStack[static_cast<std::size_t>(i)] = m_pWaveMem + static_cast<std::size_t>(i) * static_cast<std::size_t>(depth);
    m_free = m_total;
    m_top = m_total - 1;
    m_lent.assign(static_cast<std::size_t>(m_total), 0);
    m_singleFrameWaveCnt = std::min(m_total, FRAME_STACK_MAX_FRAMES);
    return 0;
}

namespace {

// The next free buffer, null when none; with the pool's lock held.
int16_t* borrow_locked()
{
    // An empty pool is an ordinary result, reported as null at once; the caller decides what to do
    // without a buffer.
    if (m_free <= 0 || m_top < 0) return nullptr;
    int16_t* b = m_freeStack[static_cast<std::size_t>(m_top)];
    --m_top;
    --m_free;
    const int idx = buffer_index(b);
    // Whatever lies on the free stack must be a buffer of the current pool; anything else means
    // the bookkeeping is broken, so the process stops.
    DSO_CHECK(idx >= 0);
    m_lent[static_cast<std::size_t>(idx)] = 1;
    return b;
}

// ReturnBufToMem with the pool's lock held.
int return_locked(int16_t* buffer)
{
    if (buffer == nullptr) return -1;
    // Keeps m_top inside the stack. It is tested before the loan mark, so a stray pointer given to
    // a full pool yields -2, not -3.
    if (m_free >= m_total) return -2;
    const int idx = buffer_index(buffer);
    if (idx < 0 || !m_lent[static_cast<std::size_t>(idx)]) {
        std::fprintf(stderr, "mem: refused return of a buffer not on loan (%p)\n", static_cast<void*>(buffer));
        return -3;
    }
    m_lent[static_cast<std::size_t>(idx)] = 0;
    ++m_top;
    m_freeStack[static_cast<std::size_t>(m_top)] = buffer;
    ++m_free;
    return 0;
}

}  // namespace

int16_t* RequestBuffFromMem()
{
    PoolLock lock;
    return borrow_locked();
}

int ReturnBufToMem(int16_t* buffer)
{
    if (buffer == nullptr) return -1;
    PoolLock lock;
    return return_locked(buffer);
}

namespace {

// The channels a frame of data format fdat holds.
bool holds_ch1(int fdat) { return fdat == 0 || fdat == 3 || fdat == 6 || fdat == 9 || fdat == 2 || fdat == 5 || fdat == 8; }
// Formats 2, 5 and 8 satisfy both tests and need two buffers; 0, 3, 6 and 9 need one for CH1, and
// 1, 4, 7 and 10 one for CH2.
bool holds_ch2(int fdat) { return fdat == 1 || fdat == 4 || fdat == 7 || fdat == 10 || fdat == 2 || fdat == 5 || fdat == 8; }

}  // namespace

int RequestChannelCNTBufFromMem(ChsWave* set, int fdat)
{
    // On this path the set is left untouched.
    if (set == nullptr || fdat < 0 || fdat > 10) return 0;
    {
        // A frame's buffers under one look at the pool.
        PoolLock lock;
        // The old pointers are overwritten without being returned, so the set must not own buffers
        // on entry.
        set->ch[CHS_CH1].samples = holds_ch1(fdat) ? borrow_locked() : nullptr;
        set->ch[CHS_CH2].samples = holds_ch2(fdat) ? borrow_locked() : nullptr;
    }
    set->ch[CHS_MATH].samples = nullptr;
    return (set->ch[CHS_CH1].samples ? 1 : 0) + (set->ch[CHS_CH2].samples ? 1 : 0);
}

bool Mem_BorrowChsBufs(ChsWave* set, int fdat)
{
    if (set == nullptr) return false;
    RequestChannelCNTBufFromMem(set, fdat);
    // Tested per channel: with format 2 and one free buffer, CH1 gets it and CH2 stays null, so
    // CH1's buffer goes back and the caller sees false.
    const bool missing = (holds_ch1(fdat) && set->ch[CHS_CH1].samples == nullptr) ||
                         (holds_ch2(fdat) && set->ch[CHS_CH2].samples == nullptr);
    if (!missing) return true;
    ReturnChannelCNTBuffToMem(set);
    *set = ChsWave{};
    return false;
}

int ReturnChannelCNTBuffToMem(ChsWave* set)
{
    if (set == nullptr) return -1;
    int r = 0;
    // One lock covers all three channels, which is why the loop calls return_locked and not
    // ReturnBufToMem.
    PoolLock lock;
    for (auto& c : set->ch) {
        r = return_locked(c.samples);
        // Cleared even when the return was refused, so the set cannot hand the same pointer back
        // twice.
        c.samples = nullptr;
    }
    return r;
}

void WaveChsMemCpy(ChsWave* target, const ChsWave* source)
{
    if (!target || !source || target == source) return;
    const int depth = GetSingleMemSize();
    for (int c = 0; c < CHS_COUNT; ++c) {
        auto& t = target->ch[static_cast<std::size_t>(c)];
        const auto& s = source->ch[static_cast<std::size_t>(c)];
        // A channel is copied only when both sides have a buffer; nothing is borrowed here. Equal
        // pointers are skipped because memcpy must not be given overlapping ranges.
        if (t.samples && s.samples && t.samples != s.samples) {
            std::memcpy(t.samples, s.samples, static_cast<std::size_t>(depth) * sizeof(int16_t));
            t.start = s.start;
        }
    }
}

// Builds a frame from two sources, CH1 from setA and CH2 from pairB. Either may be null, which
// leaves that channel of the target as it was.
void Mem_UnitCpyCHSFromWavDat(ChsWave* target, const ChsWave* setA, const ChWave* pairB)
{
    if (!target) return;
    const int depth = GetSingleMemSize();
    auto copy = [depth](ChWave& t, const ChWave& s) {
        if (t.samples && s.samples && t.samples != s.samples) {
            std::memcpy(t.samples, s.samples, static_cast<std::size_t>(depth) * sizeof(int16_t));
            t.start = s.start;
        }
    };
    if (setA) copy(target->ch[CHS_CH1], setA->ch[CHS_CH1]);
    if (pairB) copy(target->ch[CHS_CH2], *pairB);
}

int CheckChsIsEmpty(const ChsWave* set)
{
    if (!set) return 1;
    return std::all_of(set->ch.begin(), set->ch.end(), [](const ChWave& c) { return c.samples == nullptr; }) ? 1 : 0;
}

int UnlockPthMutexMem()
{
    // Only its holder may release it; anyone else gets EPERM and the holder is undisturbed.
    if (!pthread_equal(m_memOwner.load(), pthread_self())) return EPERM;
    // Cleared before the unlock for the same reason as in the PoolLock destructor.
    m_memOwner = 0;
    return pthread_mutex_unlock(&g_mutexpthMem);
}

int GetSingleMemSize()
{
    return s_Depth.load(std::memory_order_acquire);
}

int GetMemPoolValidCnt()
{
    PoolLock lock;
    return m_free;
}

int GetMemPoolTotalCnt()
{
    PoolLock lock;
    return m_total;
}

std::string Mem_PoolReport()
{
    PoolLock lock;  // both counts of one pool state
    return std::to_string(m_free) + " " + std::to_string(m_total);
}

int Mem_GetSingleFrameWaveCnt()
{
    PoolLock lock;
    return m_singleFrameWaveCnt;
}

void Mem_SetSingleFrameWaveCnt(int n)
{
    PoolLock lock;
    m_singleFrameWaveCnt = n;
}

int Mem_CalcSingleFrameWaveCnt()
{
    PoolLock lock;
    // A pool of 30 buffers gives 30, one of 400 gives 50.
    m_singleFrameWaveCnt = std::min(m_total, FRAME_STACK_MAX_FRAMES);
    return m_singleFrameWaveCnt;
}

int Mem_IsLent(const int16_t* buffer)
{
    // The answer holds only for the moment of the call; another thread may return or borrow the
    // buffer right after.
    PoolLock lock;
    const int idx = buffer_index(buffer);
    return idx >= 0 && m_lent[static_cast<std::size_t>(idx)] ? 1 : 0;
}

int RegisterMem(MemReinitCallback callback)
{
    PoolLock lock;
    if (m_registerCount >= MEM_CALLBACK_MAX) return 0;
    // Duplicates are not looked for: a callback registered twice is called twice per replay.
    m_registerQueue[static_cast<std::size_t>(m_registerCount++)] = callback;
    return 1;
}

void Init_RegisterMem()
{
    PoolLock lock;
    m_registerCount = 0;
    m_registerQueue.fill(nullptr);
}

int RegisterMemRelease(MemReinitCallback callback)
{
    PoolLock lock;
    if (m_releaseCount >= MEM_CALLBACK_MAX) return 0;
    // This queue is replayed by InitMem itself, the other one only by Init_MemoryManage.
    m_releaseQueue[static_cast<std::size_t>(m_releaseCount++)] = callback;
    return 1;
}

void Init_RegisterMemRelease()
{
    PoolLock lock;
    m_releaseCount = 0;
    m_releaseQueue.fill(nullptr);
}

int Mem_KeepChsCopy(OwnedChsWave* keep, const ChsWave* set)
{
    if (!keep || !set) return 0;
    const auto depth = static_cast<std::size_t>(GetSingleMemSize());
    int kept = 0;
    for (std::size_t c = 0; c < CHS_COUNT; ++c) {
        const ChWave& w = set->ch[c];
        // Cleared first, so a channel without a buffer stays empty, which Mem_RestoreChsCopy reads
        // as not kept.
        keep->samples[c].clear();
        keep->start[c] = w.start;
        if (!w.samples) continue;
        keep->samples[c].assign(w.samples, w.samples + depth);
        ++kept;
    }
    return kept;
}

int Mem_RestoreChsCopy(ChsWave* target, const OwnedChsWave* keep)
{
    if (!target || !keep) return 0;
    const auto depth = static_cast<std::size_t>(GetSingleMemSize());
    int restored = 0;
    for (std::size_t c = 0; c < CHS_COUNT; ++c) {
        ChWave& w = target->ch[c];
        w = ChWave{};
        const auto& src = keep->samples[c];
        if (src.empty()) continue;
        w.samples = RequestBuffFromMem();
        // When the pool runs dry the channel stays empty and the loop goes on, so the result can
        // be lower than the number kept.
        if (!w.samples) continue;
        // With 1100 samples kept, a new depth of 600 copies 600 and turns a start of 700 into 0; a
        // depth of 2100 copies 1100 and zeroes the other 1000.
        const std::size_t n = std::min(depth, src.size());
        std::copy_n(src.begin(), n, w.samples);
        std::fill(w.samples + n, w.samples + depth, int16_t{0});
        // A start past the shorter buffer would point outside it.
        w.start = keep->start[c] >= 0 && static_cast<std::size_t>(keep->start[c]) < depth ? keep->start[c] : 0;
        ++restored;
    }
    return restored;
}

void* memory_allocator_alloc(std::size_t size) { return std::malloc(size); }

void memory_allocator_free(void* p)
{
    if (p) std::free(p);
}

void* memory_allocator_zalloc(std::size_t size)
{
    void* p = std::malloc(size);
    // A failed allocation is passed on as null and must not reach memset.
    if (p) std::memset(p, 0, size);
    return p;
}

void* memory_allocator_realloc(void*, std::size_t, std::size_t, void* d) { return d; }
