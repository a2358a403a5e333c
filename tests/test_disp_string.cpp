// Text drawing: glyphs compared pixel by pixel with the source fonts the
// tables were generated from, icon escapes, measuring, line breaking, pages.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "disp/color_scheme.h"
#include "disp/disp_string.h"
#include "disp/icon.h"
#include "fonts/font_source.h"
#include "fonts/font_sources.h"
#include "init/dso.h"
#include "opt/encode.h"
#include "support/test_support.h"

namespace {

constexpr std::uint8_t kBackground = 0xEE;
constexpr std::uint8_t kInk = 0x21;
constexpr int kTestIcon = 7;  // 3 x 4, with a transparent column

enum Language { ENGLISH = 0, CHINESE = 1, JAPANESE = 3, RUSSIAN = 5, GERMAN = 6, ITALIAN = 8, KOREAN = 9 };

// The source fonts, read once for the whole program: ASCII and the other
// characters these tests draw.
bool wanted(std::uint32_t code)
{
    static const std::set<std::uint32_t> others = {0xE8,   0x416,  0x44F,  0x2299, 0x3000,
                                                   0x4E00, 0x4E2D, 0x6587, 0x9F44, 0xAC00, 0xFFFD};
    return code < 0x80 || others.count(code) != 0;
}
struct Sources {
    fontsrc::Font ter18 = load_terminus(18), ter20 = load_terminus(20);
    fontsrc::Font wqy = fontsrc::load_pcf(DSO_FONT_WQY, wanted);
    fontsrc::Font uni = fontsrc::load_unifont_hex(DSO_FONT_UNIFONT, wanted);

    static fontsrc::Font load_terminus(int px)
    {
        return fontsrc::load_pcf(std::string(DSO_FONT_TERMINUS_DIR) + "/ter-u" + std::to_string(px) +
                                 "n_unicode.pcf.gz", wanted);
    }
};
const Sources& sources()
{
    static const Sources s;
    return s;
}

// The cell a source glyph becomes in a table of the given box; the range's
// first source is `primary`, Unifont its fallback.
fontsrc::Cell expected_cell(const fontsrc::Font& primary, std::uint32_t code, int width, int rows)
{
    const fontsrc::Font* source = &primary;
    const fontsrc::Glyph* glyph = primary.find(code);
    if (glyph == nullptr) {
        source = &sources().uni;
        glyph = source->find(code);
    }
    EXPECT_NE(glyph, nullptr) << "no source glyph for " << std::hex << code;
    if (glyph == nullptr) return {width, rows, std::vector<std::uint8_t>(static_cast<std::size_t>(width * rows), 0)};
    return fontsrc::fit_glyph(*glyph, width, rows, fontsrc::cell_top(primary, *source, rows));
}

class DispString : public testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&m_setup, 0, sizeof m_setup);
        set_dso_address(&m_setup);
        Init_Fonts();
        m_dso_color = 0;
        m_pixels.assign(static_cast<std::size_t>(kWidth * kHeight), kBackground);
        m_area = DispArea{m_pixels.data(), kWidth, kHeight, 0, 0, m_pixels.size()};
        // A 3 x 4 icon: column 1 transparent, the others of colour 40 + row.
        std::string ico(8, '\0');
        ico[0] = 3;
        ico[4] = 4;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) ico.push_back(static_cast<char>(c == 1 ? 255 : 40 + r));
        m_root.write_file("/icon/TestBox.ico", ico);
        ASSERT_EQ(MapAllIcon("icon/TestBox.ico", kTestIcon), 0);
    }
    void TearDown() override
    {
        UnMapAllIcon();
        set_flag_ignore_trans(1);
        m_Language = 0;
    }

    void use_language(int language) { m_Language = language; }

    std::uint8_t at(int x, int y) const { return m_pixels[static_cast<std::size_t>(y * kWidth + x)]; }

    // Every pixel of the cell at (x, y): ink where the glyph has ink, else `paper`.
    void expect_cell(const fontsrc::Cell& cell, int x, int y, std::uint8_t ink, std::uint8_t paper,
                     const char* what) const
    {
        int wrong = 0;
        for (int r = 0; r < cell.rows; ++r)
            for (int c = 0; c < cell.width; ++c)
                if (at(x + c, y + r) != (cell.at(c, r) ? ink : paper)) ++wrong;
        EXPECT_EQ(wrong, 0) << what << " at (" << x << ", " << y << ")";
    }
    // A column band of the area holds only the background.
    void expect_blank(int x, int w, const char* what) const
    {
        for (int y = 0; y < kHeight; ++y)
            for (int c = x; c < x + w; ++c) ASSERT_EQ(at(c, y), kBackground) << what << " at (" << c << ", " << y << ")";
    }
    int ink_count() const
    {
        int n = 0;
        for (std::uint8_t p : m_pixels) n += p != kBackground;
        return n;
    }

    static constexpr int kWidth = 240;
    static constexpr int kHeight = 120;
    testsupport::TempRoot m_root;
    std::vector<std::uint8_t> m_pixels;
    DispArea m_area;
    static inline DsoSetup m_setup{};
};

