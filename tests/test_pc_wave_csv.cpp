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

TEST(PcWaveScale, ASizeNoRecordHasGivesNoScale)
{
    for (const char* item : {"[SPARE] 4777777777777777\n", "[SPARE] -4\n", "[SPARE] 2000000000\n[MORE] 2000000000\n",
                             "[SPARE] -2000000000\n[MORE] -2000000000\n"}) {
        SCOPED_TRACE(item);
        EXPECT_FALSE(host::pc_wave_scale(layout_with_first_item(item), settings(8), host::kPcWaveCh1));
    }
}

}  // namespace
