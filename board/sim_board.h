// The simulated board as a whole: every stand-in device registered for the
// current board root (FPGA, LCD, USB link, I2C EEPROM, buzzer, SPI, UART,
// GPIO, clock). What each was asked is in board/sim_log.h.
#pragma once

#include <string>

namespace board {

// Registers every simulated device for the current root (board::set_root
// first). False, with the reasons in *error, when a stand-in could not start;
// the others are registered all the same.
bool sim_board_start(std::string* error = nullptr);
// Unregisters every simulated device and closes the USB link's sockets.
void sim_board_stop();

}  // namespace board
