// The wave-area overlays drawn over the traces of a window (cursors and their
// dashed lines, tracking cursors, slope-trigger lines and marks, trigger level
// arrows and lines, the trigger-time mark and text, the zoom frame, the
// message box, the reference labels, the autoset result) and the marks of the
// dual view. Every overlay has a save-under entry: the pixels under it are kept
// before it is drawn and put back at the start of the window's next pass, so
// moving or hiding an overlay never needs the traces drawn again.
//
// Each window kind keeps its own entries and save buffers: the dual view draws
// the same item in two windows whose buffers differ. Runs only in a thread that
// holds the display mutex.
#pragma once

#include <cstdint>

#include "disp/icon.h"
#include "opt/wave_icon_pos.h"

struct WaveAreaIcon;
struct WaveWinInfo;

// Entries 0..52 are the overlays; 53 and 54 keep what the two tracking-cursor
// squares cover.
inline constexpr int WAVE_ICON_BAK_CNT = 53;
inline constexpr int WAVE_ICON_SQUARE1 = 53;
inline constexpr int WAVE_ICON_SQUARE2 = 54;
inline constexpr int WAVE_ICON_ENTRY_CNT = 55;

// Size of an overlay icon as taken at set-up (0 x 0 when it is missing).
IconSize WBuff_OverlayIconSize(int id);
// Save buffer bytes of entry k (text entries hold their item's largest size).
int WBuff_IconBakCapacity(int k);

// Set-up of the images, the line patterns and the entries; forgets every
// save-under. Called whenever the wave-area width changes.
void MWave_InitIconBakBuf();
// Forgets every save-under (the window is drawn again from its background).
void WBuff_InitIcon();

// Save-under of one entry of the current window's display buffer, clipped to
// the buffer; entries whose size exceeds their buffer are refused (returns 0).
int WBuff_StoreIcon(WaveAreaIconBak* entry);
void WBuff_RecoverIcon(const WaveAreaIconBak* entry);
void WBuff_DrawIcon(const WaveAreaIconBak* entry);
struct WavePos {
    int x;
    int y;
};
// Draws an icon into the background (target 0) or display buffer, clipped.
void WBuff_DrawIconOnBuf(WavePos at, const SysIcon& icon, int target);
// Entry k of window kind takes the icon's size and pixels.
void WBuff_GetTrigVoltIcon(int k, int iconId, int kind);

// Positions and save-unders of every shown item of the window; then draws them.
void WBuff_WaveIconStore(const WaveAreaIcon* icons, int zero, int kind);
void WBuff_WaveIconOpt(const WaveAreaIcon* icons, int zero, int kind);
// Puts back the pixels under the items drawn last in that window.
void WBuff_RecoverPrevIconSpace(int kind);
// The two square outlines of the tracking cursors, centred on the x of the
// time-line entries and the y of the voltage-line entries.
void WBuff_TrackCursor_LittleRect(int kind, int x1, int y1, int x2, int y2, int r);
// The marks along the dual view: window B's background under its top rows and
// the icon strip.
void WBuff_DrawMarkPointOnBkgnd(const WaveWinInfo* win);

// Widens a window's copy band (in the window's data rows) to the buffer rows
// the overlays restored or drew in this pass.
void WBuff_IconWidenBand(WaveWinInfo* band);
// The rectangles of the items the kind's pass drew (those the next pass
// restores), marked written in the display buffer's chunk masks.
void WBuff_MarkDrawnIcons(int kind);

// For tests: entry k of window kind as last positioned, and whether its
// save-under is held.
const WaveAreaIconBak& WBuff_IconEntry(int kind, int k);
bool WBuff_IconSaved(int kind, int k);
