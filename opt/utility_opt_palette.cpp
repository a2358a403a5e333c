/*
 * Builds the 256-entry colour table at compile time and splits an entry into its parts. Entries
 * 0-107 and 148-255 are the two halves of a 6x6x6 cube, with 40 fixed colours between them. The
 * finished table is constant, so lookups need no set-up call.
 */
#include "opt/utility_opt_palette.h"

namespace {

// The six levels of the colour cube.
constexpr std::array<std::uint32_t, 6> m_cubeLevel = {0x00, 0x33, 0x66, 0x99, 0xCC, 0xFF};

constexpr std::uint32_t cube(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    return m_cubeLevel[a] << 16 | m_cubeLevel[b] << 8 | m_cubeLevel[c];
}

// The 40 entries between the two halves of the cube: greys and a few tints.
constexpr std::array<std::uint32_t, 40> m_middle = {
    0x000000, 0x000000, 0x000000, 0x000000, 0x00BBBB, 0x009999, 0x00DDDD, 0x005555, 0x003333, 0x020202,
    0x040404, 0x080808, 0x0F0F0F, 0x111111, 0x222222, 0x333333, 0x444444, 0x555555, 0x666666, 0x777777,
    0x888888, 0x999999, 0xAAAAAA, 0xBBBBBB, 0xCCCCCC, 0xDDDDDD, 0xEEEEEE, 0xFFFFFF, 0xAA00AA, 0x770077,
    0x330033, 0x330033, 0xBB00BB, 0x990099, 0xDD00DD, 0x550055, 0xBBBB00, 0x999900, 0xDDDD00, 0x555500,
};

constexpr std::array<std::uint32_t, 256> make_palette()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 108; ++i) table[i] = cube(i / 36, i / 6 % 6, i % 6);
    for (std::uint32_t i = 0; i < 40; ++i) table[108 + i] = m_middle[i];
    // Taking 40 off carries the cube on where the first half stopped: 107 gave (2, 5, 5), 148
    // gives (3, 0, 0).
    for (std::uint32_t i = 148; i < 256; ++i) table[i] = cube((i - 40) / 36, (i - 40) / 6 % 6, (i - 40) % 6);
    // These six must follow the loops, which would overwrite them. Index 21 starts as cube(0, 3,
    // 3), 0x009999, which entry 113 also holds.
    table[21] = 0x007777;
    table[28] = 0x00AAAA;
    table[84] = 0x333300;
    table[86] = 0x444444;
    table[166] = 0x777700;
    table[208] = 0xAAAA00;
    return table;
}

}  // namespace

constinit const std::array<std::uint32_t, 256> colors_plat = make_palette();

UtilityRgb Utility_GetPaletteRgb(std::uint8_t index)
{
    const std::uint32_t e = colors_plat[index];
    return {static_cast<std::uint8_t>(e & 0xFF), static_cast<std::uint8_t>(e >> 8 & 0xFF),
            static_cast<std::uint8_t>(e >> 16 & 0xFF)};
}
