#include "opt/math_fft.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "init/startup_trace.h"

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

// The hot loops are built for AVX-512, AVX2 and the baseline and chosen when
// the program is loaded. Under ThreadSanitizer the loader would run that
// choice before the sanitizer's runtime is up and crash: one build there.
#if defined(__SANITIZE_THREAD__)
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

// The hot loops below are built for AVX-512, AVX2 and the baseline
// instruction set; the loader binds the one the processor runs.

// Sample x table, times the gain in single precision, truncated and rounded
// by 10 bits with halves away from zero (for a negative value the arithmetic
// shift of v + 511 is -((512 - v) >> 10)). The product is at most
// 32768 x 1024, and times the largest gain below 2^28: every step fits 32 bits.
FFT_VECTOR_CLONES void weigh(const std::int16_t* __restrict in,
                                                                const std::int32_t* __restrict table, float gain,
                                                                std::int32_t* __restrict out)
{
    for (int n = 0; n < FFT_POINTS; ++n) {
        const auto product = static_cast<float>(std::int32_t{in[n]} * table[n]);
        const auto scaled = static_cast<std::int32_t>(product * gain);
        out[n] = (scaled + 512 + (scaled >> 31)) >> 10;
    }
}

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

int window_opt(std::int32_t* out, const std::int16_t* in, int window)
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
    weigh(in, table->data(), gain, out);
    return 0;
}

