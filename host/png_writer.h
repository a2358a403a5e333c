// PNG pictures for the host tools, through libpng: 8-bit indexed or 24-bit RGB
// images, compressed at zlib's default level.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace host {

using PngPaletteEntry = std::array<std::uint8_t, 3>;  // red, green, blue

// The checksums of the file format (zlib's), for whoever reads the files back.
std::uint32_t png_crc32(std::span<const std::uint8_t> data, std::uint32_t crc = 0);
std::uint32_t png_adler32(std::span<const std::uint8_t> data, std::uint32_t adler = 1);

// One palette index per pixel, rows top to bottom; the palette has 1..256
// entries. Empty result when the sizes do not fit together or an index lies
// past the palette.
std::vector<std::uint8_t> png_encode_indexed(std::uint32_t width, std::uint32_t height,
                                             std::span<const std::uint8_t> pixels,
                                             std::span<const PngPaletteEntry> palette);

// Three bytes (red, green, blue) per pixel, rows top to bottom.
std::vector<std::uint8_t> png_encode_rgb(std::uint32_t width, std::uint32_t height,
                                         std::span<const std::uint8_t> rgb);

// The LCD frame buffer (800 x 480 palette indices, row 0 at the top) as an
// indexed PNG through the screen-capture colour table; empty when the buffer
// is shorter than one screen (bytes past one screen are ignored).
inline constexpr std::uint32_t PNG_LCD_WIDTH = 800;
inline constexpr std::uint32_t PNG_LCD_HEIGHT = 480;
std::vector<std::uint8_t> png_encode_frame_buffer(std::span<const std::uint8_t> frame);
// The same screen at 16 bits per pixel (video playback): RGB 5-6-5 words,
// low byte first, as a 24-bit PNG; empty when shorter than one screen.
std::vector<std::uint8_t> png_encode_frame_buffer16(std::span<const std::uint8_t> frame);

// Writes an encoded image to a host path (through a temporary file renamed
// into place, so a reader never sees half a picture); false on any failure.
bool png_write_file(const std::string& host_path, std::span<const std::uint8_t> png);

}  // namespace host
