// The self-calibration's arithmetic: rounded means, the DAC word clamp, the
// zoom of a sample and the separation of a channel from FIFO groups.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "opt/autocheck_param.h"
#include "opt/autocheck_run.h"
#include "opt/i2c.h"
#include "support/test_support.h"

namespace {

TEST(AutoChkArithmetic, AverageRoundsAtEightTenths)
{
    std::vector<std::int32_t> s(4000, 0);
    s[0] = 801;
    EXPECT_EQ(GetAverageValue2(s.data(), 4000), 1) << "801 + 3200 = 4001";
    s[0] = 799;
    EXPECT_EQ(GetAverageValue2(s.data(), 4000), 0);
    s[0] = -801;
    EXPECT_EQ(GetAverageValue2(s.data(), 4000), -1);
}

TEST(AutoChkArithmetic, TenthsRoundHalfAwayFromZero)
{
    std::vector<std::int32_t> s(4, 0);
    s[0] = 1;  // mean 0.25: 2.5 tenths
    EXPECT_EQ(GetAvgMultFactor(s.data(), 4, 10), 3);
    s[0] = -1;
    EXPECT_EQ(GetAvgMultFactor(s.data(), 4, 10), -3);
    s[0] = 0;
    EXPECT_EQ(GetAvgMultFactor(s.data(), 4, 10), 0);
}

TEST(AutoChkArithmetic, DacWordClampsAtBothEnds)
{
    int w = 10;
    EXPECT_EQ(SetDacValue(&w, -11), -1);
    EXPECT_EQ(w, 0);
    w = 65530;
    EXPECT_EQ(SetDacValue(&w, 7), -2);
    EXPECT_EQ(w, 65536);
    w = 100;
    EXPECT_EQ(SetDacValue(&w, -3), 0);
    EXPECT_EQ(w, 97);
}

TEST(AutoChkArithmetic, ZoomRoundsTheMagnitude)
{
    EXPECT_EQ(AutoChk_GetZoomWav(100, 1024), 100);
    EXPECT_EQ(AutoChk_GetZoomWav(-100, 1024), -100);
    EXPECT_EQ(AutoChk_GetZoomWav(3, 1195), 4) << "3.5 rounds up";
    EXPECT_EQ(AutoChk_GetZoomWav(-3, 1195), -4);
}

TEST(AutoChkArithmetic, LaneSeparationTakesOneByteOfEachGroup)
{
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(128 + i);
    std::array<std::int32_t, 2> lane3{};
    SeparateADDataFromFifoData(lane3.data(), bytes.data(), 2, 3);
    EXPECT_EQ(lane3[0], 3);
    EXPECT_EQ(lane3[1], 11);
    std::array<std::int32_t, 2> untouched{7, 7};
    SeparateADDataFromFifoData(untouched.data(), bytes.data(), 2, 8);
    EXPECT_EQ(untouched[0], 7) << "no lane 8";
}

// The calibration-signal levels: the tagged values of "/chk_base_volt", read
// in one pass in their order, the 8 mV and 20 mV ones only on the 1007 board,
// each kept to what the base DAC can take.
// Every failure codes as a number other than 0, which reads as no error:
// CH1 at range 0 in the zero step too.
TEST(AutoChkErrorCode, NoFailureCodesAsZero)
{
    struct Case {
        int channel, range, step, code;
    };
    const Case cases[] = {
        {0, 0, 0, 0x10000},   // CH1, range 0, zero-offset servo
        {1, 10, 0, 0x20a00},  // CH2, range 10
        {0, 5, 2, 0x10502},   // a zoom out of tolerance
        {2, 0, 3, 0x30003},   // the trigger stage, coupling 3
    };
    for (const Case& c : cases) {
        SetAutoChkErrCode(c.channel, c.range, c.step);
        EXPECT_EQ(GetAutoChkErrCode(), c.code) << c.channel << " " << c.range << " " << c.step;
        EXPECT_EQ(AutoChk_HasError(), 1);
    }
}

TEST(AutoChkBaseVolt, TakesTheTaggedLevelsOfTheFile)
{
    constexpr std::array<int, 6> kDefault = {128, 320, 400, 800, 2000, 4000};
    struct Case {
        const char* name;
        const char* pcb;
        const char* file;  // nullptr: no file
        std::array<int, 6> expected;
    };
    const Case cases[] = {
        {"no file", "1005", nullptr, kDefault},
        {"all tags, other board", "1005", "[8mv]100\n[20mv]300\n[400mv]410\n[2000mv]1990\n",
         {128, 320, 410, 800, 1990, 4000}},
        {"all tags, 1007 board", "1007", "[8mv]100\n[20mv]300\n[400mv]410\n[2000mv]1990\n",
         {100, 300, 410, 800, 1990, 4000}},
        {"a missing tag hides the later ones", "1007", "[20mv]300\n[400mv]410\n[2000mv]1990\n", kDefault},
        {"out of order: only the first found", "1005", "[2000mv]1990\n[400mv]410\n", {128, 320, 410, 800, 2000, 4000}},
        {"beyond the DAC", "1007", "[8mv]-5\n[20mv]99999999999\n[400mv]5000\n[2000mv]junk\n",
         {0, 65535, 4095, 800, 0, 4000}},
    };
    for (const Case& c : cases) {
        testsupport::TempRoot root;
        if (c.file != nullptr) root.write_file("/chk_base_volt", c.file);
        I2c_ClearHardwareVersionItems();
        I2c_SetHardwareVersionItem(0, c.pcb);
        InitChkBaseVolt();
        EXPECT_EQ(AutoChk_BaseVolt(), c.expected) << c.name;
    }
    I2c_ClearHardwareVersionItems();
}

}  // namespace
