// What the test's board was asked to wait.
#pragma once

namespace fake {
// The reading pauses asked for, in milliseconds, added up; none of them lasts.
extern unsigned g_readingPauseMs;
}  // namespace fake
