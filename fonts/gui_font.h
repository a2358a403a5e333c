// The bitmap fonts compiled into the program. The tables themselves are
// generated at build time (tools/mkfonts.cpp) from the freely licensed fonts
// named in fonts/LICENSES.md; this header fixes their record layout.
#pragma once

#include <cstdint>

// One glyph: `rows` = the font's YSize rows of BytesPerLine bytes each, most
// significant bit leftmost; only the first XSize bits of a row are pixels.
// A slot of a range that the source fonts have no glyph for has no bitmap.
struct GuiCharInfo {
    std::uint8_t XSize;         // pixels per row, also the advance
    std::uint8_t XDist;         // equal to XSize; drawing does not read it
    std::uint8_t BytesPerLine;
    std::uint8_t pad;
    const std::uint8_t* bitmap;
};

// A code-range node: one GuiCharInfo per code from First to Last. The last
// node of a 16-bit font is the common-symbol node (range 0-0), which holds
// GUI_FONT_COMMON_SLOTS entries and is reached only through the symbol map.
struct GuiFontProp {
    std::uint16_t First;
    std::uint16_t Last;
    const GuiCharInfo* chars;
    const GuiFontProp* next;
};

struct GuiFont {
    std::uint8_t YSize;  // glyph rows, also the line height used for centring
    std::uint8_t YDist;
    std::uint8_t XMag;   // 1 in every font; magnification is not applied
    std::uint8_t YMag;
    const GuiFontProp* first;
};

// Entries in every common-symbol node; slots past a font's own glyphs are
// empty glyphs (XSize 0, no bitmap).
inline constexpr int GUI_FONT_COMMON_SLOTS = 6;

extern const GuiFont gui_font_cn_20x20;
extern const GuiFont gui_font_asc_30x31;
extern const GuiFont gui_font_asc_22x24;
extern const GuiFont gui_font_asc_19x19;
extern const GuiFont gui_font_asc_16x17;
extern const GuiFont gui_font_tridchn_19x21;
extern const GuiFont gui_font_Jap_19x21;
extern const GuiFont gui_font_kor_19x19;
extern const GuiFont gui_font_ger_20x20;
extern const GuiFont gui_font_ger_22x24;
extern const GuiFont gui_font_rus_19x19;
extern const GuiFont gui_font_rus_22x24;
