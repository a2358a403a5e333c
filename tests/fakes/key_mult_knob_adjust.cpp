// The multi-purpose knob adjusters for tests that watch the tracking cursors:
// linked in place of opt/key_mult_knob_adjust.cpp (tests/fakes/README.md).
#include "fakes/key_mult_knob_adjust.h"

#include "opt/key_mult_knob_adjust.h"

namespace fake {
void (*g_onAdjustXCursorVal)(int, DataItem*, DataItem*) = nullptr;
}  // namespace fake

void AdjustXCursorVal_XY(int direction, DataItem* x, DataItem* y)
{
    if (fake::g_onAdjustXCursorVal) fake::g_onAdjustXCursorVal(direction, x, y);
}
