/*
 * Draws lines, boxes, quarter circles and buttons as one-byte palette indices into an off-screen
 * area. The shapes break down into horizontal runs: a dot is a run of one pixel, and run() cuts
 * each to the area's width and to the rows its buffer holds in full. Buttons are put together from
 * rectangles, arcs and lines, so the order of those calls decides which colour stays. Draw_FillBuf
 * and XYPositionToShiftAddr work from drawable_bytes instead and so also reach a last row that the
 * buffer cuts short.
 */
#include "disp/basic_draw.h"

#include <algorithm>
#include <cstring>

#include "opt/module_table.h"

namespace {

// Bytes of the area that may be written: width x height, no more than the
// buffer holds.
std::int64_t drawable_bytes(const DispArea* area)
{
    if (area == nullptr || area->pixels == nullptr || area->width <= 0 || area->height <= 0) return 0;
    // The product is formed in 64 bits so that large sizes cannot overflow it. A 15 x 436 area
    // over 4000 bytes yields 4000, of which drawable_rows makes 266 full rows.
    const std::int64_t size = std::int64_t{area->width} * area->height;
    if (area->capacity == 0) return size;
    return std::min<std::int64_t>(size, static_cast<std::int64_t>(area->capacity));
}

// Rows wholly inside the buffer (a short buffer cuts the last rows).
std::int64_t drawable_rows(const DispArea* area)
{
    const std::int64_t bytes = drawable_bytes(area);
    return bytes == 0 ? 0 : bytes / area->width;
}

// One horizontal run from column x0 to x1 inclusive (either order), cut to
// the area.
void run(const DispArea* area, std::int64_t y, std::int64_t x0, std::int64_t x1, std::uint8_t colour)
{
    if (x0 > x1) std::swap(x0, x1);
    // A null area has no drawable rows, so this also ends the call before the area is read below.
    if (y < 0 || y >= drawable_rows(area)) return;
    x0 = std::max<std::int64_t>(x0, 0);
    x1 = std::min<std::int64_t>(x1, area->width - 1);
    // A run wholly beside the area is reversed by the cuts: columns 20 to 25 at width 15 become 20
    // to 14. Going on would turn a negative length into a huge unsigned one.
    if (x0 > x1) return;
    std::memset(area->pixels + y * area->width + x0, colour, static_cast<std::size_t>(x1 - x0 + 1));
}

void dot(const DispArea* area, std::int64_t x, std::int64_t y, std::uint8_t colour)
{
    run(area, y, x, x, colour);
}

// Signs of a quadrant, or false for a value that names none.
bool quadrant_signs(int quadrant, int* sx, int* sy)
{
    switch (quadrant) {
        case ARC_UPPER_RIGHT: *sx = 1, *sy = -1; return true;
        case ARC_UPPER_LEFT: *sx = -1, *sy = -1; return true;
        case ARC_LOWER_LEFT: *sx = -1, *sy = 1; return true;
        case ARC_LOWER_RIGHT: *sx = 1, *sy = 1; return true;
        default: return false;
    }
}

// The midpoint steps of one octant pair; `step` gets (px, py) after each.
template <typename Step>
void arc_steps(int r, Step step)
{
    // The sign of d decides whether py stays or drops by one, and d is updated from px and py
    // before they change. Radius 5 steps through (1,5), (2,5), (3,4), (4,3); the start point (0,5)
    // is not passed on, and a radius of 0 or less gives no step.
    std::int64_t px = 0, py = r, d = 3 - 2 * std::int64_t{r};
    while (px < py) {
        if (d < 0) {
            d += 4 * px + 6;
        } else {
            d += 4 * (px - py) + 10;
            py -= 1;
        }
        px += 1;
        step(px, py);
    }
}

}  // namespace

std::size_t DispArea_Bytes(const DispArea* area)
{
    return static_cast<std::size_t>(drawable_bytes(area));
}

void DispArea_SetGeometry(DispArea* area, int x, int y, int width, int height)
{
    DSO_CHECK(area != nullptr && width >= 0 && height >= 0);
    DSO_CHECK(area->capacity == 0 ||
              std::int64_t{width} * height <= static_cast<std::int64_t>(area->capacity));
    area->x = x;
    area->y = y;
    area->width = width;
    area->height = height;
}

void Draw_OneDot(std::uint8_t* addr, std::uint8_t colour)
{
    if (addr != nullptr) *addr = colour;
}

std::uint8_t* XYPositionToShiftAddr(const DispArea* area, int x, int y)
{
    if (x < 0 || y < 0 || area == nullptr || x >= area->width) return nullptr;
    const std::int64_t offset = std::int64_t{y} * area->width + x;
    if (y >= area->height || offset >= drawable_bytes(area)) return nullptr;
    return area->pixels + offset;
}

void Draw_FillBuf(const DispArea* area, std::uint8_t colour)
{
    const std::int64_t bytes = drawable_bytes(area);
    if (bytes > 0) std::memset(area->pixels, colour, static_cast<std::size_t>(bytes));
}

void Erase_Area(const DispArea* area, std::uint8_t colour)
{
    Draw_FillBuf(area, colour);
}

void Draw_HLine(const DispArea* area, int x, int y, int length, std::uint8_t colour)
{
    // A line longer than the area is dropped whole, while one that merely runs over the edge is
    // cut: at width 15, x 10 and length 10 paint columns 10 to 14.
    if (area == nullptr || length <= 0 || length > area->width) return;
    run(area, y, x, std::int64_t{x} + length - 1, colour);
}

