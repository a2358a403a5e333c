#include "opt/filter_opt.h"

#include <array>
#include <atomic>

#include "opt/mem_manage.h"

namespace {
// The widest corner id: 0, so the filter applies at no time base.
constexpr int m_maxCornerFreq = 0;
// Written by the key thread, read by the acquisition thread.
std::array<std::atomic<int>, 2> m_cornerFreq{};
std::atomic<int> m_filterOn{0};
}  // namespace

int CheckFilterValid(int tbId) { return m_maxCornerFreq != 0 && tbId <= 8 ? 1 : 0; }

int SyncFilterOnOff(int tbId)
{
    m_filterOn = CheckFilterValid(tbId);
    return m_filterOn;
}

int CheckFilterOn() { return m_filterOn; }

int Filter_GetMaxCornerFreq() { return m_maxCornerFreq; }

void Filter_SetCornerFreq(int ch, int corner)
{
    if (ch == 0 || ch == 1) m_cornerFreq[static_cast<std::size_t>(ch)] = corner;
}

void Filter_Opt(ChsWave* dst, const ChsWave* src) { WaveChsMemCpy(dst, src); }
