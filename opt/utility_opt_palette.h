// The fixed 256-colour table through which a screen capture turns the frame
// buffer's palette indices into 24-bit pixels. Each entry reads 0xBBGGRR: the
// byte written first into a 24-bit BMP pixel (blue) is bits 16-23.
#pragma once

#include <array>
#include <cstdint>

extern const std::array<std::uint32_t, 256> colors_plat;

struct UtilityRgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

// The colour of one palette index, split into its red, green and blue parts.
UtilityRgb Utility_GetPaletteRgb(std::uint8_t index);
