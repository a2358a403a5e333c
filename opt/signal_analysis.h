// Small integer analyses over sample arrays (sums, extremes, rounded means,
// mid-level crossings with a dead band, a square/sine classifier, a jump
// finder, a running extreme pair) and the software horizontal dithering that
// keeps the displayed trigger edge at the running average of its positions.
//
// Arrays are a pointer and a count; a null array or a count of 0 or less is
// treated as empty. No operation reads outside [0, count).
#pragma once

#include <cstdint>

enum SignalType : int {
    SIGNAL_TYPE_NONE = -1,   // too few crossings, empty half-period window or period under 100 points
    SIGNAL_TYPE_OTHER = 0,
    SIGNAL_TYPE_SQUARE = 1,
    SIGNAL_TYPE_SIN = 2,
};

// Samples within +-3 of the level are ignored by every crossing search.
inline constexpr int SIGN_ANL_DEAD_BAND = 3;
// A signal whose max - min is at most this is flat: no crossings.
inline constexpr int SIGN_ANL_FLAT_RANGE = 15;

struct ExtremePair {
    int min;
    int max;
};

inline constexpr int RECYCLE_HORIZ_SIZE = 20;
struct RecycleHoriz {
    int values[RECYCLE_HORIZ_SIZE];
    int writeIndex;
    int readIndex;
    int count;
};

int GetSumI32(const int32_t* samples, int count);
void GetExtremeValue(const int32_t* samples, int count, int32_t* outMin, int32_t* outMax, int32_t* outRange);
void GetExtremeValueI16(const int16_t* samples, int count, int16_t* outMin, int16_t* outMax, int16_t* outRange);
int GetAverageValue(const int32_t* samples, int count);
// Number of crossings stored (at most maxNum); -1 for a flat signal; -2 without an index array.
int FindCrossZero(const int32_t* samples, int count, int32_t* outIndex, int maxNum);
// As above around the given level (or the mid level when useMid is set); -1 also
// when the level lies outside min..max. *outFirstDir: 1 first crossing rising, 0 falling.
int FindCrossSetValI16(const int16_t* samples, int count, int useMid, int level, int32_t* outIndex,
                       int* outFirstDir, int maxNum);
int FindCrossZeroI16(const int16_t* samples, int count, int32_t* outIndex, int* outFirstDir, int maxNum);
void WDTBufToI32(int32_t* dst, const int16_t* src, int count);
int GetSignalType(const int32_t* samples, int count);
// 1 and the index of the first sample that jumps by threshold or more from the
// window's first sample, else 0.
int SignANL_FindPulse(const int16_t* samples, int count, int threshold, int window, int* outIndex);

void InitExtremeQueue();
void PushToExtremeQueue(ExtremePair pair);
void PopFromExtremeQueue(ExtremePair* out);
int CheckExtremeQIsEmpty();

void SoftHorizDitheringInit();
int SignANL_ChkManualForceMovSoftDithering();
// Shift in points for the trace's start index, or 0. samples: trigger-source
// trace from the displayed window head; span: edge span in points; level in
// sample units; trigPos: index into samples; slope non-zero: rising wanted.
int SignANL_CalcHorizDithering(const int16_t* samples, int count, int span, int level, int trigPos, int slope);

void SingANL_InitRecycleHoriz();
void SingANL_PushRecycleHoriz(int value);
int SingANL_PopRecycleHoriz();
int SingANL_CheckRecycleHorizIsFull();
int SingANL_CheckRecycleHorizIsEmpty();
int SingANL_GetRecycleHorizAvg();
