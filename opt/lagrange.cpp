/*
 * Keeps one set of timing parameters behind a single mutex, so a writer replaces them in one
 * locked step and a reader of the margins gets a consistent copy.
 */
#include "opt/lagrange.h"

#include <algorithm>
#include <mutex>

namespace {
// Set by the PC-link thread, read by tests and diagnostics in others.
std::mutex m_lock;
std::int32_t m_demarcatetime = 1000;
std::array<std::int32_t, 9> m_timemargine{1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};
std::array<LagrNode, 9> m_lagranggroup{};
}  // namespace

void Lagr_Init()
{
    std::lock_guard lock(m_lock);
    m_demarcatetime = 1000;
    m_timemargine.fill(1000);
    m_lagranggroup.fill(LagrNode{});
}

void Lagr_SetParam(int spacing, const std::int16_t* margins, int count)
{
    std::lock_guard lock(m_lock);
    m_demarcatetime = spacing;
    // With a null margins pointer n is 0 and only the spacing and margin 0 change; entries above
    // count keep their earlier values.
    const int n = margins != nullptr ? std::clamp(count, 0, 8) : 0;
    for (int i = 0; i < n; ++i) m_timemargine[static_cast<std::size_t>(i + 1)] = margins[i];
    m_timemargine[0] = 0;
}

int Lagr_GetSpacing()
{
    std::lock_guard lock(m_lock);
    return m_demarcatetime;
}

std::array<std::int32_t, 9> Lagr_GetMargins()
{
    std::lock_guard lock(m_lock);
    return m_timemargine;
}
