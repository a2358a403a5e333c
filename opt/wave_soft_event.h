// Software processing: the table through which the frame sequence, the
// stop-mode redraw and the display reach the per-frame processing (math,
// averaging, vertical rescale, horizontal window, FFT window, bandwidth filter,
// interpolation), the invert and ground passes, the software vertical zoom and
// the shared 16-bit noise generator.
#pragma once

#include <array>
#include <cstdint>

#include "opt/average_opt.h"
#include "opt/filter_opt.h"
#include "opt/horiz_position.h"
#include "opt/interpolate.h"
#include "opt/math_opt.h"
#include "opt/module_table.h"
#include "opt/wave_zoom_mov_operate.h"

struct ChsWave;
struct ScanRingParam;

using WaveSoftSlot = int (*)(int, int);

struct WaveSoftEvent {
    MathEvent math{};                               // math sub-table
    AverageEvent average{};                         // averaging sub-table
    YtVerticEvent ytVertic{};                       // YT vertical sub-table
    FFTVerticEvent fftVertic{};                     // FFT vertical sub-table
    HorizPositionEvent horiz{};                     // horizontal sub-table
    FFTHorizEvent fftHoriz{};                       // FFT window sub-table
    FilterEvent filter{};                           // bandwidth-filter sub-table
    InterpolateEvent interp{};                      // interpolation sub-table
    const std::int32_t* pCh1Invert = nullptr;
    const std::int32_t* pCh2Invert = nullptr;
    const ScanRingParam* pRing = nullptr;
    void (*ReversedPhase)(ChsWave* chs) = nop;      // DoAllChsWaveReversedPhase
    const std::int32_t* pCh1Coup = nullptr;
    const std::int32_t* pCh2Coup = nullptr;
    const std::int32_t* pCh1Pos = nullptr;
    const std::int32_t* pCh2Pos = nullptr;
    const ScanRingParam* pRing2 = nullptr;
    void (*CoupleGnd)(ChsWave* chs) = nop;          // DoAllChsWaveToCoupleGnd
    std::array<WaveSoftSlot, 64> unassigned = [] {
        std::array<WaveSoftSlot, 64> a{};
        a.fill(nop);
        return a;
    }();
};

extern WaveSoftEvent e_wav_soft;

// Keeps the table, empties it, stores the invert and ground slots and links
// its sub-tables; returns 0.
int link_wave_soft_event(WaveSoftEvent* table);
// The table; a fatal stop (non-zero exit) while it was never linked.
WaveSoftEvent* get_wave_soft_event_address();
// Start-up wiring of the sub-tables' data words (also after a recall).
void InitWaveSoftEvent();

// The invert pass: every inverted channel negated (16-bit), over the whole
// buffer, or over the new span of the roll ring; the TDC word in sample 0 is kept.
void DoAllChsWaveReversedPhase(ChsWave* chs);
// The ground pass: every ground-coupled channel's position added (16-bit,
// wrapping), over the whole buffer or the roll ring's new span; sample 0 kept.
void DoAllChsWaveToCoupleGnd(ChsWave* chs);

// Kernels; each does nothing for a null pointer.
void ReversedPhase(std::int16_t* samples, int count);
void MemOffset(std::int16_t* samples, int value, int count);
void ZoomWav(std::int16_t* samples, int count, int factor);

// The channel's software zoom factor in 1/1024 at volts/div id vb.
int WaveSoft_GetZoomFactor(int ch, int vb);
// Zooms both channels of a frame by their factors over the whole buffer.
void WavSoft_AutoChkZoom(ChsWave* chs);
// One sample zoomed by f/1024 with dither from the noise generator.
std::int16_t Soft_AcqWavZoom(std::int16_t x, int f);

// Advances the 16-bit noise generator (x^16 + x^14 + x^13 + x^11 + 1, period
// 65535; the state starts at 5) and returns its new state.
int noi_gen();
void WaveSoft_SetNoiseState(int state);  // tests
