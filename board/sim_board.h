// The simulated board as a whole: every stand-in device registered for the
// current board root (FPGA, LCD, USB link, I2C EEPROM, buzzer, SPI, UART,
// GPIO, clock), and the control interface (board/sim_control.h) through which
// another process works the panel and the signals. What each device was asked
// is in board/sim_log.h.
#pragma once

#include <string>

namespace board {

// Registers every simulated device for the current root (board::set_root
// first) and, with `control`, starts the control server. False, with the
// reasons in *error, when a part could not start; the others run all the same.
bool sim_board_start(std::string* error = nullptr, bool control = true);
// Stops the control server, unregisters every simulated device and closes the
// USB link's sockets.
void sim_board_stop();

}  // namespace board
