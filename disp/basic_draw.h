// Drawing areas and the drawing primitives: everything outside the wave area
// is painted as palette indices into an off-screen area, then copied to the
// frame buffer in one step. Coordinates are relative to the area (0,0 = its
// top-left pixel).
//
// Every primitive keeps its writes inside the area's width x height: a point
// outside it is dropped, so a caller's mistake never reaches memory beyond the
// area's buffer.
#pragma once

#include <cstddef>
#include <cstdint>

// One region's drawing area. The first five fields are the record every
// drawer shares; `capacity` is the byte size of the buffer behind `pixels`,
// which bounds any change of width and height (0: exactly width x height).
struct DispArea {
    std::uint8_t* pixels = nullptr;  // row-major, rows of exactly `width` bytes
    int width = 0;                   // pixels per row
    int height = 0;                  // rows
    int x = 0;                       // screen column of the left edge
    int y = 0;                       // screen row of the top edge
    std::size_t capacity = 0;
};

// The bytes of the area that drawing and copying may touch: width x height,
// cut to the buffer's capacity; 0 for an area without pixels.
std::size_t DispArea_Bytes(const DispArea* area);

// Sets an area's screen place and size in place (layout changes). A size the
// buffer cannot hold is an internal fault and stops the program.
void DispArea_SetGeometry(DispArea* area, int x, int y, int width, int height);

// Quadrants of the quarter-circle primitives.
inline constexpr int ARC_UPPER_RIGHT = 1;
inline constexpr int ARC_UPPER_LEFT = 2;
inline constexpr int ARC_LOWER_LEFT = 3;
inline constexpr int ARC_LOWER_RIGHT = 4;

// Stores the colour at a pixel address (from XYPositionToShiftAddr; a null
// address, which is what a point outside the area gives, is ignored).
void Draw_OneDot(std::uint8_t* addr, std::uint8_t colour);
// The address of pixel (x, y); null when (x, y) lies outside the area.
std::uint8_t* XYPositionToShiftAddr(const DispArea* area, int x, int y);

void Draw_FillBuf(const DispArea* area, std::uint8_t colour);
void Erase_Area(const DispArea* area, std::uint8_t colour);  // clears a region to its background
// Nothing unless 0 < length <= the area's width (height for vertical lines).
void Draw_HLine(const DispArea* area, int x, int y, int length, std::uint8_t colour);
void Draw_VLine(const DispArea* area, int x, int y, int length, std::uint8_t colour);
void Draw_RectFill(const DispArea* area, int x, int y, int w, int h, std::uint8_t colour);
void Draw_RectBorder(const DispArea* area, int x, int y, int w, int h, std::uint8_t colour);
// Top and left in `first`; bottom (row y + h) and right (column x + w) in
// `second`, one pixel outside the w x h box.
void Draw_EditBoxBorder(const DispArea* area, int x, int y, int w, int h, std::uint8_t first,
                        std::uint8_t second);
void Draw_90DArcBorder(const DispArea* area, int cx, int cy, int r, std::uint8_t colour, int quadrant);
void Draw_90DArcFill(const DispArea* area, int cx, int cy, int r, std::uint8_t colour, int quadrant);
void Draw_ButtonFill(const DispArea* area, int r, int x, int y, int w, int h, std::uint8_t corner,
                     std::uint8_t fill);
void Draw_ButtonBorder(const DispArea* area, int r, int x, int y, int w, int h, std::uint8_t first,
                       std::uint8_t second);
void Draw_ButtonWithBorder(const DispArea* area, int r, int x, int y, int w, int h, std::uint8_t corner,
                           std::uint8_t fill, std::uint8_t first, std::uint8_t second);
// A tab rounded on the left, open on the right.
void Draw_TwoCircleAngleRectBorder(const DispArea* area, int r, int x, int y, int w, int h,
                                   std::uint8_t colour);
