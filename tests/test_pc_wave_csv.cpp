// The PC-side scale of a waveform read: values found through the layout text,
// and layouts with sizes no settings record has give no scale.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/pc_wave_csv.h"

namespace {

std::string layout_with_first_item(const std::string& firstItem)
{
    return "[TOTAL] 24\n[START]\n" + firstItem +
           "[HORIZ-TB] 4\n[ACQURIE-STORE-DEPTH] 4\n[VERT-CH1-VB] 4\n[VERT-CH1-CNT-FINE] 4\n"
           "[VERT-CH1-PROBE] 4\n[VERT-CH1-POS] 4\n[END]\n";
}

// Time base 9 (2 us), record code 0 (4000 points), 100 mV at a x10 probe, position 50.
std::vector<std::uint8_t> settings(std::size_t lead)
{
    std::vector<std::uint8_t> s(lead, 0);
    for (const std::uint8_t v : {9, 0, 5, 0, 1, 50}) s.insert(s.end(), {v, 0, 0, 0});
    return s;
}

TEST(PcWaveScale, ValuesComeThroughTheLayout)
{
    const auto scale = host::pc_wave_scale(layout_with_first_item("[SPARE] 8\n"), settings(8), host::kPcWaveCh1);
    ASSERT_TRUE(scale);
    EXPECT_DOUBLE_EQ(scale->secondsPerDiv, 2e-6);
    EXPECT_EQ(scale->samplesPerDiv, 200);
    EXPECT_DOUBLE_EQ(scale->voltsPerDiv, 1.0);
    EXPECT_EQ(scale->position, 50);
}

// The record's real sample period: the clock divider's or the interleaved
// store's at the window time base, 2M (code -1) included.
TEST(PcWaveScale, SamplesADivisionFollowTheRecordAtTheWindowTimeBase)
{
    const std::string layout =
        "[TOTAL] 36\n[START]\n[HORIZ-TB] 4\n[HORIZ-WIN-TB] 4\n[ACQURIE-STORE-DEPTH] 4\n[VERT-CH1-VB] 4\n"
        "[VERT-CH1-CNT-FINE] 4\n[VERT-CH1-PROBE] 4\n[VERT-CH1-POS] 4\n[END]\n";
    struct Case { std::int32_t mainTb, windowTb, code; int perDiv; };
    const Case cases[] = {
        {15, 15, 0, 200},      {14, 14, 2, 800},     {13, 13, 2, 1000},   {11, 11, 2, 800},    {17, 17, 2, 800},
        {15, 15, 4, 2000},     {15, 15, 6, 20000},   {18, 18, -1, 100000}, {17, 17, -1, 80000},
        {15, 15, -1, 80000},   // 2M at 200 us/div: 400 MSa/s
        {14, 14, 7, 32000},    // 1M at 80 us/div: 400 MSa/s
        {6, 6, 0, 160},        // 4K at 200 ns/div, one channel: 800 MSa/s
        {2, 2, 0, 40},         // 4K at 8 ns/div on the 125 MHz clock: 1 GSa/s, drawn from 800 points
        {18, 14, 2, 800},      // the window's time base, not the main one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tb " << c.mainTb << "/" << c.windowTb << " code " << c.code);
        std::vector<std::uint8_t> s;
        for (const std::int32_t v : {c.mainTb, c.windowTb, c.code, 5, 0, 1, 0})
            for (int b = 0; b < 4; ++b) s.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * b)));
        const auto scale = host::pc_wave_scale(layout, s, host::kPcWaveCh1);
        ASSERT_TRUE(scale);
        EXPECT_EQ(scale->samplesPerDiv, c.perDiv);
    }
}

TEST(PcWaveScale, ARecordCodeOfNoRecordLengthGivesNoScale)
{
    for (const std::int32_t code : {1, 3, 5, 8, -2}) {
        SCOPED_TRACE(code);
        std::vector<std::uint8_t> s = settings(8);
        s[12] = static_cast<std::uint8_t>(code & 0xFF);
        for (int b = 1; b < 4; ++b) s[static_cast<std::size_t>(12 + b)] = code < 0 ? 0xFF : 0;
        EXPECT_FALSE(host::pc_wave_scale(layout_with_first_item("[SPARE] 8\n"), s, host::kPcWaveCh1));
    }
}

TEST(PcWaveScale, ASizeNoRecordHasGivesNoScale)
{
    for (const char* item : {"[SPARE] 4777777777777777\n", "[SPARE] -4\n", "[SPARE] 2000000000\n[MORE] 2000000000\n",
                             "[SPARE] -2000000000\n[MORE] -2000000000\n"}) {
        SCOPED_TRACE(item);
        EXPECT_FALSE(host::pc_wave_scale(layout_with_first_item(item), settings(8), host::kPcWaveCh1));
    }
}

}  // namespace
