// The interpolation for tests that choose whether it is on: linked in place of
// opt/interpolate.cpp (tests/fakes/README.md).
#include "fakes/interpolate.h"

#include "opt/interpolate.h"
#include "opt/mem_manage.h"

namespace fake {
std::atomic<int> g_interpolateOn{0};
}  // namespace fake

int CheckInterpolateOn() { return fake::g_interpolateOn; }
void WData_ChsInterpolate(ChsWave* dst, const ChsWave* src) { WaveChsMemCpy(dst, src); }
