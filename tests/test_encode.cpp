// Text encodings: UTF-8 to GB2312 and back through iconv, UTF-8 to and from
// 16-bit units stored low byte first.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "opt/encode.h"

namespace {

// Takes a length rather than stopping at a zero, so terminators, zero padding and guard bytes can
// be compared too. The cast to unsigned bytes makes 0xD6 compare as 0xD6 even where char is
// signed.
std::vector<std::uint8_t> bytes(const char* p, std::size_t n)
{
    return std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(p),
                                     reinterpret_cast<const std::uint8_t*>(p) + n);
}

TEST(CodeConvert, Utf8ToGb2312AndBack)
{
    // Ten bytes of UTF-8, four ASCII and two of three bytes, become eight in GB2312; the ninth
    // byte compared below is the terminating zero.
    const std::string text = "CH1 \xE4\xB8\xAD\xE6\x96\x87";  // "CH1 " and two ideographs
    std::array<char, 32> gb{};
    ASSERT_EQ(u82g(text.data(), text.size(), gb.data(), 20), 0);
    EXPECT_EQ(bytes(gb.data(), 9), (std::vector<std::uint8_t>{'C', 'H', '1', ' ', 0xD6, 0xD0, 0xCE, 0xC4, 0}));
    std::array<char, 32> back{};
    ASSERT_EQ(g2u8(gb.data(), 8, back.data(), 20), 0);
    EXPECT_EQ(std::string(back.data()), text);
}

TEST(CodeConvert, OutputIsZeroFilledAndCutAtItsSize)
{
    std::array<char, 16> out;
    // The fill shows which bytes the call writes: a zero afterwards came from the conversion, and
    // the 'x' at index 5 proves that nothing went past the size given.
    out.fill('x');
    // Three ideographs of two bytes each into five bytes: the third does not fit.
    const std::string text = "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD";
    // Two ideographs take four of the five bytes. The fifth is zeroed rather than given half a
    // character, and the part that fitted stays although the result is -1.
    EXPECT_EQ(u82g(text.data(), text.size(), out.data(), 5), -1);
    EXPECT_EQ(bytes(out.data(), 6), (std::vector<std::uint8_t>{0xD6, 0xD0, 0xD6, 0xD0, 0, 'x'}));
}

TEST(CodeConvert, InvalidInputEndsTheTextThere)
{
    std::array<char, 16> out{};
    // The literal is split because c and d are hex digits and would otherwise be read as part of
    // the \xFF escape.
    const std::string text = "ab\xFF" "cd";
    EXPECT_EQ(u82g(text.data(), text.size(), out.data(), 10), -1);
    EXPECT_STREQ(out.data(), "ab");
}

TEST(CodeConvert, UnknownEncodingGivesAnEmptyText)
{
    std::array<char, 8> out;
    out.fill('x');
    // The output is cleared even when the conversion cannot start, so a caller that ignores the -1
    // finds an empty text and not old bytes.
    EXPECT_EQ(code_convert("no-such-code", "utf-8", "abc", 3, out.data(), 8), -1);
    EXPECT_EQ(bytes(out.data(), 8), std::vector<std::uint8_t>(8, 0));
}

// The bytes in gb carry no terminator: the test pads them with zeros to the output size, and
// passes their bare count as the input length on the way back.
struct GbCase {
    const char* name;
    std::string utf8;
    std::vector<std::uint8_t> gb;
};

const GbCase kGb[] = {
    {"English", "Freq=1.000kHz", {'F', 'r', 'e', 'q', '=', '1', '.', '0', '0', '0', 'k', 'H', 'z'}},
    {"Chinese", "\xE9\xA2\x91\xE7\x8E\x87=1.000kHz",
     {0xC6, 0xB5, 0xC2, 0xCA, '=', '1', '.', '0', '0', '0', 'k', 'H', 'z'}},
    {"Russian", "\xD0\xA7\xD0\xB0\xD1\x81\xD1\x82\xD0\xBE\xD1\x82\xD0\xB0",
     {0xA7, 0xB9, 0xA7, 0xD1, 0xA7, 0xE3, 0xA7, 0xE4, 0xA7, 0xE0, 0xA7, 0xE4, 0xA7, 0xD1}},
    {"Greek", "\xCE\xA3\xCE\xA5\xCE\xA7\xCE\x9D\xCE\x9F\xCE\xA4\xCE\x97\xCE\xA4\xCE\x91",
     {0xA6, 0xB2, 0xA6, 0xB4, 0xA6, 0xB6, 0xA6, 0xAD, 0xA6, 0xAF, 0xA6, 0xB3, 0xA6, 0xA7, 0xA6, 0xB3, 0xA6, 0xA1}},
    {"Japanese", "\xE5\x91\xA8\xE6\xB3\xA2\xE6\x95\xB0 \xE3\x83\x98\xE3\x83\xAB\xE3\x83\x84",
     {0xD6, 0xDC, 0xB2, 0xA8, 0xCA, 0xFD, ' ', 0xA5, 0xD8, 0xA5, 0xEB, 0xA5, 0xC4}},
};

