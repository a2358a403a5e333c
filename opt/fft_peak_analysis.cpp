/*
 * Turns a block of samples into a spectrum and refines its strongest bin.
 * GetWaveSpectrumExtremeVal pads 16-bit samples to a power of two and passes them to
 * SpectrumAnalyse, which runs the in-place transform, scales the bins, finds the peak and then
 * corrects it from its ratio to the right-hand bin. The work buffers and the window and reordering
 * tables are shared by the whole file, and the tables are reused between calls, so two analyses
 * must not overlap.
 */
#include "opt/fft_peak_analysis.h"

#include <cmath>
#include <cstddef>

namespace {

constexpr double kPi = 3.1415926535;
constexpr double kDegPerRad = 57.29577951471995;
constexpr std::array<double, 5> win_modify_factor{1.0, 0.632121, 0.5, 0.54, 0.416643};
constexpr double kGaussC = 4.9348022002625855 / 9;

// The key thread is the only caller (one channel after the other).
std::array<double, SPECTRUM_POINTS_MAX> sample_data{}, fft_re{}, fft_im{}, reverse_tmp_buf{}, win_tab{};
std::array<int, SPECTRUM_POINTS_MAX> reverse_tab{};
// The size and window the tables were last built for. The zero sizes match no valid n, so the
// first transform builds both tables.
int win_width = 0;
int win_type = 2;
int num_fft = 0;

bool known_window(int w) { return w >= SPECTRUM_WIN_RECT && w <= SPECTRUM_WIN_GAUSS; }

void cal_win_fun(int n, int type)
{
    if (!known_window(type)) return;
    const int h = n / 2;
    for (int i = 0; i < h; ++i) {
        double w = 1.0;
        switch (type) {
        case SPECTRUM_WIN_HANNING: w = 0.5 - 0.5 * std::cos(i * kPi / h); break;
        case SPECTRUM_WIN_HAMMING: w = 0.54 - 0.46 * std::cos(i * kPi / h); break;
        case SPECTRUM_WIN_GAUSS: {
            const double x = 3.0 * i / h;
            w = std::exp(-0.5 * x * x);
            break;
        }
        default: break;
        }
        win_tab[static_cast<std::size_t>(i)] = w;
    }
    // The second half mirrors the first: with n = 8, entry 4 copies entry 3 and entry 7 copies
    // entry 0.
    for (int i = 0; i < h; ++i) win_tab[static_cast<std::size_t>(h + i)] = win_tab[static_cast<std::size_t>(h - 1 - i)];
}

// Builds the bit-reversed order by doubling: each pass copies the part already filled and adds the
// next lower bit. For n = 8 the table grows from 0 to 0 4, then 0 4 2 6, then 0 4 2 6 1 5 3 7.
void cal_rev_tab(int n)
{
    reverse_tab[0] = 0;
    for (int b = n / 2, c = 1; b > 0; b /= 2, c *= 2)
        for (int i = 0; i < c; ++i) reverse_tab[static_cast<std::size_t>(c + i)] = reverse_tab[static_cast<std::size_t>(i)] + b;
}

void win_opt(double* x, int n)
{
    for (int i = 0; i < n; ++i) x[i] *= win_tab[static_cast<std::size_t>(i)];
}

// Reordering goes through a scratch buffer because writing straight into x would overwrite values
// still to be read.
void reverse_opt(double* x, int n)
{
    for (int i = 0; i < n; ++i) reverse_tmp_buf[static_cast<std::size_t>(i)] = x[reverse_tab[static_cast<std::size_t>(i)]];
    for (int i = 0; i < n; ++i) x[i] = reverse_tmp_buf[static_cast<std::size_t>(i)];
}

// Radix-2 butterflies in place: the input must already be in bit-reversed order, and the output
// comes out in natural order, unscaled. s is the distance between the two halves of a butterfly
// and g the twiddle step, with s * g = n / 2; for n = 8 the passes use s = 1, 2, 4 and g = 4, 2,
// 1.
void fft_buff_cal_opt(double* re, double* im, int n)
{
    const double dw = -6.283185307 / n;
    for (int g = n / 2; g >= 1; g /= 2) {
        const int s = (n / 2) / g;
        for (int j = 0; j < s; ++j) {
            const double angle = j * g * dw;
            const double c = std::cos(angle), sn = std::sin(angle);
            for (int p = j; p < n; p += 2 * s) {
                const int q = p + s;
                const double tr = re[q] * c - im[q] * sn;
                const double ti = re[q] * sn + im[q] * c;
                // The q half is written first because both results need the old value at p.
                re[q] = re[p] - tr;
                im[q] = im[p] - ti;
                re[p] += tr;
                im[p] += ti;
            }
        }
    }
}

// The floor meets the formula, since 10 * log10(1e-30) is -300, and it keeps zero power away from
// the logarithm.
double level_of(double power) { return power > 1e-30 ? 10.0 * std::log10(power) : -300.0; }
double phase_of(double re, double im)
{
    // When both parts are practically zero the angle would be rounding noise, so it is reported as
    // 0.
    return (std::abs(re) < 1e-8 && std::abs(im) < 1e-8) ? 0.0 : std::atan2(im, re) * kDegPerRad;
}

SpectrumBin bin_at(const double* re, const double* im, int i, int n, double f)
{
    // Outside the spectrum (left of bin 0, or past its half): an empty group.
    if (i < 0 || i >= n / 2) return SpectrumBin{};
    const double r = re[i] * f, m = im[i] * f;
    const double p = r * r + m * m;
    return {std::sqrt(p), p, level_of(p), phase_of(r, m)};
}

void cal_spectrum(const double* re, const double* im, int n, double f, double* amp, double* power, double* level,
              double* phase, SpectrumPeakResult* result)
{
    int peak = 0;
    double best = 0.0;
    for (int i = 0; i < n / 2; ++i) {
        const double r = re[i] * f, m = im[i] * f;
        const double p = r * r + m * m;
        if (amp != nullptr) amp[i] = std::sqrt(p);
        if (power != nullptr) power[i] = p;
        if (level != nullptr) level[i] = level_of(p);
        if (phase != nullptr) phase[i] = phase_of(r, m);
        // Bin 0, the constant part, can't become the peak, and the first of equal bins wins. If
        // the other bins hold no power, peak stays 0 and the result describes bin 0.
        if (i >= 1 && p > best) {
            best = p;
            peak = i;
        }
    }
    result->left = bin_at(re, im, peak - 1, n, f);
    result->peak = bin_at(re, im, peak, n, f);
    result->right = bin_at(re, im, peak + 1, n, f);
    result->peakIndex = result->peakIndex2 = peak;
}

}  // namespace

