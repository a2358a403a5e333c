// Parameters of the timing correction of the eight interleaved ADC lanes: a
// nominal sample spacing and the actual time of each sample of a 9-sample
// group (nominal spacing plus deviation). The PC link sets them.
#pragma once

#include <array>
#include <cstdint>

struct LagrNode {
    std::int32_t nominalTime = 0;
    std::int32_t actualTime = 0;
    std::int32_t value = 0;
};

// Spacing 1000, all nine margins 1000, the node group cleared.
void Lagr_Init();
// Spacing = spacing; margins 1..count (at most 8) from margins; margin 0 = 0.
void Lagr_SetParam(int spacing, const std::int16_t* margins, int count);
int Lagr_GetSpacing();
std::array<std::int32_t, 9> Lagr_GetMargins();
