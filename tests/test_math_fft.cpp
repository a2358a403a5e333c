// The integer FFT against a plain double DFT of the same windowed samples,
// every window in linear and dB, a sine on bin k giving one spike at bin k,
// the edge cases of the output forms, full-scale input with the
// highest-gain window, the extremes of the input range over all 2048 bins,
// the decibels of known magnitudes, and the portable build giving the chosen
// build's bins and outputs.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "init/dso.h"
#include "opt/math_fft.h"
#include "opt/save_recall.h"

namespace {

// Feeds synthetic samples through window_opt(), Kfft_transform() and do_fft() and holds the
// results against two references. dft() is an exact floating-point sum, compared within
// allowed_error(); stepwise_fft() repeats the integer arithmetic and must agree exactly. The
// fixture registers a setup record whose mathFftBase value switches do_fft() between linear and dB
// output, so a test sets it before the call. do_fft() also keeps its windowed samples between
// calls, which shows when the window code is unknown.
constexpr double kPi = 3.14159265358979323846;

// Sums each bin directly, at a cost of bins times FFT_POINTS, so callers that need only a few bins
// pass a smaller count.
std::vector<std::complex<double>> dft(const std::vector<std::int32_t>& x, int bins = FFT_BINS)
{
    std::vector<std::complex<double>> unit(FFT_POINTS);
    for (int n = 0; n < FFT_POINTS; ++n) unit[static_cast<std::size_t>(n)] = std::polar(1.0, -2 * kPi * n / FFT_POINTS);
    std::vector<std::complex<double>> out(static_cast<std::size_t>(bins));
    for (int k = 0; k < bins; ++k) {
        std::complex<double> s{};
        // The unit vectors repeat every FFT_POINTS steps, so one table serves all products: bin 3
        // at sample 1000 uses entry 3000 % 2048 = 952.
        for (int n = 0; n < FFT_POINTS; ++n)
            s += static_cast<double>(x[static_cast<std::size_t>(n)]) * unit[static_cast<std::size_t>(k * n % FFT_POINTS)];
        out[static_cast<std::size_t>(k)] = s;
    }
    return out;
}

// The error the fixed-point transform allows: ten stages whose Q10 twiddles
// are truncated (at most 2^-10 off the unit circle, so each stage may move a
// bin by that share of the sum of the input's magnitudes) and whose three
// products are each rounded by half a unit.
double allowed_error(const std::vector<std::int32_t>& x)
{
    // The bound grows with the input: 2048 samples of 100 sum to 204800, which allows 2000 + 15 =
    // 2015 units in a bin.
    double sum = 0;
    for (std::int32_t v : x) sum += std::abs(static_cast<double>(v));
    return 10.0 * sum / 1024.0 + 10.0 * 1.5;
}

// The phase of 0.3 gives a sine on a whole bin both a real and an imaginary part. Offset plus
// amplitude must stay within 16 bits, as the cast does not limit it.
std::vector<std::int16_t> sine(double amplitude, double bin, double offset = 0.0)
{
    std::vector<std::int16_t> x(FFT_POINTS);
    for (int n = 0; n < FFT_POINTS; ++n)
        x[static_cast<std::size_t>(n)] = static_cast<std::int16_t>(std::lround(offset + amplitude * std::sin(2 * kPi * bin * n / FFT_POINTS + 0.3)));
    return x;
}

class MathFft : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_dso_address(&setup);
        RecallDefaultSetup_1();
    }
    // The only state the tests change in the record; 1 selects dB and 0 linear.
    void set_db(bool db) { setup.mathFftBase.value = db ? 1 : 0; }
    DsoSetup setup{};
};