// Rounds up to a power of two, at least 32: 17 gives 32, 33 gives 64 and 2000 gives 2048. The
// upper limit on count also keeps the result within the static buffers.
int ModifySpectrumCalDotsNum(int count)
{
    if (count < 17 || count > SPECTRUM_POINTS_MAX) return -1;
    int n = 32;
    while (n < count) n *= 2;
    return n;
}

void GetWaveSpectrumExtremeVal(const std::int16_t* samples, int count, SpectrumPeakResult* result)
{
    if (samples == nullptr || result == nullptr || count <= 0 || count > SPECTRUM_POINTS_MAX) return;
    const int n = ModifySpectrumCalDotsNum(count);
    if (n < 0) return;
    for (int i = 0; i < count; ++i) sample_data[static_cast<std::size_t>(i)] = samples[i];
    // The points up to the analysis size are zeros, not the last analysis's samples.
    for (int i = count; i < n; ++i) sample_data[static_cast<std::size_t>(i)] = 0.0;
    SpectrumAnalyse(sample_data.data(), n, SPECTRUM_WIN_HANNING, 1, SPECTRUM_AMP_RMS, nullptr, nullptr, nullptr, nullptr, result);
}

void DoBase2FFT(double* re, double* im, int n, int window)
{
    if (n != win_width || window != win_type) {
        cal_win_fun(n, window);
        win_width = n;
        win_type = window;
    }
    if (n != num_fft) {
        cal_rev_tab(n);
        num_fft = n;
    }
    // The window table is in time order, so it has to be applied before the samples are reordered.
    win_opt(re, n);
    win_opt(im, n);
    reverse_opt(re, n);
    reverse_opt(im, n);
    fft_buff_cal_opt(re, im, n);
}

// Scale from raw transform output to amplitude. A sine splits evenly between the two halves of the
// spectrum, hence 2 / n for its peak value and 2 / sqrt(2) = 1.4142 over n for rms. An unknown
// ampKind returns 1.0, without the division by n.
double cal_spectrum_factor(int n, int window, int ampKind, int correct)
{
    double f = 1.0;
    switch (ampKind) {
    case SPECTRUM_AMP_RAW: f = 1.0; break;
    case SPECTRUM_AMP_PEAK: f = 2.0; break;
    case SPECTRUM_AMP_RMS: f = 1.4142135623730951; break;
    default: return 1.0;
    }
    f /= n;
    if (correct && known_window(window)) f /= win_modify_factor[static_cast<std::size_t>(window)];
    return f;
}

