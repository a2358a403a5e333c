// The pass/fail mask test and the waveform record and playback defaults; the
// test's mask and counter box in the wave area.
#pragma once

struct DispColumnStep;

// Start-up step of the pass/fail test and the waveform record; they keep no
// state of their own, so it only records the step.
void init_pass_fail_and_record();

// Draws the mask of the window being drawn, by its column map.
void DrawPassFail(const DispColumnStep* map);
// Draws the counter box when the test and the box are shown.
void DrawPassFailMsg();