TEST_F(MathFft, MatchesAPlainDftOfTheSameWindowedSamplesForEveryWindow)
{
    // 37.4 lies between two bins, so the sine leaks into all of them, and the offset of 20 fills
    // bin 0 as well; few bins are then trivially zero.
    const std::vector<std::int16_t> in = sine(90.0, 37.4, 20.0);
    // The window codes are taken to run without gaps from 0 to FFT_WIN_BLACKMAN; a window added
    // after it would go untested in these loops.
    for (int w = 0; w <= FFT_WIN_BLACKMAN; ++w) {
        std::vector<std::int32_t> windowed(FFT_POINTS);
        ASSERT_EQ(window_opt(windowed.data(), in.data(), w), 0);
        std::vector<std::int32_t> re(FFT_POINTS), im(FFT_POINTS);
        Kfft_transform(windowed.data(), re.data(), im.data());
        // Taken from the windowed integers, so the rounding done by window_opt() does not count as
        // transform error.
        const auto ref = dft(windowed);
        double worst = 0;
        for (int k = 0; k < FFT_BINS; ++k) {
            const auto i = static_cast<std::size_t>(k);
            worst = std::max({worst, std::abs(re[i] - ref[i].real()), std::abs(im[i] - ref[i].imag())});
        }
        EXPECT_LT(worst, allowed_error(windowed)) << "window " << w;
        // The spike itself within a fraction of a percent.
        const double exact = std::abs(ref[37]);
        EXPECT_NEAR(std::hypot(re[37], im[37]), exact, exact * 0.005) << "window " << w;
    }
}

TEST_F(MathFft, ASineOnBinKGivesOneSpikeAtBinK)
{
    for (bool db : {false, true}) {
        set_db(db);
        for (int w = 0; w <= FFT_WIN_BLACKMAN; ++w) {
            const int k = 100;
            std::vector<std::int16_t> out(FFT_BINS);
            const auto in = sine(100.0, k);
            do_fft(out.data(), in.data(), w);
            int peak = 0;
            // Bin 0 is the starting candidate, so it takes part too, and the strict comparison
            // leaves a tie with the lower bin.
            for (int i = 1; i < FFT_BINS; ++i)
                if (out[static_cast<std::size_t>(i)] > out[static_cast<std::size_t>(peak)]) peak = i;
            EXPECT_EQ(peak, k) << "window " << w << (db ? " dB" : " linear");
            // Away from the spike's own leakage the spectrum is far below it.
            const int far = db ? out[static_cast<std::size_t>(k)] - 25 * 40 : out[static_cast<std::size_t>(k)] / 20;
            for (int i = 1; i < FFT_BINS; ++i) {
                // The main lobes of the wider windows cover several bins, so eight on either side
                // of the spike are left out.
                if (std::abs(i - k) > 8) {
                    // One dB is 25 units, so the dB limit lies 40 dB under the spike. The linear
                    // limit is a twentieth of it: a peak of 70 allows values below 3.
                    ASSERT_LT(out[static_cast<std::size_t>(i)], far) << "bin " << i << " window " << w;
                }
            }
        }
    }
}

TEST_F(MathFft, LinearOutputIsTheRmsValueInPoints)
{
    set_db(false);
    std::vector<std::int16_t> out(FFT_BINS);
    const auto in = sine(100.0, 64.0);
    do_fft(out.data(), in.data(), FFT_WIN_RECT);
    // Half the points times the amplitude is 1024 x 100 in the bin; divided by 1024 and multiplied
    // by 0.707 this is 70.7, truncated to 70.
    EXPECT_NEAR(out[64], 70, 1);  // 0.707 x 100
    // The window gains restore the amplitude.
    do_fft(out.data(), in.data(), FFT_WIN_HANNING);
    // A Hanning window averages one half, and the gain of 1.92 brings that to 0.96.
    EXPECT_NEAR(out[64], 70 * 0.96, 3);
    do_fft(out.data(), in.data(), FFT_WIN_FLATTOP);
    EXPECT_NEAR(out[64], 70, 3);
}

TEST_F(MathFft, EdgeCasesOfTheOutputForms)
{
    std::vector<std::int16_t> out(FFT_BINS), zero(FFT_POINTS, 0), dc(FFT_POINTS, 50);
    set_db(false);
    do_fft(out.data(), zero.data(), FFT_WIN_RECT);
    for (std::int16_t v : out) ASSERT_EQ(v, 0);
    set_db(true);
    // A zero magnitude is taken as 1, because it has no logarithm: (0 - 3.2 - log10(25)) x 500 =
    // -2298.97, truncated to -2298. This is the lowest dB value.
    do_fft(out.data(), zero.data(), FFT_WIN_HANNING);
    for (std::int16_t v : out) ASSERT_EQ(v, -2298);
    set_db(false);
    do_fft(out.data(), dc.data(), FFT_WIN_RECT);
    EXPECT_EQ(out[0], 70);  // trunc(2048 x 50 / 1024 x 0.707)
    for (int i = 1; i < FFT_BINS; ++i) ASSERT_EQ(out[static_cast<std::size_t>(i)], 0);
}

