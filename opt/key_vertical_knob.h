// The vertical knobs' FFT volts/div base.
#pragma once

// Start-up step of the FFT volts/div base; no base is kept, so it only
// records the step.
void init_fft_volt_base_param();
