// Readout of the frames the FPGA keeps in its external RAM (record lengths
// above the internal FIFO): the older part through the two RAM ports, the
// newest 2046 loops from the internal FIFO over the RAM part's last loops.
#pragma once

#include <cstdint>

// Reads the present frame into the CH1 and CH2 buffers (pool buffers).
void Acq_GetFifoDataInLargeStore_1000B(std::int16_t* ch1, std::int16_t* ch2);
// Loops of the frame read from the RAM for the record length and format.
int Store_GetExternFifoCnt_1000B();
// Loops of the RAM part the FIFO part repeats, by the window time base (the argument is not used).
int Acq_GetLargeStoreThrowDataCnt(int unused);
// The external RAM's size in loops: 0x80000 on the boards with the larger RAM, else 0x40000.
int Acq_GetExternRamLoops();
// The RAM and FIFO parts, 20K to 512K and 1M/2M: `loops` loops from position 0.
void Acq_GetFifoData1000B_LargeStoreRam(std::int16_t* ch1, std::int16_t* ch2, int loops, int fdat);
void Acq_GetFifoData1000B_LargeStoreRam_1M(std::int16_t* ch1, std::int16_t* ch2, int loops, int fdat);
void Acq_GetFifoData1000B_LargeStoreFifo(std::int16_t* ch1, std::int16_t* ch2, int loops, int fdat);
void Acq_GetFifoData1000B_LargeStoreFifo_1M(std::int16_t* ch1, std::int16_t* ch2, int loops, int fdat);
