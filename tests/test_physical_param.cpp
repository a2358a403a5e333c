/*
 * Checks how an integer or float with its unit, prefix and digit count becomes readout text. The
 * integer cases copy one row of a shared table, put the value in the copy and compare the
 * formatted text; the float cases call the formatters directly. The one test that changes settings
 * fills a table of its own and links it through the global e_show.physical, so it has to put the
 * old pointer back.
 */
#include <gtest/gtest.h>

#include <string>

#include "disp/physical_param.h"
#include "disp/show_unwavearea_lcd_event.h"

namespace {

ShowPhysicalParam& table()
{
    static ShowPhysicalParam t;
    init_show_physicalparam(&t);
    return t;
}

std::string text_of(int descriptor, std::int64_t value)
{
    // Descriptors count from 1 and entries from 0, so descriptor 40 is entry[39]. The row is
    // copied so that the value stays out of the shared table.
    PhysicalParam p = table().entry[static_cast<std::size_t>(descriptor - 1)];
    p.value = value;
    char buf[PHYSICAL_TEXT_SIZE] = {};
    show_physicalparam2(&p, buf);
    return buf;
}

struct Case {
    int descriptor;
    std::int64_t value;
    const char* text;
};

TEST(PhysicalParam, DescriptorReadouts)
{
    // Digits are cut, not rounded: 1999999 under descriptor 40 counts microvolts and reads 1.99V.
    // The digit count belongs to the descriptor, so 123456 is 123ns under 8 but 123.4ns under 19.
    const Case cases[] = {
        {40, 2000000, "2.00V"},       {40, 500000, "500mV"},      {40, 10000, "10.0mV"},
        {40, -2500, "-2.50mV"},       {40, 0, "0.00V"},           {40, 5, "5.00uV"},
        {40, 1999999, "1.99V"},       {75, 1000000, "1.00000KHz"}, {84, 0, "0.00mdB"},
        {84, 12, "12.0mdB"},          {84, -3010, "-3.01dB"},     {8, 123456, "123ns"},
        {19, 123456, "123.4ns"},      {19, 1000000000000, "1.000s"}, {19, -5, "-5.000ps"},
        {76, 1234, "1.234Hz"},        {77, 1234, "1.23Hz"},       {31, 100, "100%"},
        {31, 12, "12.%"},             {1, 1000000000, "1.00GS/s"}, {82, 5000, "5.00KHz"},
        {3, 25000, "25.0div"},        {2, 0, "0.00V/us"},         {91, 0, "0.00VV"},
        // beyond the last prefix of the quantity: no unit, nothing read past the table
        {40, 5000000000000, "5.00"},  {3, 123456789, "123"},     {8, 999999999999999999, "999"},
    };
    for (const Case& c : cases) EXPECT_EQ(text_of(c.descriptor, c.value), c.text) << c.descriptor << " " << c.value;
}

TEST(PhysicalParam, SmallestValueIsNotNegatedOutOfRange)
{
    // INT64_MIN has no positive counterpart in 64 bits, so a plain negation would overflow. The
    // text still needs its sign and first three digits.
    EXPECT_EQ(text_of(40, INT64_MIN), "-9.22");
}

TEST(PhysicalParam, TableSettings)
{
    const ShowPhysicalParam& t = table();
    EXPECT_EQ(t.entry[81].basePrefix, 1);  // descriptor 82 is held in hertz
    for (int i = 0; i < SHOW_PHYSICAL_PARAM_USED; ++i)
        if (i != 81) {
            EXPECT_EQ(t.entry[static_cast<std::size_t>(i)].basePrefix, 0) << i;
        }
    EXPECT_EQ(t.entry[74].digits, 6);
    EXPECT_EQ(t.entry[93].unitKind, UNIT_VOLT_SQUARED);
    EXPECT_EQ(t.entry[94].digits, 0);
}

// A readout formats from the linked table's settings, from the start-up
// settings before it is linked, and never carries the table's stored value.
TEST(PhysicalParam, DescriptorOrDefault)
{
    ShowPhysicalParam* const was = e_show.physical;
    e_show.physical = nullptr;
    const PhysicalParam unlinked = Physical_DescriptorOrDefault(75);
    EXPECT_EQ(unlinked.digits, 6);
    EXPECT_EQ(unlinked.unitKind, UNIT_FREQUENCY);

    ShowPhysicalParam linked;
    init_show_physicalparam(&linked);
    // Differs from the start-up value of 6, so the result shows which table was read.
    linked.entry[74].digits = 3;
    linked.entry[74].value = 123456;
    e_show.physical = &linked;
    const PhysicalParam d = Physical_DescriptorOrDefault(75);
    EXPECT_EQ(d.digits, 3);
    EXPECT_EQ(d.value, 0);
    // linked is a local, so the global must stop pointing at it before the test returns.
    e_show.physical = was;
}

TEST(PhysicalParam, ThirtyTwoBitDescriptor)
{
    PhysicalParam32 p{UNIT_DECIBEL, 0, 0, 3, -20000};
    char buf[PHYSICAL_TEXT_SIZE] = {};
    show_physicalparam(&p, buf);
    EXPECT_STREQ(buf, "-20.0dB");
}

// For floatToString, decimals counts places after the point; for FormatFloat it counts digits in
// all, so 12.3456 with 3 gives 12.3.
struct FloatCase {
    double value;
    int decimals;
    const char* text;
};

TEST(PhysicalParam, FloatToString)
{
    const FloatCase cases[] = {
        {0.0, 0, "0"},     {0.0, 3, "0.0"},  {1.5, 2, "1.50"}, {0.05, 2, "0.05"},
        {-0.25, 1, "-0.2"}, {42.9, 0, "42"}, {1e30, 0, "999999999999999"},
    };
    for (const FloatCase& c : cases) {
        char buf[PHYSICAL_TEXT_SIZE] = {};
        floatToString(c.value, buf, c.decimals);
        EXPECT_STREQ(buf, c.text) << c.value;
    }
}

TEST(PhysicalParam, FormatFloatAndUnit)
{
    const FloatCase cases[] = {{12.3456, 3, "12.3"}, {0.0012, 3, "0.00"}, {-1.5, 2, "-1.5"}, {7.0, 9, "7.0000"}};
    for (const FloatCase& c : cases) {
        char buf[PHYSICAL_TEXT_SIZE] = {};
        FormatFloat(c.value, buf, c.decimals);
        EXPECT_STREQ(buf, c.text) << c.value;
    }
    char buf[PHYSICAL_TEXT_SIZE] = {};
    show_physicalparam3(50.05, buf, "%", 3);
    EXPECT_STREQ(buf, "50.0%");
    char none[PHYSICAL_TEXT_SIZE] = {};
    show_physicalparam3(2.0, none, nullptr, 2);
    EXPECT_STREQ(none, "2.0");
}

}  // namespace
