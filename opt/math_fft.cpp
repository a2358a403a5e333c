#include "opt/math_fft.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

// The spectrum's span per division in millihertz: the short record takes
// 200 samples a division, so half its sample rate over the ten FFT divisions
// is ten over the time per division. The readouts scale it by the record
// length's rate factor.
const std::array<std::int64_t, TIME_BASE_CNT> fft_freq_base = [] {
    std::array<std::int64_t, TIME_BASE_CNT> t{};
    for (int id = 0; id < TIME_BASE_CNT; ++id)
        t[static_cast<std::size_t>(id)] = 10'000'000'000'000'000 / TIME_BASE_LIB[static_cast<std::size_t>(id)];
    return t;
}();
const std::array<int, 5> fft_db_base{1000, 2000, 5000, 10000, 20000};
const std::array<int, 4> fft_fact{1, 2, 5, 10};

// The weighing and output loops have two builds (FftBuild). The chosen one
// is bound by the loader: each loop built for AVX-512, AVX2 and the baseline;
// the transform is one plain loop for both. Under ThreadSanitizer the
// loader would bind before the sanitizer's runtime is up and crash: there the
// chosen build is the portable one. Clang cannot clone templates: its builds
// (the fuzz targets) take the portable loops too.
#if defined(__SANITIZE_THREAD__) || defined(__clang__)
#define FFT_NO_CLONES 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FFT_NO_CLONES 1
#endif
#endif
#ifdef FFT_NO_CLONES
#define FFT_VECTOR_CLONES
#else
#define FFT_VECTOR_CLONES [[gnu::target_clones("avx512f", "avx2", "default")]]
#endif

namespace {

constexpr double kPi = 3.14159265358979323846;
using Table = std::array<std::int32_t, FFT_POINTS>;

template <typename F>
Table make_table(F&& f)
{
    Table t{};
    for (int n = 0; n < FFT_POINTS; ++n) t[static_cast<std::size_t>(n)] = f(n);
    return t;
}

std::int32_t trunc_q10(double v) { return static_cast<std::int32_t>(1024.0 * v); }

// Gains that restore the amplitude after weighting (single precision).
constexpr float kGainHanning = 1.92f, kGainFlattop = 4.5f, kGainBartlett = 1.92f, kGainBlackman = 2.3f;

// The windowed samples and the transform's real and imaginary parts; the two
// callers (the frame sequence and the stop-mode redraw) never overlap.
std::array<std::int32_t, FFT_POINTS> local_outbuf{};
std::array<std::int32_t, FFT_POINTS> fr{}, fi{};

// A loop body (a kernel type's call operator) in its two builds.
template <typename Kernel, typename... Args>
void portable_build(Args... args)
{
    Kernel{}(args...);
}
template <typename Kernel, typename... Args>
FFT_VECTOR_CLONES void chosen_build(Args... args)
{
    Kernel{}(args...);
}
template <typename Kernel, typename... Args>
void run(FftBuild build, Args... args)
{
    if (build == FftBuild::portable)
        portable_build<Kernel>(args...);
    else
        chosen_build<Kernel>(args...);
}

// Sample x table, times the gain in single precision, truncated and rounded
// by 10 bits with halves away from zero (for a negative value the arithmetic
// shift of v + 511 is -((512 - v) >> 10)). The product is at most
// 32768 x 1024, and times the largest gain below 2^28: every step fits 32 bits.
struct Weigh {
    [[gnu::always_inline]] void operator()(const std::int16_t* __restrict in, const std::int32_t* __restrict table,
                                           float gain, std::int32_t* __restrict out) const
    {
        for (int n = 0; n < FFT_POINTS; ++n) {
            const auto product = static_cast<float>(std::int32_t{in[n]} * table[n]);
            const auto scaled = static_cast<std::int32_t>(product * gain);
            out[n] = (scaled + 512 + (scaled >> 31)) >> 10;
        }
    }
};

}  // namespace

const Table win_hanning = make_table([](int n) { return trunc_q10(0.5 - 0.5 * std::cos(2 * kPi * n / 2047.0)); });
const Table win_flattop = make_table([](int n) {
    const double x = 2 * kPi * n / 2048.0;
    return trunc_q10(0.21557895 - 0.41663158 * std::cos(x) + 0.277263158 * std::cos(2 * x) -
                     0.083578947 * std::cos(3 * x) + 0.006947368 * std::cos(4 * x));
});
const Table win_bartlett = make_table([](int n) {
    return static_cast<std::int32_t>(std::lround(1023.0 * (1.0 - std::abs(2.0 * n - 2047.0) / 2047.0)));
});
const Table win_blackman = make_table([](int n) {
    const double x = 2 * kPi * n / 2048.0;
    return trunc_q10(0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2 * x));
});
const Table fft_pr = make_table([](int w) { return trunc_q10(std::cos(2 * kPi * w / 2048.0)); });
const Table fft_pi = make_table([](int w) { return trunc_q10(-std::sin(2 * kPi * w / 2048.0)); });
const Table fft_pr_add_pi =
    make_table([](int w) { return trunc_q10(std::cos(2 * kPi * w / 2048.0) - std::sin(2 * kPi * w / 2048.0)); });
