// Spectrum analysis of one channel's displayed window: a windowed double
// FFT of a power-of-two size, the strongest bin, and its frequency offset,
// amplitude and phase refined from the ratio to its right neighbour.
#pragma once

#include <array>
#include <cstdint>

// One bin group: amplitude, power, level in dB and phase in degrees.
struct SpectrumBin {
    double amplitude = 0.0;
    double power = 0.0;
    double levelDb = -300.0;
    double phaseDeg = 0.0;
};
struct SpectrumPeakResult {
    SpectrumBin left{};
    SpectrumBin peak{};
    SpectrumBin right{};
    std::int32_t peakIndex = 0;
    std::int32_t peakIndex2 = 0;
};

inline constexpr int SPECTRUM_WIN_RECT = 0, SPECTRUM_WIN_HANNING = 1, SPECTRUM_WIN_HAMMING = 2, SPECTRUM_WIN_GAUSS = 3;
inline constexpr int SPECTRUM_AMP_RAW = 0, SPECTRUM_AMP_PEAK = 1, SPECTRUM_AMP_RMS = 2;
inline constexpr int SPECTRUM_POINTS_MAX = 2048;

// The analysis of count samples (at most 2048) with the Hanning window, rms
// amplitudes; the result is untouched when there is nothing to analyse.
void GetWaveSpectrumExtremeVal(const std::int16_t* samples, int count, SpectrumPeakResult* result);
// The analysis size of count samples (32..2048), or -1.
int ModifySpectrumCalDotsNum(int count);
// The analysis of n doubles (a power of two up to 2048). The per-bin arrays
// (amplitude, power, level, phase; n/2 each) may be null.
void SpectrumAnalyse(const double* samples, int n, int window, int correct, int ampKind, double* amp, double* power,
                 double* level, double* phase, SpectrumPeakResult* result);
void DoBase2FFT(double* re, double* im, int n, int window);
double cal_spectrum_factor(int n, int window, int ampKind, int correct);
// The peak's offset in bins and its refined amplitude; -1 for an unknown window.
int CorrectSpectrumParamByRate(double a1, double a2, int window, double* offset, double* amplitude);
double cal_spectrum_param_modify_val(double a1, double a2, int window);
double cal_spectrum_param_modify_val_hamm(double r);
double cal_spectrum_amp_modify_val(double a1, double a2, double offset, int window);
