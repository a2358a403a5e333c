// Fonts and text drawing (see disp_string.h).
#include "disp/disp_string.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "disp/color_scheme.h"
#include "disp/icon.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/encode.h"

// Turns UTF-8 text into pixels on a drawing area, and measures, wraps and pages the same text.
// Text is first converted into the drawing encoding of the current language, then next_item splits
// it into characters, line feeds and icon escapes; measuring and drawing both read it that way, so
// their widths and breaks agree. Glyphs come from a table of fonts by size class and language,
// which Init_Fonts must fill before anything is drawn. The multi-line drawers hold the draw lock
// and raise a shared flag while they run, which tells Draw_OneLineString that its text is already
// converted.
const FontCodeMap codemap[] = {
    {0x2299, 0}, {0x25CB, 1}, {0x221E, 2}, {0x25C6, 3}, {0x2260, 4}, {0, 0},
};
// Slot of the common node used for a code that codemap does not list; the listed codes take slots
// 0 to 4.
int specialNum = 5;

// Indexed by size class first, then language. A null entry means the class has no font in that
// language: its characters then have no glyph and a height of 0.
const GuiFont* gfont[FONT_CLASS_COUNT][FONT_LANGUAGE_COUNT] = {};
// Nominal sizes, answered by Font_GetYSize only. Line measuring and drawing take their heights
// from YSize of the font itself, so the two can differ.
TextSize m_afFontsize[FONT_CLASS_COUNT][FONT_LANGUAGE_COUNT] = {};

// While this or helpFlag is nonzero, Draw_OneLineString takes its text as already converted. Both
// are raised through FlagScope under the draw lock.
int multi_flag = 0;
int helpFlag = 0;
// Nonzero makes Draw_HelpIndexPageString convert its text from UTF-8; zero means the caller passes
// text already in the drawing encoding.
int flag_ignore_trans = 1;