TEST_F(MathFft, AnUnknownWindowTransformsThePreviousSamplesAgain)
{
    std::vector<std::int32_t> buf(FFT_POINTS, 7);
    const std::vector<std::int16_t> in(FFT_POINTS, 100);
    // Code 5 is one past the last window. The call reports failure and leaves the buffer as it
    // was.
    EXPECT_EQ(window_opt(buf.data(), in.data(), 5), -1);
    EXPECT_EQ(buf[10], 7);
    set_db(false);
    std::vector<std::int16_t> a(FFT_BINS), b(FFT_BINS);
    do_fft(a.data(), in.data(), FFT_WIN_RECT);
    // The first call left its windowed samples behind. This one cannot window its own input, so
    // the quiet sine has no effect and the earlier spectrum comes out again.
    do_fft(b.data(), sine(30, 5).data(), 5);
    EXPECT_EQ(a, b);
}

TEST_F(MathFft, FullScaleInputThroughTheFlatTopKeepsItsBins)
{
    // 32767-point samples through gain 4.5: the butterflies' products pass 32 bits.
    const auto in = sine(32000.0, 200.0);
    std::vector<std::int32_t> windowed(FFT_POINTS);
    window_opt(windowed.data(), in.data(), FFT_WIN_FLATTOP);
    std::vector<std::int32_t> re(FFT_POINTS), im(FFT_POINTS);
    Kfft_transform(windowed.data(), re.data(), im.data());
    const auto ref = dft(windowed);
    const double allowed = allowed_error(windowed);
    // The spike with its neighbours, and two bins far from it where errors from the large products
    // would stand out.
    for (int k : {0, 199, 200, 201, 500}) {
        const auto i = static_cast<std::size_t>(k);
        EXPECT_NEAR(re[i], ref[i].real(), allowed) << "bin " << k;
        EXPECT_NEAR(im[i], ref[i].imag(), allowed) << "bin " << k;
    }
    const double exact = std::abs(ref[200]);
    EXPECT_NEAR(std::hypot(re[200], im[200]), exact, exact * 0.005);
    set_db(false);
    std::vector<std::int16_t> out(FFT_BINS);
    const std::vector<std::int16_t> top(FFT_POINTS, 32767);
    // 2048 x 32767 / 1024 x 0.707 is about 46332, more than an int16_t holds, so without the limit
    // the value would wrap to a negative one.
    do_fft(out.data(), top.data(), FFT_WIN_RECT);
    EXPECT_EQ(out[0], 32767) << "past the 16-bit range the bin holds at its end";
}

TEST_F(MathFft, EveryBinOfTheExtremesOfTheInputRangeMatchesTheDft)
{
    // The largest windowed samples (full scale through the flat top's gain)
    // in the patterns that pile them into one bin, and lone impulses.
    struct Case {
        const char* name;
        int window;
        std::vector<std::int16_t> samples;
    };
    std::vector<std::int16_t> alternating(FFT_POINTS), impulse(FFT_POINTS, 0), last(FFT_POINTS, 0);
    // The sign changes at every sample, which piles the sum into bin 1024, as a constant does into
    // bin 0.
    for (int n = 0; n < FFT_POINTS; ++n) alternating[static_cast<std::size_t>(n)] = n % 2 ? -32768 : 32767;
    // A lone impulse has the same magnitude in every bin. Its small sum also keeps the allowed
    // error small: 10 x 32767 / 1024 + 15, about 335.
    impulse[0] = -32768;
    last[FFT_POINTS - 1] = 32767;
    const Case cases[] = {
        {"top through the flat top", FFT_WIN_FLATTOP, std::vector<std::int16_t>(FFT_POINTS, 32767)},
        {"bottom through the flat top", FFT_WIN_FLATTOP, std::vector<std::int16_t>(FFT_POINTS, -32768)},
        {"alternating through the flat top", FFT_WIN_FLATTOP, alternating},
        {"alternating, rectangle", FFT_WIN_RECT, alternating},
        {"full-scale sine near the top bin", FFT_WIN_BLACKMAN, sine(32767.0, 1020.0)},
        {"impulse at the start", FFT_WIN_RECT, impulse},
        {"impulse at the end", FFT_WIN_RECT, last},
    };
    for (const Case& c : cases) {
        std::vector<std::int32_t> windowed(FFT_POINTS), re(FFT_POINTS), im(FFT_POINTS);
        ASSERT_EQ(window_opt(windowed.data(), c.samples.data(), c.window), 0);
        Kfft_transform(windowed.data(), re.data(), im.data());
        // Asks for all FFT_POINTS bins, so the upper half of the transform is checked too, which
        // do_fft() does not output.
        const auto ref = dft(windowed, FFT_POINTS);
        const double allowed = allowed_error(windowed);
        double worst = 0;
        for (std::size_t k = 0; k < ref.size(); ++k)
            worst = std::max({worst, std::abs(re[k] - ref[k].real()), std::abs(im[k] - ref[k].imag())});
        EXPECT_LT(worst, allowed) << c.name;
    }
}

