// The graticule of the wave area in YT, FFT and XY formats, in the dot, line
// and axes-only kinds, drawn into a window's display or background buffer
// whenever that window's background is rebuilt.
#pragma once

#include <array>
#include <cstdint>

#include "opt/wave_area_buf_opt.h"

inline constexpr int GRID_KIND_DOT = 0;
inline constexpr int GRID_KIND_LINE = 1;
inline constexpr int GRID_KIND_NONE = 2;

extern const std::array<std::uint8_t, 16> aColorGrid;
extern const std::array<std::array<int, 11>, 2> s_YtHorizGridAddr;
extern const std::array<std::array<int, 11>, 2> s_XYHorizGridAddr;

// The grid colour of a brightness (clamped to 0..15).
std::uint8_t Grid_Color(int bright);

void draw_grid_yt_mode(const WaveWinInfo* win, int toDisplay);
// The same, writing nothing on buffer rows skipFirst..skipLast: a refill's
// graticule, whose caller keeps the chunk masks of its display-buffer writes.
void draw_grid_yt_mode_except_rows(const WaveWinInfo* win, int toDisplay, int skipFirst, int skipLast);
void draw_grid_fft_mode(const WaveWinInfo* win, int toDisplay);
void draw_grid_xy_mode(const WaveWinInfo* win, int toDisplay);

void draw_grid_yt_mode_1(const WaveWinInfo* win, int toDisplay);
void draw_grid_yt_mode_2(const WaveWinInfo* win, int toDisplay);
void draw_grid_yt_mode_3(const WaveWinInfo* win, int toDisplay);
void draw_grid_fft_mode_dot(const WaveWinInfo* win, int toDisplay);
void draw_grid_fft_mode_line(const WaveWinInfo* win, int toDisplay);
void draw_grid_fft_mode_no(const WaveWinInfo* win, int toDisplay);
