// The display pages: page 1 (drawing style, persistence, XY format, LCD
// contrast) and page 2 (graticule kind, grid brightness, refresh rate,
// waveform brightness).
#pragma once

struct KeyEvent;

// Stores the twelve option handlers in their slots of the key table.
void link_key_display_menu(KeyEvent* table);

void DoKeyOption1InMenuDisplay();
void DoKeyOption2InMenuDisplay();
void DoKeyOption3InMenuDisplay();
void DoKeyOption4InMenuDisplay();
void DoKeyOption5InMenuDisplay();
void DoKeyOption6InMenuDisplay();
void DoKeyOption1InMenuDisplay2();
void DoKeyOption2InMenuDisplay2();
void DoKeyOption3InMenuDisplay2();
void DoKeyOption4InMenuDisplay2();
void DoKeyOption5InMenuDisplay2();
void DoKeyOption6InMenuDisplay2();

// Persistence one step on (0) or back (1), with its refusals.
void DoKeyChangePersistType(int direction);
// In XY format both traces are on.
void SyncChDispWhenEnterXy();