namespace {

// The transform runs as a 1024-point complex FFT of the even samples (real
// parts) and odd samples (imaginary parts), followed by one step that splits
// it into the 2048-point spectrum of the real samples: half the butterflies
// of a 2048-point complex transform whose imaginary inputs are all zero. The
// complex FFT is five self-sorting radix-4 passes between two buffers, so no
// pass reorders the points and every loop reads and writes runs of them.
constexpr int kHalf = FFT_BINS;

// Twiddles in Q14, rounded to nearest, laid out so that each pass reads its
// own contiguously.
constexpr int kTwiddleShift = 14;
using Twiddles = std::array<std::int32_t, kHalf>;

std::int32_t q14(double v) { return static_cast<std::int32_t>(std::lround(v * (1 << kTwiddleShift))); }

template <typename F>
Twiddles make_twiddles(F&& f)
{
    Twiddles t{};
    for (int w = 0; w < kHalf; ++w) t[static_cast<std::size_t>(w)] = f(w);
    return t;
}

// Twiddles of the radix-4 pass over n = 4m points (m = 4, 16, 64, 256), at
// m + p for p < m: exp(-2 pi i k p / n) for k = 1, 2, 3.
template <int K, bool Sine>
std::int32_t quarter_twiddle(int w)
{
    int m = 4;
    while (4 * m <= w) m *= 4;
    if (w < m || w >= 2 * m) return 0;
    const double angle = -2 * kPi * K * (w - m) / (4.0 * m);
    return q14(Sine ? std::sin(angle) : std::cos(angle));
}
const Twiddles w1_cos = make_twiddles(quarter_twiddle<1, false>), w1_sin = make_twiddles(quarter_twiddle<1, true>);
const Twiddles w2_cos = make_twiddles(quarter_twiddle<2, false>), w2_sin = make_twiddles(quarter_twiddle<2, true>);
const Twiddles w3_cos = make_twiddles(quarter_twiddle<3, false>), w3_sin = make_twiddles(quarter_twiddle<3, true>);
// exp(-2 pi i k / 2048) for the split step.
const Twiddles split_cos = make_twiddles([](int k) { return q14(std::cos(2 * kPi * k / FFT_POINTS)); });
const Twiddles split_sin = make_twiddles([](int k) { return q14(-std::sin(2 * kPi * k / FFT_POINTS)); });

// Windowed samples are at most 32768 x 1024 x 4.5 / 1024 = 147456 in size;
// inputs are held to 2^18. Every point between passes is a sum of at most
// 1024 inputs times unit factors, so it stays within 1024 x sqrt(2) x 2^18 =
// 2^28.5, the split step's sums and differences within 2^29.5 and the bins
// within 2^29: all of it, and every step of a twiddle product below, fits
// 32 bits.
constexpr std::int32_t kInputLimit = 1 << 18;

struct Point {
    std::int32_t re, im;
};

// x w for a Q14 twiddle w, rounded to nearest, in 32-bit steps: with
// x = 2^15 h + l (0 <= l < 2^15), x w / 2^14 = 2 h w + l w / 2^14. For
// |x| < 2^29.5 each of h w and l w is within 2^29, twice the sum of two h w
// within 2^30.5 and the sum of two l w within 2^30.
[[gnu::always_inline]] inline Point rotate(std::int32_t xr, std::int32_t xi, std::int32_t c, std::int32_t s)
{
    const std::int32_t hr = xr >> 15, hi = xi >> 15, lr = xr & 0x7fff, li = xi & 0x7fff;
    constexpr std::int32_t half = 1 << (kTwiddleShift - 1);
    return {2 * (hr * c - hi * s) + ((lr * c - li * s + half) >> kTwiddleShift),
            2 * (hr * s + hi * c) + ((lr * s + li * c + half) >> kTwiddleShift)};
}

// v / 2 rounded to nearest.
[[gnu::always_inline]] inline std::int32_t halve(std::int32_t v) { return (v + 1) >> 1; }

inline std::int32_t clamp_input(std::int32_t v) { return std::clamp(v, -kInputLimit, kInputLimit); }

// One radix-4 pass of the self-sorting transform over n = 4m points, s
// interleaved transforms of that length: with a, b, c, d the points at
// p, p + m, p + 2m, p + 3m (times s, plus q) and W = exp(-2 pi i p / n),
// the outputs at 4p + 0..3 (times s, plus q) are a + b + c + d,
// W ((a - c) - i (b - d)), W^2 ((a + c) - (b + d)) and W^3 ((a - c) + i (b - d)).
// The last pass (m = 1) has no twiddles; after it the points are in order.
template <int M, int S>
[[gnu::always_inline]] inline void radix4_pass(const std::int32_t* __restrict xr, const std::int32_t* __restrict xi,
                                               std::int32_t* __restrict yr, std::int32_t* __restrict yi)
{
    for (int p = 0; p < M; ++p) {
        const auto w = static_cast<std::size_t>(M + p);
        for (int q = 0; q < S; ++q) {
            const int a = q + S * p, b = a + S * M, c = b + S * M, d = c + S * M;
            const std::int32_t apcr = xr[a] + xr[c], apci = xi[a] + xi[c];
            const std::int32_t amcr = xr[a] - xr[c], amci = xi[a] - xi[c];
            const std::int32_t bpdr = xr[b] + xr[d], bpdi = xi[b] + xi[d];
            const std::int32_t bmdr = xr[b] - xr[d], bmdi = xi[b] - xi[d];
            const int y = q + S * 4 * p;
            yr[y] = apcr + bpdr;
            yi[y] = apci + bpdi;
            if constexpr (M == 1) {
                yr[y + S] = amcr + bmdi, yi[y + S] = amci - bmdr;
                yr[y + 2 * S] = apcr - bpdr, yi[y + 2 * S] = apci - bpdi;
                yr[y + 3 * S] = amcr - bmdi, yi[y + 3 * S] = amci + bmdr;
            } else {
                const Point y1 = rotate(amcr + bmdi, amci - bmdr, w1_cos[w], w1_sin[w]);
                const Point y2 = rotate(apcr - bpdr, apci - bpdi, w2_cos[w], w2_sin[w]);
                const Point y3 = rotate(amcr - bmdi, amci + bmdr, w3_cos[w], w3_sin[w]);
                yr[y + S] = y1.re, yi[y + S] = y1.im;
                yr[y + 2 * S] = y2.re, yi[y + 2 * S] = y2.im;
                yr[y + 3 * S] = y3.re, yi[y + 3 * S] = y3.im;
            }
        }
    }
}

// The complex points z[n] = x[2n] + i x[2n + 1], held to the input limit.
[[gnu::always_inline]] inline void load_points(const std::int32_t* __restrict in, std::int32_t* __restrict zr,
                                               std::int32_t* __restrict zi)
{
    for (int n = 0; n < kHalf; ++n) {
        zr[n] = clamp_input(in[2 * n]);
        zi[n] = clamp_input(in[2 * n + 1]);
    }
}

// Bins 0..1023 of the real samples from the complex spectrum Z: with
// A = Z[k] and B = conj(Z[1024 - k]), S = A + B, U = -i (A - B) and
// T = exp(-2 pi i k / 2048) U, bin k is (S + T) / 2 and bin 1024 - k is
// conj(S - T) / 2. Returns bin 1024 (real).
[[gnu::always_inline]] inline std::int32_t split(const std::int32_t* __restrict zr, const std::int32_t* __restrict zi,
                                                 std::int32_t* __restrict xr, std::int32_t* __restrict xi)
{
    xr[0] = zr[0] + zi[0];
    xi[0] = 0;
    xr[kHalf / 2] = zr[kHalf / 2];
    xi[kHalf / 2] = -zi[kHalf / 2];
    for (int k = 1; k < kHalf / 2; ++k) {
        const int m = kHalf - k;
        const std::int32_t ar = zr[k], ai = zi[k], br = zr[m], bi = -zi[m];
        const std::int32_t sr = ar + br, si = ai + bi;
        const Point t = rotate(ai - bi, br - ar, split_cos[static_cast<std::size_t>(k)],
                               split_sin[static_cast<std::size_t>(k)]);
        xr[k] = halve(sr + t.re);
        xi[k] = halve(si + t.im);
        xr[m] = halve(sr - t.re);
        xi[m] = halve(t.im - si);
    }
    return zr[0] - zi[0];
}

// The complex transform's work points; the callers never overlap.
std::array<std::int32_t, kHalf> work_re{}, work_im{}, pass_re{}, pass_im{};

// Bins 0..1023 of the real samples into xr, xi; returns bin 1024.
FFT_VECTOR_CLONES std::int32_t real_transform(const std::int32_t* __restrict in,
                                                                                 std::int32_t* __restrict xr,
                                                                                 std::int32_t* __restrict xi)
{
    std::int32_t* __restrict zr = work_re.data();
    std::int32_t* __restrict zi = work_im.data();
    std::int32_t* __restrict tr = pass_re.data();
    std::int32_t* __restrict ti = pass_im.data();
    load_points(in, zr, zi);
    radix4_pass<256, 1>(zr, zi, tr, ti);
    radix4_pass<64, 4>(tr, ti, zr, zi);
    radix4_pass<16, 16>(zr, zi, tr, ti);
    radix4_pass<4, 64>(tr, ti, zr, zi);
    radix4_pass<1, 256>(zr, zi, tr, ti);
    return split(tr, ti, xr, xi);
}

}  // namespace

