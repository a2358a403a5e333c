// The information bar below the wave area: channel scales, trigger, trigger
// frequency (or slope slew rate) and, with the menu hidden, the date and time.
#pragma once

#include <cstddef>

// The scale text of channel c as cell 0 / 1 shows it (volts per division with the probe factor).
// The FFT variants of the bar: the source's cell ("CH1 10.0dB") and the
// trigger cell (frequency per division and, in brackets, the sample rate).
void Measure_FftScaleText(char* text, int size);
void Measure_FftTrigText(char* text, int size);
void Measure_ChannelScaleText(int channel, char* text, int size);
void Measure_InitShow();
void Measure_ShowTime();
// The board clock as the bars show it, e.g. "19-Dec-26 05:38".
void Measure_FormatBoardDate(char* text, std::size_t size);
