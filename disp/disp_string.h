// Fonts and text drawing: single lines, multi-line windows, list pages with a
// highlighted line and help pages with a highlighted link.
//
// Texts come as UTF-8 and are converted for drawing into the encoding of the
// current language: GB2312 bytes for English and Chinese, 16-bit units (low
// byte first) for every other language. A caret and two decimal digits inside
// a text draw the icon of that number in the line.
//
// The drawers share module flags: every drawer that sets or reads them takes
// the drawing lock (ShowDrawLock), so two threads drawing texts at once never
// see each other's flags.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disp/basic_draw.h"
#include "fonts/gui_font.h"

inline constexpr int FONT_CLASS_COUNT = 8;
inline constexpr int FONT_LANGUAGE_COUNT = 11;

// The text parameters of a text-carrying area: the size classes for non-ASCII
// (0..3) and ASCII (4..7) characters.
struct AreaFont {
    int wide = 2;
    int ascii = 6;
};

struct DispPosition {
    int x = 0;
    int y = 0;
};

struct TextSize {
    int width = 0;
    int height = 0;
};

// The highlighted byte range of a help page, relative to the line being drawn.
struct HelpHighlight {
    int start = 0;
    int end = 0;
};

// Symbol map of the common-symbol nodes, ended by a zero code.
struct FontCodeMap {
    std::uint16_t code;
    std::uint16_t index;
};
extern const FontCodeMap codemap[];
// Common-node glyph drawn for a character found nowhere.
extern int specialNum;

extern const GuiFont* gfont[FONT_CLASS_COUNT][FONT_LANGUAGE_COUNT];
extern TextSize m_afFontsize[FONT_CLASS_COUNT][FONT_LANGUAGE_COUNT];

extern int multi_flag;         // set while the multi-line drawer runs
extern int helpFlag;           // set while a page drawer runs
extern int flag_ignore_trans;  // 0: the list page takes its text as converted

// Fills the font and nominal-size tables, caches the setup record and takes
// its language. Italian, which has no fonts of its own, gets the German ones.
void Init_Fonts();
int Font_GetYSize(int language, int sizeClass);
void SetPostion(DispPosition* position, int x, int y);
void set_flag_ignore_trans(int value);

// Glyph lookup in the current language's font of a size class: by code range,
// or (byRange false) through the symbol map of the common-symbol node.
// Null when the font has no glyph for the code.
const GuiCharInfo* get_char_pixel(int sizeClass, std::uint16_t code, bool byRange);

// Icon number of an escape's two digit bytes (0 unless both are digits); the
// 16-bit form takes the low bytes of two units.
int Encode_IconID(const char* digits);
int Encode_IconID_U(const char* units);

// Paint the 1 bits of a glyph's first `rows` rows at the position; the
// background form paints the 0 bits in `background`. Pixels outside the area
// are dropped. A null glyph draws nothing.
void Draw_Font(const DispArea* area, const GuiCharInfo* glyph, std::uint8_t colour, int rows,
               const DispPosition* position);
void Draw_FontWidthBgColor(const DispArea* area, const GuiCharInfo* glyph, std::uint8_t colour,
                           std::uint8_t background, int rows, const DispPosition* position);
// One bitmap byte, its first `count` (up to 8) pixels, most significant bit first.
void Draw_OneByteFont(const DispArea* area, std::uint8_t bits, int count, std::uint8_t colour, int x, int y);
void Draw_OneByteFontWidthBgColor(const DispArea* area, std::uint8_t bits, int count, std::uint8_t colour,
                                  std::uint8_t background, int x, int y);

// Width and height of a one-line UTF-8 text (no text: 0 x 0).
void Get_StrLineXYLen(const char* text, AreaFont font, TextSize* size);
// The rows a one-line UTF-8 text inks when drawn with lineHeight, counted
// from the line's top (an icon counts whole); bottom < top: no ink.
struct InkRows {
    int top = 0;
    int bottom = -1;
};
InkRows Get_StrLineInkRows(const char* text, AreaFont font, int lineHeight);
// Bytes of the longest head of a one-line UTF-8 text, cut at a character,
// that is at most maxWidth pixels wide; size gets that head's extent.
std::size_t Get_StrHeadFitWidth(const char* text, AreaFont font, int maxWidth, TextSize* size);
// Draws one line (UTF-8, or converted while multi_flag or helpFlag is set)
// from the position, each character centred in lineHeight.
void Draw_OneLineString(const char* text, const DispArea* area, AreaFont font, std::uint8_t colour,
                        const DispPosition* position, int lineHeight);
// For converted text: measures the longest head that fits in maxWidth and
// returns where the next line starts.
const char* Get_FixedWidthStrLineXYLen(const char* text, AreaFont font, TextSize* size, int maxWidth);
// Breaks a UTF-8 text into lines of at most maxWidth pixels and draws them
// downwards; the position's y ends past the last line.
void Draw_MultiString(const char* text, const DispArea* area, AreaFont font, std::uint8_t colour,
                      DispPosition* position, int maxWidth, int lineGap);
// Bytes of a converted text that fit on one page.
int Cal_OnePageString(const char* text, AreaFont font, int maxWidth, int maxHeight, int lineGap);
// A list page (help index, file lists); line numbers count from 1.
void Draw_HelpIndexPageString(const char* text, const DispArea* area, AreaFont font, std::uint8_t colour,
                              DispPosition* position, int maxWidth, int lineGap, int highlightedLine);
// A help content page (converted text) with a highlighted link range.
void Draw_HelpContentPage(const char* text, const DispArea* area, AreaFont font, std::uint8_t colour,
                          DispPosition* position, int maxWidth, int lineGap, HelpHighlight* highlight);
void Draw_OneLineStringForHelpPage(const char* text, const DispArea* area, AreaFont font, std::uint8_t colour,
                                   const DispPosition* position, int lineHeight, HelpHighlight* highlight);