TEST_F(MathFft, InputsPastTheWindowedRangeAreHeldAtItsLimit)
{
    const std::vector<std::int32_t> wild = [] {
        std::vector<std::int32_t> x(FFT_POINTS);
        // A third of the samples is the largest integer, a third the smallest, and a third lies
        // just one past the negative limit.
        for (int n = 0; n < FFT_POINTS; ++n)
            x[static_cast<std::size_t>(n)] = n % 3 == 0 ? INT32_MAX : n % 3 == 1 ? INT32_MIN : -(1 << 18) - 1;
        return x;
    }();
    std::vector<std::int32_t> held(FFT_POINTS);
    // All of wild lies beyond the limit of 2^18 = 262144, so its sign alone decides the held
    // value. Real windowed samples reach at most 32768 x 4.5 = 147456 and are never cut.
    for (std::size_t n = 0; n < held.size(); ++n) held[n] = wild[n] > 0 ? 1 << 18 : -(1 << 18);
    std::vector<std::int32_t> re(FFT_POINTS), im(FFT_POINTS), held_re(FFT_POINTS), held_im(FFT_POINTS);
    Kfft_transform(wild.data(), re.data(), im.data());
    Kfft_transform(held.data(), held_re.data(), held_im.data());
    // Exact equality: once held, both inputs are the same numbers.
    EXPECT_EQ(re, held_re);
    EXPECT_EQ(im, held_im);
    // The bins of the held samples are still those of the DFT.
    const auto ref = dft(held, 8);
    for (std::size_t k = 0; k < ref.size(); ++k) EXPECT_NEAR(re[k], ref[k].real(), allowed_error(held)) << "bin " << k;
}

TEST_F(MathFft, DecibelsFollowTheMagnitudeKeptToTenBits)
{
    // A constant c through the rectangle puts 2048 c in bin 0: magnitudes on
    // both sides of the normalising steps, from below 1024 to 2^26.
    set_db(true);
    // The last value has no positive counterpart in 16 bits; its bin reaches 2048 x 32768 = 2^26.
    for (int c : {1, 2, 3, 19, 20, 100, 1000, 4097, 32767, -32768}) {
        const std::vector<std::int16_t> in(FFT_POINTS, static_cast<std::int16_t>(c));
        std::vector<std::int16_t> out(FFT_BINS);
        do_fft(out.data(), in.data(), FFT_WIN_RECT);
        // For c = 1 this is 2048, and 500 x log10(2048 / 39622) gives about -643.3, so the bin
        // should read close to -643.
        const double magnitude = 2048.0 * std::abs(c);
        // Keeping ten bits lowers the magnitude by under 1/1024 (0.2 units),
        // and the result is truncated.
        EXPECT_NEAR(out[0], 500.0 * std::log10(magnitude / (std::pow(10.0, 3.2) * 25.0)), 1.5) << "c " << c;
        // A constant leaves nothing in bin 1, which therefore shows the value of a zero magnitude.
        EXPECT_EQ(out[1], -2298) << "c " << c;
    }
}

