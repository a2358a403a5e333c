// The bandwidth-limit filter: a 21-tap low-pass FIR over the acquired samples
// of the display window at the fast time bases, its corner per channel
// following the signal and limited by the model's bandwidth class.
#pragma once

#include <array>
#include <cstdint>

#include "opt/horiz_position.h"

struct ChsWave;

inline constexpr int g_filter_taps = 21;
inline constexpr int FILTER_SETS = 50;
inline constexpr int FILTER_FIRST_SET = 10;
inline constexpr int FILTER_LAST_SET = 48;

// The filter sub-table of the software-processing table.
struct FilterEvent {
    std::int32_t on = 0;                          // 1: filter the next frames
    const std::int32_t* pFdat = nullptr;          // format of the frame in hand
    std::array<std::int32_t, 2> corner{};         // corner id per channel
    const std::int32_t* pDispLen = nullptr;       // display length of the displayed window
    const InterpParam* pInterpStart = nullptr;     // interpolation parameters of the same record
    const std::int32_t* pSpsId = nullptr;
    void (*Opt)(ChsWave* dst, const ChsWave* src) = nullptr;  // Filter_Opt
};

using FilterTaps = std::array<std::int32_t, g_filter_taps>;

// Keeps the sub-table and stores Filter_Opt in its slot; returns 0.
int link_filter_event(FilterEvent* table);
// The sub-table; a fatal stop (non-zero exit) while it was never linked.
FilterEvent* get_filter_event_address();

// Maximum corner id (test option, else the bandwidth class), both corners set
// to it; returns 1.
int Filter_Init();
int CalMaxCornerFreq();
// 1 when the filter applies at the given window time base.
int CheckFilterValid(int tbId);
// Switches the filter on or off for the frame in hand; returns the new state.
int SyncFilterOnOff(int tbId);
// 1 while the frames in hand are filtered.
int CheckFilterOn();
int Filter_GetMaxCornerFreq();
void Filter_SetCornerFreq(int ch, int corner);
int Filter_GetCornerFreq(int ch);
// The coefficient-set index a channel is filtered with in format fdat at
// corner id k, clamped to the filled sets; 0 copies; -1: the channel is not
// processed in that format.
int Filter_ChannelIndex(int fdat, int ch, int corner);
// Filters, for both channels, the acquired samples the display window needs
// from src into dst (inside the buffers) and copies the rest of the record;
// dst's start index follows src's.
void Filter_Opt(ChsWave* dst, const ChsWave* src);
// The FIR kernel: n outputs, out[j] from in[j .. j + 20]; returns 0.
int do_filter(std::int16_t* out, const std::int16_t* in, int n, const std::int32_t* h);

// Coefficient set i (null for the empty entries 0..9).
const FilterTaps* Filter_GetTaps(int i);
// The design rule of the sets: Hamming-windowed sinc with cut-off i / 100 of
// the sample rate, scaled by 32767 and truncated toward zero.
FilterTaps Filter_DesignTaps(int i);
