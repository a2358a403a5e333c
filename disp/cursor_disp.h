// Cursor and slope-trigger readouts: the cursor and level positions of the
// setup turned into times, voltages, frequencies and levels, formatted through
// the physical-value table, and the small readout boxes of the cursor and
// slope-level menu items.
#pragma once

#include <cstdint>

struct MenuItemParam;

inline constexpr int CURSOR_TEXT_SIZE = 50;

// |a - b|.
std::int64_t Get_CursorDelta(std::int64_t a, std::int64_t b);
// Time of column c (from the trigger column) at time base id (used in the zoom window only), ps.
void Cal_CursorTime(std::int64_t* out, int c, int id);
// (y - p) x vb / 25, microvolts (vb already includes the probe).
void Cal_CursorVolt(std::int64_t* out, std::int64_t vb, int y, int p);
// Frequency of FFT bin position b, millihertz.
void Cal_CursorFFTFreq(std::int64_t* out, float b);
// Frequency of column c of a reference shown as a spectrum, millihertz.
void Cal_CursorFFTFreqForRef(std::int64_t* out, int c, int id);
// Level of row y at FFT dB id, millidecibels.
void Cal_CursorFFTDb(int* out, int id, int y);
// (y - p) in thousandths of a division.
void Cal_CursorDivForMath(int* out, int y, int p);

// Fills the readout texts the cursor type uses (each at least 50 bytes,
// cleared by the caller); the others stay as they are.
void Create_CursorTextBoxData(char* t1, char* t2, char* v1, char* v2, char* dt, char* dv, char* hz);
// States of the cursor item and its options: 0 usable with one cursor
// selected, 4 usable with both, 9 not usable.
int Set_CursorMenuStat(MenuItemParam* item);
// A readout box of 90 x 22 at (x, y) in the colour of the item's option `cursor`.
void Draw_CursorVal(MenuItemParam* item, const char* text, int x, int y, int cursor);
// A difference line: label (kind 1 "dt", 2 "1/dt", 3 "dV") and its 80 x 24 box.
void Draw_DeltaVal(MenuItemParam* item, const char* text, int x, int y, int colour, int kind);

// The two slope-trigger levels into descriptors 48 and 49, microvolts.
void Get_SlopeTrigVoltValue();
// Both levels as voltage texts (each at least 50 bytes).
void Create_SlopeTrigTextBoxData(char* level1, char* level2);