// Converted forms, as the page drawers receive them.
std::string to_gb2312(const char* utf8)
{
    std::vector<char> out(600, 0);
    u82g(utf8, std::strlen(utf8), out.data(), out.size() - 2);
    return std::string(out.data());
}
std::vector<char> to_units(const char* utf8)
{
    std::vector<char> out(600, 0);
    u82u(utf8, std::strlen(utf8), out.data(), out.size() - 2);
    return out;
}

TEST_F(DispString, EnglishLineDrawsTheSourceGlyphsCentredInTheLine)
{
    use_language(ENGLISH);
    const DispPosition pos{5, 10};
    Draw_OneLineString("Hg", &m_area, AreaFont{2, 6}, kInk, &pos, 22);
    // Class 6 is the 10 x 18 ASCII font: centred in 22 rows, 2 rows down.
    expect_cell(expected_cell(sources().ter18, 'H', 10, 18), 5, 12, kInk, kBackground, "H");
    expect_cell(expected_cell(sources().ter18, 'g', 10, 18), 15, 12, kInk, kBackground, "g");
    expect_blank(25, kWidth - 25, "after the text");
}

TEST_F(DispString, TableGlyphIsTheSourceGlyphWhereTheBoxesMatch)
{
    // The 10 x 18 ASCII font is Terminus 10x18 unchanged: row for row, bit for bit.
    use_language(ENGLISH);
    for (char ch : {'A', 'g', '@', '~'}) {
        const GuiCharInfo* glyph = get_char_pixel(6, static_cast<std::uint16_t>(ch), true);
        ASSERT_NE(glyph, nullptr);
        ASSERT_EQ(glyph->XSize, 10);
        ASSERT_EQ(glyph->BytesPerLine, 2);
        const fontsrc::Glyph* source = sources().ter18.find(static_cast<std::uint32_t>(ch));
        ASSERT_NE(source, nullptr);
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 10; ++x)
                EXPECT_EQ((glyph->bitmap[y * 2 + x / 8] >> (7 - x % 8)) & 1, source->at(x, y) ? 1 : 0)
                    << ch << " row " << y << " column " << x;
    }
}

TEST_F(DispString, ChineseThroughGb2312DrawsWideAndAsciiGlyphs)
{
    use_language(CHINESE);
    const DispPosition pos{0, 0};
    // U+4E2D, U+6587 and, from the last GB2312 row 0xF7, U+9F44.
    Draw_OneLineString("\xE4\xB8\xAD" "A" "\xE6\x96\x87\xE9\xBD\x84", &m_area, AreaFont{2, 6}, kInk, &pos, 21);
    expect_cell(expected_cell(sources().wqy, 0x4E2D, 18, 21), 0, 0, kInk, kBackground, "U+4E2D");
    // The ASCII font is 18 rows high: one row down in a 21-row line.
    expect_cell(expected_cell(sources().ter18, 'A', 10, 18), 18, 1, kInk, kBackground, "A");
    expect_cell(expected_cell(sources().wqy, 0x6587, 18, 21), 28, 0, kInk, kBackground, "U+6587");
    expect_cell(expected_cell(sources().wqy, 0x9F44, 18, 21), 46, 0, kInk, kBackground, "U+9F44 (row 0xF7)");
}

