// The math trace's FFT.
#pragma once

#include <array>
#include <cstdint>

#include "init/dso.h"

// Frequency per FFT division by time-base id, in millihertz.
extern const std::array<std::int64_t, TIME_BASE_CNT> fft_freq_base;
// Decibels per FFT division by dB id, in millidecibels.
extern const std::array<int, 5> fft_db_base;
// FFT zoom divisor by DsoSetup.mathFftFactor.
extern const std::array<int, 4> fft_fact;

// Start-up step of the FFT; it keeps no state, so it only records the step.
void Init_MathFFT();