TEST_F(MathFft, ThePortableBuildGivesTheChosenBuildsBinsAndOutputs)
{
    // The processor without AVX runs the portable build; here the chosen one
    // is an AVX build whose bins the tests above check against the DFT.
    struct Case {
        const char* name;
        std::vector<std::int32_t> samples;
    };
    std::vector<Case> cases;
    const auto windowed = [](const std::vector<std::int16_t>& in, int window) {
        std::vector<std::int32_t> out(FFT_POINTS);
        window_opt(out.data(), in.data(), window);
        return out;
    };
    for (int w = 0; w <= FFT_WIN_BLACKMAN; ++w) cases.push_back({"sine", windowed(sine(90.0, 37.4, 20.0), w)});
    std::vector<std::int16_t> alternating(FFT_POINTS);
    for (int n = 0; n < FFT_POINTS; ++n) alternating[static_cast<std::size_t>(n)] = n % 2 ? -32768 : 32767;
    cases.push_back({"full scale through the flat top", windowed(std::vector<std::int16_t>(FFT_POINTS, 32767), FFT_WIN_FLATTOP)});
    cases.push_back({"alternating through the flat top", windowed(alternating, FFT_WIN_FLATTOP)});
    cases.push_back({"full-scale sine near the top bin", windowed(sine(32767.0, 1020.0), FFT_WIN_BLACKMAN)});
    std::uint32_t rng = 12345;
    std::vector<std::int32_t> noise(FFT_POINTS), wild(FFT_POINTS), at_limit(FFT_POINTS);
    for (int n = 0; n < FFT_POINTS; ++n) {
        const auto i = static_cast<std::size_t>(n);
        // Unsigned arithmetic wraps at 2^32 by definition and the seed is fixed, so each run gets
        // the same samples.
        rng = rng * 1664525u + 1013904223u;
        // The remainder runs from 0 to 294912, so the noise covers -147456 to 147456, both ends
        // included.
        noise[i] = static_cast<std::int32_t>(rng % 294913u) - 147456;  // the windowed range
        wild[i] = static_cast<std::int32_t>(rng);                      // mostly beyond the limit
        at_limit[i] = n % 2 ? 1 << 18 : -(1 << 18);
    }
    cases.push_back({"noise over the windowed range", noise});
    cases.push_back({"inputs beyond the limit", wild});
    cases.push_back({"inputs at the limit", at_limit});
    // One sample just past the limit among samples within it, at either end.
    for (int past : {(1 << 18) + 1, -(1 << 18) - 1, INT32_MAX, INT32_MIN}) {
        std::vector<std::int32_t> one = noise;
        // A single sample in the middle must be held while its neighbours stay as they are, so a
        // build that treats samples in groups may not miss it or change the others.
        one[777] = past;
        cases.push_back({"one sample past the limit", one});
    }
    for (const Case& c : cases) {
        std::vector<std::int32_t> re(FFT_POINTS), im(FFT_POINTS), portable_re(FFT_POINTS), portable_im(FFT_POINTS);
        Kfft_transform(c.samples.data(), re.data(), im.data(), FftBuild::chosen);
        Kfft_transform(c.samples.data(), portable_re.data(), portable_im.data(), FftBuild::portable);
        // No tolerance here: the builds must agree to the last bit, or the display would depend on
        // the processor.
        EXPECT_EQ(re, portable_re) << c.name;
        EXPECT_EQ(im, portable_im) << c.name;
    }
    for (bool db : {false, true}) {
        set_db(db);
        for (int w = 0; w <= FFT_WIN_BLACKMAN; ++w) {
            // A sine on a bin, a near full-scale one between bins, and a constant at the negative
            // end that drives bin 0 past the 16-bit range in linear form.
            for (const auto& in : {sine(100.0, 100.0), sine(32767.0, 3.3), std::vector<std::int16_t>(FFT_POINTS, -32768)}) {
                std::vector<std::int16_t> chosen(FFT_BINS), portable(FFT_BINS);
                do_fft(chosen.data(), in.data(), w, FftBuild::chosen);
                do_fft(portable.data(), in.data(), w, FftBuild::portable);
                EXPECT_EQ(chosen, portable) << "window " << w << (db ? " dB" : " linear");
            }
        }
    }
}

