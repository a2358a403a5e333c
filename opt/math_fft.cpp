#include "opt/math_fft.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <emmintrin.h>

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

// The hot loops have two builds (FftBuild). The chosen one is bound by the
// loader: each loop built for AVX-512, AVX2 and the baseline, except the
// transform, whose baseline is the portable one. Under ThreadSanitizer the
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
// conj(S - T) / 2. split_ends() gives bins 0 and 512 and returns bin 1024
// (real); split_pair() gives bins k and 1024 - k. With mirror the ends and
// mirror() also give the conjugates, bins 2048 - k of a real input.
[[gnu::always_inline]] inline std::int32_t split_ends(const std::int32_t* __restrict zr,
                                                      const std::int32_t* __restrict zi, std::int32_t* __restrict xr,
                                                      std::int32_t* __restrict xi, bool mirror)
{
    xr[0] = zr[0] + zi[0];
    xi[0] = 0;
    xr[kHalf / 2] = zr[kHalf / 2];
    xi[kHalf / 2] = -zi[kHalf / 2];
    if (mirror) {
        xr[3 * kHalf / 2] = xr[kHalf / 2];
        xi[3 * kHalf / 2] = zi[kHalf / 2];
    }
    return zr[0] - zi[0];
}

[[gnu::always_inline]] inline void split_pair(const std::int32_t* __restrict zr, const std::int32_t* __restrict zi,
                                              std::int32_t* __restrict xr, std::int32_t* __restrict xi, int k)
{
    const int m = kHalf - k;
    const std::int32_t ar = zr[k], ai = zi[k], br = zr[m], bi = -zi[m];
    const std::int32_t sr = ar + br, si = ai + bi;
    const Point t =
        rotate(ai - bi, br - ar, split_cos[static_cast<std::size_t>(k)], split_sin[static_cast<std::size_t>(k)]);
    xr[k] = halve(sr + t.re);
    xi[k] = halve(si + t.im);
    xr[m] = halve(sr - t.re);
    xi[m] = halve(t.im - si);
}

// Bins 2048 - k = conj(bin k) for k in [from, to).
[[gnu::always_inline]] inline void mirror_bins(std::int32_t* __restrict xr, std::int32_t* __restrict xi, int from, int to)
{
    for (int k = from; k < to; ++k) {
        xr[FFT_POINTS - k] = xr[k];
        xi[FFT_POINTS - k] = -xi[k];
    }
}

// The complex transform's work points; the callers never overlap.
std::array<std::int32_t, kHalf> work_re{}, work_im{}, pass_re{}, pass_im{};

// Bins 0..1023 of the real samples into xr, xi; returns bin 1024. The loops
// are written for the compiler to vectorise; the AVX builds use them.
[[gnu::always_inline]] inline std::int32_t loop_transform(const std::int32_t* __restrict in,
                                                          std::int32_t* __restrict xr, std::int32_t* __restrict xi,
                                                          bool mirror)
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
    for (int k = 1; k < kHalf / 2; ++k) split_pair(tr, ti, xr, xi, k);
    if (mirror) mirror_bins(xr, xi, 1, kHalf);
    return split_ends(tr, ti, xr, xi, mirror);
}

// The portable build of the same steps, four points to a 128-bit SSE2 vector
// (the baseline x86-64 has SSE2; its compiled loops would multiply 32-bit
// lanes through 64-bit products, at about four times the cost).
using Vec = __m128i;

[[gnu::always_inline]] inline Vec load4(const std::int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const Vec*>(p)); }
[[gnu::always_inline]] inline void store4(std::int32_t* p, Vec v) { _mm_storeu_si128(reinterpret_cast<Vec*>(p), v); }
[[gnu::always_inline]] inline Vec reverse4(Vec v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3)); }

// A twiddle as the 16-bit pairs of one multiply-add: (c, -s) gives the real
// part of a product, (s, c) its imaginary part. Every factor fits 16 bits.
struct PairTwiddles {
    Twiddles re, im;
};

std::int32_t pair16(std::int32_t low, std::int32_t high)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(low)) |
                                     static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16);
}

PairTwiddles pair_twiddles(const Twiddles& c, const Twiddles& s)
{
    PairTwiddles t{};
    for (std::size_t w = 0; w < t.re.size(); ++w) {
        t.re[w] = pair16(c[w], -s[w]);
        t.im[w] = pair16(s[w], c[w]);
    }
    return t;
}

const std::array<PairTwiddles, 3> pass_pairs{pair_twiddles(w1_cos, w1_sin), pair_twiddles(w2_cos, w2_sin),
                                             pair_twiddles(w3_cos, w3_sin)};
const PairTwiddles split_pairs = pair_twiddles(split_cos, split_sin);

