// The 2048-point integer FFT of the math trace (window, transform and
// magnitudes, linear and dB) beside FFTW's 2048-point real-to-complex float
// transform of the same samples in the same run.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "init/dso.h"
#include "opt/math_fft.h"
#include "opt/save_recall.h"

namespace {

// A noisy sine of 100 points amplitude, 37.4 periods in the record.
std::vector<std::int16_t> input()
{
    std::vector<std::int16_t> s(FFT_POINTS);
    std::uint32_t rng = 7;
    for (int i = 0; i < FFT_POINTS; ++i) {
        rng = rng * 1103515245u + 12345u;
        const double noise = static_cast<double>((rng >> 16) % 5) - 2.0;
        s[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
            std::lround(100.0 * std::sin(2.0 * std::numbers::pi * 37.4 * i / FFT_POINTS) + noise));
    }
    return s;
}

DsoSetup& setup(bool db)
{
    static DsoSetup d{};
    set_dso_address(&d);
    RecallDefaultSetup_1();
    d.mathFftBase.value = db ? 1 : 0;
    return d;
}

void BM_IntegerFft(benchmark::State& state)
{
    setup(state.range(0) != 0);
    const auto in = input();
    std::vector<std::int16_t> out(FFT_BINS);
    for (auto _ : state) {
        do_fft(out.data(), in.data(), FFT_WIN_HANNING);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) != 0 ? "Hanning, dB" : "Hanning, linear");
}
BENCHMARK(BM_IntegerFft)->Arg(0)->Arg(1);

// The transform alone (the windowed samples in hand).
void BM_IntegerFftTransform(benchmark::State& state)
{
    const auto in = input();
    std::vector<std::int32_t> windowed(FFT_POINTS), re(FFT_POINTS), im(FFT_POINTS);
    window_opt(windowed.data(), in.data(), FFT_WIN_HANNING);
    for (auto _ : state) {
        Kfft_transform(windowed.data(), re.data(), im.data());
        benchmark::DoNotOptimize(re.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_IntegerFftTransform);

// The reference: FFTW's real-to-complex float transform, planned once
// (FFTW_ESTIMATE), then the magnitudes of the 1024 bins.
void BM_FftwRealToComplexFloat(benchmark::State& state)
{
    const auto in = input();
    float* x = fftwf_alloc_real(FFT_POINTS);
    fftwf_complex* y = fftwf_alloc_complex(FFT_POINTS / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(FFT_POINTS, x, y, FFTW_ESTIMATE);
    std::vector<float> mag(FFT_BINS);
    for (auto _ : state) {
        for (int i = 0; i < FFT_POINTS; ++i) x[i] = static_cast<float>(in[static_cast<std::size_t>(i)]);
        fftwf_execute(plan);
        if (state.range(0) != 0)
            for (int i = 0; i < FFT_BINS; ++i) mag[static_cast<std::size_t>(i)] = std::sqrt(y[i][0] * y[i][0] + y[i][1] * y[i][1]);
        benchmark::DoNotOptimize(y);
        benchmark::DoNotOptimize(mag.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) != 0 ? "with magnitudes" : "transform only");
    fftwf_destroy_plan(plan);
    fftwf_free(y);
    fftwf_free(x);
}
BENCHMARK(BM_FftwRealToComplexFloat)->Arg(0)->Arg(1);

}  // namespace