TEST_F(MathFft, TablesAndRounding)
{
    EXPECT_EQ(win_bartlett[0], 0);
    // The triangle is symmetric about its middle, so entries 1023 and 1024 are equal.
    EXPECT_EQ(win_bartlett[1023], 1023);
    EXPECT_EQ(win_bartlett[1024], 1023);
    EXPECT_EQ(win_flattop[1024], 1024);
    // The flat top dips below zero near its edges, so the tables must be signed; 1024 stands for
    // 1.0.
    EXPECT_EQ(*std::min_element(win_flattop.begin(), win_flattop.end()), -72);
    // The index with its eleven bits reversed: 1 becomes 1024, 2 becomes 512, and 3, having both
    // bits, becomes 1536.
    EXPECT_EQ(fft_addr_chg[1], 1024);
    EXPECT_EQ(fft_addr_chg[2], 512);
    EXPECT_EQ(fft_addr_chg[3], 1536);
    EXPECT_EQ(fft_pr[0], 1024);
    // Entry 512 is a quarter turn backwards, where the sine is -1, or -1024 in Q10.
    EXPECT_EQ(fft_pi[512], -1024);
    // Entry i holds the logarithm of i + 1. The tolerance is tighter than the gap to the true
    // log10(2), 0.3010299957, so a table computed at full precision would fail.
    EXPECT_NEAR(arr_lgn[1], 0.30103, 1e-9);
    EXPECT_NEAR(arr_lgn[1023], 3.0103, 1e-9);
    // Divides by 2^10 and rounds halves away from zero: 512 gives 1 and -512 gives -1, where a
    // plain arithmetic shift would give 0 and -1.
    EXPECT_EQ(data_zoom_out(512, 10), 1);
    EXPECT_EQ(data_zoom_out(511, 10), 0);
    EXPECT_EQ(data_zoom_out(-512, 10), -1);
    EXPECT_EQ(data_zoom_out(-511, 10), 0);
}

}  // namespace

namespace {

// The transform as its steps are laid down, one line a step: bit reversal,
// the first stage, ten stages of three-multiplication butterflies with Q10
// table twiddles rounded by data_zoom_out, then the output forms. Products
// and sums in 64 bits, which give the 32-bit results wherever those do not
// overflow.
std::vector<std::int16_t> stepwise_fft(const std::vector<std::int16_t>& in, int window, bool db)
{
    std::vector<std::int64_t> x(FFT_POINTS);
    // Stays null for the rectangle, whose samples pass through without table or gain.
    const std::array<std::int32_t, FFT_POINTS>* table = nullptr;
    float gain = 1.0f;
    switch (window) {
    case FFT_WIN_HANNING: table = &win_hanning, gain = 1.92f; break;
    case FFT_WIN_FLATTOP: table = &win_flattop, gain = 4.5f; break;
    case FFT_WIN_BARTLETT: table = &win_bartlett, gain = 1.92f; break;
    case FFT_WIN_BLACKMAN: table = &win_blackman, gain = 2.3f; break;
    default: break;
    }
    for (std::size_t n = 0; n < x.size(); ++n) {
        if (table == nullptr) {
            x[n] = in[n];
            continue;
        }
        const std::int32_t product = std::int32_t{in[n]} * (*table)[n];
        // The gain is applied in single precision before the division by 1024. Using double or
        // dividing first could round some samples differently and break the exact match.
        x[n] = data_zoom_out(static_cast<std::int32_t>(static_cast<float>(product) * gain), 10);
    }
    std::vector<std::int64_t> re(FFT_POINTS), im(FFT_POINTS, 0);
    for (std::size_t i = 0; i < re.size(); ++i) re[i] = x[static_cast<std::size_t>(fft_addr_chg[i])];
    for (std::size_t i = 0; i < re.size(); i += 2) {
        // The old value is kept because the next line overwrites it. The imaginary parts are still
        // zero here, so this stage touches only the real ones.
        const std::int64_t t = re[i];
        re[i] = re[i + 1] + t;
        re[i + 1] = t - re[i + 1];
    }
    // s is the distance between the two inputs of a butterfly and doubles each stage. The twiddle
    // step k halves: at s = 2 entries 0 and 512 are used, at s = 1024 all of the first 1024.
    for (int s = 2; s <= 1024; s *= 2) {
        const int k = 1024 / s;
        for (int g = 0; g < FFT_POINTS; g += 2 * s) {
            for (int j = 0; j < s; ++j) {
                const auto p = static_cast<std::size_t>(g + j), q = p + static_cast<std::size_t>(s);
                const auto w = static_cast<std::size_t>(k * j);
                const std::int64_t a = data_zoom_out(fft_pr[w] * re[q], 10);
                const std::int64_t b = data_zoom_out(fft_pi[w] * im[q], 10);
                const std::int64_t c = data_zoom_out((re[q] + im[q]) * fft_pr_add_pi[w], 10);
                // A complex product from three multiplications: c is (re + im)(pr + pi), so taking
                // off a and b leaves re x pi + im x pr. Each product is rounded before the
                // subtraction, and a four-multiplication form would round differently.
                const std::int64_t tr = a - b, ti = c - a - b;
                // The q entries are written first, because they need the p entries before these
                // are updated.
                re[q] = re[p] - tr;
                im[q] = im[p] - ti;
                re[p] = re[p] + tr;
                im[p] = im[p] + ti;
            }
        }
    }
    std::vector<std::int16_t> out(FFT_BINS);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double magnitude = std::sqrt(static_cast<double>(re[i] * re[i] + im[i] * im[i]));
        if (!db) {
            // Truncates toward zero and narrows without a limit, so this reference is good only
            // for inputs whose bins stay within 16 bits.
            out[i] = static_cast<std::int16_t>(static_cast<std::int64_t>(magnitude / 1024.0 * 0.707));
            continue;
        }
        auto v = static_cast<std::int64_t>(magnitude);
        // Halves the value until it is at most 1024, the size of the logarithm table: 204800 takes
        // eight halvings and leaves 800.
        int shifts = 0;
        while (v > 1024) v >>= 1, ++shifts;
        // Keeps the index v - 1 from becoming -1 for an empty bin.
        if (v == 0) v = 1;
        // The grouping of the terms matters: another order could change the last bits of the sum
        // and, after truncation, the result by one.
        const double lg = ((arr_lgn[static_cast<std::size_t>(v - 1)] - 3.2) + arr_lg2n[static_cast<std::size_t>(shifts)]) - arr_lgn[24];
        out[i] = static_cast<std::int16_t>(static_cast<std::int64_t>(lg * 20.0 * 25.0));
    }
    return out;
}