TEST_F(DispString, RussianThroughSixteenBitUnitsDrawsCyrillic)
{
    use_language(RUSSIAN);
    const DispPosition pos{3, 4};
    Draw_OneLineString("\xD0\x96" "a\xD1\x8F", &m_area, AreaFont{2, 6}, kInk, &pos, 20);  // "Жaя"
    expect_cell(expected_cell(sources().ter20, 0x416, 10, 20), 3, 4, kInk, kBackground, "U+0416");
    expect_cell(expected_cell(sources().ter20, 'a', 10, 20), 13, 4, kInk, kBackground, "a");
    expect_cell(expected_cell(sources().ter20, 0x44F, 10, 20), 23, 4, kInk, kBackground, "U+044F");
}

TEST_F(DispString, KoreanHangulComesFromTheCjkSource)
{
    use_language(KOREAN);
    const DispPosition pos{0, 0};
    Draw_OneLineString("\xEA\xB0\x80", &m_area, AreaFont{2, 6}, kInk, &pos, 19);  // U+AC00
    expect_cell(expected_cell(sources().wqy, 0xAC00, 18, 19), 0, 0, kInk, kBackground, "U+AC00");
}

TEST_F(DispString, ItalianDrawsWithTheGermanFonts)
{
    use_language(ITALIAN);
    for (int cls : {1, 2, 5, 6}) EXPECT_EQ(gfont[cls][ITALIAN], gfont[cls][GERMAN]) << "class " << cls;
    EXPECT_EQ(Font_GetYSize(ITALIAN, 2), Font_GetYSize(GERMAN, 2));
    const DispPosition pos{0, 0};
    Draw_OneLineString("\xC3\xA8", &m_area, AreaFont{2, 6}, kInk, &pos, 18);  // "è"
    expect_cell(expected_cell(sources().ter18, 0xE8, 10, 18), 0, 0, kInk, kBackground, "U+00E8");
}

TEST_F(DispString, NominalSizesFollowTheTable)
{
    struct Case {
        int language, cls, height;
    };
    for (const Case& c : {Case{ENGLISH, 0, 29}, Case{ENGLISH, 6, 18}, Case{CHINESE, 2, 21}, Case{4, 2, 18},
                          Case{GERMAN, 6, 19}, Case{RUSSIAN, 2, 19}, Case{KOREAN, 1, 19}, Case{4, 0, 0},
                          Case{11, 0, 0}, Case{0, 8, 0}})
        EXPECT_EQ(Font_GetYSize(c.language, c.cls), c.height) << c.language << "/" << c.cls;
}

TEST_F(DispString, IconEscapeDrawsTheIconInTheLine)
{
    use_language(ENGLISH);
    const DispPosition pos{0, 0};
    Draw_OneLineString("A^07B", &m_area, AreaFont{2, 6}, kInk, &pos, 18);
    expect_cell(expected_cell(sources().ter18, 'A', 10, 18), 0, 0, kInk, kBackground, "A");
    // The 4-row icon is centred: 7 rows down; its transparent column stays.
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(at(10, 7 + r), 40 + r);
        EXPECT_EQ(at(11, 7 + r), kBackground);
        EXPECT_EQ(at(12, 7 + r), 40 + r);
    }
    expect_cell(expected_cell(sources().ter18, 'B', 10, 18), 13, 0, kInk, kBackground, "B");

    TextSize size;
    Get_StrLineXYLen("A^07B", AreaFont{2, 6}, &size);
    EXPECT_EQ(size.width, 23);
    EXPECT_EQ(size.height, 18);
}

TEST_F(DispString, MalformedIconEscapesDrawNothingAndKeepTheTextEnd)
{
    use_language(ENGLISH);
    const DispPosition pos{0, 0};
    Draw_OneLineString("A^x1B", &m_area, AreaFont{2, 6}, kInk, &pos, 18);
    expect_cell(expected_cell(sources().ter18, 'B', 10, 18), 10, 0, kInk, kBackground, "B after ^x1");

    // A caret at the very end takes only what is left of the text.
    for (const char* text : {"A^", "A^0"}) {
        TextSize size;
        Get_StrLineXYLen(text, AreaFont{2, 6}, &size);
        EXPECT_EQ(size.width, 10) << text;
    }
    use_language(RUSSIAN);
    TextSize size;
    Get_StrLineXYLen("A^1", AreaFont{2, 6}, &size);
    EXPECT_EQ(size.width, 10);
}

