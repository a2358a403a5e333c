// sin(x)/x interpolation: the kernel rows, single output values, phase and
// step bookkeeping, mean removal, and windows at the ends of the record.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "opt/interpolate.h"
#include "init/dso.h"
#include "opt/mem_manage.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"
#include "opt/wave_soft_event.h"
#include "support/frame_pool.h"

namespace {

// Checks sin(x)/x resampling from the weight tables up to whole channel frames. A position between
// two samples is a phase in 1/400 of a sample, and the step is added to it for the next output, so
// step 400 moves one sample and step 20 gives 20 outputs a sample. Weights are integers with 65536
// as 1.0. The frame tests take their window from a parameter block reached through the
// interpolation table.
TEST(InterpKernel, RowsAsTheirDefinitionGives)
{
    const auto& L = Interp_SaL();
    const auto& R = Interp_SaR();
    struct Row {
        int phase;
        std::array<int, 3> left, right;
        int usedSum;
    };
    // At phase 200 both neighbours are half a sample away, so each first weight is 65536 x 2/pi =
    // 41722. At phase 100 the left sample is a quarter away (59003), the right one three quarters
    // (19668).
    const Row rows[] = {
        {200, {41722, -13907, 8344}, {41722, -13907, 8344}, 66928},
        {100, {59003, -11801, 6556}, {19668, -8429, 5364}, 66517},
        {1, {65535, -163, 82}, {164, -82, 55}, 65547},
    };
    for (const Row& r : rows) {
        const auto p = static_cast<std::size_t>(r.phase);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(L[p][k], r.left[k]) << "phase " << r.phase << " k " << k;
            EXPECT_EQ(R[p][k], r.right[k]) << "phase " << r.phase << " k " << k;
        }
        int sum = 0;
        // Just the first 15 weights a side are summed. The total is not exactly 65536: 66928 at
        // phase 200 is a gain of about 1.02.
        for (std::size_t k = 0; k < 15; ++k) sum += L[p][k] + R[p][k];
        EXPECT_EQ(sum, r.usedSum) << "phase " << r.phase;
    }
    // Row 0 holds zeros, so an output that falls on a sample has to be copied; weighting with this
    // row would give 0.
    for (std::size_t k = 0; k < 30; ++k) {
        EXPECT_EQ(L[0][k], 0);
        EXPECT_EQ(R[0][k], 0);
    }
    // The right side mirrors the left: R[100] must equal L[300]. Phase 0 is left out because it
    // would need row 400.
    for (int p = 1; p < 400; ++p)
        EXPECT_EQ(R[static_cast<std::size_t>(p)], L[static_cast<std::size_t>(400 - p)]) << "phase " << p;
}

TEST(InterpKernel, ImpulseGivesTheRoundedWeights)
{
    struct Case {
        int value, phase, expect;
    };
    // 100 x 41722 / 65536 is 63.66 and must give 64, so truncation fails; -100 x 59003 / 65536 is
    // -90.03 and must give -90, so rounding down fails.
    const Case cases[] = {{100, 200, 64}, {100, 100, 90}, {-100, 200, -64}, {-100, 100, -90}};
    for (const Case& c : cases) {
        std::array<std::int16_t, 64> x{};
        x[32] = static_cast<std::int16_t>(c.value);
        EXPECT_EQ(Interpolate(x.data() + 32, c.phase), c.expect) << c.value << " at phase " << c.phase;
    }
}

TEST(InterpChannel, PhaseZeroStep400CopiesAndStep20HitsEverySample)
{
    std::array<std::int16_t, 200> in{};
    // Remainders below 50 wrap in the unsigned subtraction; the cast to 16 bits brings back the
    // negative value.
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::int16_t>((i * 37) % 101 - 50);
    std::array<std::int16_t, 100> out{};
    WData_Interpolate(out.data(), in.data() + 20, 400, 100, 0);
    for (std::size_t j = 0; j < out.size(); ++j) EXPECT_EQ(out[j], in[20 + j]);

    std::array<std::int16_t, 400> fine{};
    WData_Interpolate(fine.data(), in.data() + 20, 20, 400, 0);
    for (std::size_t j = 0; j < fine.size(); j += 20) EXPECT_EQ(fine[j], in[20 + j / 20]) << j;
    // Between the samples the band-limited curve, not a copy.
    EXPECT_NE(fine[10], in[20]);
}

TEST(InterpChannel, SineBetweenItsSamplesIsTheSine)
{
    // 50 MHz at 1 GSa/s: 20 samples a period, amplitude 80.
    std::vector<std::int16_t> in(400);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<std::int16_t>(std::lround(80.0 * std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / 20.0)));
    std::vector<std::int16_t> out(2000);
    WData_Interpolate(out.data(), in.data() + 100, 40, 2000, 0);  // 10 outputs a sample
    for (std::size_t j = 0; j < out.size(); ++j) {
        const double t = 100.0 + static_cast<double>(j) / 10.0;
        EXPECT_NEAR(out[j], 80.0 * std::sin(2.0 * std::numbers::pi * t / 20.0), 3.0) << j;
    }
}

