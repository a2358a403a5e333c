// The measure pages: the view of the eight measurement slots (page 20) and
// the source and kind of the selected slot (page 21).
#pragma once

struct KeyEvent;

void link_key_measure_menu(KeyEvent* table);

void DoKeyOptionsInMenuMeasureView();  // F1..F5
void DoKeyOption6InMenuMeasureView();
void DoKeyModeInMenuMeasureView();
void DoKeyOption1InMenuMeasureSet();
void DoKeyOption2InMenuMeasureSet();
void DoKeyOption3InMenuMeasureSet();
void DoKeyOption4InMenuMeasureSet();
void DoKeyOption5InMenuMeasureSet();
void DoKeyOption6InMenuMeasureSet();
void SelMeasureType(int direction);  // 1 backward, 0 forward

// The one channel of CH1 and CH2 on show, or -1 when none or both are.
int Key_SingleShownChannel();
// Every measurement slot takes channel ch as its source.
void Key_SetAllMeasureSources(int ch);
