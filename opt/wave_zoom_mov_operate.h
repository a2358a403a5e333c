// Vertical rescale of held waveforms: CH1 and CH2 samples brought from the
// volts/div, fine step and position they were taken with to the present ones,
// and the FFT magnitudes turned into display points for the FFT scale.
#pragma once

#include <array>
#include <cstdint>

#include "opt/mem_manage.h"

struct HorizDispWin;

// The YT vertical sub-table of the software-processing table. The recorded
// words are the settings the held samples were taken with (the per-frame
// sequence stores them for every frame); the pointers lead to the live ones.
struct YtVerticEvent {
    std::int32_t zero = 0;
    std::array<std::int32_t, 2> recVb{};     // coarse volts/div id of CH1, CH2
    std::array<std::int32_t, 2> recPos{};    // vertical position
    std::array<std::int32_t, 2> recFine{};   // fine step
    std::array<const std::int32_t*, 2> pVb{};
    std::array<const std::int32_t*, 2> pPos{};
    std::array<const std::int32_t*, 2> pFine{};
    const HorizDispWin* pWin = nullptr;      // its head and length: the displayed window
    std::array<std::int32_t, 5> spare{};
};

// The FFT vertical sub-table.
struct FFTVerticEvent {
    std::int32_t zero = 0;
    const std::int32_t* pDb = nullptr;   // DsoSetup.mathFftDb
    const std::int32_t* pPos = nullptr;  // DsoSetup.mathFftPos
};

inline constexpr int FFT_VERTIC_POINTS = 1024;
inline constexpr std::array<int, 5> mdb_per_pixel{1, 2, 5, 10, 20};

int link_yt_vertic_event(YtVerticEvent* table);
int link_fft_vertic_event(FFTVerticEvent* table);
// The sub-tables; unbound: wait for one console character and end with status 0.
YtVerticEvent* get_yt_vertic_event_address();
FFTVerticEvent* get_fft_vertic_event_address();
// Points both sub-tables at the live settings (start-up and after a recall).
void WZoom_BindSettings();
// Records the present volts/div, fine step and position of both channels as
// the settings of the frame just taken.
void WZoom_RecordFrameSettings();
// The settings one channel's held samples were made with (a recalled waveform).
void WZoom_SetFrameSettings(int ch, int vb, int fine, int pos);

// Rescales or shifts the displayed window of channel ch (0 or 1) from in to
// out (which may be the same pair); nothing when a pair or buffer is missing.
void yt_unscan_wave_vertic_operate(ChWave* out, const ChWave* in, int ch);
void yt_scan_wave_vertic_operate(ChWave* out, const ChWave* in, int ch);
// FFT magnitudes (25 points per dB, or linear) to display points.
void fft_wave_vertic_operate(ChWave* out, const ChWave* in);
void fft_wave_vertic_operate2(ChWave* out, const ChWave* in, int source);
float calculate_db_zoom(int dbScaleId);
void get_fft_db_zoom(float* zoom);

// The microvolts per division of coarse id vb at fine step f (0 for id 0's fine part).
std::int64_t WZoom_VoltsPerDiv(int vb, int fine);
