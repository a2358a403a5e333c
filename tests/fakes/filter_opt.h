// What the test's bandwidth-limit filter answers.
#pragma once

#include <array>
#include <atomic>

namespace fake {
extern std::atomic<int> g_filterValid;   // CheckFilterValid, at every time base
extern std::atomic<int> g_filterOn;      // CheckFilterOn and SyncFilterOnOff
extern std::atomic<int> g_maxCornerFreq; // Filter_GetMaxCornerFreq
extern std::array<std::atomic<int>, 2> g_cornerFreq;  // what Filter_SetCornerFreq stored
}  // namespace fake
