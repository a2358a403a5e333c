// Measurements of one channel's displayed window: levels in sample points (25
// per division, relative to a reference level), times in sample counts; the
// choice of what each record must hold by the eight measurement slots, the
// eight CH1-to-CH2 delays, and the value texts with their units.
//
// Every computation runs to its end before another starts (the callers
// serialise them: the key thread's refresh, the automatic setup's services).
#pragma once

#include <cstdint>

// One channel's measurement record. Need flags (0/1) are set before a
// computation; results are written by it. Unavailable: time -1, ratio -1.0.
struct MsrPara {
    int32_t pkPk;
    int32_t max;
    int32_t min;
    int32_t needMean;
    int32_t mean;
    int32_t needRms;
    int64_t rms;
    int32_t needPosWidth;
    int64_t posWidth;
    int32_t needNegWidth;
    int64_t negWidth;
    int64_t period;
    int64_t freq;
    int32_t needRise;
    int64_t riseTime;
    int32_t needFall;
    int64_t fallTime;
    int32_t frrValid;
    int64_t frr;
    int32_t fffValid;
    int64_t fff;
    int32_t frfValid;
    int64_t frf;
    int32_t ffrValid;
    int64_t ffr;
    int32_t lrrValid;
    int64_t lrr;
    int32_t lffValid;
    int64_t lff;
    int32_t lrfValid;
    int64_t lrf;
    int32_t lfrValid;
    int64_t lfr;
    int64_t burstWidth;
    double fallOvershoot;
    double fallPreshoot;
    int64_t top;
    int64_t base;
    int32_t needAmplitude;
    int64_t amplitude;
    int64_t middle;
    int32_t needOvershoot;
    double riseOvershoot;
    int32_t needPreshoot;
    double risePreshoot;
    int32_t needPosDuty;
    double posDuty;
    int32_t needNegDuty;
    double negDuty;
    int32_t needCycleRms;
    int64_t cycleRms;
    int32_t needCycleMean;
    int32_t cycleMean;
    int32_t needEdges;
};

// Mid-level crossings of one channel.
struct CrossPointList {
    int32_t crossPos[4];
    int32_t crossRising[4];  // 1 rising edge, 0 falling
    int32_t crossCount;
};

enum MeasKind : int {
    MEAS_KIND_NONE = 0,
    MEAS_KIND_FREQ,
    MEAS_KIND_PERIOD,
    MEAS_KIND_MEAN,
    MEAS_KIND_PK_PK,
    MEAS_KIND_RMS,
    MEAS_KIND_MIN,
    MEAS_KIND_MAX,
    MEAS_KIND_RISE,
    MEAS_KIND_FALL,
    MEAS_KIND_PWIDTH,
    MEAS_KIND_NWIDTH,
    MEAS_KIND_PDUTY,
    MEAS_KIND_NDUTY,
    MEAS_KIND_BASE,
    MEAS_KIND_TOP,
    MEAS_KIND_MIDDLE,
    MEAS_KIND_AMPLITUDE,
    MEAS_KIND_CYCLE_MEAN,
    MEAS_KIND_CYCLE_RMS,
    MEAS_KIND_RISE_OVERSHOOT,
    MEAS_KIND_FALL_OVERSHOOT,
    MEAS_KIND_RISE_PRESHOOT,
    MEAS_KIND_FALL_PRESHOOT,
    MEAS_KIND_BURST_WIDTH,
    MEAS_KIND_FRR,
    MEAS_KIND_FRF,
    MEAS_KIND_FFR,
    MEAS_KIND_FFF,
    MEAS_KIND_LRR,
    MEAS_KIND_LRF,
    MEAS_KIND_LFR,
    MEAS_KIND_LFF,
    MEAS_KIND_CNT,
};

// Text buffers handed to the text operations hold at least this many bytes.
inline constexpr int MEASURE_TEXT_SIZE = 50;
inline constexpr int MEASURE_INIT_DOTS_PER_COLUMN = 3200;

// ---- measurement core ----
int Measure_CalcMsrParaValue(const int16_t* samples, int n, MsrPara* para, int ref);
void Cal_DotNumPerVerticLine(int n);
int Get_DotNumPerVerticLine();
int64_t ConvertToPhyTime(int64_t* out, int points);
int RightSearchUpperRangePos(const int16_t* samples, int from, int to, int16_t level);
int RightSearchLowerRangePos(const int16_t* samples, int from, int to, int16_t level);
int LeftSearchLowerRangePos(const int16_t* samples, int from, int to, int16_t level);
int LeftSearchUpperRangePos(const int16_t* samples, int from, int to, int16_t level);
// Window searches; n is the buffer length, so no sample outside it is read.
void RightSearchForRisingShoot(const int16_t* samples, int n, int from, int to, int ref, MsrPara* para);
void LeftSearchForFallingShoot(const int16_t* samples, int n, int from, int to, int ref, MsrPara* para);
int Measure_WaveRiseTimeDot(const int16_t* samples, int n);
int Measure_WaveFallTimeDot(const int16_t* samples, int n);
void Measure_CalWaveRiseFallTimeAndFreq(const int16_t* samples, int n, int64_t* rise, int64_t* fall, int64_t* freq);

// ---- selection, delays and texts ----
void Init_MeasureWave();
void Cal_MeasureViewData(const int16_t* samples, int n, int ch);
void Cal_AllMeasureData(const int16_t* samples, int n, int ch);
void Cal_MeasureAutosetData(const int16_t* samples, int n, int ch);
int CheckNeedCalTwoCh();
void Measure_CalcMsrParaDelay();
void Get_MenuMeasureWave(int kind, char* text, int ch);
void Get_AutoMeasureWave(int kind, char* text, int ch);
void Get_MeasureDataAfterCal(int kind, const MsrPara* para, char* text, int ch);

// The key thread's measurement refresh (periodic while running, and the
// stop-mode recompute), installed as the thread hooks by Init_MeasureWave.
void MeasureWave_SyncMeasureDisp();
void MeasureWave_ForceSyncMeasureDispInStopMode();

// Read access for tests and other modules.
const MsrPara* MeasureWave_ViewRecord(int ch);     // msrParaCH
const MsrPara* MeasureWave_AutosetRecord(int ch);  // msrParaForAutoset
const MsrPara* MeasureWave_ServiceRecord();        // msrPara
const CrossPointList* MeasureWave_ForwardCross(int ch);
const CrossPointList* MeasureWave_BackwardCross(int ch);
int MeasureWave_CurCalCh();
void MeasureWave_SetCurCalCh(int ch);
