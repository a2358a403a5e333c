// Stand-in for one production-data answer the FPGA module needs before the
// EEPROM module exists: whether the hardware item [buf] is "3", i.e. the board
// carries the larger external RAM (read address and stored count one bit
// wider). The EEPROM module replaces the body of Hw_IsBigExternRam with the
// real item look-up; until then the answer is whatever was set (0 at start).
#pragma once

// 1 when the item [buf] is "3", else 0.
int Hw_IsBigExternRam();

// Sets the answer (tests, and the production-data module until it reads the item).
void Hw_SetBigExternRam(int big);
