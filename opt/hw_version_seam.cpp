/*
 * Keeps one atomic flag that threads can set and read without a lock.
 */
#include "opt/hw_version_seam.h"

#include <atomic>

namespace {
std::atomic<int> m_bigExternRam{0};
}

int Hw_IsBigExternRam()
{
    return m_bigExternRam.load(std::memory_order_relaxed);
}

void Hw_SetBigExternRam(int big)
{
    // Nonzero is stored as 1; relaxed order publishes no other data.
    m_bigExternRam.store(big != 0 ? 1 : 0, std::memory_order_relaxed);
}
