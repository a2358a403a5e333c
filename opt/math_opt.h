// The math trace: its scale per division.
#pragma once

#include <cstdint>

// The automatic scale of the present volts/div: microvolts for the add,
// subtract and divide functions, square millivolts for multiply, nothing for
// FFT or an unknown function; returns the function.
int Math_GetWaveScale(std::int64_t* scale);
// The math scale one step larger (0) or smaller (1); the scale follows the
// channels, so it keeps its value.
void Math_AdjustWaveScale(int direction);