// The pairs of the passes over 16, 64 and 256 points (w below 128), each
// repeated across a vector: those passes use one twiddle for four points.
constexpr int kSpreadTwiddles = 128;
struct SpreadTwiddles {
    alignas(16) std::array<std::array<std::int32_t, 4>, kSpreadTwiddles> re, im;
};
const std::array<SpreadTwiddles, 3> spread_pairs = [] {
    std::array<SpreadTwiddles, 3> t{};
    for (std::size_t j = 0; j < t.size(); ++j)
        for (std::size_t w = 0; w < kSpreadTwiddles; ++w) {
            t[j].re[w].fill(pass_pairs[j].re[w]);
            t[j].im[w].fill(pass_pairs[j].im[w]);
        }
    return t;
}();

// rotate() on four points, split at 16 bits instead: x = 2^16 h + l with
// -2^15 <= l < 2^15 (l the low half read as signed, h the high half of
// x + 2^15), so x w / 2^14 = 4 h w + l w / 2^14. The real and imaginary h
// go side by side as the 16-bit pair of one lane, and so do the l: one
// 16-bit multiply-add with a twiddle pair gives a sum of two products. With
// |x| < 2^29.5, |h| < 2^13.5: the h sums stay within 2^28.5 (times four,
// 2^30.5) and the l sums within 2^30. The result is the same rounding of the
// same exact product as rotate()'s.
[[gnu::always_inline]] inline void rotate4(Vec& xr, Vec& xi, Vec re_pair, Vec im_pair)
{
    const Vec low16 = _mm_set1_epi32(0xffff), high16 = _mm_set1_epi32(static_cast<std::int32_t>(0xffff0000u));
    const Vec carry = _mm_set1_epi32(1 << 15), half = _mm_set1_epi32(1 << (kTwiddleShift - 1));
    const Vec low = _mm_or_si128(_mm_and_si128(xr, low16), _mm_slli_epi32(xi, 16));
    const Vec high = _mm_or_si128(_mm_srli_epi32(_mm_add_epi32(xr, carry), 16),
                                  _mm_and_si128(_mm_add_epi32(xi, carry), high16));
    const auto part = [&](Vec pair) {
        return _mm_add_epi32(_mm_slli_epi32(_mm_madd_epi16(high, pair), 2),
                             _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(low, pair), half), kTwiddleShift));
    };
    xr = part(re_pair);
    xi = part(im_pair);
}

// The radix-4 butterfly of radix4_pass() on four points a, b, c, d (real
// parts at r, imaginary at i, in that order), before the twiddles.
[[gnu::always_inline]] inline void butterfly4(Vec (&r)[4], Vec (&i)[4])
{
    const Vec apcr = _mm_add_epi32(r[0], r[2]), apci = _mm_add_epi32(i[0], i[2]);
    const Vec amcr = _mm_sub_epi32(r[0], r[2]), amci = _mm_sub_epi32(i[0], i[2]);
    const Vec bpdr = _mm_add_epi32(r[1], r[3]), bpdi = _mm_add_epi32(i[1], i[3]);
    const Vec bmdr = _mm_sub_epi32(r[1], r[3]), bmdi = _mm_sub_epi32(i[1], i[3]);
    r[0] = _mm_add_epi32(apcr, bpdr), i[0] = _mm_add_epi32(apci, bpdi);
    r[1] = _mm_add_epi32(amcr, bmdi), i[1] = _mm_sub_epi32(amci, bmdr);
    r[2] = _mm_sub_epi32(apcr, bpdr), i[2] = _mm_sub_epi32(apci, bpdi);
    r[3] = _mm_sub_epi32(amcr, bmdi), i[3] = _mm_add_epi32(amci, bmdr);
}

// Rows of four to columns of four.
[[gnu::always_inline]] inline void transpose4(Vec (&v)[4])
{
    const Vec t0 = _mm_unpacklo_epi32(v[0], v[1]), t1 = _mm_unpacklo_epi32(v[2], v[3]);
    const Vec t2 = _mm_unpackhi_epi32(v[0], v[1]), t3 = _mm_unpackhi_epi32(v[2], v[3]);
    v[0] = _mm_unpacklo_epi64(t0, t1), v[1] = _mm_unpackhi_epi64(t0, t1);
    v[2] = _mm_unpacklo_epi64(t2, t3), v[3] = _mm_unpackhi_epi64(t2, t3);
}

