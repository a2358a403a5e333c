#include "opt/key_math_menu.h"

// The math operation is chosen on the math pages only.
void SelMathType(int) {}
