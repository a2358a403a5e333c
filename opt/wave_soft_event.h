// Software processing: the table through which the frame sequence, the
// stop-mode redraw and the display reach the per-frame processing (math,
// averaging, vertical rescale, horizontal window, FFT window, bandwidth filter,
// interpolation, the invert and ground passes), and the shared 16-bit noise
// generator. Only the horizontal sub-table is filled; every other slot holds
// the empty operation and every data word 0.
#pragma once

#include <array>
#include <cstdint>

#include "opt/horiz_position.h"
#include "opt/module_table.h"

using WaveSoftSlot = int (*)(int, int);

struct WaveSoftEvent {
    std::array<std::int32_t, 11> mathWords{};       // 0-10 math sub-table
    WaveSoftSlot math = nop;                        // 11 WData_Math
    std::array<std::int32_t, 8> averageWords{};     // 12-19 averaging sub-table
    WaveSoftSlot avgLogin = nop;                    // 20 Avg_AverageLogin
    WaveSoftSlot avgLogout = nop;                   // 21 Avg_AverageLogout
    WaveSoftSlot avgAddAndAvg = nop;                // 22 Avg_AvgArrayAddAndAvg
    std::array<std::int32_t, 14> averageTail{};     // 23-36
    std::array<std::int32_t, 19> ytVerticWords{};   // 37-55 YT vertical sub-table
    std::array<std::int32_t, 3> fftVerticWords{};   // 56-58 FFT vertical sub-table
    HorizPositionEvent horiz{};                     // 59-90 horizontal sub-table
    std::array<std::int32_t, 7> fftHorizWords{};    // 91-97 FFT window sub-table
    WaveSoftSlot fftHorizCal = nop;                 // 98 WHoriz_FFTHorizCal
    std::array<std::int32_t, 7> filterWords{};      // 99-105 bandwidth-filter sub-table
    WaveSoftSlot filter = nop;                      // 106 Filter_Opt
    std::array<std::int32_t, 6> interpWords{};      // 107-112 interpolation sub-table
    WaveSoftSlot interp = nop;                      // 113 WData_ChsInterpolate
    std::int32_t* pCh1Invert = nullptr;             // 114
    std::int32_t* pCh2Invert = nullptr;             // 115
    void* pRing = nullptr;                          // 116
    WaveSoftSlot reversedPhase = nop;               // 117 DoAllChsWaveReversedPhase
    std::int32_t* pCh1Coup = nullptr;               // 118
    std::int32_t* pCh2Coup = nullptr;               // 119
    std::int32_t* pCh1Pos = nullptr;                // 120
    std::int32_t* pCh2Pos = nullptr;                // 121
    void* pRing2 = nullptr;                         // 122
    WaveSoftSlot coupleGnd = nop;                   // 123 DoAllChsWaveToCoupleGnd
    std::array<WaveSoftSlot, 64> unassigned = [] {  // 124-187
        std::array<WaveSoftSlot, 64> a{};
        a.fill(nop);
        return a;
    }();
};

extern WaveSoftEvent e_wav_soft;

// Keeps the table, empties it and links its sub-tables; returns 0.
int link_wave_soft_event(WaveSoftEvent* table);
// The table; a fatal stop while it was never linked.
WaveSoftEvent* get_wave_soft_event_address();
// Start-up wiring of the sub-tables' data words.
void InitWaveSoftEvent();

// Advances the 16-bit noise generator (x^16 + x^14 + x^13 + x^11 + 1, period
// 65535; the state starts at 5) and returns its new state.
int noi_gen();
void WaveSoft_SetNoiseState(int state);  // tests
