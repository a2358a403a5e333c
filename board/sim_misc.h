// The small stand-ins: buzzer ("/dev/dso-buzzer", request 0x6200), FPGA
// configuration SPI ("/dev/dso-spi", request 0x7301 and byte writes),
// terminal UART ("/dev/dso-uart", 0x6B14/0x6B15), GPIO bank
// ("/dev/dso-iobank", 0x6900/0x6901) and the real-time clock
// ("/dev/misc/rtc", the standard read and set requests). Each logs what it is
// asked (board/sim_log.h). The clock is the host's plus the hardware-clock
// offset kept in sim/rtc_offset of the board root (shared with the hwclock
// stand-in); setting it changes only that offset, never the host clock.
#pragma once

namespace board {

inline constexpr const char* kSimBuzzerPath = "/dev/dso-buzzer";
inline constexpr const char* kSimSpiPath = "/dev/dso-spi";
inline constexpr const char* kSimUartPath = "/dev/dso-uart";
inline constexpr const char* kSimGpioPath = "/dev/dso-iobank";
inline constexpr const char* kSimRtcPath = "/dev/misc/rtc";

void sim_misc_install();
void sim_misc_uninstall();

}  // namespace board
