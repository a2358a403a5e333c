// The math trace's FFT.
#pragma once

// Start-up step of the FFT; it keeps no state, so it only records the step.
void Init_MathFFT();
