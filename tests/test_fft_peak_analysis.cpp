// The spectrum analysis of a displayed window (analysis sizes, the peak of a
// sine with its refined amplitude and phase, DC), the frequency-response
// ratio and phase built from two such analyses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "opt/kernel_physical.h"
#include "opt/fft_peak_analysis.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<std::int16_t> sine(int n, double amplitude, double periods, double phase)
{
    std::vector<std::int16_t> s(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        s[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * kPi * periods * i / n + phase)));
    return s;
}

TEST(SpectrumAnalysis, AnalysisSizes)
{
    struct Case {
        int count, size;
    };
    for (const Case c : {Case{400, 512}, Case{2048, 2048}, Case{17, 32}, Case{16, -1}, Case{2049, -1}, Case{1025, 2048}})
        EXPECT_EQ(ModifySpectrumCalDotsNum(c.count), c.size) << c.count;
    SpectrumPeakResult r{};
    r.peakIndex = 77;
    const std::vector<std::int16_t> few(16, 5), many(2049, 5);
    GetWaveSpectrumExtremeVal(few.data(), 16, &r);
    GetWaveSpectrumExtremeVal(many.data(), 2049, &r);
    GetWaveSpectrumExtremeVal(nullptr, 100, &r);
    EXPECT_EQ(r.peakIndex, 77) << "nothing to analyse leaves the result";
}

// Amplitudes carry a scale common to every analysis (only ratios are used):
// the refined amplitude of a sine is the same on a bin and between bins, and
// proportional to the sine's amplitude.
TEST(SpectrumAnalysis, RefinedAmplitudesAreProportionalOnAndBetweenBins)
{
    SpectrumPeakResult on{}, off{}, half{};
    const auto a = sine(1024, 80.0, 32.0, 0.0);
    const auto b = sine(1024, 80.0, 32.37, 0.0);
    const auto c = sine(1024, 40.0, 32.0, 0.0);
    GetWaveSpectrumExtremeVal(a.data(), 1024, &on);
    GetWaveSpectrumExtremeVal(b.data(), 1024, &off);
    GetWaveSpectrumExtremeVal(c.data(), 1024, &half);
    EXPECT_EQ(on.peakIndex, 32);
    EXPECT_EQ(off.peakIndex, 32);
    // On the bin the Hanning neighbour holds half the raw peak, and the
    // refinement doubles the raw peak (no offset).
    EXPECT_NEAR(on.right.amplitude / on.peak.amplitude, 0.25, 0.01);
    EXPECT_NEAR(off.peak.amplitude, on.peak.amplitude, on.peak.amplitude * 0.01);
    EXPECT_NEAR(on.peak.amplitude / half.peak.amplitude, 2.0, 0.02);
    EXPECT_NEAR(on.peak.levelDb - half.peak.levelDb, 6.02, 0.1);  // samples rounded to points
}

TEST(SpectrumAnalysis, OffBinSinesAreRefinedAndPhasesCompare)
{
    // Two sines a quarter period apart, between bins: equal amplitudes, phases 90 degrees apart.
    const auto a = sine(2048, 60.0, 40.3, 0.0);
    const auto b = sine(2048, 60.0, 40.3, kPi / 2);
    SpectrumPeakResult ra{}, rb{};
    GetWaveSpectrumExtremeVal(a.data(), 2048, &ra);
    GetWaveSpectrumExtremeVal(b.data(), 2048, &rb);
    EXPECT_EQ(ra.peakIndex, 40);
    EXPECT_NEAR(rb.peak.amplitude, ra.peak.amplitude, ra.peak.amplitude * 0.005);
    double d = rb.peak.phaseDeg - ra.peak.phaseDeg;
    while (d > 180) d -= 360;
    while (d <= -180) d += 360;
    EXPECT_NEAR(d, 90.0, 1.0);
}

TEST(SpectrumAnalysis, DcThroughTheRectangleHasNoPeakAboveBinZero)
{
    const std::vector<double> dc(512, 40.0);
    SpectrumPeakResult r{};
    r.peakIndex = 9;
    SpectrumAnalyse(dc.data(), 512, SPECTRUM_WIN_RECT, 1, SPECTRUM_AMP_RMS, nullptr, nullptr, nullptr, nullptr, &r);
    EXPECT_EQ(r.peakIndex, 0);
    EXPECT_EQ(r.left.levelDb, -300.0) << "left of bin 0 is outside the spectrum";
}

TEST(SpectrumAnalysis, UnknownWindowIsNotCorrected)
{
    double offset = 7, amplitude = 7;
    EXPECT_EQ(CorrectSpectrumParamByRate(1.0, 0.5, 4, &offset, &amplitude), -1);
    EXPECT_EQ(offset, 7);
    EXPECT_EQ(CorrectSpectrumParamByRate(2.0, 1.0, SPECTRUM_WIN_HANNING, &offset, &amplitude), 0);
    EXPECT_NEAR(offset, 0.0, 1e-9) << "ratio 2: on the bin";
}

// CH1 at 1 V/div and CH2 at 500 mV/div showing equal amplitudes: CH2 is half
// of CH1, -6.02 dB; a phase lead past 180 is folded, a lag past -180 is not.
TEST(BodeResults, RatioOfEqualDisplayedAmplitudesAndPhaseFolding)
{
    Kernel_ResetBodeResults();
    const auto s = sine(2048, 50.0, 20.0, 0.0);
    SpectrumPeakResult r1{}, r2{};
    GetWaveSpectrumExtremeVal(s.data(), 2048, &r1);
    GetWaveSpectrumExtremeVal(s.data(), 2048, &r2);
    Kernel_BodeFromSpectra(r1, r2, 1000000, 500000);
    double ratio = 0, db = 0, half = 0, deg = 0;
    GetBodeRatioAndDelay(&ratio, &db, &half, &deg);
    EXPECT_NEAR(ratio, 0.5, 1e-9);
    EXPECT_NEAR(db, -6.02, 0.005);
    EXPECT_NEAR(deg, 0.0, 1e-9);

    struct Case {
        double p1, p2, expected;
    };
    for (const Case c : {Case{0, 190, -170}, Case{-170, 180, -10}, Case{190, 0, -190}, Case{0, 180, 180}, Case{180, 0, -180},
                         Case{180, -179, -359}, Case{10, -20, -30}}) {
        r1.peak.phaseDeg = c.p1;
        r2.peak.phaseDeg = c.p2;
        Kernel_BodeFromSpectra(r1, r2, 1000000, 1000000);
        GetBodeRatioAndDelay(nullptr, nullptr, &half, &deg);
        EXPECT_NEAR(deg, c.expected, 1e-9) << c.p1 << " " << c.p2;
        EXPECT_NEAR(half, c.expected / 180.0, 1e-12);
    }
    r1.peak.amplitude = 0.0;
    Kernel_BodeFromSpectra(r1, r2, 1000000, 1000000);
    GetBodeRatioAndDelay(&ratio, nullptr, nullptr, nullptr);
    EXPECT_EQ(ratio, 0.0) << "CH1 without amplitude: ratio 0";
}

TEST(BodeResults, TheMiddle2048OfALongerWindow)
{
    int first = 0, used = 0;
    Kernel_BodeWindow(3000, &first, &used);
    EXPECT_EQ(first, 476);
    EXPECT_EQ(used, 2048);
    Kernel_BodeWindow(1500, &first, &used);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(used, 1500);
}

}  // namespace
