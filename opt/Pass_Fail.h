// The pass/fail mask test and the waveform record and playback defaults.
#pragma once

// Start-up step of the pass/fail test and the waveform record; they keep no
// state of their own, so it only records the step.
void init_pass_fail_and_record();
