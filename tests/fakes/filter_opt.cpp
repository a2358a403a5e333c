// The bandwidth-limit filter for tests that choose its answers: linked in
// place of opt/filter_opt.cpp (tests/fakes/README.md).
#include "fakes/filter_opt.h"

#include "opt/filter_opt.h"
#include "opt/mem_manage.h"

namespace fake {
// Atomic, so a test can change an answer while another thread reads it. Values last until set
// again, also across test cases in one program.
std::atomic<int> g_filterValid{0};
std::atomic<int> g_filterOn{0};
std::atomic<int> g_maxCornerFreq{0};
std::array<std::atomic<int>, 2> g_cornerFreq{};
void (*g_onGetMaxCornerFreq)() = nullptr;
}  // namespace fake

int link_filter_event(FilterEvent* table)
{
    table->Opt = Filter_Opt;
    return 0;
}
// Null even after linking, because link_filter_event fills the caller's table without keeping its
// address.
FilterEvent* get_filter_event_address() { return nullptr; }
int Filter_Init() { return 1; }
int CalMaxCornerFreq() { return fake::g_maxCornerFreq; }
int CheckFilterValid(int) { return fake::g_filterValid; }
int SyncFilterOnOff(int) { return fake::g_filterOn; }
int CheckFilterOn() { return fake::g_filterOn; }
int Filter_GetMaxCornerFreq()
{
    // The hook runs before the value is read, so a hook that sets g_maxCornerFreq changes the
    // answer of this same call.
    if (fake::g_onGetMaxCornerFreq) fake::g_onGetMaxCornerFreq();
    return fake::g_maxCornerFreq;
}
void Filter_SetCornerFreq(int ch, int corner)
{
    // Other channel numbers are dropped, and Filter_GetCornerFreq answers 0 for them.
    if (ch == 0 || ch == 1) fake::g_cornerFreq[static_cast<std::size_t>(ch)] = corner;
}
int Filter_GetCornerFreq(int ch) { return (ch == 0 || ch == 1) ? fake::g_cornerFreq[static_cast<std::size_t>(ch)].load() : 0; }
int Filter_ChannelIndex(int, int, int) { return 0; }
void Filter_Opt(ChsWave* dst, const ChsWave* src) { WaveChsMemCpy(dst, src); }
int do_filter(std::int16_t* out, const std::int16_t* in, int n, const std::int32_t*)
{
    // The taps are ignored, so output equals input; n of 0 or less writes nothing.
    for (int j = 0; j < n; ++j) out[j] = in[j];
    return 0;
}
const FilterTaps* Filter_GetTaps(int) { return nullptr; }
FilterTaps Filter_DesignTaps(int) { return {}; }
