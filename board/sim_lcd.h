// The LCD stand-in: "/dev/dso-lcd" is an 800 x 480 frame buffer kept in the
// file dev/dso-lcd of the board root and mapped shared, so another process
// (fb2png, a viewer) sees the screen. 8 bits per pixel (384000 bytes) or 16
// (768000), switched with the standard screen-information requests.
// "/dev/dso-lcd1" takes the contrast on the newer kernel. Every request,
// contrast write and mapping is logged (board/sim_log.h).
#pragma once

#include <cstdint>
#include <string>

namespace board {

inline constexpr const char* kSimLcdPath = "/dev/dso-lcd";
inline constexpr const char* kSimLcdContrastPath = "/dev/dso-lcd1";

// Registers both devices for the current root; the frame-buffer file is
// created (at 8 bits per pixel, zero) when missing. False on a file error.
bool sim_lcd_install();
void sim_lcd_uninstall();

// The depth the stand-in reports now (8 or 16).
std::uint32_t sim_lcd_bits_per_pixel();
// Host path of the frame-buffer file.
std::string sim_lcd_file();

}  // namespace board

namespace board {

// Writes a picture of 16-bit pixels (rows of `width`) with its top left corner
// at (x, y), as a program drawing straight into the frame buffer would; only
// while the screen is at 16 bits per pixel and mapped at that size. What lies
// outside the screen is left out. False when nothing was written.
bool sim_lcd_put_picture16(int x, int y, int width, int height, const std::uint16_t* pixels);

}  // namespace board
