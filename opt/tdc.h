// The TDC (trigger interpolation) tables.
#pragma once

// Start-up step of the TDC tables; no table is read, so it only records the
// step.
void Init_Tdc();
// The hidden creation of the TDC tables from the panel; it does nothing
// while the TDC feature is off, and the feature is off.
void EnterCreateTdc();