// load_points() four points at a time. Most inputs are within the limit
// (every windowed sample is): the points are first taken as they are, and
// taken again held to the limit only when some sample is beyond it.
// The limit is applied in single precision: a float holds every value up to
// 2^24 exactly and any larger one still beyond the limit, and SSE2 has no
// 32-bit integer minimum.
[[gnu::always_inline]] inline void load_points4(const std::int32_t* __restrict in, std::int32_t* __restrict zr,
                                                std::int32_t* __restrict zi)
{
    const auto even = [](Vec a, Vec b) {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
    };
    const auto odd = [](Vec a, Vec b) {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
    };
    // x + limit is within [0, 2^19] for a sample within the limit: any bit
    // from 19 up (the sign too, for a sum that wraps) marks one beyond it
    // (or one at the upper limit itself, which holding leaves as it is).
    const Vec bias = _mm_set1_epi32(kInputLimit);
    Vec marks = _mm_setzero_si128();
    for (int n = 0; n < kHalf; n += 4) {
        const Vec a = load4(in + 2 * n), b = load4(in + 2 * n + 4);
        marks = _mm_or_si128(marks, _mm_or_si128(_mm_add_epi32(a, bias), _mm_add_epi32(b, bias)));
        store4(zr + n, even(a, b)), store4(zi + n, odd(a, b));
    }
    const Vec beyond = _mm_srli_epi32(marks, 19);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(beyond, _mm_setzero_si128())) == 0xffff) return;
    const __m128 top = _mm_set1_ps(static_cast<float>(kInputLimit));
    const __m128 bottom = _mm_set1_ps(-static_cast<float>(kInputLimit));
    const auto held = [&](const std::int32_t* p) {
        return _mm_cvttps_epi32(_mm_max_ps(_mm_min_ps(_mm_cvtepi32_ps(load4(p)), top), bottom));
    };
    for (int n = 0; n < kHalf; n += 4) {
        const Vec a = held(in + 2 * n), b = held(in + 2 * n + 4);
        store4(zr + n, even(a, b)), store4(zi + n, odd(a, b));
    }
}

// radix4_pass() four points at a time: along q where a transform has four or
// more (the twiddles are then one per p), along p in the first pass (one
// transform: four p's twiddles side by side, the outputs turned to columns).
template <int M, int S>
[[gnu::always_inline]] inline void radix4_pass4(const std::int32_t* __restrict xr, const std::int32_t* __restrict xi,
                                                std::int32_t* __restrict yr, std::int32_t* __restrict yi)
{
    if constexpr (S == 1) {
        for (int p = 0; p < M; p += 4) {
            Vec r[4], i[4];
            for (int j = 0; j < 4; ++j) r[j] = load4(xr + p + j * M), i[j] = load4(xi + p + j * M);
            butterfly4(r, i);
            for (int j = 1; j < 4; ++j) {
                const PairTwiddles& t = pass_pairs[static_cast<std::size_t>(j - 1)];
                rotate4(r[j], i[j], load4(t.re.data() + M + p), load4(t.im.data() + M + p));
            }
            transpose4(r);
            transpose4(i);
            for (int j = 0; j < 4; ++j) store4(yr + 4 * p + 4 * j, r[j]), store4(yi + 4 * p + 4 * j, i[j]);
        }
    } else {
        static_assert(2 * M <= kSpreadTwiddles);
        for (int p = 0; p < M; ++p) {
            const auto w = static_cast<std::size_t>(M + p);
            const auto pair = [w](int j, bool im) {
                const SpreadTwiddles& t = spread_pairs[static_cast<std::size_t>(j)];
                return load4((im ? t.im : t.re)[w].data());
            };
            for (int q = 0; q < S; q += 4) {
                const int a = q + S * p, y = q + S * 4 * p;
                Vec r[4], i[4];
                for (int j = 0; j < 4; ++j) r[j] = load4(xr + a + j * S * M), i[j] = load4(xi + a + j * S * M);
                butterfly4(r, i);
                // The twiddles at p = 0 are 1: rotate() leaves the points as they are.
                if (M > 1 && p > 0)
                    for (int j = 1; j < 4; ++j) rotate4(r[j], i[j], pair(j - 1, false), pair(j - 1, true));
                for (int j = 0; j < 4; ++j) store4(yr + y + j * S, r[j]), store4(yi + y + j * S, i[j]);
            }
        }
    }
}