const Table fft_addr_chg = make_table([](int n) {
    int r = 0;
    for (int b = 0; b < 11; ++b)
        if (n & (1 << b)) r |= 1 << (10 - b);
    return r;
});
const std::array<double, FFT_BINS> arr_lgn = [] {
    std::array<double, FFT_BINS> t{};
    for (std::size_t k = 0; k < t.size(); ++k) t[k] = std::round(std::log10(static_cast<double>(k + 1)) * 1e6) / 1e6;
    return t;
}();
const std::array<double, 25> arr_lg2n = [] {
    std::array<double, 25> t{};
    for (std::size_t n = 0; n < t.size(); ++n) t[n] = static_cast<double>(n) * 0.30103;
    return t;
}();

std::int64_t data_zoom_out(std::int64_t value, int shift)
{
    if (shift <= 0) return value;
    const std::int64_t half = std::int64_t{1} << (shift - 1);
    return value >= 0 ? (value + half) >> shift : -((half - value) >> shift);
}

namespace {

int window_samples(std::int32_t* out, const std::int16_t* in, int window, FftBuild build)
{
    const Table* table = nullptr;
    float gain = 1.0f;
    switch (window) {
    case FFT_WIN_RECT:
        for (int n = 0; n < FFT_POINTS; ++n) out[n] = in[n];
        return 0;
    case FFT_WIN_HANNING: table = &win_hanning, gain = kGainHanning; break;
    case FFT_WIN_FLATTOP: table = &win_flattop, gain = kGainFlattop; break;
    case FFT_WIN_BARTLETT: table = &win_bartlett, gain = kGainBartlett; break;
    case FFT_WIN_BLACKMAN: table = &win_blackman, gain = kGainBlackman; break;
    default: return -1;
    }
    run<Weigh>(build, in, table->data(), gain, out);
    return 0;
}

}  // namespace

int window_opt(std::int32_t* out, const std::int16_t* in, int window)
{
    return window_samples(out, in, window, FftBuild::chosen);
}

namespace {

// Inputs are windowed samples, at most 32768 x 1024 x 4.5 / 1024 = 147456 in
// size; the raw transform holds any beyond 2^18 there, so that every bin fits
// its 32-bit word. The butterflies work in 64 bits: the same results as
// 32-bit ones wherever those would not overflow.
constexpr std::int32_t kInputLimit = 1 << 18;

std::array<std::int64_t, FFT_POINTS> work_re{}, work_im{};

// The twiddles of each stage in the order its butterflies take them: the
// stage of half-span s reads entries k x j (k = 1024 / s) for j = 0..s-1,
// here stored from index s on, so that every stage reads a run of them.
struct StageTwiddles {
    std::array<std::int64_t, FFT_POINTS> pr{}, pi{}, pr_add_pi{};
};
const StageTwiddles stage_twiddles = [] {
    StageTwiddles t{};
    for (int half = 2; half <= FFT_BINS; half *= 2)
        for (int j = 0; j < half; ++j) {
            const auto w = static_cast<std::size_t>(FFT_BINS / half * j), at = static_cast<std::size_t>(half + j);
            t.pr[at] = fft_pr[w];
            t.pi[at] = fft_pi[w];
            t.pr_add_pi[at] = fft_pr_add_pi[w];
        }
    return t;
}();

// data_zoom_out by 10 bits without a branch: for v < 0 the arithmetic shift
// of v + 511 is -((512 - v) >> 10).
[[gnu::always_inline]] inline std::int64_t round_q10(std::int64_t v) { return (v + 512 + (v >> 63)) >> 10; }

// The 2048-point radix-2 transform with Q10 table twiddles: bit reversal, a
// first stage of sums and differences, then ten stages whose butterflies
// multiply a point by its twiddle with three products, each rounded by 10 bits.
struct Radix2Transform {
    [[gnu::always_inline]] void operator()(const std::int32_t* __restrict in) const
    {
        std::int64_t* __restrict re = work_re.data();
        std::int64_t* __restrict im = work_im.data();
        for (int i = 0; i < FFT_POINTS; i += 2) {
            const std::int64_t t = std::clamp(in[fft_addr_chg[static_cast<std::size_t>(i)]], -kInputLimit, kInputLimit);
            const std::int64_t u = std::clamp(in[fft_addr_chg[static_cast<std::size_t>(i + 1)]], -kInputLimit, kInputLimit);
            re[i] = u + t;
            re[i + 1] = t - u;
            im[i] = 0;
            im[i + 1] = 0;
        }
        for (int half = 2; half <= FFT_BINS; half *= 2) {
            const std::int64_t* __restrict pr = stage_twiddles.pr.data() + half;
            const std::int64_t* __restrict pi = stage_twiddles.pi.data() + half;
            const std::int64_t* __restrict pa = stage_twiddles.pr_add_pi.data() + half;
            for (int group = 0; group < FFT_POINTS; group += 2 * half) {
                std::int64_t* __restrict pr_p = re + group;
                std::int64_t* __restrict pi_p = im + group;
                std::int64_t* __restrict pr_q = re + group + half;
                std::int64_t* __restrict pi_q = im + group + half;
                for (int j = 0; j < half; ++j) {
                    const std::int64_t a = round_q10(pr[j] * pr_q[j]);
                    const std::int64_t b = round_q10(pi[j] * pi_q[j]);
                    const std::int64_t c = round_q10((pr_q[j] + pi_q[j]) * pa[j]);
                    const std::int64_t tr = a - b, ti = c - a - b;
                    pr_q[j] = pr_p[j] - tr;
                    pi_q[j] = pi_p[j] - ti;
                    pr_p[j] += tr;
                    pi_p[j] += ti;
                }
            }
        }
    }
};

}  // namespace

