// The math trace's FFT: 2048 samples of one channel weighted by the chosen
// window and transformed by a fixed-point FFT into 1024 values,
// linear (rms points) or decibels (twenty-fifths of a dB).
#pragma once

#include <array>
#include <cstdint>

#include "init/dso.h"

inline constexpr int FFT_POINTS = 2048;
inline constexpr int FFT_BINS = 1024;

inline constexpr int FFT_WIN_HANNING = 0;
inline constexpr int FFT_WIN_FLATTOP = 1;
inline constexpr int FFT_WIN_RECT = 2;
inline constexpr int FFT_WIN_BARTLETT = 3;
inline constexpr int FFT_WIN_BLACKMAN = 4;

// Frequency per FFT division by time-base id, in millihertz.
extern const std::array<std::int64_t, TIME_BASE_CNT> fft_freq_base;
// Decibels per FFT division by dB id, in millidecibels.
extern const std::array<int, 5> fft_db_base;
// FFT zoom divisor by DsoSetup.mathFftFactor.
extern const std::array<int, 4> fft_fact;

// Window tables and twiddles, Q10 (1024 = 1.0).
extern const std::array<std::int32_t, FFT_POINTS> win_hanning;
extern const std::array<std::int32_t, FFT_POINTS> win_flattop;
extern const std::array<std::int32_t, FFT_POINTS> win_bartlett;
extern const std::array<std::int32_t, FFT_POINTS> win_blackman;
extern const std::array<std::int32_t, FFT_POINTS> fft_pr;
extern const std::array<std::int32_t, FFT_POINTS> fft_pi;
extern const std::array<std::int32_t, FFT_POINTS> fft_pr_add_pi;
extern const std::array<std::int32_t, FFT_POINTS> fft_addr_chg;
extern const std::array<double, FFT_BINS> arr_lgn;
extern const std::array<double, 25> arr_lg2n;

// The FFT's two builds, which give the same bins. The chosen one is bound
// when the program is loaded: AVX-512 or AVX2 builds of its loops where the
// processor has them, else the portable one. The portable build is for the
// baseline x86-64 instruction set (SSE2), what a processor without AVX runs.
enum class FftBuild : std::uint8_t { chosen, portable };

// Window, transform and output into 1024 values at out; always 0. The output
// form (dB or linear) follows the setup's FFT scale.
int do_fft(std::int16_t* out, const std::int16_t* in, int window, FftBuild build = FftBuild::chosen);
// The 2048 windowed samples; -1 (out untouched) for a kind above 4.
int window_opt(std::int32_t* out, const std::int16_t* in, int window);
// Linear magnitudes (rms points) and decibels of the windowed samples.
void Kfft(std::int16_t* out, const std::int32_t* in);
void Kfft_db(std::int16_t* out, const std::int32_t* in);
// The raw transform: real and imaginary parts of the 2048 bins, by the
// radix-2 steps with Q10 twiddles. Inputs are windowed samples; any beyond
// 2^18 in size are held there. Both builds run the same transform.
void Kfft_transform(const std::int32_t* in, std::int32_t* re, std::int32_t* im,
                    FftBuild build = FftBuild::chosen);
// value / 2^shift, rounded to nearest with halves away from zero.
std::int64_t data_zoom_out(std::int64_t value, int shift);

// Start-up step of the FFT: it keeps no state, so there is nothing to set up.
void Init_MathFFT();
