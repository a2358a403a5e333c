// The kernel's physical volts/div entries of the physical-value table, read
// by the measurement and cursor texts.
#pragma once

#include <cstdint>

// Stores the channel's volts/div in microvolts with its probe factor into
// entry 39 (CH1) or 40 (CH2) of the physical-value table and returns it; any
// channel other than 1 is CH1.
std::int64_t SyncPhyChVoltBase(int ch);
// The frequency-response assistant's measurement: 0, or -1 when CH1 or CH2
// is not shown.
int KernelCalRateAndDelay();
