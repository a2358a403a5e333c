// Seams for the measurement and signal-analysis modules: the least of the
// services they need from modules not built yet (software post-processing's
// noise generator, the fine time-base ratio of the front panel, the kernel's
// physical volts/div, the measurement-slot check and the measurement page
// redraw). Each is replaced by its owner's
// function when that module lands.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "init/startup_seams.h"

// The shared 16-bit noise generator (state starts at 5, period 65535).
int Seam_noi_gen();
void Seam_noi_gen_SetState(int state);  // tests

// Window time base's time/div at fine step 0 divided by its time/div at the
// current fine step (1.0 at fine step 0).
void SeamGetFineTbCtrlRatio(float* ratio);

// Stores the channel's volts/div in microvolts with its probe factor into
// entry 39 (CH1) or 40 (CH2) of the physical-value table and returns it.
int64_t SeamSyncPhyChVoltBase(int ch);

// The readout settings of the entries the measurements use, written into the
// table where its own module has not set them (digits 0).
void SeamInitMeasurePhysicalEntries(ShowPhysicalParam* table);

// 1 when any of the eight measurement slots names the channel as its source.
int SeamCheck_CHMeasureEnable(int ch);

// The measurement page redraw: menu 20's page builder, after fetching every
// slot's text as the page does and keeping them for whoever asks.
inline constexpr int MEASURE_SLOT_CNT = 8;
using MeasurePageTexts = std::array<std::string, MEASURE_SLOT_CNT>;
void SeamRedrawMeasurePage();
MeasurePageTexts SeamLastMeasurePageTexts();
int SeamMeasurePageRedrawCount();
