// The math pages: the arithmetic page (type, position, scale), the FFT page
// (type, source, window) and the FFT second page (zoom, vertical unit), and
// the math-type stepper they share with the multi-purpose knob.
#pragma once

struct KeyEvent;

void link_key_math_menu(KeyEvent* table);

// The math type one step back (1) or on (any other value); stepping into or
// out of FFT switches the display format and the page.
void SelMathType(int direction);
// The FFT display format when the math type is FFT.
void SyncFFTMode();
// The coarse volts/div id of the FFT source channel.
int get_fft_def_volt_base();

void DoKeyOption1InMath();
void DoKeyOption2InMath();
void DoKeyOption3InMenuMathPage2();
void DoKeyOption4InMenuMathPage2();
void DoKeyOption3InMath();
void DoKeyOption4InMath();
void DoKeyOption5InMath();
void DoKeyOption6InMath();
void DoKeyOption1InMenuMathFFTPage2();
void DoKeyOption2InMenuMathFFTPage2();
void DoKeyOption3InMenuMathFFTPage2();
void DoKeyOption4InMenuMathFFTPage2();
void DoKeyOption5InMenuMathFFTPage2();
void DoKeyOption6InMenuMathFFTPage2();
