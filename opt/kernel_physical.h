// Small services of the kernel: the physical volts/div entries of the
// physical-value table, the frequency-response assistant's amplitude ratio
// and phase of CH2 against CH1, and the held channel as volt values for the
// CSV export.
#pragma once

#include <cstdint>
#include <span>

struct SpectrumPeakResult;

// Stores the channel's volts/div in microvolts with its probe factor into
// entry 39 (CH1) or 40 (CH2) of the physical-value table and returns it; any
// channel other than 1 is CH1.
std::int64_t SyncPhyChVoltBase(int ch);

// The assistant's measurement from the displayed windows of both channels:
// 0, or -1 (the last results kept) when CH1 or CH2 is not shown or a channel
// had no window to analyse.
int KernelCalRateAndDelay();
// The results from the two channels' spectra and volts/div (microvolts).
void Kernel_BodeFromSpectra(const SpectrumPeakResult& ch1, const SpectrumPeakResult& ch2, std::int64_t vb1, std::int64_t vb2);
// The last results: the amplitude ratio and in dB, the phase difference in
// (-180, 180] degrees and in half turns (degrees / 180). Any pointer may be null.
void GetBodeRatioAndDelay(double* ratio, double* ratioDb, double* phase, double* phaseDeg);
// The analysed samples of one channel's window: at most 2048 from its middle.
void Kernel_BodeWindow(int count, int* first, int* used);

// The held frame of the CSV source channel as volts, exactly the frame's
// points from its start index; null when the channel is off or nothing is
// held. count: the values; scale: the channel's volts/div entry (microvolts).
const float* GetCSVData(int* count, std::int64_t* scale);
// The samples as volts at the CSV source channel's volts/div and position.
void Cal_CSVData(const std::int16_t* samples, int count);
// One sample as volts: (sample - position) x volts/div (microvolts) / 25000000,
// in single precision.
float Cal_CSVVolts(std::int16_t sample, int pos, std::int64_t vb);

// The held frame GetCSVData converts, found without converting it: the
// export reads it in pieces (Kernel_ReadCSVVolts) as it writes, so no copy of
// a long record is made.
struct CsvFrame {
    int ch = 0;
    const std::int16_t* buffer = nullptr;  // the held buffer it was found in
    int bufferPoints = 0;                  // that buffer's points
    int from = 0;                          // the frame's first point in it
    int points = 0;                        // the frame's points
    int pos = 0;                           // the channel position of the conversion
    std::int64_t vb = 0;                   // the volts/div of the conversion (microvolts)
    std::int64_t scale = 0;                // the channel's volts/div entry, as GetCSVData's scale
};
// False (the frame left empty) when the channel is off, nothing is held or
// the frame has no points; runs between TryPauseSysAcq and TryContinueSysAcq.
bool Kernel_GetCSVFrame(CsvFrame* frame);
// The volts of the frame's points [at, at + out.size()), under the frame-stack
// mutex; false when the range is outside the frame or the held buffer is no
// longer the one the frame was found in.
bool Kernel_ReadCSVVolts(const CsvFrame& frame, int at, std::span<float> out);
// Tests: the last results back to their start values.
void Kernel_ResetBodeResults();
