// Readout of the frames the FPGA keeps in its external RAM (record lengths
// above the internal FIFO).
#pragma once

#include <cstdint>

// Reads the present frame into the CH1 and CH2 buffers (pool buffers).
void Acq_GetFifoDataInLargeStore_1000B(std::int16_t* ch1, std::int16_t* ch2);
