// The bandwidth-limit filter for tests that choose its answers: linked in
// place of opt/filter_opt.cpp (tests/fakes/README.md).
#include "fakes/filter_opt.h"

#include "opt/filter_opt.h"
#include "opt/mem_manage.h"

namespace fake {
std::atomic<int> g_filterValid{0};
std::atomic<int> g_filterOn{0};
std::atomic<int> g_maxCornerFreq{0};
std::array<std::atomic<int>, 2> g_cornerFreq{};
void (*g_onGetMaxCornerFreq)() = nullptr;
}  // namespace fake

int CheckFilterValid(int) { return fake::g_filterValid; }
int SyncFilterOnOff(int) { return fake::g_filterOn; }
int CheckFilterOn() { return fake::g_filterOn; }
int Filter_GetMaxCornerFreq()
{
    if (fake::g_onGetMaxCornerFreq) fake::g_onGetMaxCornerFreq();
    return fake::g_maxCornerFreq;
}
void Filter_SetCornerFreq(int ch, int corner)
{
    if (ch == 0 || ch == 1) fake::g_cornerFreq[static_cast<std::size_t>(ch)] = corner;
}
void Filter_Opt(ChsWave* dst, const ChsWave* src) { WaveChsMemCpy(dst, src); }