void Draw_VLine(const DispArea* area, int x, int y, int length, std::uint8_t colour)
{
    if (area == nullptr || length <= 0 || length > area->height) return;
    for (std::int64_t r = 0; r < length; ++r) dot(area, x, y + r, colour);
}

void Draw_RectFill(const DispArea* area, int x, int y, int w, int h, std::uint8_t colour)
{
    // Without this a width of 0 would give run() the columns x to x - 1, which it swaps and paints
    // as two pixels.
    if (w <= 0) return;
    for (std::int64_t r = 0; r < h; ++r) run(area, y + r, x, std::int64_t{x} + w - 1, colour);
}

void Draw_RectBorder(const DispArea* area, int x, int y, int w, int h, std::uint8_t colour)
{
    Draw_HLine(area, x, y, w, colour);
    Draw_HLine(area, x, y + h - 1, w, colour);
    Draw_VLine(area, x, y, h, colour);
    Draw_VLine(area, x + w - 1, y, h, colour);
}

void Draw_EditBoxBorder(const DispArea* area, int x, int y, int w, int h, std::uint8_t first,
                        std::uint8_t second)
{
    Draw_HLine(area, x, y, w, first);
    Draw_VLine(area, x, y, h, first);
    Draw_HLine(area, x, y + h, w, second);
    Draw_VLine(area, x + w, y, h, second);
}

void Draw_90DArcBorder(const DispArea* area, int cx, int cy, int r, std::uint8_t colour, int quadrant)
{
    int sx = 0, sy = 0;
    if (!quadrant_signs(quadrant, &sx, &sy)) return;
    arc_steps(r, [&](std::int64_t px, std::int64_t py) {
        dot(area, cx + sx * px, cy + sy * py, colour);
        dot(area, cx + sx * py, cy + sy * px, colour);
    });
}

void Draw_90DArcFill(const DispArea* area, int cx, int cy, int r, std::uint8_t colour, int quadrant)
{
    int sx = 0, sy = 0;
    if (!quadrant_signs(quadrant, &sx, &sy)) return;
    // The far column of the quarter's box. Runs go from the arc out to it, so what gets painted is
    // the corner outside the circle, arc pixels included, and not the disc.
    const std::int64_t outer = cx + sx * std::int64_t{r};
    arc_steps(r, [&](std::int64_t px, std::int64_t py) {
        run(area, cy + sy * py, cx + sx * px, outer, colour);
        run(area, cy + sy * px, cx + sx * py, outer, colour);
    });
}

void Draw_ButtonFill(const DispArea* area, int r, int x, int y, int w, int h, std::uint8_t corner,
                     std::uint8_t fill)
{
    // The rectangle goes first and the corners then overpaint it in their own colour. The
    // right-hand centres lie at x + w - r - 1, so that with w 90 and r 5 the arc reaches column 84
    // + 5 = 89, the last one.
    Draw_RectFill(area, x, y, w, h, fill);
    Draw_90DArcFill(area, x + r, y + r, r, corner, ARC_UPPER_LEFT);
    Draw_90DArcFill(area, x + r, y + h - r - 1, r, corner, ARC_LOWER_LEFT);
    Draw_90DArcFill(area, x + w - r - 1, y + r, r, corner, ARC_UPPER_RIGHT);
    Draw_90DArcFill(area, x + w - r - 1, y + h - r - 1, r, corner, ARC_LOWER_RIGHT);
}

void Draw_ButtonBorder(const DispArea* area, int r, int x, int y, int w, int h, std::uint8_t first,
                       std::uint8_t second)
{
    Draw_90DArcBorder(area, x + r, y + r, r, first, ARC_UPPER_LEFT);
    Draw_90DArcBorder(area, x + r, y + h - r - 1, r, first, ARC_LOWER_LEFT);
    Draw_90DArcBorder(area, x + w - r - 1, y + r, r, second, ARC_UPPER_RIGHT);
    Draw_90DArcBorder(area, x + w - r - 1, y + h - r - 1, r, second, ARC_LOWER_RIGHT);
    // The straight edges start level with the arc centres and so supply the end points that
    // arc_steps leaves out.
    Draw_HLine(area, x + r, y, w - 2 * r, first);
    Draw_VLine(area, x, y + r, h - 2 * r + 1, first);
    Draw_HLine(area, x + r, y + h - 1, w - 2 * r + 2, second);
    Draw_VLine(area, x + w - 1, y + r, h - 2 * r + 1, second);
}

void Draw_ButtonWithBorder(const DispArea* area, int r, int x, int y, int w, int h, std::uint8_t corner,
                           std::uint8_t fill, std::uint8_t first, std::uint8_t second)
{
    // The border has to follow the fill, whose corners cover the arc pixels.
    Draw_ButtonFill(area, r, x, y, w, h, corner, fill);
    Draw_ButtonBorder(area, r, x, y, w, h, first, second);
}

void Draw_TwoCircleAngleRectBorder(const DispArea* area, int r, int x, int y, int w, int h,
                                   std::uint8_t colour)
{
    Draw_90DArcBorder(area, x + r, y + r, r, colour, ARC_UPPER_LEFT);
    Draw_90DArcBorder(area, x + r, y + h - r - 1, r, colour, ARC_LOWER_LEFT);
    Draw_HLine(area, x + r, y, w - r, colour);
    Draw_HLine(area, x + r, y + h - 1, w - r, colour);
    Draw_VLine(area, x, y + r, h - 2 * r + 1, colour);
}
