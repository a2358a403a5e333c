// Trace colours: eight shades per trace (CH1, CH2, math), the fading levels
// and the frame-age table that colours older frames of one pass dimmer.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int WAVE_COLOR_TRACES = 3;
inline constexpr int WAVE_COLOR_ROWS = 80;
inline constexpr std::uint8_t ref_color = 133;

extern const std::array<std::array<std::uint8_t, 8>, 3> s_ChColor;
extern const std::array<std::array<std::uint8_t, 5>, 16> s_WaveColorRange;
extern const std::array<std::array<std::uint8_t, 8>, 3> chColor2;
extern const std::array<std::uint8_t, 3> chColor;
extern const std::array<std::array<std::uint8_t, 5>, 3> s_persistWaveColor;

void Color_ChColorCfg2(int ignored, int level);
// The 80 colours for n frames of a trace, oldest first (n and trace clamped to the table).
const std::uint8_t* Color_GetChColor(int trace, int n);
std::uint8_t Color_GetPersistColor2(int trace);
void Color_ChColorCfg(int ignored, int level);
std::uint8_t Color_GetPersistColor(int trace);