// Texts converted one after another, in turn with ones that stop part-way
// (an invalid byte, a character cut by the input's end, a full output), each
// come out the same as on their own, and back again.
TEST(CodeConvert, TextsInSeveralLanguagesConvertTheSameEveryTime)
{
    // From the second text on, each conversion follows failed ones, so any state these left behind
    // would show as a wrong result.
    for (int round = 0; round < 3; ++round) {
        for (const GbCase& c : kGb) {
            std::array<char, 64> gb;
            gb.fill('x');
            ASSERT_EQ(u82g(c.utf8.data(), c.utf8.size(), gb.data(), 40), 0) << c.name;
            std::vector<std::uint8_t> expected = c.gb;
            expected.resize(40, 0);
            EXPECT_EQ(bytes(gb.data(), 40), expected) << c.name << ", round " << round;
            std::array<char, 64> back{};
            ASSERT_EQ(g2u8(gb.data(), c.gb.size(), back.data(), 60), 0) << c.name;
            EXPECT_EQ(std::string(back.data()), c.utf8) << c.name << ", round " << round;

            std::array<char, 16> cut{};
            // The length 3 ends the input after two of the ideograph's three bytes; only the "a"
            // before it comes out.
            EXPECT_EQ(u82g("a\xE4\xB8", 3, cut.data(), 8), -1);
            EXPECT_STREQ(cut.data(), "a");
            EXPECT_EQ(u82g("ab\xFF" "c", 4, cut.data(), 8), -1);
            EXPECT_STREQ(cut.data(), "ab");
            // Every text in the table needs more than three bytes, so this always fills the
            // output. What it leaves in cut must then be cleared by the next call, which yields
            // nothing from a lone lead byte.
            EXPECT_EQ(u82g(c.utf8.data(), c.utf8.size(), cut.data(), 3), -1);
            EXPECT_EQ(g2u8("\xD6", 1, cut.data(), 8), -1);
            EXPECT_EQ(bytes(cut.data(), 8), std::vector<std::uint8_t>(8, 0));
        }
    }
}

// Joins each byte pair low byte first: 0x00, 0x4E gives 0x4E00. Without the inner casts a signed
// char of 0xE9 would extend to 0xFFE9.
std::vector<std::uint16_t> units(const std::array<char, 64>& out, std::size_t n)
{
    std::vector<std::uint16_t> u;
    for (std::size_t i = 0; i < n; ++i)
        u.push_back(static_cast<std::uint16_t>(static_cast<std::uint8_t>(out[2 * i]) |
                                               static_cast<std::uint8_t>(out[2 * i + 1]) << 8));
    return u;
}

// The size is in bytes, two per unit. Result 1 means the input was used up or ended at a bad
// sequence, 0 that the output filled first, -1 that not even one unit fits.
struct U82uCase {
    const char* name;
    std::string in;
    std::size_t outsize;
    int result;
    std::vector<std::uint16_t> expected;  // followed by zero units
};

class Utf8ToUnits : public ::testing::TestWithParam<U82uCase> {};

TEST_P(Utf8ToUnits, Converts)
{
    const U82uCase& c = GetParam();
    std::array<char, 64> out{};
    EXPECT_EQ(u82u(c.in.data(), c.in.size(), out.data(), c.outsize), c.result) << c.name;
    std::vector<std::uint16_t> expected = c.expected;
    // Two more units must be zero. In the cases with a full output these lie at or past its end,
    // so a write beyond the size would show.
    expected.resize(c.expected.size() + 2, 0);
    EXPECT_EQ(units(out, expected.size()), expected) << c.name;
}

