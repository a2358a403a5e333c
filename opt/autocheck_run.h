// Self-calibration: the procedure that fills the calibration record from
// measurements of both channels, and the forced frame reads it shares with
// the automatic setup.
//
// Every wait on the FPGA has a time limit, and every loop ends when the
// calling thread is asked to stop (the launcher's abort): a measurement that
// cannot finish reports an error instead of running on.
#pragma once

#include <array>
#include <cstdint>

// Result codes of a forced read.
inline constexpr int FORCE_READ_OK = 0;
inline constexpr int FORCE_READ_TIMEOUT = -1;  // no frame stored within the limit
inline constexpr int FORCE_READ_STOPPED = -2;  // the calling thread is asked to stop

// Time limit of one forced read, in milliseconds.
inline constexpr int FORCE_READ_LIMIT_MS = 2000;

// Clears the FIFO, forces triggers until a frame is stored, reads
// samplesPerChannel / 4 eight-byte groups into buffer and clears the FIFO
// again. buffer holds at least samplesPerChannel * 2 bytes.
int ReadFpgaFifoByForce(std::uint8_t* buffer, int samplesPerChannel);
// The samples of one channel (0 CH1, 1 CH2) of n / 4 groups, with the
// channel's lane offset and its zoom factor at its current volts/div id.
// Any other channel writes nothing.
void SeparateChDataFromFifoData(std::int32_t* dst, const std::uint8_t* bytes, int n, int channel);
// The codes of one lane 0..7 of n groups, minus 128.
void SeparateADDataFromFifoData(std::int32_t* dst, const std::uint8_t* bytes, int n, int lane);
// sign(x) * ((|x| * z + 512) >> 10).
int AutoChk_GetZoomWav(int x, int z);

int GetPkPkValue(const std::int32_t* samples, int n);
// (sum + 8n/10) / n for a positive sum, (sum - 8n/10) / n otherwise.
int GetAverageValue2(const std::int32_t* samples, int n);
// (k * sum +- n/2) / n, rounded half away from zero.
int GetAvgMultFactor(const std::int32_t* samples, int n, int k);
// word + delta clamped to 0..65536: 0 inside, -1 clamped at 0, -2 at 65536.
int SetDacValue(int* word, int delta);

// The procedure (thread body) and what the launcher polls.
void* Run_AutoChk(void*);
int chk_autochk_ok();
void Clr_AutoChkOk();
int GetAutoChkProgress();
// The last error: channel field (CH1 1, CH2 2, trigger 3) x 65536 + range x
// 256 + step; 0 while there is none.
int GetAutoChkErrCode();
// 1 once any error was recorded.
int AutoChk_HasError();
// Records an error of channel 0 (CH1), 1 (CH2) or 2 (the trigger stage).
void SetAutoChkErrCode(int channel, int range, int step);
// The progress count of a whole run (34, or 36 with the 1007 board).
int AutoChk_TotalProgress();

// The calibration-signal levels {128, 320, 400, 800, 2000, 4000}, replaced
// by the tagged values of "/chk_base_volt" where it has them.
const std::array<int, 6>& AutoChk_BaseVolt();

void AutoChkAdcModifyValue();
void AutoChkVerticVoltZero();
void AutoChkChannelZoomVolt();
void AutoChkVerticVoltFactor();
void AutoChkMultAdcModifyValue();
void AutoChkTrigVoltParam();
