// The multi-purpose knob adjusters for tests that watch the tracking cursors:
// linked in place of opt/key_mult_knob_adjust.cpp (tests/fakes/README.md).
#include "fakes/key_mult_knob_adjust.h"

#include "opt/key_mult_knob_adjust.h"

namespace fake {
// Reset this to null when a test ends, or the next test in the same program still calls its hook.
void (*g_onAdjustXCursorVal)(int, DataItem*, DataItem*) = nullptr;
}  // namespace fake

void AdjustXCursorVal_XY(int direction, DataItem* x, DataItem* y)
{
    // Both items are passed on as received and nothing is changed here, so the cursors move only
    // if the hook moves them.
    if (fake::g_onAdjustXCursorVal) fake::g_onAdjustXCursorVal(direction, x, y);
}

// The other adjusters leave every value as it is.
void adjust_lcd_contrast(int) {}
void MultiKnob_Bright(DataItem*, int) {}
void MultiKnob_TextBoxHandle_1(int, DataItem*) {}
void MultiKnob_TextBoxHandle_2(int, DataItem*) {}
void AdjustXCursorVal(int, DataItem*) {}
void MultiKnob_AdjustCursor(int) {}
void MultiKnob_AdjustSlopeLevels(int) {}
void MultiKnob_HoldOff(int) {}
// The other arguments are ignored, so no step or limit applies: 500 comes back as 500 whatever
// they hold.
std::int64_t Change_HoldOffValue(std::int64_t value, int, std::int64_t, std::int64_t) { return value; }
void MultiKnob_PulseTime(int, DataItem64*) {}
std::int64_t Change_PulseTimeValue(std::int64_t value, int, std::int64_t, std::int64_t) { return value; }
void MultiKnob_SetLines(int, DataItem*) {}
void MultiKnob_SelectHighClass(int, DataItem*) {}
void MultKnob_SelectSysTime(int) {}
// Fixed at 0, because MultiKnob_SelectHighClass stores no selection.
int Key_GetHighClassParam() { return 0; }
void DoKey_MultiknobForSwapTrigCh2(int) {}
// These keep no state, so they may be called in any order and number without leaving anything for
// a later test to undo.
void MultKnob_AdjustRegularVertical(int) {}
void MultKnob_AdjustRegularHorizon(int) {}
void MultKnob_AdjustRecordTimeInter(int) {}
void MultKnob_AdjustRecordEndFrame(int) {}
void MultKnob_AdjustPlayTimeInter(int) {}
void MultKnob_AdjustPlayStartFrame(int) {}
void MultKnob_AdjustPlayEndFrame(int) {}
void MultKnob_AdjustPlayCurFrame(int) {}
void MultKnob_AdjustSaveStartFrame(int) {}
void MultKnob_AdjustSaveEndFrame(int) {}
void MultiKnob_AdjustWaveStorPlac(DataItem*, int) {}
