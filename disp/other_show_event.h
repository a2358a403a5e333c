// The wave-area overlay texts drawn by the screen-drawing module and composed
// into the wave area by the waveform display: the trigger-time marker (in FFT
// format the frequency at the screen centre), the scale labels of the shown
// references A and B, and the autoset result box.
#pragma once

#include <cstddef>

#include "disp/msg_disp.h"

inline constexpr std::size_t TRIG_TIME_BUF_BYTES = 1760;
inline constexpr std::size_t REF_ITEM_BUF_BYTES = 4000;
inline constexpr std::size_t AUTOSET_TEXT_BUF_BYTES = 19200;
inline constexpr int REF_ITEM_WIDTH = 80;
inline constexpr int REF_ITEM_HEIGHT = 50;
inline constexpr int AUTOSET_FIELD_WIDTH = 157;

// The items, stable for the whole run. The display reads them only through
// TextInfo_WithOverlayItem, which holds them still while the callback runs.
WaveAreaTextItem* TextInfo_TrigTime2DispPro();
WaveAreaTextItem* TextInfo_RefA2DispPro();
WaveAreaTextItem* TextInfo_RefB2DispPro();
WaveAreaTextItem* TextInfo_AutosetText2DispPro();
void TextInfo_WithOverlayItem(const WaveAreaTextItem* item, void (*use)(const WaveAreaTextItem& item, void* context),
                              void* context);

void Create_RefAArea();
void Create_RefBArea();
void Create_TrigTimeShowArea();
void Create_AutoSetTextArea();

// The horizontal trigger time, the FFT centre frequency, and whichever the
// display format shows (out: at least PHYSICAL_TEXT_SIZE bytes).
void Create_YTTrigTimeStr(char* out);
void Create_FFTFreqPosStr(char* out);
void Create_TrigTimeStr(char* out);
// The autoset result computed for the trigger source: four texts of 20 bytes.
const char* Get_UnKnowAutoSetWaveMeasure();
// Rounds half away from zero.
int CalRound(float value);