// Hamming has no simple closed form here, so the Hanning solution is the first guess and eight
// rounds correct it by the factor g. The 6.75 is 0.54 / 0.08, from the window's own coefficients.
// With r = 1 the guess is e = -0.5, g is 1, and the result stays at 0.5.
double cal_spectrum_param_modify_val_hamm(double r)
{
    if (std::abs(r + 1) < 1e-10) return 1e10;
    double e = (r - 2) / (r + 1);
    for (int i = 0; i < 8; ++i) {
        const double g = (e * e - 6.75) / ((e + 1) * (e + 1) - 6.75);
        e = (r - 2 * g) / (r + g);
    }
    return -e;
}

double cal_spectrum_param_modify_val(double a1, double a2, int window)
{
    // Keeps the ratio finite when the right-hand bin is empty, as it is for a peak in the last
    // bin.
    if (std::abs(a2) < 1e-10) a2 = 1e-10;
    double r = a1 / a2;
    auto u_of = [](double v) { return std::abs(v) < 1e-10 ? 1e-10 : v; };
    switch (window) {
    case SPECTRUM_WIN_RECT: return -(1.0 / u_of(r + 1));
    case SPECTRUM_WIN_HANNING: return -((2 - r) / u_of(r + 1));
    case SPECTRUM_WIN_HAMMING: return cal_spectrum_param_modify_val_hamm(r);
    case SPECTRUM_WIN_GAUSS:
        if (r < 1e-10) r = 1e-10;
        return -(0.5 * (1 - std::log(r) / kGaussC));
    default: return 0.0;
    }
}

double cal_spectrum_amp_modify_val(double a1, double a2, double offset, int window)
{
    double a = a1, x0 = offset;
    if (std::abs(a1) < std::abs(a2)) {
        a = a2;
        x0 = offset - 1;
    }
    double whole = 0.0;
    double frac = std::modf(x0, &whole);
    // At a whole x the sine below is zero or nearly so. Moving x by 1e-8 avoids 0 / 0 and gives f
    // close to 1 at x = 0.
    if (std::abs(frac) < 1e-8) frac = 1e-8;
    const double x = whole + frac;
    const double f = kPi * x / std::sin(kPi * x);
    double out = a;
    switch (window) {
    case SPECTRUM_WIN_RECT: out = a * f; break;
    case SPECTRUM_WIN_HANNING: out = 2 * a * f * (1 - x * x); break;
    case SPECTRUM_WIN_HAMMING: out = a * f * (1 - x * x) / (0.54 - 0.08 * x * x); break;
    case SPECTRUM_WIN_GAUSS: out = std::exp(kGaussC * x * x) * a / (2.5066282745951782 / 6); break;
    default: break;
    }
    return std::abs(out);
}

int CorrectSpectrumParamByRate(double a1, double a2, int window, double* offset, double* amplitude)
{
    // Refused before anything is written, so the caller's offset and amplitude keep their values.
    if (!known_window(window) || offset == nullptr || amplitude == nullptr) return -1;
    *offset = cal_spectrum_param_modify_val(a1, a2, window);
    *amplitude = cal_spectrum_amp_modify_val(a1, a2, *offset, window);
    return 0;
}

// The samples are copied because the transform overwrites its input. Only the peak group is
// refined at the end; the left and right groups and the per-bin arrays keep the plain bin values.
// With an unsuitable n, which must be a power of two, the result is left untouched.
void SpectrumAnalyse(const double* samples, int n, int window, int correct, int ampKind, double* amp, double* power,
                 double* level, double* phase, SpectrumPeakResult* result)
{
    if (samples == nullptr || result == nullptr || n < 2 || n > SPECTRUM_POINTS_MAX || (n & (n - 1)) != 0) return;
    for (int i = 0; i < n; ++i) {
        fft_re[static_cast<std::size_t>(i)] = samples[i];
        fft_im[static_cast<std::size_t>(i)] = 0.0;
    }
    DoBase2FFT(fft_re.data(), fft_im.data(), n, window);
    const double f = cal_spectrum_factor(n, window, ampKind, correct);
    cal_spectrum(fft_re.data(), fft_im.data(), n, f, amp, power, level, phase, result);
    double d = 0.0, a = result->peak.amplitude;
    if (CorrectSpectrumParamByRate(result->peak.amplitude, result->right.amplitude, window, &d, &a) != 0) return;
    result->peak.amplitude = a;
    result->peak.power = a * a;
    result->peak.levelDb = a > 0.0 ? 20.0 * std::log10(a) : -300.0;
    // The window's centre lies about half a record after the first sample, so one bin of offset
    // amounts to 180 degrees; an offset of -0.5 turns the phase by -90.
    double ph = result->peak.phaseDeg + d * 180.0;
    if (ph > 179.0) ph -= 360.0;
    result->peak.phaseDeg = ph;
}