void Kfft_transform(const std::int32_t* in, std::int32_t* re, std::int32_t* im, FftBuild build)
{
    run<Radix2Transform>(build, in);
    for (int i = 0; i < FFT_POINTS; ++i) {
        re[i] = static_cast<std::int32_t>(work_re[static_cast<std::size_t>(i)]);
        im[i] = static_cast<std::int32_t>(work_im[static_cast<std::size_t>(i)]);
    }
}

namespace {

std::array<double, FFT_BINS> bin_mag{};

// |bin| from its power, formed in 64 bits and then taken to double.
[[gnu::always_inline]] inline void magnitudes(const std::int32_t* __restrict re, const std::int32_t* __restrict im,
                                              double* __restrict mag)
{
    for (int i = 0; i < FFT_BINS; ++i) {
        const std::int64_t power = std::int64_t{re[i]} * re[i] + std::int64_t{im[i]} * im[i];
        mag[i] = std::sqrt(static_cast<double>(power));
    }
}

// Linear output in rms points; past the 16-bit range a point is held at its
// end, not wrapped.
struct LinearOutput {
    [[gnu::always_inline]] void operator()(const std::int32_t* __restrict re, const std::int32_t* __restrict im,
                                           std::int16_t* __restrict out) const
    {
        double* __restrict mag = bin_mag.data();
        magnitudes(re, im, mag);
        for (int i = 0; i < FFT_BINS; ++i)
            out[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(std::min(mag[i] / 1024.0 * 0.707, 32767.0)));
    }
};

// Decibels in twenty-fifths of a dB from the magnitude kept to its leading
// 10 bits: the fewest halvings n that bring it to 1024 or below. With the
// magnitude's binary exponent e (its whole part has e + 1 bits), n is
// e - 10, or one more where that leaves more than 1024; no loop, no branch.
struct DecibelOutput {
    [[gnu::always_inline]] void operator()(const std::int32_t* __restrict re, const std::int32_t* __restrict im,
                                           std::int16_t* __restrict out) const
    {
        double* __restrict mag = bin_mag.data();
        magnitudes(re, im, mag);
        for (int i = 0; i < FFT_BINS; ++i) {
            const int e = static_cast<int>(std::bit_cast<std::uint64_t>(mag[i]) >> 52) - 1023;
            int n = std::max(e - 10, 0);
            auto v = static_cast<std::int32_t>(mag[i]) >> n;
            const int over = v > 1024 ? 1 : 0;
            v >>= over;
            n += over;
            v = std::max(v, 1);
            const double lg2 = arr_lg2n[static_cast<std::size_t>(std::min(n, 24))];
            const double db = ((arr_lgn[static_cast<std::size_t>(v - 1)] - 3.2) + lg2) - arr_lgn[24];
            out[i] = static_cast<std::int16_t>(std::clamp(static_cast<std::int32_t>(db * 20.0 * 25.0), -32768, 32767));
        }
    }
};

// The bins of the windowed samples in, then the output form.
void spectrum(std::int16_t* out, const std::int32_t* in, bool db, FftBuild build)
{
    Kfft_transform(in, fr.data(), fi.data(), build);
    if (db)
        run<DecibelOutput>(build, fr.data(), fi.data(), out);
    else
        run<LinearOutput>(build, fr.data(), fi.data(), out);
}

}  // namespace

void Kfft(std::int16_t* out, const std::int32_t* in) { spectrum(out, in, false, FftBuild::chosen); }

void Kfft_db(std::int16_t* out, const std::int32_t* in) { spectrum(out, in, true, FftBuild::chosen); }

int do_fft(std::int16_t* out, const std::int16_t* in, int window, FftBuild build)
{
    window_samples(local_outbuf.data(), in, window, build);
    spectrum(out, local_outbuf.data(), Dso_CheckFFTBaseIsDb(), build);
    return 0;
}

void Init_MathFFT() {}
