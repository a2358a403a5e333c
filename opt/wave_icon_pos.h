// Where the wave-area overlays go: horizontal positions (trigger time, time
// cursors) turned into columns and vertical positions (trigger level, voltage
// cursors, slope levels) into rows of the window being drawn, each entry kept
// inside its window, and the places of the fixed text boxes.
//
// Coordinates are those of the window's working buffers (see the display
// geometry): the copy to the panel turns them for an upside-down mounting.
#pragma once

#include <cstdint>
#include <span>

struct WaveAreaIcon;

// One save-under entry: the rectangle an overlay covers, the pixels that were
// under it and the image drawn there (width x height, row after row, 255
// transparent).
struct WaveAreaIconBak {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::span<std::uint8_t> saveBuf;
    const std::uint8_t* image = nullptr;
};

// The reference rows of windows A, B and single.
inline constexpr int yt_window_y_center[3] = {145, 135, 110};

// Column of a horizontal position (columns, positive left of the centre).
int trig_addr_arrowhead_coordinate_conversion(int pos, int unused);
// Buffer row of a vertical position (points, positive upwards) in window kind.
int trig_volt_arrowhead_coordinate_conversion(int v, int unused, int kind);
// Buffer rows of window kind; the icon strip has none and leaves them as they are.
void GetWinAreaHeadTail(int kind, int* head, int* tail);
// Top row of horizontal items: 10, or 0 in the icon strip.
int GetWinAreaBufDrawYStart(int kind);

void WBuff_CalIconPosTrigVoltArrow(WaveAreaIconBak* entry, int v, int unused, int kind);
void WBuff_CalIconPosTrigLine(WaveAreaIconBak* entry, int v, int unused, int kind);
// The trigger-time pointer sits under the trigger-time text of textHeight rows.
void WBuff_CalIconPosTrigAddrArrow(WaveAreaIconBak* entry, int pos, int unused, int textHeight);
void WBuff_CalIconPosTrigTimeAddrText(WaveAreaIconBak* entry, int pos, int unused, int kind);
void WBuff_CalIconPosXCursor(WaveAreaIconBak* entry, int pos, int unused, int kind);
void WBuff_CalIconPosXCursorLine(WaveAreaIconBak* entry, int pos, int unused, int kind);
void WBuff_CalIconPosYCursor(WaveAreaIconBak* entry, int v, int unused, int kind);
void WBuff_CalIconPosYCursorLine(WaveAreaIconBak* entry, int v, int unused, int kind);
// side 0: the left side of the zoom frame at frame column f; otherwise the right side.
void WBuff_CalIconMinorWinFrame(WaveAreaIconBak* entry, float f, int unused, int side);
void WBuff_CalIconMsgText(WaveAreaIconBak* entry, const WaveAreaIcon* icons, int kind);
void WBuff_CalIconRefAText(WaveAreaIconBak* entry);
void WBuff_CalIconRefBText(WaveAreaIconBak* entry);
void WBuff_CalIconAutosetText(WaveAreaIconBak* entry);
