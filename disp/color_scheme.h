// Colour schemes: the palette index of every interface colour role, for each
// of the five schemes, and the current scheme number.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int COLOR_SCHEME_COUNT = 5;
inline constexpr int COLOR_ROLE_COUNT = 62;
// The role the whole screen is cleared with when the display device opens.
inline constexpr int COLOR_ROLE_SCREEN_CLEAR = 56;

// DsoColor[scheme][role]: 16-bit entries of which only the low byte is used.
extern const std::array<std::array<std::uint16_t, COLOR_ROLE_COUNT>, COLOR_SCHEME_COUNT> DsoColor;

// The current scheme (a copy of the setup's colour scheme), 0..4.
extern int m_dso_color;

// The palette index of `role` in `scheme`. A scheme number outside 0..4 (it
// comes from a stored setup) falls back to scheme 0; a role outside 0..61 is
// an internal fault and stops the program.
std::uint8_t Show_GetSchemeColor(int scheme, int role);

// The same for the current scheme.
std::uint8_t Show_GetColor(int role);
