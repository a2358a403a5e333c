// What the test's bandwidth-limit filter answers and whom it tells.
#pragma once

#include <array>
#include <atomic>

namespace fake {
extern std::atomic<int> g_filterValid;   // CheckFilterValid, at every time base
extern std::atomic<int> g_filterOn;      // CheckFilterOn and SyncFilterOnOff
extern std::atomic<int> g_maxCornerFreq; // Filter_GetMaxCornerFreq
extern std::array<std::atomic<int>, 2> g_cornerFreq;  // what Filter_SetCornerFreq stored
extern void (*g_onGetMaxCornerFreq)();  // called by Filter_GetMaxCornerFreq
}  // namespace fake
