// The user digital filter: its type and corner frequencies as the menu pages
// show them, reached through the module's table. A corner is -1.0 when the
// type has none, else (id + 1) steps of half a percent of the undivided
// 100 MS/s sample clock; the processing operation changes no samples.
#pragma once

#include <cstdint>

#include "opt/module_table.h"

struct ChsWave;

struct DigitalFilterEvent {
    std::int32_t* filter = nullptr;  // DsoSetup.filterType, the filter block of the setup
    int (*_change_filter_up_freq_id)(int direction) = nop;
    int (*_change_filter_down_freq_id)(int direction) = nop;
    double (*_get_filter_up_freq)() = nop;
    double (*_get_filter_down_freq)() = nop;
    int (*_get_cur_filter_type)() = nop;
    int (*_proc_digital_filter)(ChsWave* chs) = nop;
};

// Its frequency and type slots answer from the setup record from the start.
extern DigitalFilterEvent digital_filter_event;

// Start-up: binds the table to the setup record.
void init_digital_filter_event();
DigitalFilterEvent* get_digital_filter_event_address();
// The corner-frequency table for the present time base.
void init_digital_filter_param();
