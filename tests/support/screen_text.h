// Finding a text on a screen of palette indices: the text is drawn with our
// own font renderer into a scratch buffer, and a box of the region must hold
// exactly those glyph pixels in one colour (that colour nowhere else in the box).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disp/disp_string.h"

namespace testsupport {

struct Region {
    int left, top, right, bottom;  // right and bottom excluded
};

// One text's glyph pixels, as our renderer draws it.
struct Glyphs {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> ink;  // 1 where the text has ink
};

inline Glyphs render_text(const std::string& text, AreaFont font)
{
    TextSize size;
    Get_StrLineXYLen(text.c_str(), font, &size);
    Glyphs g{size.width, size.height, {}};
    if (size.width <= 0 || size.height <= 0) return g;
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(size.width * size.height), 0);
    DispArea area{scratch.data(), size.width, size.height, 0, 0, scratch.size()};
    DispPosition pos{0, 0};
    Draw_OneLineString(text.c_str(), &area, font, 1, &pos, size.height);
    g.ink = std::move(scratch);
    return g;
}

struct Spot {
    int x, y;  // top left of the text's box
};

// Where the text's glyphs lie in the region, the first place from the top.
inline std::optional<Spot> text_spot(const std::vector<std::uint8_t>& screen, int screenWidth, const Glyphs& g,
                                     const Region& region)
{
    if (g.width <= 0 || screenWidth <= 0 || screen.size() % static_cast<std::size_t>(screenWidth) != 0) return {};
    const int screenHeight = static_cast<int>(screen.size() / static_cast<std::size_t>(screenWidth));
    if (region.left < 0 || region.top < 0 || region.right > screenWidth || region.bottom > screenHeight) return {};
    int firstInk = -1;
    for (std::size_t i = 0; i < g.ink.size(); ++i)
        if (g.ink[i] != 0) {
            firstInk = static_cast<int>(i);
            break;
        }
    if (firstInk < 0) return {};
    const int fx = firstInk % g.width, fy = firstInk / g.width;
    auto at = [&](int x, int y) { return screen[static_cast<std::size_t>(y) * static_cast<std::size_t>(screenWidth) + static_cast<std::size_t>(x)]; };
    for (int y = region.top; y + g.height <= region.bottom; ++y)
        for (int x = region.left; x + g.width <= region.right; ++x) {
            const std::uint8_t colour = at(x + fx, y + fy);
            bool match = true;
            for (int r = 0; r < g.height && match; ++r)
                for (int c = 0; c < g.width; ++c) {
                    const bool ink = g.ink[static_cast<std::size_t>(r * g.width + c)] != 0;
                    if ((at(x + c, y + r) == colour) != ink) {
                        match = false;
                        break;
                    }
                }
            if (match) return Spot{x, y};
        }
    return {};
}

inline bool text_in_region(const std::vector<std::uint8_t>& screen, int screenWidth, const Glyphs& g,
                           const Region& region)
{
    return text_spot(screen, screenWidth, g, region).has_value();
}

}  // namespace testsupport