namespace {

DsoSetup* m_pDso = nullptr;

// Text colours of the page drawers (fixed palette indices).
constexpr std::uint8_t kTextColour = 135;
constexpr std::uint8_t kHelpHighlightBackground = 233;
constexpr std::uint8_t kListLineColour = 0;
constexpr int kListButtonCornerRole = 54;
constexpr int kListButtonFillRole = 55;
constexpr std::uint16_t kGbIdeographicSpace = 0xA1A1;
constexpr int kHelpMissingAdvance = 4;

// Converter output limits; each buffer keeps two zero bytes past its limit so
// a text cut at the limit still ends in a zero byte and a zero unit.
constexpr std::size_t kMeasureLimit = 498;
constexpr std::size_t kLineLimit = 200;
constexpr std::size_t kMultiLimit = 400;
constexpr std::size_t kListLimit = 1000;
constexpr std::size_t kListLineLimit = 300;
constexpr std::size_t kHelpLineLimit = 500;
template <std::size_t Limit>
struct TextBuffer {
    std::array<char, Limit + 2> bytes{};
    char* data() { return bytes.data(); }
    void clear() { bytes.fill(0); }
};

// Stands for a character that takes no room: paint_glyph skips it for its null bitmap and the pen
// moves by 0. Being non-null, it does not trigger the advance help pages give a missing glyph.
const GuiCharInfo kEmptyGlyph = {0, 0, 0, 0, nullptr};

// Read afresh on each call, so a converted text has to be read under the same language it was
// converted for; otherwise bytes would be taken for units or the reverse.
int language() { return Dso_CheckedLanguageId(m_Language); }
// Languages 0 and 1, the English and Chinese rows of Init_Fonts, use GB2312 bytes; the others use
// 16-bit units.
bool gb2312_text() { return language() <= 1; }

const GuiFont* font_of(int sizeClass)
{
    if (sizeClass < 0 || sizeClass >= FONT_CLASS_COUNT) return nullptr;
    return gfont[sizeClass][language()];
}
int font_height(int sizeClass)
{
    const GuiFont* font = font_of(sizeClass);
    return font == nullptr ? 0 : font->YSize;
}

// Converts UTF-8 into the current language's drawing encoding; `out` is
// zero-filled and keeps its two last bytes zero.
template <std::size_t Limit>
void convert(const char* utf8, TextBuffer<Limit>& out)
{
    // The zero fill is what ends the text, because strlen leaves the terminator out of the length
    // handed to the converter.
    out.clear();
    const std::size_t length = std::strlen(utf8);
    if (gb2312_text())
        u82g(utf8, length, out.data(), Limit);
    else
        u82u(utf8, length, out.data(), Limit);
}

// The cast matters where char is signed: a lead byte such as 0xA1 would otherwise compare as
// negative and fail the test against 0x80.
std::uint8_t byte_at(const char* p, std::size_t i) { return static_cast<std::uint8_t>(p[i]); }
std::uint16_t unit_at(const char* p, std::size_t i)
{
    // Low byte first: the bytes 0x2D 0x4E give the unit 0x4E2D.
    return static_cast<std::uint16_t>(byte_at(p, 2 * i) | byte_at(p, 2 * i + 1) << 8);
}

// In unit text a single zero byte is not the end, since each ASCII character has a zero high byte;
// both bytes must be zero.
bool at_end(const char* p) { return gb2312_text() ? byte_at(p, 0) == 0 : unit_at(p, 0) == 0; }

// One character of a converted text.
struct TextItem {
    enum Kind { End, LineFeed, Ascii, Wide, Icon } kind = End;
    std::uint16_t code = 0;
    int icon = 0;
    int bytes = 0;  // consumed, never past the terminating zero
};

// `lineFeedEnds`: a line feed ends the line (drawing, breaking) or is just a
// control character (measuring).
TextItem next_item(const char* p, bool lineFeedEnds)
{
    TextItem item;
    if (gb2312_text()) {
        const std::uint8_t b0 = byte_at(p, 0);
        // An End item has a byte count of 0, so a loop must test for it before advancing or it
        // would never move on.
        if (b0 == 0) return item;
        if (b0 == '\n' && lineFeedEnds) return {TextItem::LineFeed, b0, 0, 1};
        // A caret and two digits name an icon: "^07" is icon 7 and takes 3 bytes. Three bytes are
        // taken even when the two after the caret are not digits, and the icon is then 0.
        if (b0 == '^') {
            // An escape cut by the end of the text takes only what is there.
            int bytes = 1;
            while (bytes < 3 && byte_at(p, static_cast<std::size_t>(bytes)) != 0) ++bytes;
            return {TextItem::Icon, b0, bytes == 3 ? Encode_IconID(p + 1) : 0, bytes};
        }
        if (b0 < 0x20 || b0 >= 0x80) {
            const std::uint8_t b1 = byte_at(p, 1);
            // A lead byte right before the terminator takes one byte only; taking two would step
            // over the zero and read on past the text.
            if (b1 == 0) return {TextItem::Wide, static_cast<std::uint16_t>(b0 << 8), 0, 1};
            return {TextItem::Wide, static_cast<std::uint16_t>(b0 << 8 | b1), 0, 2};
        }
        return {TextItem::Ascii, b0, 0, 1};
    }
    const std::uint16_t u0 = unit_at(p, 0);
    if (u0 == 0) return item;
    if (u0 == '\n' && lineFeedEnds) return {TextItem::LineFeed, u0, 0, 2};
    if (u0 == '^') {
        int units = 1;
        while (units < 3 && unit_at(p, static_cast<std::size_t>(units)) != 0) ++units;
        // The digits start one unit, that is two bytes, after the caret; a whole escape takes 6
        // bytes.
        return {TextItem::Icon, u0, units == 3 ? Encode_IconID_U(p + 2) : 0, 2 * units};
    }
    if (u0 < 0x20 || u0 > 0x7F) return {TextItem::Wide, u0, 0, 2};
    return {TextItem::Ascii, u0, 0, 2};
}

// The glyph a character is drawn with (null: nothing drawn, no advance).
// `helpPage`: a GB2312 character without a glyph is skipped, not substituted.
const GuiCharInfo* glyph_of(const TextItem& item, AreaFont font, bool helpPage = false)
{
    if (item.kind == TextItem::Ascii) return get_char_pixel(font.ascii, item.code, true);
    if (item.kind != TextItem::Wide) return nullptr;
    // A glyph from the font's own ranges comes first; the substitutes below apply only when there
    // is none.
    if (const GuiCharInfo* glyph = get_char_pixel(font.wide, item.code, true)) return glyph;
    if (!gb2312_text()) return get_char_pixel(font.wide, item.code, false);
    // Outside help pages a missing GB2312 character is drawn as the ideographic space, so it still
    // keeps its width in the line. On a help page null is returned and draw_line advances the pen
    // by a fixed amount.
    return helpPage ? nullptr : get_char_pixel(font.wide, kGbIdeographicSpace, true);
}

// Width and height a character takes in a line.
TextSize extent_of(const TextItem& item, AreaFont font)
{
    switch (item.kind) {
        case TextItem::Ascii:
        case TextItem::Wide: {
            const GuiCharInfo* glyph = glyph_of(item, font);
            // The height is that of the font, not of the glyph, so a character without a glyph
            // still counts towards the line height.
            return {glyph == nullptr ? 0 : glyph->XSize,
                    font_height(item.kind == TextItem::Ascii ? font.ascii : font.wide)};
        }
        case TextItem::Icon: {
            const IconSize icon = Get_IconXYLen(item.icon);
            return {icon.width, icon.height};
        }
        default:
            return {};
    }
}

// Rounds towards minus infinity, where plain division rounds towards zero: -3 gives -2, not -1.
// Negative values occur when a glyph or icon is taller than the line it is centred on.
int floor_half(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// Draws one converted line; with a highlight record, as a help-page line.
void draw_line(const char* text, const DispArea* area, AreaFont font, std::uint8_t colour,
               const DispPosition* position, int lineHeight, HelpHighlight* highlight)
{
    // ASCII and wide characters may come from fonts of different heights; each is centred on the
    // line height by its own.
    const int asciiHeight = font_height(font.ascii);
    const int wideHeight = font_height(font.wide);
    DispPosition pen = *position;
    const char* p = text;
    for (;;) {
        const TextItem item = next_item(p, true);
        if (item.kind == TextItem::End) break;
        // The highlight offsets are byte distances from the current character, reduced as
        // characters are passed. With start 4 and end 6 in one-byte text, four characters are
        // drawn plain, then start is 0 and two are lit, then end reaches 0.
        const bool lit = highlight != nullptr && highlight->start <= 0 && highlight->end > 0;
        if (item.kind == TextItem::LineFeed) {
            if (highlight != nullptr) {
                // The line feed is not drawn but counts in the offsets, which carry on into the
                // next line through the same record.
                highlight->start -= item.bytes;
                highlight->end -= item.bytes;
            }
            break;
        }
        if (item.kind == TextItem::Icon) {
            const IconSize icon = Get_IconXYLen(item.icon);
            Draw_Icon(area, pen.x, position->y + floor_half(lineHeight - icon.height), item.icon);
            pen.x += icon.width;
        } else {
            const int rows = item.kind == TextItem::Ascii ? asciiHeight : wideHeight;
            const GuiCharInfo* glyph = glyph_of(item, font, highlight != nullptr);
            const DispPosition at{pen.x, position->y + floor_half(lineHeight - rows)};
            // Lit characters use the fixed text colour on the highlight background, whatever
            // colour the caller passed.
            if (lit)
                Draw_FontWidthBgColor(area, glyph, kTextColour, kHelpHighlightBackground, rows, &at);
            else
                Draw_Font(area, glyph, colour, rows, &at);
            if (glyph != nullptr)
                pen.x += glyph->XSize;
            else if (highlight != nullptr && item.kind == TextItem::Wide && gb2312_text())
                pen.x += kHelpMissingAdvance;
        }
        if (highlight != nullptr) {
            highlight->start -= item.bytes;
            highlight->end -= item.bytes;
        }
        p += item.bytes;
    }
}

// Copies the line [from, to) into a zeroed buffer, cut to the buffer's limit
// on a whole unit.
template <std::size_t Limit>
void copy_line(const char* from, const char* to, TextBuffer<Limit>& line)
{
    // The copy below writes no terminator; the line ends at the zeros left by this clear.
    line.clear();
    std::size_t length = std::min(static_cast<std::size_t>(to - from), Limit);
    // Clears the lowest bit so that half a unit is never copied: 201 becomes 200.
    if (!gb2312_text()) length &= ~static_cast<std::size_t>(1);
    std::memcpy(line.data(), from, length);
}

// Common painter of both font drawers; a null background leaves the clear pixels of a glyph
// untouched. The row count comes from the caller, so the bitmap must hold at least that many rows.
void paint_glyph(const DispArea* area, const GuiCharInfo* glyph, std::uint8_t colour, const std::uint8_t* background,
                 int rows, const DispPosition* position)
{
    if (glyph == nullptr || glyph->bitmap == nullptr || position == nullptr) return;
    for (int r = 0; r < rows; ++r) {
        const std::uint8_t* row = glyph->bitmap + static_cast<std::size_t>(r) * glyph->BytesPerLine;
        for (int b = 0; b < glyph->BytesPerLine; ++b) {
            // Pixels left in this byte: a glyph 19 wide takes 8, 8 and 3. Padding bytes beyond the
            // width give 0 or less and end the row.
            const int count = std::min(8, glyph->XSize - 8 * b);
            if (count <= 0) break;
            const int x = position->x + 8 * b, y = position->y + r;
            if (background != nullptr)
                Draw_OneByteFontWidthBgColor(area, row[b], count, colour, *background, x, y);
            else
                Draw_OneByteFont(area, row[b], count, colour, x, y);
        }
    }
}

// Flags set for the length of one drawer's run.
class FlagScope {
public:
    explicit FlagScope(int& flag) : m_flag(flag) { m_flag = 1; }
    // Resets to 0, not to the earlier value, so a nested scope on the same flag would end the
    // outer one early. Being a destructor, it also covers early returns.
    ~FlagScope() { m_flag = 0; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    int& m_flag;
};

}  // namespace

// Fills both tables for all languages at once, so a later language change needs no reload, then
// takes the current language from the instrument's setup.
void Init_Fonts()
{
    const GuiFont* const cn = &gui_font_cn_20x20;
    const GuiFont* const a30 = &gui_font_asc_30x31;
    const GuiFont* const a22 = &gui_font_asc_22x24;
    const GuiFont* const a19 = &gui_font_asc_19x19;
    const GuiFont* const a16 = &gui_font_asc_16x17;
    const GuiFont* const tr = &gui_font_tridchn_19x21;
    const GuiFont* const jp = &gui_font_Jap_19x21;
    const GuiFont* const kr = &gui_font_kor_19x19;
    const GuiFont* const g20 = &gui_font_ger_20x20;
    const GuiFont* const g22 = &gui_font_ger_22x24;
    const GuiFont* const r19 = &gui_font_rus_19x19;
    const GuiFont* const r22 = &gui_font_rus_22x24;
    using Row = std::array<const GuiFont*, FONT_CLASS_COUNT>;
    // Shared by five languages; the position in the row is the size class.
    const Row latin = {g20, g22, g20, g20, a30, g22, g20, a16};
    // One row per language id, in the order named at the right. The size table below must keep the
    // same order.
    const std::array<Row, FONT_LANGUAGE_COUNT> fonts = {{
        {cn, cn, cn, cn, a30, a22, a19, a16},                 // English
        {nullptr, cn, cn, nullptr, a30, a22, a19, a16},       // Chinese
        {nullptr, tr, tr, nullptr, a30, a22, a19, a16},       // traditional Chinese
        {nullptr, jp, jp, nullptr, a30, a22, a19, a16},       // Japanese
        latin,                                                // French
        {r19, r22, r19, r19, a30, r22, r19, a16},             // Russian
        latin,                                                // German
        latin,                                                // Spanish
        latin,                                                // Italian: the German fonts
        {nullptr, kr, kr, nullptr, a30, a22, a19, a16},       // Korean
        latin,                                                // Portuguese
    }};
    using SizeRow = std::array<TextSize, FONT_CLASS_COUNT>;
    const SizeRow english = {{{21, 29}, {17, 24}, {10, 18}, {10, 17}, {21, 29}, {17, 24}, {10, 18}, {10, 17}}};
    const SizeRow asian = {{{18, 21}, {18, 21}, {18, 21}, {18, 21}, {21, 29}, {17, 24}, {10, 18}, {10, 17}}};
    const SizeRow french = {{{0, 0}, {21, 24}, {16, 18}, {0, 0}, {0, 0}, {21, 24}, {16, 18}, {0, 0}}};
    const SizeRow russian = {{{18, 20}, {20, 24}, {12, 19}, {10, 17}, {21, 29}, {17, 24}, {12, 19}, {10, 17}}};
    const SizeRow german = {{{0, 0}, {21, 24}, {16, 18}, {0, 0}, {0, 0}, {21, 24}, {16, 19}, {0, 0}}};
    const SizeRow korean = {{{18, 21}, {18, 19}, {18, 19}, {18, 21}, {21, 29}, {17, 24}, {10, 18}, {10, 17}}};
    const std::array<SizeRow, FONT_LANGUAGE_COUNT> sizes = {
        english, asian, asian, asian, french, russian, german, german, german, korean, german,
    };
    for (int lang = 0; lang < FONT_LANGUAGE_COUNT; ++lang) {
        for (int cls = 0; cls < FONT_CLASS_COUNT; ++cls) {
            // The local tables are by language then class, the global ones by class then language,
            // so the indices swap here.
            gfont[cls][lang] = fonts[static_cast<std::size_t>(lang)][static_cast<std::size_t>(cls)];
            m_afFontsize[cls][lang] = sizes[static_cast<std::size_t>(lang)][static_cast<std::size_t>(cls)];
        }
    }
    m_pDso = get_dso_address();
    m_Language = Dso_CheckedLanguageId(m_pDso->languageId.value);
}

// Answers 0 for a language or class out of range. English (0) with class 1 gives 24.
int Font_GetYSize(int language, int sizeClass)
{
    if (language < 0 || language >= FONT_LANGUAGE_COUNT || sizeClass < 0 || sizeClass >= FONT_CLASS_COUNT) return 0;
    return m_afFontsize[sizeClass][language].height;
}

void SetPostion(DispPosition* position, int x, int y)
{
    position->x = x;
    position->y = y;
}

void set_flag_ignore_trans(int value) { flag_ignore_trans = value; }

// With byRange, looks the code up in the font's range nodes and returns null when there is no
// glyph. Without it, returns a slot of the common node at the end of the list, or the empty glyph,
// so the result is null only when the class has no usable font.
const GuiCharInfo* get_char_pixel(int sizeClass, std::uint16_t code, bool byRange)
{
    const GuiFont* font = font_of(sizeClass);
    if (font == nullptr || font->first == nullptr) return nullptr;
    if (byRange) {
        for (const GuiFontProp* node = font->first; node != nullptr; node = node->next) {
            if (node->First == 0 && node->Last == 0) continue;  // the common node is reached by the map only
            if (code >= node->First && code <= node->Last) {
                // Glyphs lie in code order within a node: in a node starting at 0x20, code 0x41 is
                // entry 0x21.
                const GuiCharInfo* glyph = &node->chars[code - node->First];
                // A hole inside a range ends the search; later nodes are not tried.
                return glyph->bitmap == nullptr ? nullptr : glyph;
            }
        }
        return nullptr;
    }
    // The common node, if the font has one, is the last in the list and is marked by First and
    // Last both 0.
    const GuiFontProp* last = font->first;
    while (last->next != nullptr) last = last->next;
    if (last->First != 0 || last->Last != 0) return &kEmptyGlyph;  // a font without a common node
    int index = specialNum;
    // The entry with code 0 ends the table. Code 0x221E finds slot 2; a code not listed keeps the
    // default slot.
    for (const FontCodeMap* entry = codemap; entry->code != 0; ++entry) {
        if (entry->code == code) {
            index = entry->index;
            break;
        }
    }
    if (index < 0 || index >= GUI_FONT_COMMON_SLOTS) return &kEmptyGlyph;
    return &last->chars[index];
}

int Encode_IconID(const char* digits)
{
    // The second digit is read only if the first is not the terminator, so a text ending there is
    // not overrun.
    const char a = digits[0], b = a == 0 ? 0 : digits[1];
    // Anything but two digits gives 0, which the caller cannot tell from a real "00".
    if (a < '0' || a > '9' || b < '0' || b > '9') return 0;
    return (a - '0') * 10 + (b - '0');
}

int Encode_IconID_U(const char* units)
{
    if (units[0] == 0 && units[1] == 0) return 0;  // the text ends after the caret's first unit
    // Takes the low byte of each of the two units; the high bytes are not looked at. The units for
    // '3' and '5' become "35" and give 35.
    const char low[3] = {units[0], units[2], 0};
    return Encode_IconID(low);
}

void Draw_OneByteFont(const DispArea* area, std::uint8_t bits, int count, std::uint8_t colour, int x, int y)
{
    // The top bit is the leftmost pixel. Clear bits draw nothing, so what lies beneath stays
    // visible.
    for (int i = 0; i < std::min(count, 8); ++i)
        if (bits & (0x80 >> i)) Draw_OneDot(XYPositionToShiftAddr(area, x + i, y), colour);
}

void Draw_OneByteFontWidthBgColor(const DispArea* area, std::uint8_t bits, int count, std::uint8_t colour,
                                  std::uint8_t background, int x, int y)
{
    // Unlike Draw_OneByteFont, writes each of the pixels, clear bits in the background colour.
    for (int i = 0; i < std::min(count, 8); ++i)
        Draw_OneDot(XYPositionToShiftAddr(area, x + i, y), (bits & (0x80 >> i)) ? colour : background);
}

void Draw_Font(const DispArea* area, const GuiCharInfo* glyph, std::uint8_t colour, int rows,
               const DispPosition* position)
{
    paint_glyph(area, glyph, colour, nullptr, rows, position);
}

void Draw_FontWidthBgColor(const DispArea* area, const GuiCharInfo* glyph, std::uint8_t colour,
                           std::uint8_t background, int rows, const DispPosition* position)
{
    paint_glyph(area, glyph, colour, &background, rows, position);
}

// Width is the sum of the characters, height the tallest of them. A null or empty text gives 0 by
// 0.
void Get_StrLineXYLen(const char* text, AreaFont font, TextSize* size)
{
    *size = {};
    if (text == nullptr) return;
    TextBuffer<kMeasureLimit> buffer;
    convert(text, buffer);
    for (const char* p = buffer.data();;) {
        const TextItem item = next_item(p, false);
        if (item.kind == TextItem::End) break;
        const TextSize extent = extent_of(item, font);
        size->width += extent.width;
        size->height = std::max(size->height, extent.height);
        p += item.bytes;
    }
}

// Finds the first and last row, counted from the top of the line, in which the text sets a pixel.
// It repeats the placing of draw_line, so a change to the centring there must be made here too.
InkRows Get_StrLineInkRows(const char* text, AreaFont font, int lineHeight)
{
    InkRows ink;
    if (text == nullptr) return ink;
    auto take = [&](int from, int to) {
        if (to < from) return;
        // Bottom above top means nothing has been inked yet; the first span then replaces the
        // empty range instead of being merged with it.
        if (ink.bottom < ink.top) ink = {from, to};
        ink.top = std::min(ink.top, from);
        ink.bottom = std::max(ink.bottom, to);
    };
    TextBuffer<kLineLimit> buffer;
    convert(text, buffer);
    for (const char* p = buffer.data();;) {
        const TextItem item = next_item(p, true);
        if (item.kind == TextItem::End || item.kind == TextItem::LineFeed) break;
        p += item.bytes;
        if (item.kind == TextItem::Icon) {
            const IconSize icon = Get_IconXYLen(item.icon);
            const int at = floor_half(lineHeight - icon.height);
            // An icon counts as inked over its whole height; its pixels are not looked at.
            take(at, at + icon.height - 1);
            continue;
        }
        const GuiCharInfo* glyph = glyph_of(item, font);
        if (glyph == nullptr || glyph->bitmap == nullptr) continue;
        const int rows = font_height(item.kind == TextItem::Ascii ? font.ascii : font.wide);
        const int at = floor_half(lineHeight - rows);
        for (int r = 0; r < rows; ++r) {
            const std::uint8_t* row = glyph->bitmap + static_cast<std::size_t>(r) * glyph->BytesPerLine;
            bool inked = false;
            for (int b = 0; b < glyph->BytesPerLine && !inked; ++b) {
                const int count = std::min(8, glyph->XSize - 8 * b);
                if (count <= 0) break;
                // Keeps only the bits inside the glyph: for 3 pixels, 0xFF00 >> 3 is 0x1FE0, whose
                // low byte 0xE0 covers the top three bits.
                inked = (row[b] & static_cast<std::uint8_t>(0xFF00 >> count)) != 0;
            }
            if (inked) take(at + r, at + r);
        }
    }
    return ink;
}

// Returns how many bytes from the start of the UTF-8 text fit the width, and leaves the size of
// that head in `size`. Characters are dropped from the end one by one, with the rest measured
// again each time.
std::size_t Get_StrHeadFitWidth(const char* text, AreaFont font, int maxWidth, TextSize* size)
{
    std::string head = text != nullptr ? text : "";
    Get_StrLineXYLen(head.c_str(), font, size);
    while (!head.empty() && size->width > maxWidth) {
        std::size_t n = head.size() - 1;
        while (n > 0 && (static_cast<unsigned char>(head[n]) & 0xC0) == 0x80) --n;
        head.resize(n);
        Get_StrLineXYLen(head.c_str(), font, size);
    }
    return head.size();
}

void Draw_OneLineString(const char* text, const DispArea* area, AreaFont font, std::uint8_t colour,
                        const DispPosition* position, int lineHeight)
{
    if (text == nullptr || position == nullptr) return;
    ShowDrawLock lock;  // the flags belong to the drawer that set them
    // A raised flag means the caller passes a line of converted text; converting it a second time
    // would garble it.
    if (multi_flag || helpFlag) {
        draw_line(text, area, font, colour, position, lineHeight, nullptr);
        return;
    }
    TextBuffer<kLineLimit> buffer;
    convert(text, buffer);
    draw_line(buffer.data(), area, font, colour, position, lineHeight, nullptr);
}

// Takes converted text and returns where the next line starts, cutting by width alone. With a
// limit of 50 and characters 20 wide, two fit (40) and the third would make 60, so its address is
// returned.
const char* Get_FixedWidthStrLineXYLen(const char* text, AreaFont font, TextSize* size, int maxWidth)
{
    *size = {};
    if (text == nullptr) return nullptr;
    bool taken = false;
    const char* p = text;
    for (;;) {
        const TextItem item = next_item(p, true);
        if (item.kind == TextItem::End) return p;
        // The line feed belongs to the line it ends, but adds nothing to its size.
        if (item.kind == TextItem::LineFeed) return p + item.bytes;
        const TextSize extent = extent_of(item, font);
        // A character wider than the line by itself makes a line alone.
        if (taken && size->width + extent.width > maxWidth) return p;
        // Reached by the first character whatever its width, so a line that is not empty always
        // moves forward and the callers' loops end.
        size->width += extent.width;
        size->height = std::max(size->height, extent.height);
        taken = true;
        p += item.bytes;
        if (size->width > maxWidth) return p;
    }
}

namespace {

bool is_blank(const TextItem& item) { return item.kind == TextItem::Ascii && item.code == ' '; }

// A character a line may end before or after without a blank: Chinese and
// Japanese characters, written without blanks between words. Every other
// script (accented Latin, Cyrillic, Hangul) breaks only at blanks.
bool breaks_beside(const TextItem& item)
{
    if (item.kind != TextItem::Wide) return false;
    // In GB2312 text each wide character counts as one a line may break beside.
    if (gb2312_text()) return true;
    const std::uint16_t c = item.code;
    // These Hangul letters lie inside the wide range tested below and must be taken out of it;
    // Hangul syllables lie outside the ranges.
    const bool hangulJamo = c >= 0x3130 && c <= 0x318F;
    return (c >= 0x2E80 && c <= 0x9FFF && !hangulJamo) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

// A line cut by its width [from, cut) ends where a word may end: at a blank,
// or beside a Chinese or Japanese character; a word longer than the line is
// still cut. Returns the line's end; `resume` is where the next line starts
// (past the blank the break took).
const char* word_break(const char* from, const char* cut, const char** resume)
{
    *resume = cut;
    const TextItem at = next_item(cut, true);
    // The text ended before the width did, so there is nothing to break.
    if (at.kind == TextItem::End) return cut;
    TextItem before{};
    const char* best = nullptr;
    for (const char* q = from; q < cut;) {
        const TextItem item = next_item(q, true);
        // A line feed inside the line means that it ended the line, not the width; the line is
        // kept whole, line feed included.
        if (item.kind == TextItem::LineFeed || item.kind == TextItem::End || item.bytes <= 0) return cut;
        // The test q > from keeps the line from being empty. In "one two three" cut after "th",
        // the last place found is just before "three", and that word moves to the next line.
        if (q > from && (is_blank(item) || is_blank(before) || breaks_beside(item) || breaks_beside(before)))
            best = q;
        before = item;
        q += item.bytes;
    }
    // `before` now holds the last character of the line and `at` the first one after it. If either
    // allows a break, the full width is used.
    const bool cutIsBreak = is_blank(at) || is_blank(before) || breaks_beside(at) || breaks_beside(before);
    const char* end = cutIsBreak || best == nullptr ? cut : best;
    const TextItem first = next_item(end, true);
    *resume = is_blank(first) ? end + first.bytes : end;
    return end;
}

// The next line of a converted text from `p`, broken between words: its end
// and where the line after it starts (returned).
const char* next_line(const char* p, AreaFont font, int maxWidth, TextSize* size, const char** end)
{
    const char* next = nullptr;
    *end = word_break(p, Get_FixedWidthStrLineXYLen(p, font, size, maxWidth), &next);
    return next;
}

}  // namespace

void Draw_MultiString(const char* text, const DispArea* area, AreaFont font, std::uint8_t colour,
                      DispPosition* position, int maxWidth, int lineGap)
{
    if (text == nullptr || position == nullptr) return;
    // Draw_OneLineString takes the same lock again for each line, so the lock has to allow that on
    // one thread.
    ShowDrawLock lock;
    TextBuffer<kMultiLimit> buffer;
    convert(text, buffer);
    // Declared after the lock, so the flag falls before the lock is released and no other drawer
    // sees it raised.
    FlagScope scope(multi_flag);
    TextBuffer<kMultiLimit> line;
    for (const char* p = buffer.data(); !at_end(p);) {
        TextSize size;
        const char* end = nullptr;
        const char* next = next_line(p, font, maxWidth, &size, &end);
        copy_line(p, end, line);
        Draw_OneLineString(line.data(), area, font, colour, position, size.height);
        // The caller's position is moved along and ends below the last line. A line holding only a
        // line feed has height 0 and moves it by the gap alone.
        position->y += size.height + lineGap;
        p = next;
    }
}

// Returns how many bytes of converted text fit on one page, broken by the same next_line as
// Draw_HelpContentPage; both need the same font and width for the pages to match.
int Cal_OnePageString(const char* text, AreaFont font, int maxWidth, int maxHeight, int lineGap)
{
    if (text == nullptr) return 0;
    ShowDrawLock lock;
    FlagScope scope(helpFlag);
    int height = 0;
    const char* p = text;
    while (!at_end(p)) {
        TextSize size;
        const char* end = nullptr;
        const char* next = next_line(p, font, maxWidth, &size, &end);
        if (height + size.height > maxHeight) break;
        height += size.height + lineGap;
        p = next;
    }
    return static_cast<int>(p - text);
}

void Draw_HelpIndexPageString(const char* text, const DispArea* area, AreaFont font, std::uint8_t /*colour*/,
                              DispPosition* position, int maxWidth, int lineGap, int highlightedLine)
{
    if (text == nullptr || position == nullptr) return;
    ShowDrawLock lock;
    TextBuffer<kListLimit> buffer;
    const char* p = text;
    if (flag_ignore_trans != 0) {
        convert(text, buffer);
        p = buffer.data();
    }
    FlagScope scope(helpFlag);
    TextBuffer<kListLineLimit> line;
    // Lines are numbered from 1 as drawn, so an entry wrapped by its width counts as several; a
    // highlighted line of 0 marks none.
    for (int number = 1; !at_end(p); ++number) {
        TextSize size;
        // List lines are cut by width only, without looking for word ends.
        const char* next = Get_FixedWidthStrLineXYLen(p, font, &size, maxWidth);
        copy_line(p, next, line);
        std::uint8_t lineColour = kListLineColour;
        if (number == highlightedLine) {
            // The button is filled before the text, which would otherwise be covered, and reaches
            // 5 pixels past it on either side.
            Draw_ButtonFill(area, 5, position->x - 5, position->y, size.width + 10, size.height,
                            Show_GetColor(kListButtonCornerRole), Show_GetColor(kListButtonFillRole));
            lineColour = kTextColour;
        }
        Draw_OneLineString(line.data(), area, font, lineColour, position, size.height);
        position->y += size.height + lineGap;
        p = next;
    }
}

void Draw_HelpContentPage(const char* text, const DispArea* area, AreaFont font, std::uint8_t colour,
                          DispPosition* position, int maxWidth, int lineGap, HelpHighlight* highlight)
{
    if (text == nullptr || position == nullptr) return;
    ShowDrawLock lock;
    FlagScope scope(helpFlag);
    TextBuffer<kHelpLineLimit> line;
    for (const char* p = text; !at_end(p);) {
        TextSize size;
        const char* end = nullptr;
        const char* next = next_line(p, font, maxWidth, &size, &end);
        copy_line(p, end, line);
        // Moves the highlight offsets by the bytes of this line, so the caller's record is used up
        // as the page is drawn and has to be set again for another run.
        Draw_OneLineStringForHelpPage(line.data(), area, font, colour, position, size.height, highlight);
        // The blank a break took is not drawn but counts in the link offsets.
        if (highlight != nullptr) {
            highlight->start -= static_cast<int>(next - end);
            highlight->end -= static_cast<int>(next - end);
        }
        position->y += size.height + lineGap;
        p = next;
    }
}

void Draw_OneLineStringForHelpPage(const char* text, const DispArea* area, AreaFont font, std::uint8_t colour,
                                   const DispPosition* position, int lineHeight, HelpHighlight* highlight)
{
    if (text == nullptr || position == nullptr) return;
    // A record is passed even without a highlight, because draw_line follows the help-page rules
    // for missing glyphs only when it gets one. With end at 0 no character is lit.
    HelpHighlight none{0, 0};
    draw_line(text, area, font, colour, position, lineHeight, highlight != nullptr ? highlight : &none);
}
