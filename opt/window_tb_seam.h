// The window time-base id the front-panel code remembers across a default
// setup. Seam until the front-panel modules are built.
#pragma once

void SavTmpWinTb();
int GetTmpWinTb();