void Kfft_transform(const std::int32_t* in, std::int32_t* re, std::int32_t* im)
{
    re[FFT_BINS] = real_transform(in, re, im);
    im[FFT_BINS] = 0;
    // A real input's spectrum is conjugate-symmetric.
    for (int k = 1; k < FFT_BINS; ++k) {
        re[FFT_POINTS - k] = re[k];
        im[FFT_POINTS - k] = -im[k];
    }
}

namespace {

// |bin| from its power; the bins are below 2^29.5, so the squares of their
// doubles carry the power to within a unit of its last place.
FFT_VECTOR_CLONES void magnitudes(const std::int32_t* __restrict re,
                                                                     const std::int32_t* __restrict im,
                                                                     double* __restrict mag)
{
    for (int i = 0; i < FFT_BINS; ++i) {
        const double r = re[i], m = im[i];
        mag[i] = std::sqrt(r * r + m * m);
    }
}

// Linear output in rms points; past the 16-bit range a point is held at its
// end, not wrapped.
FFT_VECTOR_CLONES void linear_output(const double* __restrict mag,
                                                                        std::int16_t* __restrict out)
{
    for (int i = 0; i < FFT_BINS; ++i)
        out[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(std::min(mag[i] / 1024.0 * 0.707, 32767.0)));
}

// Decibels in twenty-fifths of a dB from the magnitude kept to its leading
// 10 bits: the fewest halvings n that bring it to 1024 or below. With the
// magnitude's binary exponent e (its whole part has e + 1 bits), n is
// e - 10, or one more where that leaves more than 1024; no loop, no branch.
FFT_VECTOR_CLONES void decibel_output(const double* __restrict mag,
                                                                         std::int16_t* __restrict out)
{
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

std::array<double, FFT_BINS> bin_mag{};

}  // namespace

void Kfft(std::int16_t* out, const std::int32_t* in)
{
    real_transform(in, fr.data(), fi.data());
    magnitudes(fr.data(), fi.data(), bin_mag.data());
    linear_output(bin_mag.data(), out);
}

void Kfft_db(std::int16_t* out, const std::int32_t* in)
{
    real_transform(in, fr.data(), fi.data());
    magnitudes(fr.data(), fi.data(), bin_mag.data());
    decibel_output(bin_mag.data(), out);
}

int do_fft(std::int16_t* out, const std::int16_t* in, int window)
{
    window_opt(local_outbuf.data(), in, window);
    if (Dso_CheckFFTBaseIsDb())
        Kfft_db(out, local_outbuf.data());
    else
        Kfft(out, local_outbuf.data());
    return 0;
}

void Init_MathFFT()
{
    Startup_RecordLeast("Init_MathFFT");
}
