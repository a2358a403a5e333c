// What the test's interpolation answers.
#pragma once

#include <atomic>

namespace fake {
extern std::atomic<int> g_interpolateOn;  // CheckInterpolateOn
}  // namespace fake
