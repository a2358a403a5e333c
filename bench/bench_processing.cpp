// Cost of the per-frame processing stages, each beside a straightforward
// double-precision version of the same computation in the same run:
// sin(x)/x interpolation (per output point), the 21-tap bandwidth filter (per
// sample) and averaging of one frame at 4 .. 128 frames (per frame).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "init/dso.h"
#include "opt/average_opt.h"
#include "opt/data_event.h"
#include "opt/filter_opt.h"
#include "opt/interpolate.h"
#include "opt/mem_manage.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"
#include "opt/wave_soft_event.h"

namespace {

constexpr int kPool = 4100;

// A noisy 50 MHz sine at 1 GSa/s: 20 samples a period.
std::vector<std::int16_t> sine(int n)
{
    std::vector<std::int16_t> s(static_cast<std::size_t>(n));
    std::uint32_t rng = 99;
    for (int i = 0; i < n; ++i) {
        rng = rng * 1103515245u + 12345u;
        const double noise = static_cast<double>((rng >> 16) % 7) - 3.0;
        s[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>(std::lround(80.0 * std::sin(2.0 * std::numbers::pi * i / 20.0) + noise));
    }
    return s;
}

double sinc(double x)
{
    if (x == 0.0) return 1.0;
    const double a = std::numbers::pi * x;
    return std::sin(a) / a;
}

// ---- sin(x)/x interpolation ------------------------------------------------------------

// One channel's outputs at step q (1/400 sample): 40 is 10 outputs a sample.
void BM_SincInterpolate(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int q = 40;
    const std::vector<std::int16_t> in = sine(n * q / 400 + 64);
    std::vector<std::int16_t> out(static_cast<std::size_t>(n));
    for (auto _ : state) {
        WData_Interpolate(out.data(), in.data() + 16, q, n, 123);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SincInterpolate)->Arg(640)->Arg(3200);

// A whole two-channel frame through the channel-set operation (mean removed
// and restored, reads kept inside the buffers), 768 output points a channel.
DsoSetup g_setup{};

// The pool of the shortest record.
void pool_up()
{
    link_data_event(&e_data);
    set_dso_address(&g_setup);
    RecallDefaultSetup_1();
    Store_Init();
    InitMem(kPool);
}

void BM_SincInterpolateFrame(benchmark::State& state)
{
    pool_up();
    link_interpolate_event(&e_wav_soft.interp);
    InterpParam p{.startSample = 1900, .startPhase = 77, .lead = 0, .outCount = 768, .winSamples = 77, .step = 40};
    e_wav_soft.interp.pParam = &p;
    const std::vector<std::int16_t> s = sine(kPool);
    ChsWave in{}, out{};
    for (int c = 0; c < 2; ++c) {
        in.ch[static_cast<std::size_t>(c)] = {RequestBuffFromMem(), 32};
        out.ch[static_cast<std::size_t>(c)] = {RequestBuffFromMem(), 0};
        std::memcpy(in.ch[static_cast<std::size_t>(c)].samples, s.data(), kPool * sizeof(std::int16_t));
    }
    for (auto _ : state) {
        WData_ChsInterpolate(&out, &in);
        benchmark::DoNotOptimize(out.ch[0].samples);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2 * p.outCount);
    ReturnChannelCNTBuffToMem(&in);
    ReturnChannelCNTBuffToMem(&out);
    e_wav_soft.interp.pParam = nullptr;
}
BENCHMARK(BM_SincInterpolateFrame);

// The reference: each output straight from its definition in double
// precision, the 30 sinc weights evaluated at its fractional position.
void BM_SincReferenceDouble(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int q = 40;
    const std::vector<std::int16_t> in = sine(n * q / 400 + 64);
    std::vector<std::int16_t> out(static_cast<std::size_t>(n));
    for (auto _ : state) {
        for (int j = 0; j < n; ++j) {
            const long pos = 123 + static_cast<long>(j) * q;
            const long i = 16 + pos / 400;
            const double f = static_cast<double>(pos % 400) / 400.0;
            double acc = 0.0;
            for (int k = -14; k <= 15; ++k) acc += in[static_cast<std::size_t>(i + k)] * sinc(f - k);
            out[static_cast<std::size_t>(j)] = static_cast<std::int16_t>(std::lround(acc));
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SincReferenceDouble)->Arg(640)->Arg(3200);

// ---- bandwidth filter ------------------------------------------------------------------

void BM_FilterKernel(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<std::int16_t> in = sine(n + 32);
    std::vector<std::int16_t> out(static_cast<std::size_t>(n));
    const std::int32_t* h = Filter_GetTaps(14)->data();
    for (auto _ : state) {
        do_filter(out.data(), in.data(), n, h);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FilterKernel)->Arg(3264)->Arg(40064);

// The reference: the same 21 taps as doubles, one convolution sum per output.
void BM_FilterReferenceDouble(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<std::int16_t> in = sine(n + 32);
    std::vector<std::int16_t> out(static_cast<std::size_t>(n));
    std::vector<double> h(g_filter_taps);
    for (int t = 0; t < g_filter_taps; ++t) h[static_cast<std::size_t>(t)] = (*Filter_GetTaps(14))[static_cast<std::size_t>(t)] / 32768.0;
    for (auto _ : state) {
        for (int j = 0; j < n; ++j) {
            double acc = 0.0;
            for (int t = 0; t < g_filter_taps; ++t) acc += in[static_cast<std::size_t>(j + t)] * h[static_cast<std::size_t>(t)];
            out[static_cast<std::size_t>(j)] = static_cast<std::int16_t>(std::lround(acc));
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FilterReferenceDouble)->Arg(3264)->Arg(40064);

// ---- averaging -------------------------------------------------------------------------

// Ids of the average counts 4, 8, ..., 128.
int avg_id(int frames)
{
    for (int i = 0; i < AVG_TIMES_CNT; ++i)
        if (AVG_TIMES_LIB[i] == frames) return i;
    return 0;
}

// One frame of a two-channel 4K record (window of 3200 samples) through the
// averaging step with the ring full; the frame's copy into its pool buffers
// is part of each step.
void BM_AverageFrame(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    pool_up();
    g_setup.acqAvgCnt.value = avg_id(frames);
    link_wave_average_event(&e_wav_soft.average);
    HorizDispWin win{};
    win.validHead = 400;
    win.validLength = 3200;
    e_wav_soft.average.pWindow = &win;
    Avg_AverageLogin();
    const std::vector<std::int16_t> s = sine(kPool);
    auto one = [&] {
        ChsWave f{};
        for (int c = 0; c < 2; ++c) {
            std::int16_t* b = RequestBuffFromMem();
            std::memcpy(b, s.data(), kPool * sizeof(std::int16_t));
            f.ch[static_cast<std::size_t>(c)] = {b, 32};
        }
        Avg_AvgArrayAddAndAvg(&f, &f);
        benchmark::DoNotOptimize(f.ch[0].samples);
        ReturnChannelCNTBuffToMem(&f);
    };
    for (int i = 0; i < frames; ++i) one();
    for (auto _ : state) one();
    state.SetItemsProcessed(state.iterations());
    Avg_AverageLogout();
    e_wav_soft.average.pWindow = nullptr;
}
BENCHMARK(BM_AverageFrame)->RangeMultiplier(2)->Range(4, 128);

// The reference: the mean of the last N frames recomputed per sample in
// double precision and rounded, for both channels.
void BM_AverageReferenceDouble(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    std::vector<std::vector<std::int16_t>> ring(static_cast<std::size_t>(frames), sine(kPool));
    std::vector<std::int16_t> out(kPool);
    int next = 0;
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c) {
            ring[static_cast<std::size_t>(next)][0] = static_cast<std::int16_t>(c);
            for (int k = 432; k < 432 + 3200; ++k) {
                double sum = 0.0;
                for (const auto& f : ring) sum += f[static_cast<std::size_t>(k)];
                out[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(std::lround(sum / frames));
            }
        }
        next = (next + 1) % frames;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AverageReferenceDouble)->RangeMultiplier(2)->Range(4, 128);

}  // namespace