TEST_F(DispString, Gb2312ControlByteTakesTheNextByteAndDrawsTheIdeographicSpace)
{
    use_language(ENGLISH);
    const DispPosition pos{0, 0};
    Draw_OneLineString("\tBC", &m_area, AreaFont{2, 6}, kInk, &pos, 21);
    // Tab and B make one missing wide character: the blank 0xA1A1 glyph, 18 wide.
    expect_blank(0, 18, "the substitute");
    expect_cell(expected_cell(sources().ter18, 'C', 10, 18), 18, 1, kInk, kBackground, "C");
}

TEST_F(DispString, SymbolMapAndMissingGlyphsInSixteenBitText)
{
    // Japanese: a common node of four glyphs; U+2260 and unknown characters draw nothing.
    use_language(JAPANESE);
    TextSize size;
    Get_StrLineXYLen("A\xE2\x89\xA0" "B", AreaFont{2, 6}, &size);  // A, U+2260, B
    EXPECT_EQ(size.width, 20);
    Get_StrLineXYLen("A\xD0\x96" "B", AreaFont{2, 6}, &size);  // U+0416 is in no Japanese range
    EXPECT_EQ(size.width, 20);
    const DispPosition pos{0, 0};
    Draw_OneLineString("\xE2\x8A\x99", &m_area, AreaFont{2, 6}, kInk, &pos, 21);  // U+2299: common glyph 0
    expect_cell(expected_cell(sources().wqy, 0x2299, 18, 21), 0, 0, kInk, kBackground, "U+2299");

    // Russian: six glyphs, a character found nowhere draws the replacement glyph.
    use_language(RUSSIAN);
    Get_StrLineXYLen("\xE4\xB8\xAD", AreaFont{2, 6}, &size);  // U+4E2D
    EXPECT_EQ(size.width, 10);
    EXPECT_EQ(size.height, 20);
    const GuiCharInfo* glyph = get_char_pixel(2, 0x4E2D, false);
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph, get_char_pixel(2, 0xFFFD, false));
    EXPECT_NE(glyph->bitmap, nullptr);
    EXPECT_EQ(get_char_pixel(2, 0x4E2D, true), nullptr);
}

TEST_F(DispString, LookupOutsideTheTables)
{
    use_language(CHINESE);
    EXPECT_EQ(get_char_pixel(0, 'A', true), nullptr);  // Chinese has no class-0 font
    EXPECT_EQ(get_char_pixel(-1, 'A', true), nullptr);
    EXPECT_EQ(get_char_pixel(8, 'A', true), nullptr);
    EXPECT_EQ(get_char_pixel(2, 0xAAA1, true), nullptr);  // an unassigned GB2312 row
    m_Language = 99;                                      // a language out of range reads as English
    EXPECT_NE(get_char_pixel(6, 'A', true), nullptr);
    TextSize size{5, 5};
    Get_StrLineXYLen(nullptr, AreaFont{2, 6}, &size);
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 0);
}

TEST_F(DispString, MeasuresMixedLines)
{
    use_language(ENGLISH);
    TextSize size;
    Get_StrLineXYLen("AB", AreaFont{2, 6}, &size);
    EXPECT_EQ(size.width, 20);
    EXPECT_EQ(size.height, 18);
    Get_StrLineXYLen("\xE4\xB8\xAD" "A", AreaFont{2, 6}, &size);
    EXPECT_EQ(size.width, 28);
    EXPECT_EQ(size.height, 21);
    Get_StrLineXYLen("AB", AreaFont{1, 5}, &size);  // 12 x 24 ASCII
    EXPECT_EQ(size.width, 24);
    EXPECT_EQ(size.height, 24);
}

