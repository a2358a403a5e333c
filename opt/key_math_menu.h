// The math pages' operations the multi-purpose knob reaches.
#pragma once

// The math operation one step on (0) or back (1); the operation is chosen on
// the math pages, so the knob leaves it.
void SelMathType(int direction);
