// The 2048-point integer FFT of the math trace (window, transform and
// magnitudes, linear and dB) beside FFTW's 2048-point real-to-complex float
// transform of the same samples in the same run.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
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

// Both builds of the FFT run in the same process: the portable one (what a
// processor without AVX runs) and the one chosen for this processor.
FftBuild build_of(benchmark::State& state, int arg)
{
    return state.range(arg) != 0 ? FftBuild::portable : FftBuild::chosen;
}
const char* build_name(FftBuild build) { return build == FftBuild::portable ? "portable" : "chosen"; }

void BM_IntegerFft(benchmark::State& state)
{
    const bool db = state.range(0) != 0;
    const FftBuild build = build_of(state, 1);
    setup(db);
    const auto in = input();
    std::vector<std::int16_t> out(FFT_BINS);
    for (auto _ : state) {
        do_fft(out.data(), in.data(), FFT_WIN_HANNING, build);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(build_name(build)) + (db ? ", Hanning, dB" : ", Hanning, linear"));
}
BENCHMARK(BM_IntegerFft)->ArgsProduct({{0, 1}, {0, 1}});

// The transform alone (the windowed samples in hand).
void BM_IntegerFftTransform(benchmark::State& state)
{
    const FftBuild build = build_of(state, 0);
    const auto in = input();
    std::vector<std::int32_t> windowed(FFT_POINTS), re(FFT_POINTS), im(FFT_POINTS);
    window_opt(windowed.data(), in.data(), FFT_WIN_HANNING);
    for (auto _ : state) {
        Kfft_transform(windowed.data(), re.data(), im.data(), build);
        benchmark::DoNotOptimize(re.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(build_name(build));
}
BENCHMARK(BM_IntegerFftTransform)->Arg(0)->Arg(1);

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

// The figure of record: both builds' transforms and FFTW's, interleaved in
// blocks of 256 calls within every iteration, so that the ratios hold while
// the machine's speed drifts. Counters: microseconds per transform, and
// each build's time over FFTW's.
void BM_TransformsBesideFftw(benchmark::State& state)
{
    const auto in = input();
    std::vector<std::int32_t> windowed(FFT_POINTS), re(FFT_POINTS), im(FFT_POINTS);
    window_opt(windowed.data(), in.data(), FFT_WIN_HANNING);
    float* x = fftwf_alloc_real(FFT_POINTS);
    fftwf_complex* y = fftwf_alloc_complex(FFT_POINTS / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(FFT_POINTS, x, y, FFTW_ESTIMATE);
    constexpr int kBlock = 256;
    using Clock = std::chrono::steady_clock;
    const auto timed = [](auto&& f) {
        const auto t0 = Clock::now();
        for (int n = 0; n < kBlock; ++n) {
            f();
            benchmark::ClobberMemory();
        }
        return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    };
    double portable = 0, chosen = 0, fftw = 0;
    for (auto _ : state) {
        portable += timed([&] { Kfft_transform(windowed.data(), re.data(), im.data(), FftBuild::portable); });
        chosen += timed([&] { Kfft_transform(windowed.data(), re.data(), im.data(), FftBuild::chosen); });
        fftw += timed([&] {
            for (int i = 0; i < FFT_POINTS; ++i) x[i] = static_cast<float>(in[static_cast<std::size_t>(i)]);
            fftwf_execute(plan);
            benchmark::DoNotOptimize(y);
        });
    }
    const double calls = static_cast<double>(state.iterations()) * kBlock;
    state.counters["portable_us"] = portable / calls;
    state.counters["chosen_us"] = chosen / calls;
    state.counters["fftw_us"] = fftw / calls;
    state.counters["portable_x_fftw"] = portable / fftw;
    state.counters["chosen_x_fftw"] = chosen / fftw;
    fftwf_destroy_plan(plan);
    fftwf_free(y);
    fftwf_free(x);
}
BENCHMARK(BM_TransformsBesideFftw);

}  // namespace
