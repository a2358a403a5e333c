#include "opt/mult_win.h"

// Window B keeps the windows it was given.
void Mult_MinorWinDataPos(DispWindows*) {}