// split_pair() for k .. k + 3 (and 1024 - k down to 1021 - k). The halving's
// rounding unit is added once to S (real) and T (imaginary), which appear
// with the same sign in both bins of a pair.
[[gnu::always_inline]] inline void split_pair4(const std::int32_t* __restrict zr, const std::int32_t* __restrict zi,
                                               std::int32_t* __restrict xr, std::int32_t* __restrict xi, int k,
                                               bool mirror)
{
    const int m = kHalf - k - 3;
    const Vec one = _mm_set1_epi32(1);
    const Vec ar = load4(zr + k), ai = load4(zi + k);
    const Vec br = reverse4(load4(zr + m)), nbi = reverse4(load4(zi + m));  // nbi = -B's imaginary part
    const Vec sr = _mm_add_epi32(_mm_add_epi32(ar, br), one), si = _mm_sub_epi32(ai, nbi);
    Vec tr = _mm_add_epi32(ai, nbi), ti = _mm_sub_epi32(br, ar);
    rotate4(tr, ti, load4(split_pairs.re.data() + k), load4(split_pairs.im.data() + k));
    ti = _mm_add_epi32(ti, one);
    // Bins k .. k + 3 and 1024 - k down to 1021 - k (stored reversed).
    const Vec kr = _mm_srai_epi32(_mm_add_epi32(sr, tr), 1), ki = _mm_srai_epi32(_mm_add_epi32(si, ti), 1);
    const Vec mr = _mm_srai_epi32(_mm_sub_epi32(sr, tr), 1), mi = _mm_srai_epi32(_mm_sub_epi32(ti, si), 1);
    store4(xr + k, kr), store4(xi + k, ki);
    store4(xr + m, reverse4(mr)), store4(xi + m, reverse4(mi));
    if (mirror) {
        const Vec zero = _mm_setzero_si128();
        store4(xr + FFT_POINTS - k - 3, reverse4(kr)), store4(xi + FFT_POINTS - k - 3, reverse4(_mm_sub_epi32(zero, ki)));
        store4(xr + FFT_POINTS - m - 3, mr), store4(xi + FFT_POINTS - m - 3, _mm_sub_epi32(zero, mi));
    }
}

std::int32_t portable_transform(const std::int32_t* __restrict in, std::int32_t* __restrict xr,
                                std::int32_t* __restrict xi, bool mirror)
{
    std::int32_t* __restrict zr = work_re.data();
    std::int32_t* __restrict zi = work_im.data();
    std::int32_t* __restrict tr = pass_re.data();
    std::int32_t* __restrict ti = pass_im.data();
    load_points4(in, zr, zi);
    radix4_pass4<256, 1>(zr, zi, tr, ti);
    radix4_pass4<64, 4>(tr, ti, zr, zi);
    radix4_pass4<16, 16>(zr, zi, tr, ti);
    radix4_pass4<4, 64>(tr, ti, zr, zi);
    radix4_pass4<1, 256>(zr, zi, tr, ti);
    for (int k = 1; k < 4; ++k) split_pair(tr, ti, xr, xi, k);
    if (mirror) mirror_bins(xr, xi, 1, 4), mirror_bins(xr, xi, kHalf - 3, kHalf);
    for (int k = 4; k < kHalf / 2; k += 4) split_pair4(tr, ti, xr, xi, k, mirror);
    return split_ends(tr, ti, xr, xi, mirror);
}

#ifdef FFT_NO_CLONES
std::int32_t chosen_transform(const std::int32_t* in, std::int32_t* xr, std::int32_t* xi, bool mirror)
{
    return portable_transform(in, xr, xi, mirror);
}
#else
[[gnu::target("default")]] std::int32_t chosen_transform(const std::int32_t* in, std::int32_t* xr, std::int32_t* xi,
                                                         bool mirror)
{
    return portable_transform(in, xr, xi, mirror);
}
[[gnu::target("avx2")]] std::int32_t chosen_transform(const std::int32_t* __restrict in, std::int32_t* __restrict xr,
                                                      std::int32_t* __restrict xi, bool mirror)
{
    return loop_transform(in, xr, xi, mirror);
}
[[gnu::target("avx512f")]] std::int32_t chosen_transform(const std::int32_t* __restrict in,
                                                         std::int32_t* __restrict xr, std::int32_t* __restrict xi,
                                                         bool mirror)
{
    return loop_transform(in, xr, xi, mirror);
}
#endif

// Bins 0..1023 into xr, xi (and with mirror 1025..2047); returns bin 1024.
std::int32_t real_transform(const std::int32_t* in, std::int32_t* xr, std::int32_t* xi, FftBuild build, bool mirror)
{
    return build == FftBuild::portable ? portable_transform(in, xr, xi, mirror)
                                       : chosen_transform(in, xr, xi, mirror);
}

}  // namespace

void Kfft_transform(const std::int32_t* in, std::int32_t* re, std::int32_t* im, FftBuild build)
{
    // A real input's spectrum is conjugate-symmetric: the transform writes
    // the upper half from the lower.
    re[FFT_BINS] = real_transform(in, re, im, build, true);
    im[FFT_BINS] = 0;
}

namespace {

std::array<double, FFT_BINS> bin_mag{};

// |bin| from its power; the bins are below 2^29.5, so the squares of their
// doubles carry the power to within a unit of its last place.
[[gnu::always_inline]] inline void magnitudes(const std::int32_t* __restrict re, const std::int32_t* __restrict im,
                                              double* __restrict mag)
{
    for (int i = 0; i < FFT_BINS; ++i) {
        const double r = re[i], m = im[i];
        mag[i] = std::sqrt(r * r + m * m);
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
    real_transform(in, fr.data(), fi.data(), build, false);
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
