// Run parameters of the kernel: the re-application of front end, FPGA and
// acquisition parameters after a change, the store-depth and time-base
// setters, the automatic bandwidth-filter corner, the trigger-frequency value
// and the run-state icon rule.
#pragma once

#include <cstdint>

struct ChsWave;

int UpdateSysRunParam();
void Kernel_SyncSetupStore(int depthId);
void Kernel_SetupSysTimeBase(int tbId);
// Holds the time bases of a recalled or written setup as the time/div knob
// keeps them for the record length and the channels the setup acquires (after
// the depth's store parameters are loaded): the main one never faster than the
// acquisition's least; the window's the main's, or faster only while the main
// is at the least (of one or two channels); in the dual view the window's the
// main's and the zoom window 1 to 9 steps faster.
void Kernel_LimitMainTimeBase();
void Kenerl_SyncSysTimeBase();

// Automatic filter corner.
void Kernel_InitAutoMdfFilter();
int Kernel_ChkAutoMdfFilterCondition();
void Kernel_AutoMdyFilterCorner();
int CalcMdfFilterFreq(ChsWave* chs, int ch);
void SetAutoMdyFilterDelayCnt(int ch, int count);
void DecAutoMdyFilterDelayCnt(int ch);
int ChkAutoMdyFilterDelayComplete(int ch);
int Kernel_GetAutoMdyFilterDelayCnt(int ch);

// What the corner estimate measures on one channel's displayed samples.
struct MdfSignalMeasure {
    int crossings = -1;              // mid-level crossings, -1: under 16 counts span
    int firstRising = 0;             // the first crossing goes up
    int crossPos[15] = {};           // their positions
    int pulse = 0;                   // a pulse was found
    std::int64_t riseTimePs = -1;    // -1: not measurable
    std::int64_t fallTimePs = -1;
};
// The corner for one channel from its measurement (updates its hold-off).
int Kernel_MdfCornerFromMeasure(const MdfSignalMeasure& m, int ch, int maxCorner, int spsMode);

// Trigger frequency shown: DsoSetup.trigFreq.
void Kernel_CalcTrigFreqShowData();
// Frames still thrown away after a setting change.
int KeyEvent_GetDelayThrowWaveCnt();
void KeyEvent_DecDelayThrowWaveCnt();
void KeyEvent_SetDelayThrowWaveCnt(int n);

// The run-state icon rule; the value it chose.
int Kernel_SyncSysStatueDisp();