TEST_F(DispString, LineBreakerStopsWhereTheLineIsFull)
{
    use_language(ENGLISH);
    struct Case {
        const char* utf8;
        int maxWidth;
        int width;
        int height;
        std::size_t next;  // byte offset of the next line
    };
    const Case cases[] = {
        {"ABCD", 25, 20, 18, 2},
        {"AB\nCD", 100, 20, 18, 3},
        {"A\xE4\xB8\xAD", 20, 10, 18, 1},  // the wide character does not fit: its width is left out
        {"\xE4\xB8\xAD" "A", 5, 18, 21, 2},   // wider than the line by itself: taken alone
        {"", 50, 0, 0, 0},
        {"\n", 50, 0, 0, 1},
    };
    for (const Case& c : cases) {
        const std::string text = to_gb2312(c.utf8);
        TextSize size;
        const char* next = Get_FixedWidthStrLineXYLen(text.c_str(), AreaFont{2, 6}, &size, c.maxWidth);
        EXPECT_EQ(size.width, c.width) << c.utf8;
        EXPECT_EQ(size.height, c.height) << c.utf8;
        EXPECT_EQ(static_cast<std::size_t>(next - text.c_str()), c.next) << c.utf8;
    }
}

TEST_F(DispString, ConvertedTextEndingInsideACharacterIsNotReadPastItsEnd)
{
    // Exact-size heap copies: a read past the terminator is caught by the
    // address checker. A lead byte or a caret cut by the end takes what is left.
    use_language(ENGLISH);
    struct Case {
        std::vector<char> text;
        int bytes;
    };
    const Case gb[] = {{{'A', '\t', 0}, 2}, {{'A', '^', 0}, 2}, {{'A', '^', '0', 0}, 3}};
    for (const Case& c : gb) {
        EXPECT_EQ(Cal_OnePageString(c.text.data(), AreaFont{2, 6}, 200, 100, 0), c.bytes);
        DispPosition pos{0, 0};
        HelpHighlight none{0, 0};
        Draw_HelpContentPage(c.text.data(), &m_area, AreaFont{2, 6}, kInk, &pos, 200, 0, &none);
    }
    use_language(RUSSIAN);
    const std::vector<char> units = {'A', 0, '^', 0, '1', 0, 0, 0};
    EXPECT_EQ(Cal_OnePageString(units.data(), AreaFont{2, 6}, 200, 100, 0), 6);
}

TEST_F(DispString, MultiLineTextBreaksAndMovesDown)
{
    use_language(ENGLISH);
    DispPosition pos{0, 0};
    Draw_MultiString("ABCDE", &m_area, AreaFont{2, 6}, kInk, &pos, 25, 2);
    EXPECT_EQ(pos.y, 3 * (18 + 2));
    expect_cell(expected_cell(sources().ter18, 'C', 10, 18), 0, 20, kInk, kBackground, "C");
    expect_cell(expected_cell(sources().ter18, 'E', 10, 18), 0, 40, kInk, kBackground, "E");
    expect_blank(20, kWidth - 20, "right of the lines");
    EXPECT_EQ(multi_flag, 0);
}

TEST_F(DispString, MultiLineSixteenBitTextGoesOnAfterAUnitWithZeroLowByte)
{
    use_language(JAPANESE);
    DispPosition pos{0, 0};
    Draw_MultiString("AB\xE4\xB8\x80" "C", &m_area, AreaFont{2, 6}, kInk, &pos, 25, 1);  // U+4E00 starts line 2
    EXPECT_EQ(pos.y, 18 + 1 + 21 + 1 + 18 + 1);
    expect_cell(expected_cell(sources().wqy, 0x4E00, 18, 21), 0, 19, kInk, kBackground, "U+4E00");
    expect_cell(expected_cell(sources().ter18, 'C', 10, 18), 0, 41, kInk, kBackground, "C");
}

TEST_F(DispString, MultiLineTextLongerThanItsBufferIsCut)
{
    use_language(ENGLISH);
    const std::string text(1000, 'W');
    DispPosition pos{0, 0};
    Draw_MultiString(text.c_str(), &m_area, AreaFont{2, 6}, kInk, &pos, 230, 0);
    // 400 characters at 23 per line: 18 lines, the last one short.
    EXPECT_EQ(pos.y, 18 * 18);
}