// Malformed input still gives 1 here, unlike the -1 of u82g. U+1F600 keeps its low 16 bits,
// 0xF600, and seven bytes of output hold three units, the odd byte staying zero.
const U82uCase kU82u[] = {
    {"ascii, two and three bytes", "A\xC3\xA9\xE4\xB8\x80", 40, 1, {0x41, 0xE9, 0x4E00}},
    {"beyond the plane: the low 16 bits", "\xF0\x9F\x98\x80", 40, 1, {0xF600}},
    {"a stray continuation byte ends the text", "ab\x80" "c", 40, 1, {'a', 'b'}},
    {"a lead byte of five bytes ends the text", "a\xF8" "b", 40, 1, {'a'}},
    {"a sequence cut by the input's end", "a\xE4\xB8", 40, 1, {'a'}},
    {"output full first", "abcdef", 6, 0, {'a', 'b', 'c'}},
    {"output of odd size", "abcdef", 7, 0, {'a', 'b', 'c'}},
    {"output of two bytes takes one unit", "abc", 2, 0, {'a'}},
    {"output of one byte", "abc", 1, -1, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Utf8ToUnits, ::testing::ValuesIn(kU82u));

TEST(Utf8ToUnits, OutputOf200BytesHoldsAtMost100Units)
{
    const std::string in(150, 'x');
    // Larger than the 200 bytes passed, so that an overrun lands inside the vector, where out[200]
    // reveals it. The hundredth unit starts at byte 198.
    std::vector<char> out(240, 0);
    EXPECT_EQ(u82u(in.data(), in.size(), out.data(), 200), 0);
    EXPECT_EQ(out[198], 'x');
    EXPECT_EQ(out[200], 0);
}

TEST(UnitsToUtf8, ConvertsOneTwoAndThreeByteCharacters)
{
    // The units 0x41, 0xE9 and 0x4E00, low byte first, take one, two and three bytes in UTF-8; the
    // seventh byte compared is the terminator.
    const char in[] = {0x41, 0x00, static_cast<char>(0xE9), 0x00, 0x00, 0x4E};
    std::array<char, 16> out{};
    EXPECT_EQ(u2u8(in, sizeof in, out.data(), 10), 1);
    EXPECT_EQ(bytes(out.data(), 7), (std::vector<std::uint8_t>{0x41, 0xC3, 0xA9, 0xE4, 0xB8, 0x80, 0}));
}

TEST(UnitsToUtf8, StopsWhenTheNextCharacterDoesNotFit)
{
    const char in[] = {0x41, 0x00, 0x00, 0x4E};
    std::array<char, 8> out{};
    EXPECT_EQ(u2u8(in, sizeof in, out.data(), 3), 0);  // 2 bytes left, 3 needed
    EXPECT_EQ(bytes(out.data(), 3), (std::vector<std::uint8_t>{0x41, 0, 0}));
    // A single byte of output is refused outright, although "A" alone would fill just that.
    EXPECT_EQ(u2u8(in, sizeof in, out.data(), 1), -1);
}

TEST(UnitsToUtf8, AnOddLastByteIsNoUnit)
{
    // The 0x42 has no high byte and is dropped without changing the result.
    const char in[] = {0x41, 0x00, 0x42};
    std::array<char, 8> out{};
    EXPECT_EQ(u2u8(in, sizeof in, out.data(), 8), 1);
    EXPECT_STREQ(out.data(), "A");
}

TEST(UnitText, LengthAndSearch)
{
    // The third unit has a zero low byte but is not the end; only a unit with both bytes zero is.
    // The length counts bytes, so five units give 10.
    const char text[] = {'a', 0, 'b', 0, 0x00, 0x4E, 'c', 0, 'd', 0, 0, 0};
    EXPECT_EQ(strlen_u(text), 10);
    EXPECT_EQ(strlen_u(nullptr), -1);
    // The search compares whole units and returns the address of the match's low byte: the third
    // unit is at byte 4, the fifth at byte 8.
    EXPECT_EQ(strchr_u(text, 0x4E00), text + 4);
    EXPECT_EQ(strchr_u(text, 'd'), text + 8);
    EXPECT_EQ(strchr_u(text, 'z'), nullptr);
    EXPECT_EQ(strchr_u(nullptr, 'a'), nullptr);
}

}  // namespace