// Runs the frame-level call on two pool buffers of kLen samples. The output starts full of -999,
// so a position that was not written can be told apart.
class InterpFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        link_interpolate_event(&e_wav_soft.interp);
        e_wav_soft.interp.pParam = &param;
        ASSERT_NO_FATAL_FAILURE(testsupport::frame_pool_up(setup, kLen));
        in.ch[CHS_CH1] = {RequestBuffFromMem(), 32};
        out.ch[CHS_CH1] = {RequestBuffFromMem(), 0};
        ASSERT_NE(in.ch[CHS_CH1].samples, nullptr);
        ASSERT_NE(out.ch[CHS_CH1].samples, nullptr);
        std::fill_n(out.ch[CHS_CH1].samples, kLen, std::int16_t{-999});
    }
    void TearDown() override
    {
        ReturnChannelCNTBuffToMem(&in);
        ReturnChannelCNTBuffToMem(&out);
        // The table is global and param dies with the fixture, so the pointer is taken out here.
        e_wav_soft.interp.pParam = nullptr;
    }
    static constexpr int kLen = 4100;
    DsoSetup setup{};
    InterpParam param{};
    ChsWave in{};
    ChsWave out{};
};

TEST_F(InterpFrame, ConstantStaysConstantAndOnlyTheOutputRangeIsWritten)
{
    std::fill_n(in.ch[CHS_CH1].samples, kLen, std::int16_t{37});
    // 640 outputs x step 20 / 400 is 32 samples, the window width; the lead puts them at 5 to 644.
    // Near phase 200 the weights would turn 37 into about 37.8 if the mean were not removed first.
    param = {.startSample = 100, .startPhase = 123, .lead = 5, .outCount = 640, .winSamples = 32, .step = 20};
    out.ch[CHS_CH1].start = 77;
    WData_ChsInterpolate(&out, &in);
    EXPECT_EQ(out.ch[CHS_CH1].start, 0);
    const std::int16_t* o = out.ch[CHS_CH1].samples;
    for (int j = 0; j < 5; ++j) EXPECT_EQ(o[j], -999);
    for (int j = 5; j < 645; ++j) EXPECT_EQ(o[j], 37) << j;
    EXPECT_EQ(o[645], -999);
}

TEST_F(InterpFrame, NoOutputsWritesNothingButTheStartIndexes)
{
    std::fill_n(in.ch[CHS_CH1].samples, kLen, std::int16_t{5});
    param = {.startSample = 0, .startPhase = 0, .lead = 0, .outCount = 0, .winSamples = 32, .step = 20};
    out.ch[CHS_CH1].start = 9;
    WData_ChsInterpolate(&out, &in);
    EXPECT_EQ(out.ch[CHS_CH1].start, 0);
    EXPECT_EQ(out.ch[CHS_CH1].samples[0], -999);
}

TEST_F(InterpFrame, WindowAtTheRecordEndStaysInsideTheBuffers)
{
    // The last acquired samples: the kernel's reach past them reads the mean,
    // never past the buffer (AddressSanitizer watches the pool's end).
    for (int i = 0; i < kLen; ++i) in.ch[CHS_CH1].samples[i] = static_cast<std::int16_t>(i % 7);
    // Counted from the channel's start of 32, sample 4048 is index 4080, so a 40-sample window
    // runs past the buffer's 4100.
    param = {.startSample = kLen - 32 - 20, .startPhase = 399, .lead = 0, .outCount = 5000, .winSamples = 40, .step = 3};
    WData_ChsInterpolate(&out, &in);
    // A window before the record start reads the mean on the left.
    param = {.startSample = -40, .startPhase = 0, .lead = 4000, .outCount = 5000, .winSamples = 40, .step = 20};
    WData_ChsInterpolate(&out, &in);
    // Output positions are clipped to the output buffer.
    EXPECT_EQ(out.ch[CHS_CH1].start, 0);
}

TEST(InterpMean, RoundsHalvesAwayFromZero)
{
    const std::array<std::int16_t, 4> a{1, 2, 2, 2};   // 7/4 -> 2
    const std::array<std::int16_t, 4> b{-1, -2, -2, -2};
    const std::array<std::int16_t, 2> c{1, 2};         // 1.5 -> 2
    const std::array<std::int16_t, 2> d{-1, -2};
    EXPECT_EQ(CalculateAvg(a.data(), 4), 2);
    EXPECT_EQ(CalculateAvg(b.data(), 4), -2);
    EXPECT_EQ(CalculateAvg(c.data(), 2), 2);
    // -1.5 must give -2; adding a half and rounding down would give -1.
    EXPECT_EQ(CalculateAvg(d.data(), 2), -2);
}

}  // namespace
