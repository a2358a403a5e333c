#include "opt/key_mult_knob_adjust.h"

// The tracking cursor keeps the values it holds.
void AdjustXCursorVal_XY(int, DataItem*, DataItem*) {}
