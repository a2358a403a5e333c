// A text as the screen drawer should have drawn it: drawn again alone with
// our own renderer into a scratch area, its inked pixels must be the ones of
// the screen in that colour over the text's box.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "disp/disp_string.h"

namespace testsupport {

// `text` drawn alone at (x, y) of an area the size of `place` inks exactly the
// pixels of `screen` (`screenWidth` a row) in `colour` over the text's box,
// as far as the box lies inside the place. lineHeight: the height each
// character is centred in, 0 the text's own.
inline void expect_text_drawn(const std::vector<std::uint8_t>& screen, int screenWidth, const DispArea& place,
                              const char* text, AreaFont font, std::uint8_t colour, int x, int y, int lineHeight = 0)
{
    TextSize size;
    Get_StrLineXYLen(text, font, &size);
    ASSERT_GT(size.width, 0) << text;
    const std::uint8_t background = colour == 1 ? 2 : 1;
    std::vector<std::uint8_t> ref(static_cast<std::size_t>(place.width * place.height), background);
    DispArea area{ref.data(), place.width, place.height, 0, 0, ref.size()};
    DispPosition pos{x, y};
    const int height = lineHeight > 0 ? lineHeight : size.height;
    Draw_OneLineString(text, &area, font, colour, &pos, height);
    int inked = 0;
    for (int r = std::max(y, 0); r < y + height && r < place.height; ++r)
        for (int c = std::max(x, 0); c < x + size.width && c < place.width; ++c) {
            const bool want = ref[static_cast<std::size_t>(r * place.width + c)] == colour;
            inked += want;
            const std::size_t at = static_cast<std::size_t>((place.y + r) * screenWidth + place.x + c);
            ASSERT_EQ(screen[at] == colour, want) << "text \"" << text << "\" at (" << c << ", " << r << ") of its area";
        }
    EXPECT_GT(inked, 0) << text;
}

}  // namespace testsupport
