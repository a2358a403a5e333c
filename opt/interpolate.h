// sin(x)/x interpolation of a frame's display window.
#pragma once

struct ChsWave;

// 1 when the frames in hand are interpolated.
int CheckInterpolateOn();
// Interpolates CH1 and CH2 of src into dst.
void WData_ChsInterpolate(ChsWave* dst, const ChsWave* src);
