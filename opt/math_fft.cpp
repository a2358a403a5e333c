#include "opt/math_fft.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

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

// Rounding by 10 bits, halves away from zero: for a negative value the
// arithmetic shift of v + 511 is the same as -((512 - v) >> 10).
inline std::int64_t r10(std::int64_t v) { return (v + 512 + (v >> 63)) >> 10; }

std::int16_t saturate16(std::int64_t v)
{
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return static_cast<std::int16_t>(v);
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
    for (int n = 0; n < FFT_POINTS; ++n) {
        const std::int32_t p = std::int32_t{in[n]} * (*table)[static_cast<std::size_t>(n)];
        const auto scaled = static_cast<std::int64_t>(static_cast<float>(p) * gain);
        out[n] = static_cast<std::int32_t>(r10(scaled));
    }
    return 0;
}

void Kfft_transform(const std::int32_t* in, std::int32_t* re, std::int32_t* im)
{
    for (int i = 0; i < FFT_POINTS; ++i) {
        re[i] = in[fft_addr_chg[static_cast<std::size_t>(i)]];
        im[i] = 0;
    }
    for (int i = 0; i < FFT_POINTS; i += 2) {
        const std::int32_t t = re[i];
        re[i] = re[i + 1] + t;
        re[i + 1] = t - re[i + 1];
    }
    // Products and sums in 64 bits: a full-scale input through a high-gain
    // window takes them past 32 bits; the bins themselves stay within 32.
    // One twiddle at a time over all its butterflies; twiddle 0 (1024, 0,
    // 1024) passes the point through exactly, so its butterflies only add.
    for (int s = 2; s <= FFT_BINS; s <<= 1) {
        const int k = FFT_BINS / s;
        for (int g = 0; g < FFT_POINTS; g += 2 * s) {
            const int q = g + s;
            const std::int32_t xr = re[q], xi = im[q], pr = re[g], pi = im[g];
            re[q] = pr - xr;
            im[q] = pi - xi;
            re[g] = pr + xr;
            im[g] = pi + xi;
        }
        for (int j = 1; j < s; ++j) {
            const auto w = static_cast<std::size_t>(k * j);
            const std::int64_t tpr = fft_pr[w], tpi = fft_pi[w], tpa = fft_pr_add_pi[w];
            for (int p = j; p < FFT_POINTS; p += 2 * s) {
                const int q = p + s;
                const std::int64_t xr = re[q], xi = im[q];
                const std::int64_t a = r10(tpr * xr);
                const std::int64_t b = r10(tpi * xi);
                const std::int64_t c = r10((xr + xi) * tpa);
                const std::int64_t tr = a - b, ti = c - a - b;
                const std::int64_t pr = re[p], pi = im[p];
                re[q] = static_cast<std::int32_t>(pr - tr);
                im[q] = static_cast<std::int32_t>(pi - ti);
                re[p] = static_cast<std::int32_t>(pr + tr);
                im[p] = static_cast<std::int32_t>(pi + ti);
            }
        }
    }
}

void Kfft(std::int16_t* out, const std::int32_t* in)
{
    Kfft_transform(in, fr.data(), fi.data());
    for (int i = 0; i < FFT_BINS; ++i) {
        const std::int64_t r = fr[static_cast<std::size_t>(i)], m = fi[static_cast<std::size_t>(i)];
        const double mag = std::sqrt(static_cast<double>(r * r + m * m));
        // Past the 16-bit range the point is held at its end, not wrapped.
        out[i] = saturate16(static_cast<std::int64_t>(mag / 1024.0 * 0.707));
    }
}

void Kfft_db(std::int16_t* out, const std::int32_t* in)
{
    Kfft_transform(in, fr.data(), fi.data());
    for (int i = 0; i < FFT_BINS; ++i) {
        const std::int64_t r = fr[static_cast<std::size_t>(i)], m = fi[static_cast<std::size_t>(i)];
        auto v = static_cast<std::int64_t>(std::sqrt(static_cast<double>(r * r + m * m)));
        std::size_t n = 0;
        while (v > 1024) {
            v >>= 1;
            ++n;
        }
        if (v == 0) v = 1;
        n = std::min(n, arr_lg2n.size() - 1);
        const double db = ((arr_lgn[static_cast<std::size_t>(v - 1)] - 3.2) + arr_lg2n[n]) - arr_lgn[24];
        out[i] = saturate16(static_cast<std::int64_t>(db * 20.0 * 25.0));
    }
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
