// Which characters of a text the current language's fonts cannot draw: the
// text is converted as the drawers convert it (GB2312 for English and
// Chinese, 16-bit units otherwise) and every character is looked up in the
// font of its size class. Icon escapes and spaces are not characters here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "disp/disp_string.h"
#include "init/dso.h"
#include "opt/encode.h"
#include "opt/language_res.h"

namespace testsupport {

// A glyph with at least one inked pixel in the current language's font of the class.
inline bool inked(const GuiCharInfo* glyph, int sizeClass)
{
    const GuiFont* font = gfont[sizeClass][m_Language];
    if (glyph == nullptr || glyph->bitmap == nullptr || font == nullptr || glyph->XSize == 0) return false;
    for (int k = 0; k < glyph->BytesPerLine * font->YSize; ++k)
        if (glyph->bitmap[k] != 0) return true;
    return false;
}

// The characters of one line of `text` (no line feed) that the current
// language's font of `font` draws with no glyph, or with a blank one (spaces
// aside); empty when all draw.
inline std::string missing_glyphs(const std::string& text, AreaFont font)
{
    std::string missing;
    const std::size_t room = 2 * text.size() + 4;
    if (m_Language <= LANGUAGE_CHINESE) {
        std::vector<char> gb(room, '\0'), back(room, '\0');
        if (u82g(text.c_str(), text.size(), gb.data(), room - 2) != 0 ||
            g2u8(gb.data(), std::strlen(gb.data()), back.data(), room - 2) != 0 || text != back.data())
            return "(not GB2312) " + text;
        for (std::size_t i = 0; gb[i] != 0;) {
            const auto b0 = static_cast<std::uint8_t>(gb[i]);
            if (b0 == '^' && gb[i + 1] != 0 && gb[i + 2] != 0) {
                i += 3;
                continue;
            }
            const bool wide = b0 < 0x20 || b0 >= 0x80;
            const std::uint16_t code = wide ? static_cast<std::uint16_t>(b0 << 8 | static_cast<std::uint8_t>(gb[i + 1])) : b0;
            const int sizeClass = wide ? font.wide : font.ascii;
            if (!inked(get_char_pixel(sizeClass, code, true), sizeClass) && code != ' ' && code != 0xA1A1)
                missing += std::string(gb.data() + i, wide ? 2 : 1) + " ";
            i += wide ? 2 : 1;
        }
        return missing;
    }
    std::vector<char> units(room, '\0'), back(room, '\0');
    if (u82u(text.c_str(), text.size(), units.data(), room - 2) != 1) return "(too long) " + text;
    if (u2u8(units.data(), static_cast<std::size_t>(strlen_u(units.data())), back.data(), room - 2) != 1 ||
        text != back.data())
        return "(outside the 16-bit plane) " + text;
    for (std::size_t i = 0;; ++i) {
        const auto code = static_cast<std::uint16_t>(static_cast<std::uint8_t>(units[2 * i]) |
                                                     static_cast<std::uint8_t>(units[2 * i + 1]) << 8);
        if (code == 0) break;
        if (code == '^') {
            i += 2;
            continue;
        }
        const bool wide = code < 0x20 || code > 0x7F;
        // A wide character found by no range is drawn from the symbol map; its
        // replacement glyph (the map's miss) does not count as drawn.
        const int sizeClass = wide ? font.wide : font.ascii;
        const GuiCharInfo* g = get_char_pixel(sizeClass, code, true);
        if (g == nullptr && wide)
            for (const FontCodeMap* m = codemap; m->code != 0; ++m)
                if (m->code == code) g = get_char_pixel(sizeClass, code, false);
        if (!inked(g, sizeClass) && code != ' ') {
            char at[8];
            std::snprintf(at, sizeof at, "U+%04X", code);
            missing += std::string(at) + " ";
        }
    }
    return missing;
}

}  // namespace testsupport