TEST_F(DispString, OnePageTakesTheLinesThatFit)
{
    use_language(ENGLISH);
    const std::string text = to_gb2312("AB\nCD\nEF");
    EXPECT_EQ(Cal_OnePageString(text.c_str(), AreaFont{2, 6}, 100, 40, 2), 6);
    EXPECT_EQ(Cal_OnePageString(text.c_str(), AreaFont{2, 6}, 100, 17, 2), 0);
    EXPECT_EQ(Cal_OnePageString(text.c_str(), AreaFont{2, 6}, 100, 1000, 2), 8);
    EXPECT_EQ(helpFlag, 0);

    use_language(RUSSIAN);
    const std::vector<char> units = to_units("AB\nCD");
    EXPECT_EQ(Cal_OnePageString(units.data(), AreaFont{2, 6}, 100, 25, 2), 6);
}

TEST_F(DispString, ListPageHighlightsOneLine)
{
    use_language(ENGLISH);
    DispPosition pos{10, 0};
    Draw_HelpIndexPageString("AB\nCD", &m_area, AreaFont{2, 6}, kInk, &pos, 200, 2, 2);
    EXPECT_EQ(pos.y, 2 * 20);
    // Line 1 in colour 0 on the background; line 2 on the rounded button.
    expect_cell(expected_cell(sources().ter18, 'A', 10, 18), 10, 0, 0, kBackground, "A");
    const std::uint8_t fill = Show_GetColor(55);
    expect_cell(expected_cell(sources().ter18, 'C', 10, 18), 10, 20, 135, fill, "C");
    EXPECT_EQ(at(32, 20 + 9), fill);      // inside the button, right of the text
    EXPECT_EQ(at(5, 20), Show_GetColor(54));   // a rounded corner
    EXPECT_EQ(at(4, 20 + 9), kBackground);  // left of the button
    EXPECT_EQ(helpFlag, 0);
}

TEST_F(DispString, ListPageTakesConvertedTextWhileTranslationIsOff)
{
    use_language(RUSSIAN);
    const std::vector<char> units = to_units("\xD0\x96");
    set_flag_ignore_trans(0);
    DispPosition pos{0, 0};
    Draw_HelpIndexPageString(units.data(), &m_area, AreaFont{2, 6}, kInk, &pos, 200, 0, 0);
    expect_cell(expected_cell(sources().ter20, 0x416, 10, 20), 0, 0, 0, kBackground, "U+0416");
}

TEST_F(DispString, HelpPageHighlightsTheLinkRangeAcrossLines)
{
    use_language(ENGLISH);
    const std::string text = to_gb2312("AB\nCD");
    DispPosition pos{0, 0};
    HelpHighlight link{1, 4};  // B, the line feed and C
    Draw_HelpContentPage(text.c_str(), &m_area, AreaFont{2, 6}, kInk, &pos, 200, 0, &link);
    expect_cell(expected_cell(sources().ter18, 'A', 10, 18), 0, 0, kInk, kBackground, "A");
    expect_cell(expected_cell(sources().ter18, 'B', 10, 18), 10, 0, 135, 233, "B");
    expect_cell(expected_cell(sources().ter18, 'C', 10, 18), 0, 18, 135, 233, "C");
    expect_cell(expected_cell(sources().ter18, 'D', 10, 18), 10, 18, kInk, kBackground, "D");
    EXPECT_EQ(link.start, 1 - 5);
    EXPECT_EQ(link.end, 4 - 5);
}

TEST_F(DispString, HelpPageSkipsAMissingGb2312CharacterByFourPixels)
{
    use_language(ENGLISH);
    const std::string text = std::string("\tB") + "C";
    HelpHighlight none{0, 0};
    const DispPosition pos{0, 0};
    Draw_OneLineStringForHelpPage(text.c_str(), &m_area, AreaFont{2, 6}, kInk, &pos, 18, &none);
    expect_cell(expected_cell(sources().ter18, 'C', 10, 18), 4, 0, kInk, kBackground, "C");
}

TEST_F(DispString, GlyphsNearTheEdgeAreClippedToTheArea)
{
    use_language(ENGLISH);
    std::vector<std::uint8_t> guard(static_cast<std::size_t>(12 * 10 + 64), kBackground);
    DispArea small{guard.data(), 12, 10, 0, 0, 12 * 10};
    const DispPosition pos{5, 3};
    Draw_OneLineString("MW", &small, AreaFont{2, 6}, kInk, &pos, 18);
    for (std::size_t i = 12 * 10; i < guard.size(); ++i) ASSERT_EQ(guard[i], kBackground) << i;
}

}  // namespace
