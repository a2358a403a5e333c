// Whom the test's multi-purpose knob adjusters tell.
#pragma once

struct DataItem;

namespace fake {
extern void (*g_onAdjustXCursorVal)(int direction, DataItem* x, DataItem* y);  // AdjustXCursorVal_XY
}  // namespace fake
