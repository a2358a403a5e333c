#include "opt/interpolate.h"

#include "opt/mem_manage.h"

int CheckInterpolateOn() { return 0; }

void WData_ChsInterpolate(ChsWave* dst, const ChsWave* src) { WaveChsMemCpy(dst, src); }
