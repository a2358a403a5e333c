// The user digital filter: its type (off, low pass, high pass, band pass, band
// stop), the filtered channel and one or two corners of 99 steps of half a
// percent of the sample rate, reached through the module's table. The corners
// are kept consistent and turned into frequencies for the menu texts; the
// processing operation records the filtered channel's start index and leaves
// the samples as they are.
#pragma once

#include <array>
#include <cstdint>

#include "opt/data_event.h"
#include "opt/module_table.h"

struct ChsWave;

enum DFilterType : int { DFILTER_OFF = 0, DFILTER_LOW = 1, DFILTER_HIGH = 2, DFILTER_BAND_PASS = 3, DFILTER_BAND_STOP = 4 };

struct DigitalFilterEvent {
    std::int32_t* filter = nullptr;  // DsoSetup.filterType, the filter block of the setup
    int (*_change_filter_up_freq_id)(int direction) = nop;
    int (*_change_filter_down_freq_id)(int direction) = nop;
    double (*_get_filter_up_freq)() = nop;
    double (*_get_filter_down_freq)() = nop;
    int (*_get_cur_filter_type)() = nop;
    int (*_proc_digital_filter)(ChsWave* chs) = nop;
};

// Its slots answer from the setup record from the start.
extern DigitalFilterEvent digital_filter_event;

// Start-up: binds the table to the setup record and fills its slots.
void init_digital_filter_event();
DigitalFilterEvent* get_digital_filter_event_address();
// The corner-frequency row of the present acquisition time base.
void init_digital_filter_param();

int _get_cur_filter_type();
void _set_cur_filter_type(int type);
// The corner ids of the present type; -1 where the type has no such corner.
int _get_filter_up_freq_id();
int _get_filter_down_freq_id();
// Hertz of those corners at the present sample rate; -1.0 where there is none.
double _get_filter_up_freq();
double _get_filter_down_freq();
// Steps the corner (direction 0 up, 1 down); a band's lower corner never
// passes its upper one. Returns the new id, or the type when it has no such corner.
int _change_filter_up_freq_id(int direction);
int _change_filter_down_freq_id(int direction);
// Records the filtered channel's start index; returns 0.
int _proc_digital_filter(ChsWave* chs);
int DFilter_GetWaveHead();

// Flags of ChangeI32Dat: replace the lower (1) or upper (2) limit.
inline constexpr int DFILTER_LIMIT_LOW = 1, DFILTER_LIMIT_HIGH = 2;
// Steps item by one (direction 0 up, 1 down) within its limits or the overrides.
int ChangeI32Dat(DataItem* item, int direction, int low, int high, int flags);
// (id + 1) x R / 200 Hz with R = 10^12 / Ts (ps), integer division.
double DFilter_CornerHz(int id, std::int64_t tsPs);
// The cached row of a time base (ids 0..98), for tests.
double DFilter_CachedHz(int tb, int id);
