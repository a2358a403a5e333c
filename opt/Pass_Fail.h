// The pass/fail mask test: a mask of upper and lower limits built from the
// shown trace of the source channel, drawn as two zones over the single
// window; every new frame is tested against it and counted as passed or
// failed, with the buzzer and a stop on the chosen outcome. Also the start-up
// step of the test and of the waveform record.
#pragma once

#include <cstdint>
#include <span>

struct DispArea;
struct DispColumnStep;

// Caches nothing of its own: clears the test's setup fields and sets the
// record defaults.
void init_pass_fail_and_record();

// Per drawn window: the mode check, the mask build when one is asked for,
// the mask drawing and the test of the frames of the display stack.
void DrawPassFail(const DispColumnStep* map);
// Sets DsoSetup.pfStart; a start needs the source channel shown and clears
// the counters.
void CtrlPassFail(int on);
// Draws the counter box when the test and the box are shown.
void DrawPassFailMsg();
// Copies an area's pixels into the wave-area display buffer at the area's x and y.
void DispOneArea2WaveDispBuf(const DispArea* area, std::uint8_t* buffer);

// Asks for a new mask from the next drawn frame.
void PassFail_RequestMask();
// 1 while a new mask is wanted.
int PassFail_MaskPending();

// The row limits of the mask by window column (empty without a mask).
std::span<const std::int16_t> GetMaxPassFailMask();
std::span<const std::int16_t> GetMinPassFailMask();
// The sample limits of the mask by buffer index, and the index the limits
// start at (the source channel's start index of the frame they came from).
std::span<const std::int16_t> PassFail_UpperLimits();
std::span<const std::int16_t> PassFail_LowerLimits();
int PassFail_MaskStart();

// The longest record the test takes, in points.
inline constexpr int PF_RECORD_MAX = 40000;

// The sliding-window mask build: for each index j the limits of the samples
// s[start..n) that spread onto j (backward from the htol samples after j,
// forward from the htol samples before j when their forward spread stays
// inside the record), widened by vtol. Indices not reached keep s[j] +- vtol.
// Exposed for the tests and the benchmark.
void PassFail_BuildLimits(std::span<const std::int16_t> samples, int start, int records, int htol, int vtol,
                          std::span<std::int16_t> upper, std::span<std::int16_t> lower);
