/*
 * Keeps a sorted set of column positions without duplicates in the first s_markCnt entries of
 * s_markPos, guarded by m_markLock. A toggle finds its place by binary search and shifts the tail
 * to insert or remove, and the kept order lets the jumps find neighbours with the same kind of
 * search. Toggling and clearing all set the change flag after releasing the lock; Mark_Init resets
 * the count without it.
 */
#include "opt/mark.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "init/dso.h"
#include "opt/module_table.h"

namespace {

constexpr int kColumns = 800;

// Set from the key thread, read by the display pass and the auto-play thread.
std::mutex m_markLock;
std::array<int, MARK_POINT_MAX> s_markPos{};
int s_markCnt = 0;

bool column(int pos) { return pos >= 0 && pos < kColumns; }

}  // namespace

void Mark_Init()
{
    std::lock_guard lock(m_markLock);
    s_markCnt = 0;
}

void Mark_SetClr(int pos)
{
    DSO_CHECK(column(pos));
    {
        std::lock_guard lock(m_markLock);
        int* begin = s_markPos.data();
        int* end = begin + s_markCnt;
        int* at = std::lower_bound(begin, end, pos);
        if (at != end && *at == pos) {
            std::copy(at + 1, end, at);
            --s_markCnt;
        } else if (s_markCnt < MARK_POINT_MAX) {
            // The ranges overlap towards the right, so the copy must run backwards; the count test
            // guarantees the free entry.
            std::copy_backward(at, end, end + 1);
            *at = pos;
            ++s_markCnt;
        }
    }
    // Also when the 101st mark found no room.
    SetMarkChangeFlag();
}

int Mark_Jump(int pos, int dir)
{
    DSO_CHECK(column(pos));
    std::lock_guard lock(m_markLock);
    const int* begin = s_markPos.data();
    const int* end = begin + s_markCnt;
    if (dir == 1) {
        // With marks 10, 20, 30 and pos 20 this finds 20 and returns 10.
        const int* below = std::lower_bound(begin, end, pos);
        return below == begin ? pos : *(below - 1);
    }
    const int* above = std::upper_bound(begin, end, pos);
    return above == end ? pos : *above;
}

void Mark_ClrAll()
{
    {
        std::lock_guard lock(m_markLock);
        s_markCnt = 0;
    }
    SetMarkChangeFlag();
}

int Mark_GetValidMarkPointCnt()
{
    std::lock_guard lock(m_markLock);
    return s_markCnt;
}

int Mark_GetMarkPointPos(int n)
{
    std::lock_guard lock(m_markLock);
    if (n < 1 || n > s_markCnt) return -1;
    return s_markPos[static_cast<std::size_t>(n - 1)];
}

int CheckHaveMarkPoint()
{
    std::lock_guard lock(m_markLock);
    return s_markCnt > 0 ? 1 : 0;
}
