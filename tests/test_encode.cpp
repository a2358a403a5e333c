// Text encodings: UTF-8 to GB2312 and back through iconv, UTF-8 to and from
// 16-bit units stored low byte first.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "opt/encode.h"

namespace {

std::vector<std::uint8_t> bytes(const char* p, std::size_t n)
{
    return std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(p),
                                     reinterpret_cast<const std::uint8_t*>(p) + n);
}

TEST(CodeConvert, Utf8ToGb2312AndBack)
{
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
    out.fill('x');
    // Three ideographs of two bytes each into five bytes: the third does not fit.
    const std::string text = "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD";
    EXPECT_EQ(u82g(text.data(), text.size(), out.data(), 5), -1);
    EXPECT_EQ(bytes(out.data(), 6), (std::vector<std::uint8_t>{0xD6, 0xD0, 0xD6, 0xD0, 0, 'x'}));
}

TEST(CodeConvert, InvalidInputEndsTheTextThere)
{
    std::array<char, 16> out{};
    const std::string text = "ab\xFF" "cd";
    EXPECT_EQ(u82g(text.data(), text.size(), out.data(), 10), -1);
    EXPECT_STREQ(out.data(), "ab");
}

TEST(CodeConvert, UnknownEncodingGivesAnEmptyText)
{
    std::array<char, 8> out;
    out.fill('x');
    EXPECT_EQ(code_convert("no-such-code", "utf-8", "abc", 3, out.data(), 8), -1);
    EXPECT_EQ(bytes(out.data(), 8), std::vector<std::uint8_t>(8, 0));
}

std::vector<std::uint16_t> units(const std::array<char, 64>& out, std::size_t n)
{
    std::vector<std::uint16_t> u;
    for (std::size_t i = 0; i < n; ++i)
        u.push_back(static_cast<std::uint16_t>(static_cast<std::uint8_t>(out[2 * i]) |
                                               static_cast<std::uint8_t>(out[2 * i + 1]) << 8));
    return u;
}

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
    expected.resize(c.expected.size() + 2, 0);
    EXPECT_EQ(units(out, expected.size()), expected) << c.name;
}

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
    std::vector<char> out(240, 0);
    EXPECT_EQ(u82u(in.data(), in.size(), out.data(), 200), 0);
    EXPECT_EQ(out[198], 'x');
    EXPECT_EQ(out[200], 0);
}

TEST(UnitsToUtf8, ConvertsOneTwoAndThreeByteCharacters)
{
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
    EXPECT_EQ(u2u8(in, sizeof in, out.data(), 1), -1);
}

TEST(UnitsToUtf8, AnOddLastByteIsNoUnit)
{
    const char in[] = {0x41, 0x00, 0x42};
    std::array<char, 8> out{};
    EXPECT_EQ(u2u8(in, sizeof in, out.data(), 8), 1);
    EXPECT_STREQ(out.data(), "A");
}

TEST(UnitText, LengthAndSearch)
{
    const char text[] = {'a', 0, 'b', 0, 0x00, 0x4E, 'c', 0, 'd', 0, 0, 0};
    EXPECT_EQ(strlen_u(text), 10);
    EXPECT_EQ(strlen_u(nullptr), -1);
    EXPECT_EQ(strchr_u(text, 0x4E00), text + 4);
    EXPECT_EQ(strchr_u(text, 'd'), text + 8);
    EXPECT_EQ(strchr_u(text, 'z'), nullptr);
    EXPECT_EQ(strchr_u(nullptr, 'a'), nullptr);
}

}  // namespace