TEST_F(MathFft, EveryBinIsWhatTheStepwiseTransformGivesForSinesSquaresAndNoise)
{
    struct Case {
        const char* name;
        std::vector<std::int16_t> samples;
    };
    std::vector<Case> cases{{"sine", sine(90.0, 37.4, 20.0)}, {"large sine", sine(3000.0, 211.7)}};
    std::vector<std::int16_t> square(FFT_POINTS), noise(FFT_POINTS);
    std::uint32_t rng = 2024;
    for (int n = 0; n < FFT_POINTS; ++n) {
        // The level flips every 37 samples, so the period of 74 does not divide 2048 and the
        // harmonics fall between bins.
        square[static_cast<std::size_t>(n)] = static_cast<std::int16_t>((n / 37) % 2 ? 75 : -75);
        rng = rng * 1664525u + 1013904223u;
        // The top eight bits, 0 to 255, shifted down to -128 to 127.
        noise[static_cast<std::size_t>(n)] = static_cast<std::int16_t>(static_cast<int>(rng >> 24) - 128);
    }
    cases.push_back({"square", square});
    cases.push_back({"noise", noise});
    for (bool db : {false, true}) {
        set_db(db);
        for (int w = 0; w <= FFT_WIN_BLACKMAN; ++w) {
            for (const Case& c : cases) {
                for (FftBuild build : {FftBuild::chosen, FftBuild::portable}) {
                    std::vector<std::int16_t> out(FFT_BINS);
                    do_fft(out.data(), c.samples.data(), w, build);
                    const std::vector<std::int16_t> expected = stepwise_fft(c.samples, w, db);
                    int worst = 0, at = 0;
                    for (int k = 0; k < FFT_BINS; ++k) {
                        const int d = std::abs(out[static_cast<std::size_t>(k)] - expected[static_cast<std::size_t>(k)]);
                        // Remembers the bin with the largest difference, so a failure names the
                        // place and both values instead of stopping at the first mismatch.
                        if (d > worst) worst = d, at = k;
                    }
                    EXPECT_EQ(worst, 0) << c.name << ", window " << w << (db ? " dB" : " linear") << ", bin " << at
                                        << ": " << out[static_cast<std::size_t>(at)] << " against "
                                        << expected[static_cast<std::size_t>(at)];
                }
            }
        }
    }
}

}  // namespace
