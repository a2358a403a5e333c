// Stand-ins for the services of modules not built yet that the menu pages
// read: the acquire menu's displayed sample-rate type and record-length rules,
// the math trace's scale and the digital filter's type and corners. When an
// owner lands, the pages call its function instead and the stand-in here goes.
#pragma once

#include <cstdint>

// The displayed acquisition type (0 real time, 1 equivalent time). The acquire
// menu owns it; until then it starts at 0 and only its setter changes it.
int MenuSeam_GetAcqSpsTypeDisp();
void MenuSeam_SetAcqSpsTypeDisp(int type);

// The acquire menu's record-length rules (1 allowed, 0 not).
// Averages id allowed at a record-length id: every one at 4K, up to 32 at
// 20K, up to 16 at 40K, none at the long records.
int MenuSeam_CheckAvgTimesValidByDepth(int depthId, int avgId);
// 512K: not in average mode.
int MenuSeam_CheckStoreDepth512KValid();
// 1M: math off, not both channels shown, not XY, window time base not 15, not average.
int MenuSeam_CheckStoreDepth1MValid();
// 2M: as 1M with window time base not 16, and only where the model's record
// length maximum is above 4.
int MenuSeam_CheckStoreDepth2MValid();

// The math trace's scale per division: the automatic scale of the present
// volts/div (the knob's own steps come with the math module). Writes
// microvolts for the add, subtract and divide functions, square millivolts
// for multiply, nothing for FFT or an unknown function; returns the function.
int MenuSeam_MathGetWaveScale(std::int64_t* scale);

// The digital filter: the type is the setup's; a corner is -1.0 when the
// type has none, else (id + 1) steps of half a percent of the sample rate.
// The stand-in takes the undivided 100 MS/s clock as the sample rate; the
// filter module will take the present time base's.
int MenuSeam_GetCurFilterType();
double MenuSeam_GetFilterUpFreq();
double MenuSeam_GetFilterDownFreq();
