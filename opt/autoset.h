// The automatic setup: finds the signals on CH1 and CH2 and chooses volts/div,
// time/div, trigger source, level, coupling and display for them, then
// classifies the triggered signal and records the autoset kind that selects
// the result page and the automatic measurements.
//
// Run_AutoSet is the body of a worker thread the AUTOSET key's launcher starts
// while the acquisition thread is stopped; it reads frames itself with forced
// triggers. It ends early, leaving the setup half-done for the launcher to
// restore, when its thread is asked to stop or a forced read times out.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int AUTOSET_QUEUE_LEN = 11;

struct AutoSetInfo {
    int voltBase = 0;
    std::uint32_t freq = 0;
    int min = 0;
    int max = 0;
    int pkpk = 0;
};

struct AutoSetQueue {
    std::array<AutoSetInfo, AUTOSET_QUEUE_LEN> entries{};
    int count = 0;
};

void InitAutoSetQueue(AutoSetQueue* q);
// Appends while fewer than 11 are held; 0 when the entry was dropped.
int PushAutoSetQueue(AutoSetQueue* q, const AutoSetInfo& info);
// Removes the newest entry; false when empty.
bool PopAutoSetQueue(AutoSetQueue* q, AutoSetInfo* out);

// Binds the module and clears the done flag (start-up).
void Init_AutoSet();
void* Run_AutoSet(void*);
// 1 once the procedure has finished.
int chk_autoset_ok();
// 1 when the last run ended early (stopped or a forced read timed out).
int AutoSet_Failed();

// Time-base id for a trigger frequency in Hz.
int GetTimebaseByTrigFreq(std::uint32_t freq);
// max below 100, min above -100, peak-to-peak above 80 and below 160.
int CheckBestSignRange(int min, int max, int pkpk);
// max - min when the trace fits (max < 100, min > -100, max - min < 160), else 0.
int GetInputSignAutoSetFactor(int min, int max);
// The entry to use when no scan step was accepted; false when none.
bool CheckBestAutoSetInfo(const AutoSetQueue* q, AutoSetInfo* out);
int CheckBestDCRange(int x);
// (min + max) / 2 of the 4000 samples.
int GetTrigVoltPos50p(const std::int32_t* samples);
// Classification of a frame: the autoset kind; writes menu and message ids.
int DoWaveSignType(const std::int32_t* samples, int n, int* menu, int* message);
// 1 when the rise (kind 6) or fall time in points exceeds threshold and
// fewer than two mid-level crossings were found.
int CheckWaveRFTime(const std::int16_t* samples, int n, int threshold, int kind, int* crossings);

int CheckSignVertRange(int channel);
void CheckDCSignVoltBaseAndSet(int channel);
std::uint32_t ScanSignFreqAndSetVoltBase(int channel);
void EnterAutoSetSysParamInit();
std::uint32_t get_trigfreq_bydelay(int microseconds);
