// The TDC (trigger interpolation) tables.
#pragma once

// Start-up step of the TDC tables; no table is read, so it only records the
// step.
void Init_Tdc();
