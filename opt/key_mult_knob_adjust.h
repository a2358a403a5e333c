// Adjusters of the multi-purpose knob.
#pragma once

struct DataItem;

// The tracking cursor held in the two items: X moved by the direction (3 keeps
// it), Y read back from the trace under it.
void AdjustXCursorVal_XY(int direction, DataItem* x, DataItem* y);
