// The interpolation for tests that choose whether it is on: linked in place of
// opt/interpolate.cpp (tests/fakes/README.md).
#include "fakes/interpolate.h"

#include "opt/interpolate.h"
#include "opt/mem_manage.h"

namespace fake {
std::atomic<int> g_interpolateOn{0};
}  // namespace fake

int link_interpolate_event(InterpolateEvent* table)
{
    table->ChsInterpolate = WData_ChsInterpolate;
    return 0;
}
// Null even after linking, since the linked table's address is not kept.
InterpolateEvent* get_insert_event_address() { return nullptr; }
int CheckInterpolateOn() { return fake::g_interpolateOn; }
void WData_ChsInterpolate(ChsWave* dst, const ChsWave* src) { WaveChsMemCpy(dst, src); }
void WData_Interpolate(std::int16_t* out, const std::int16_t* in, int, int N, int)
{
    // N alone sets the length and the input count is ignored, so in must hold at least N samples.
    for (int j = 0; j < N; ++j) out[j] = in[j];
}
std::int16_t Interpolate(const std::int16_t* x, int) { return x[0]; }
int CalculateAvg(const std::int16_t*, int) { return 0; }
void VerticMovWave(std::int16_t* dst, const std::int16_t* src, int add, int n)
{
    // The sum wraps to 16 bits instead of saturating: 32767 plus 1 becomes -32768.
    for (int j = 0; j < n; ++j) dst[j] = static_cast<std::int16_t>(src[j] + add);
}
const InterpKernelTable& Interp_SaL()
{
    // Built once, on the first call, and shared with Interp_SaR, so both references stay valid and
    // name the same zeroed table.
    static const InterpKernelTable t{};
    return t;
}
const InterpKernelTable& Interp_SaR() { return Interp_SaL(); }
