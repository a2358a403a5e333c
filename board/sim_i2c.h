// The I2C stand-in: "/dev/dso-i2c" with an 8 KiB EEPROM (a 24C64: 32-byte
// pages, 13-bit addresses) at bus address 0x50, kept in the file
// sim/eeprom.bin of the board root (created blank, all 0xFF, when missing).
// It serves both kernels' ways:
//  - the older driver's byte protocol: a 2-byte write (address low, high)
//    sets the address, a 3-byte write (low, high, data) writes one byte, a
//    read returns bytes from the address on;
//  - the standard combined transfer request 0x0707: write messages start with
//    the address (high, low) followed by data written within the page, read
//    messages read on from the address. Another bus address is not answered.
// Every transfer is logged (board/sim_log.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace board {

inline constexpr const char* kSimI2cPath = "/dev/dso-i2c";
inline constexpr std::size_t kSimEepromSize = 8192;
inline constexpr std::uint16_t kSimEepromBusAddr = 0x50;

// False when the EEPROM file cannot be opened or created.
bool sim_i2c_install();
void sim_i2c_uninstall();

// The EEPROM contents as the stand-in holds them (for tests).
std::vector<std::uint8_t> sim_eeprom_contents();
std::string sim_eeprom_file();

}  // namespace board
