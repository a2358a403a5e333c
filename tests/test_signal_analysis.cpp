// Signal analysis: crossings with the dead band, the classifier, the jump
// finder, the running extreme pair and the software horizontal dithering.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/signal_analysis.h"
#include "opt/wave_soft_event.h"
#include "support/test_support.h"

namespace {

// Widens samples for the functions that take 32-bit input, so one generated signal can serve both
// widths.
std::vector<int32_t> to32(const std::vector<int16_t>& v) { return {v.begin(), v.end()}; }

// Square of the given period (samples), high for `high` samples, +-amp.
std::vector<int16_t> square(int n, int period, int high, int amp, int phase = 0)
{
    std::vector<int16_t> s(static_cast<std::size_t>(n));
    // The phase is added before the modulo, so the signal starts that many samples into its high
    // part. With period 40, high 20 and phase 30 it starts low and rises at i = 10, where 40 % 40
    // is 0.
    for (int i = 0; i < n; ++i) s[static_cast<std::size_t>(i)] = static_cast<int16_t>(((i + phase) % period) < high ? amp : -amp);
    return s;
}

std::vector<int16_t> sine(int n, double period, int amp)
{
    std::vector<int16_t> s(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<int16_t>(std::lround(amp * std::sin(2 * M_PI * i / period)));
    return s;
}

TEST(SignalAnalysis, SumsExtremesAndRoundedMeans)
{
    const std::vector<int32_t> v{4, -9, 7, 1};
    EXPECT_EQ(GetSumI32(v.data(), 4), 3);
    EXPECT_EQ(GetSumI32(v.data(), 0), 0);
    int32_t mn = 0, mx = 0, range = 0;
    GetExtremeValue(v.data(), 4, &mn, &mx, &range);
    EXPECT_EQ(mn, -9);
    EXPECT_EQ(mx, 7);
    EXPECT_EQ(range, 16);
    int32_t onlyMax = 0;
    // Each output is optional; a null one is skipped and the others are still filled.
    GetExtremeValue(v.data(), 4, nullptr, &onlyMax, nullptr);
    EXPECT_EQ(onlyMax, 7);

    // Halves round away from zero on both sides: -6 / 4 = -1.5 gives -2, where plain integer
    // division would give -1.
    struct Case {
        std::vector<int32_t> samples;
        int mean;
    } cases[] = {
        {{-2, -1, -1, -1}, -1},  // -5 / 4 = -1.25
        {{2, 1, 1, 1}, 1},
        {{2, 2, 1, 1}, 2},       // 1.5 rounds away from zero
        {{-2, -2, -1, -1}, -2},
        {{0, 0, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetAverageValue(c.samples.data(), static_cast<int>(c.samples.size())), c.mean);
}

TEST(SignalAnalysis, FlatSignalHasNoCrossings)
{
    std::vector<int32_t> flat(100, 0);
    // A range of 15 still counts as flat, so the finders return -1 rather than a count of 0.
    for (int i = 0; i < 100; ++i) flat[static_cast<std::size_t>(i)] = (i % 2) ? 15 : 0;  // range exactly 15
    int32_t idx[4];
    EXPECT_EQ(FindCrossZero(flat.data(), 100, idx, 4), -1);
    EXPECT_EQ(GetSignalType(flat.data(), 100), SIGNAL_TYPE_NONE);
    const std::vector<int16_t> f16(flat.begin(), flat.end());
    EXPECT_EQ(FindCrossZeroI16(f16.data(), 100, idx, nullptr, 4), -1);
}

TEST(SignalAnalysis, DeadBandDelaysTheCrossingToTheFirstSampleBeyondIt)
{
    // -50 for 10 samples, noise within 3 of the mid level, then +50.
    std::vector<int32_t> s(10, -50);
    // These land at indices 10..14 around the mid level 0, so the first +50 is at index 15.
    for (int v : {2, -3, 3, -2, 1}) s.push_back(v);
    s.insert(s.end(), 10, 50);
    int32_t idx[4] = {};
    ASSERT_EQ(FindCrossZero(s.data(), static_cast<int>(s.size()), idx, 4), 1);
    EXPECT_EQ(idx[0], 15) << "the first sample past the band, after the geometric crossing";

    // A 4 just outside the band counts.
    s[12] = 4;
    ASSERT_EQ(FindCrossZero(s.data(), static_cast<int>(s.size()), idx, 4), 1);
    EXPECT_EQ(idx[0], 12);
}

TEST(SignalAnalysis, CrossingsOfAGivenLevelAndTheirFirstDirection)
{
    const std::vector<int16_t> s = square(200, 40, 20, 60, 30);  // starts low, rises at 10
    int32_t idx[15] = {};
    int dir = -1;
    // The level toggles every 20 samples from 10 to 190, which makes ten crossings. The direction
    // describes only the first one: 1 for rising, 0 for falling.
    ASSERT_EQ(FindCrossSetValI16(s.data(), 200, 0, 10, idx, &dir, 15), 10);
    EXPECT_EQ(dir, 1);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(idx[k], 10 + 20 * k);
    EXPECT_EQ(FindCrossSetValI16(s.data(), 200, 0, 10, idx, &dir, 3), 3) << "stops at the maximum";
    EXPECT_EQ(FindCrossSetValI16(s.data(), 200, 0, 61, idx, &dir, 15), -1) << "level above the signal";
    // A missing index array has its own code, -2, distinct from the -1 for no crossing.
    EXPECT_EQ(FindCrossSetValI16(s.data(), 200, 0, 10, nullptr, &dir, 15), -2);

    const std::vector<int16_t> inverted = square(200, 40, 20, 60, 10);  // starts high, falls at 10
    ASSERT_GT(FindCrossZeroI16(inverted.data(), 200, idx, &dir, 15), 0);
    EXPECT_EQ(dir, 0);
    EXPECT_EQ(idx[0], 10);
}

TEST(SignalAnalysis, ClassifierTellsSquareSineAndOther)
{
    struct Case {
        const char* what;
        std::vector<int16_t> samples;
        int type;
    };
    std::vector<int16_t> triangle(1200);
    // Runs from 100 down to -100 and back over 400 samples, so three periods fit.
    for (int i = 0; i < 1200; ++i) triangle[static_cast<std::size_t>(i)] = static_cast<int16_t>(std::abs(i % 400 - 200) - 100);
    // The 100 and 99 point sines sit on either side of the classifier's limit. The last square
    // crosses only at 20, 50 and 80, too few for a type.
    const Case cases[] = {
        {"square under 100 points a period", square(300, 40, 20, 50), SIGNAL_TYPE_SQUARE},
        {"sine of 200 points", sine(1000, 200, 80), SIGNAL_TYPE_SIN},
        {"sine of 100 points", sine(1000, 100, 80), SIGNAL_TYPE_SIN},
        {"sine of 99 points", sine(1000, 99, 80), SIGNAL_TYPE_NONE},
        {"triangle", triangle, SIGNAL_TYPE_OTHER},
        {"three crossings only", square(100, 60, 30, 50, 10), SIGNAL_TYPE_NONE},
    };
    for (const Case& c : cases) {
        const std::vector<int32_t> s = to32(c.samples);
        EXPECT_EQ(GetSignalType(s.data(), static_cast<int>(s.size())), c.type) << c.what;
    }
}

TEST(SignalAnalysis, JumpFinderReportsTheFirstJumpInTheWindow)
{
    std::vector<int16_t> s(100, 0);
    for (int i = 60; i < 100; ++i) s[static_cast<std::size_t>(i)] = 30;
    int at = -1;
    // The step from 0 to 30 equals the threshold, which is inclusive; 31 finds nothing.
    ASSERT_EQ(SignANL_FindPulse(s.data(), 100, 30, 8, &at), 1);
    EXPECT_EQ(at, 60);
    EXPECT_EQ(SignANL_FindPulse(s.data(), 100, 31, 8, &at), 0) << "below the threshold";
    EXPECT_EQ(SignANL_FindPulse(s.data(), 100, 30, 8, nullptr), 1);
    // The jump must lie inside a window that starts before count - window.
    std::vector<int16_t> late(100, 0);
    // With 100 samples and a window of 8 the last start is 91, and that window ends before index
    // 99. Index 97 is reached. The negative step shows that the size of a jump counts, not its
    // sign.
    late[99] = -40;
    EXPECT_EQ(SignANL_FindPulse(late.data(), 100, 30, 8, &at), 0);
    late[97] = -40;
    ASSERT_EQ(SignANL_FindPulse(late.data(), 100, 30, 8, &at), 1);
    EXPECT_EQ(at, 97);
}

TEST(SignalAnalysis, ExtremePairMergesUntilReset)
{
    InitExtremeQueue();
    EXPECT_EQ(CheckExtremeQIsEmpty(), 1);
    PushToExtremeQueue({-20, 40});
    PushToExtremeQueue({-50, 10});
    ExtremePair p{};
    PopFromExtremeQueue(&p);
    // The minimum comes from the second pair and the maximum from the first, so the two are merged
    // independently.
    EXPECT_EQ(p.min, -50);
    EXPECT_EQ(p.max, 40);
    EXPECT_EQ(CheckExtremeQIsEmpty(), 0);
    PopFromExtremeQueue(&p);
    EXPECT_EQ(p.max, 40) << "reading keeps the pair";
    InitExtremeQueue();
    PopFromExtremeQueue(&p);
    // The reset leaves an inverted pair, so the first pair pushed with values inside +-1000
    // replaces both ends.
    EXPECT_EQ(p.min, 1000);
    EXPECT_EQ(p.max, -1000);
}

// The reference of the shared noise: x^16 + x^14 + x^13 + x^11 + 1 shift register.
uint16_t next_noise(uint16_t s)
{
    // Bits 10, 12, 13 and 15 are the taps; their parity enters at bit 0 as the register shifts
    // left.
    const int b = ((s >> 10) ^ (s >> 12) ^ (s >> 13) ^ (s >> 15)) & 1;
    return static_cast<uint16_t>(((s << 1) & 0xFFFE) | b);
}

class Dithering : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The setup is global, so it is zeroed and made current before the init, and no state of
        // an earlier test carries over.
        std::memset(&dso_group.setup, 0, sizeof dso_group.setup);
        set_dso_address(&dso_group.setup);
        SoftHorizDitheringInit();
    }
    // A square of period 100 rising at edge + 100 k and falling 50 later.
    static std::vector<int16_t> frame(int edge)
    {
        std::vector<int16_t> s(400);
        // The second modulo is needed because (i - edge) % 100 is negative for i below the edge.
        // With edge 70, i = 0 gives -70, then 30: high, so the first fall is at 20.
        for (int i = 0; i < 400; ++i) s[static_cast<std::size_t>(i)] = (((i - edge) % 100 + 100) % 100) < 50 ? 60 : -60;
        return s;
    }

    // Being a member, it exists before SetUp runs, so the init there looks for the marker file in
    // this temporary root.
    testsupport::TempRoot m_root;
};

TEST_F(Dithering, NoiseGeneratorSequence)
{
    WaveSoft_SetNoiseState(5);
    // No tap bit is set in these small states, so each step just doubles the value.
    EXPECT_EQ(noi_gen(), 10);
    EXPECT_EQ(noi_gen(), 20);
    EXPECT_EQ(noi_gen(), 40);
    EXPECT_EQ(noi_gen(), 80);
}

TEST_F(Dithering, ShiftsOnlyOnceTheRingIsFullAndTheEdgeMoved)
{
    // Rising edges at 70, 170, 270, 370; the trigger near the edge at 170.
    std::vector<int16_t> s = frame(70);
    int32_t idx[15];
    int dir = -1;
    ASSERT_EQ(FindCrossSetValI16(s.data(), 400, 0, 0, idx, &dir, 15), 8);
    // The first crossing falls, so the rising edges are the odd entries, starting with idx[1]. The
    // dithering calls below ask for the rising slope with their last argument, 1.
    ASSERT_EQ(idx[0], 20);
    ASSERT_EQ(dir, 0);
    ASSERT_EQ(idx[1], 70);

    // The ring holds 20 edges, so 19 frames cannot produce a shift whatever their edges are.
    for (int f = 0; f < 19; ++f) EXPECT_EQ(SignANL_CalcHorizDithering(s.data(), 400, 20, 0, 165, 1), 0) << f;
    EXPECT_EQ(SignANL_CalcHorizDithering(s.data(), 400, 20, 0, 165, 1), 0) << "20th: at the average";

    // The edge moves 2 points: still within the average's +-2.
    std::vector<int16_t> near = frame(72);
    // The new edge replaces the oldest one before averaging: (19 x 170 + 172) / 20 rounds to 170,
    // and 172 is 2 away.
    EXPECT_EQ(SignANL_CalcHorizDithering(near.data(), 400, 20, 0, 165, 1), 0);

    // It moves 10 points: the average of 18 x 170, 172, 180 rounds to 171.
    std::vector<int16_t> moved = frame(80);
    // Seeding right before the call makes its draws predictable. The second draw is 0x48D2, whose
    // top two bits are 1, so the expected shift is 9 + 2 - 1 = 10.
    WaveSoft_SetNoiseState(0x1234);
    const uint16_t second = next_noise(next_noise(0x1234));
    const int expected = (180 - 171) + 2 - (second >> 14);
    EXPECT_EQ(SignANL_CalcHorizDithering(moved.data(), 400, 20, 0, 165, 1), expected);
    // The top two bits range over 0..3, so the noise adds between -1 and +2 to the distance from
    // the average.
    EXPECT_GE(expected, 180 - 171 - 1);
    EXPECT_LE(expected, 180 - 171 + 2);
}

TEST_F(Dithering, FarEdgeWrongSlopeOrFifteenCrossingsGiveNoShift)
{
    std::vector<int16_t> s = frame(70);
    // Falling edges wanted: the falling ones at 120/220 are the ones within reach.
    for (int f = 0; f < 25; ++f) (void)SignANL_CalcHorizDithering(s.data(), 400, 20, 0, 165, 0);
    // Beyond the edge span (18 points) from the average: no shift.
    std::vector<int16_t> far = frame(95);
    // This frame falls at 145, right at the trigger position given, but 25 points past the 120 of
    // the earlier frames.
    EXPECT_EQ(SignANL_CalcHorizDithering(far.data(), 400, 20, 0, 145, 0), 0);

    // 15 crossings reset the ring: 19 usable frames then give no shift again.
    const std::vector<int16_t> busy = square(400, 50, 25, 60, 10);
    int32_t idx[15];
    ASSERT_EQ(FindCrossSetValI16(busy.data(), 400, 0, 0, idx, nullptr, 15), 15);
    EXPECT_EQ(SignANL_CalcHorizDithering(busy.data(), 400, 20, 0, 165, 1), 0);
    EXPECT_EQ(SingANL_CheckRecycleHorizIsEmpty(), 1);

    // A trigger position outside the samples resets it too.
    (void)SignANL_CalcHorizDithering(s.data(), 400, 20, 0, 165, 1);
    EXPECT_EQ(SingANL_CheckRecycleHorizIsEmpty(), 0);
    EXPECT_EQ(SignANL_CalcHorizDithering(s.data(), 400, 20, 0, 401, 1), 0);
    EXPECT_EQ(SingANL_CheckRecycleHorizIsEmpty(), 1);
}

TEST_F(Dithering, RingDropsTheOldestWhenFull)
{
    SingANL_InitRecycleHoriz();
    for (int v = 1; v <= 25; ++v) SingANL_PushRecycleHoriz(v);
    EXPECT_EQ(SingANL_CheckRecycleHorizIsFull(), 1);
    // The values 1..5 were pushed out, leaving a sum of 310 over 20, and the half rounds up. The
    // pop then returns the oldest survivor.
    EXPECT_EQ(SingANL_GetRecycleHorizAvg(), 16) << "mean of 6..25 is 15.5";
    EXPECT_EQ(SingANL_PopRecycleHoriz(), 6);
}

TEST_F(Dithering, MarkerFileIsLookedUpAtEachReset)
{
    EXPECT_EQ(SignANL_ChkManualForceMovSoftDithering(), 0);
    m_root.write_file("/soft2.mov", "");
    // The answer is remembered from the init, so creating the file changes nothing until the init
    // runs again.
    EXPECT_EQ(SignANL_ChkManualForceMovSoftDithering(), 0) << "until the next reset";
    SoftHorizDitheringInit();
    EXPECT_EQ(SignANL_ChkManualForceMovSoftDithering(), 1);
}

}  // namespace
