// Cost of the per-frame processing stages, each interleaved in the same run with
// a straightforward version of the same computation at the same precision:
// sin(x)/x interpolation from the same Q16 weights (per output point), the
// 21-tap bandwidth filter with the same Q15 taps (per sample), averaging of
// one frame at 4 .. 128 frames as plain integer running sums with a rounded
// shift (per frame) and the equivalent-time merge of 30 frames with the
// reciprocal of the point spacing (per merge).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "init/dso.h"
#include "opt/acq_equal_time.h"
#include "opt/average_opt.h"
#include "opt/data_event.h"
#include "opt/filter_opt.h"
#include "opt/interpolate.h"
#include "opt/mem_manage.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"
#include "opt/wave_soft_event.h"
#include "bench/interleaved.h"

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

// ---- sin(x)/x interpolation ------------------------------------------------------------

// Q16 to a sample, halves away from zero.
std::int16_t round_q16(std::int32_t a)
{
    return static_cast<std::int16_t>(a >= 0 ? (a + 0x8000) >> 16 : -((0x8000 - static_cast<std::int64_t>(a)) >> 16));
}

// One channel's outputs at step q (1/400 sample): 40 is 10 outputs a sample.
// The reference walks the same phases and takes each output as the plain sum
// of the 15 left and 15 right Q16 weights times their samples.
void BM_SincInterpolate(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int q = 40;
    const std::vector<std::int16_t> in = sine(n * q / 400 + 64);
    std::vector<std::int16_t> out(static_cast<std::size_t>(n)), ref(out.size());
    const InterpKernelTable& left = Interp_SaL();
    const InterpKernelTable& right = Interp_SaR();
    bench::interleave(
        state,
        [&] {
            WData_Interpolate(out.data(), in.data() + 16, q, n, 123);
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        },
        [&] {
            const std::int16_t* x = in.data() + 16;
            int i = 0, p = 123;
            for (int j = 0; j < n; ++j) {
                while (p >= INTERP_PHASES) ++i, p -= INTERP_PHASES;
                if (p == 0) {
                    ref[static_cast<std::size_t>(j)] = x[i];
                } else {
                    const auto& l = left[static_cast<std::size_t>(p)];
                    const auto& r = right[static_cast<std::size_t>(p)];
                    std::int32_t acc = 0;
                    for (int k = 0; k < INTERP_HALF_TAPS; ++k)
                        acc += x[i - k] * l[static_cast<std::size_t>(k)] + x[i + 1 + k] * r[static_cast<std::size_t>(k)];
                    ref[static_cast<std::size_t>(j)] = round_q16(acc);
                }
                p += q;
            }
            benchmark::DoNotOptimize(ref.data());
            benchmark::ClobberMemory();
        },
        16);
    if (out != ref) state.SkipWithError("the reference computes other outputs");
    state.counters["fw_ns_per_point"] = 1e3 * state.counters["fw_us"] / n;
    state.counters["ref_ns_per_point"] = 1e3 * state.counters["ref_us"] / n;
}
BENCHMARK(BM_SincInterpolate)->Arg(640)->Arg(3200)->UseManualTime()->MinTime(0.1);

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

// ---- bandwidth filter ------------------------------------------------------------------

// The reference: one convolution sum of the same Q15 taps per output in
// 32-bit integers, rounded as the filter rounds.
void BM_FilterKernel(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<std::int16_t> in = sine(n + 32);
    std::vector<std::int16_t> out(static_cast<std::size_t>(n)), ref(out.size());
    const std::int32_t* h = Filter_GetTaps(14)->data();
    bench::interleave(
        state,
        [&] {
            do_filter(out.data(), in.data(), n, h);
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        },
        [&] {
            for (int j = 0; j < n; ++j) {
                std::int32_t acc = 0;
                for (int t = 0; t < g_filter_taps; ++t) acc += in[static_cast<std::size_t>(j + t)] * h[t];
                ref[static_cast<std::size_t>(j)] =
                    static_cast<std::int16_t>(acc >= 0 ? (acc + 16384) >> 15 : -((16384 - acc) >> 15));
            }
            benchmark::DoNotOptimize(ref.data());
            benchmark::ClobberMemory();
        },
        8);
    if (out != ref) state.SkipWithError("the reference computes other outputs");
    state.counters["fw_ns_per_sample"] = 1e3 * state.counters["fw_us"] / n;
    state.counters["ref_ns_per_sample"] = 1e3 * state.counters["ref_us"] / n;
}
BENCHMARK(BM_FilterKernel)->Arg(3264)->Arg(40064)->UseManualTime()->MinTime(0.1);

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
// is part of each step. Frames cycle through three inputs, so the averages
// change. The reference does the same copies into a ring of frame buffers and
// keeps plain 32-bit running sums per sample (the new frame added, the oldest
// taken away in the same pass), each output the sum rounded and shifted by
// the count's power of two; it is checked to give the firmware's averages.
void BM_AverageFrame(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    pool_up();
    g_setup.acqAvgCnt.value = avg_id(frames);
    link_wave_average_event(&e_wav_soft.average);
    constexpr int kHead = 400, kLength = 3200, kStart = 32;
    HorizDispWin win{};
    win.validHead = kHead;
    win.validLength = kLength;
    e_wav_soft.average.pWindow = &win;
    Avg_AverageLogin();
    const std::vector<std::int16_t> s = sine(kPool);
    std::vector<std::vector<std::int16_t>> inputs(3, s);
    for (std::size_t v = 1; v < inputs.size(); ++v) std::rotate(inputs[v].begin(), inputs[v].begin() + 7 * static_cast<int>(v), inputs[v].end());
    std::size_t fwNext = 0, refNext = 0;
    std::vector<std::int16_t> fwOut[2];
    // The firmware's step; `keep`: its averages kept for the check.
    auto step = [&](bool keep) {
        const std::vector<std::int16_t>& in = inputs[fwNext++ % inputs.size()];
        ChsWave f{};
        for (int c = 0; c < 2; ++c) {
            std::int16_t* b = RequestBuffFromMem();
            std::memcpy(b, in.data(), kPool * sizeof(std::int16_t));
            f.ch[static_cast<std::size_t>(c)] = {b, kStart};
        }
        Avg_AvgArrayAddAndAvg(&f, &f);
        benchmark::DoNotOptimize(f.ch[0].samples);
        if (keep)
            for (int c = 0; c < 2; ++c) fwOut[c].assign(f.ch[static_cast<std::size_t>(c)].samples + kHead, f.ch[static_cast<std::size_t>(c)].samples + kHead + kLength);
        ReturnChannelCNTBuffToMem(&f);
    };
    // The reference's ring of both channels' frames and its sums, by window position.
    std::vector<std::vector<std::int16_t>> ring(static_cast<std::size_t>(2 * frames), std::vector<std::int16_t>(kPool));
    std::vector<std::int32_t> sums(2 * static_cast<std::size_t>(kPool));
    std::vector<std::int16_t> frame(kPool), out[2] = {std::vector<std::int16_t>(kPool), std::vector<std::int16_t>(kPool)};
    const int shift = std::countr_zero(static_cast<unsigned>(frames));
    int next = 0;
    auto reference = [&] {
        const std::vector<std::int16_t>& in = inputs[refNext++ % inputs.size()];
        const std::int32_t half = frames / 2;
        for (int c = 0; c < 2; ++c) {
            std::vector<std::int16_t>& oldest = ring[static_cast<std::size_t>(2 * next + c)];
            std::memcpy(frame.data(), in.data(), kPool * sizeof(std::int16_t));
            std::int32_t* sum = sums.data() + c * kPool;
            const std::int16_t* now = frame.data() + kStart;
            const std::int16_t* old = oldest.data() + kStart;
            std::int16_t* o = out[c].data();
            for (int k = kHead; k < kHead + kLength; ++k) {
                const std::int32_t v = sum[k] += now[k] - old[k];
                o[k] = static_cast<std::int16_t>(v >= 0 ? (v + half) >> shift : -((half - v) >> shift));
            }
            std::swap(frame, oldest);  // the ring keeps the new frame's buffer
            benchmark::DoNotOptimize(o);
        }
        next = (next + 1) % frames;
        benchmark::ClobberMemory();
    };
    for (int i = 0; i < frames; ++i) step(false), reference();
    bench::interleave(state, [&] { step(false); }, reference);
    step(true);
    reference();
    for (int c = 0; c < 2; ++c)
        if (!std::equal(fwOut[c].begin(), fwOut[c].end(), out[c].begin() + kHead))
            state.SkipWithError("the reference computes other averages");
    Avg_AverageLogout();
    e_wav_soft.average.pWindow = nullptr;
}
BENCHMARK(BM_AverageFrame)->RangeMultiplier(2)->Range(4, 128)->UseManualTime()->MinTime(0.1);

// ---- equivalent-time merge -------------------------------------------------------------

// The plain merge: each sample's output point is its distance times the
// reciprocal of the point spacing, rounded to the nearest.
bool merge_by_reciprocal(std::span<const EqualFrame> frames, const InterpParam& p, int bufLen, std::int16_t* out)
{
    static std::vector<std::int32_t> sum, hits;
    const int Q = p.step;
    if (out == nullptr || Q <= 0 || p.lead < 0 || p.lead >= bufLen || p.outCount <= 0) return false;
    const int N = std::min(p.outCount, bufLen - p.lead);
    const int M = std::min((INTERP_PHASES + Q - 1) / Q + 1, bufLen);
    const int total = N + 2 * M;
    sum.assign(static_cast<std::size_t>(total), 0);
    hits.assign(static_cast<std::size_t>(total), 0);
    const double pitch = static_cast<double>(Q) / INTERP_PHASES;
    const double perPitch = 1.0 / pitch;
    const double origin = p.startSample + static_cast<double>(p.startPhase) / INTERP_PHASES;
    bool any = false;
    for (const EqualFrame& f : frames) {
        if (f.samples == nullptr) continue;
        const double at0 = static_cast<double>(f.start) + f.shift + origin;
        const double first = std::ceil(at0 - (M + 0.5) * pitch);
        const double last = std::floor(at0 + (N + M - 0.5) * pitch);
        const int b0 = static_cast<int>(std::clamp(first, 1.0, static_cast<double>(bufLen)));
        const int b1 = static_cast<int>(std::clamp(last, 0.0, static_cast<double>(bufLen - 1)));
        for (int b = b0; b <= b1; ++b) {
            const auto j = static_cast<std::int64_t>(std::floor((b - at0) * perPitch + 0.5)) + M;
            if (j < 0 || j >= total) continue;
            sum[static_cast<std::size_t>(j)] += f.samples[b];
            ++hits[static_cast<std::size_t>(j)];
            if (j >= M && j < M + N) any = true;
        }
    }
    if (!any) return false;
    Acq_FillEqualPoints(sum, hits, M, std::span<std::int16_t>(out + p.lead, static_cast<std::size_t>(N)));
    return true;
}

// 30 frames of the sine, each at the place of a random TDC value at 1 GSa/s
// on the 125 MHz clock, merged into 640 points of a window at step q (20: 20
// points a sample; 100: 4).
void BM_EqualTimeMerge(benchmark::State& state)
{
    const int q = static_cast<int>(state.range(0));
    const std::vector<std::int16_t> s = sine(kPool);
    std::mt19937 rng(30);
    std::vector<EqualFrame> frames;
    for (int k = 0; k < 30; ++k)
        frames.push_back({s.data(), 32, Acq_EqualFrameShift(static_cast<int>(rng() % TDC_STEPS), 1000, 8000, std::nullopt)});
    const InterpParam p{.startSample = 1900, .startPhase = 77, .lead = 0, .outCount = 640, .winSamples = 640 * q / 400, .step = q};
    std::vector<std::int16_t> out(kPool), ref(kPool);
    bench::interleave(
        state,
        [&] {
            benchmark::DoNotOptimize(Acq_MergeFramesByOffset(frames, p, kPool, out.data()));
            benchmark::ClobberMemory();
        },
        [&] {
            benchmark::DoNotOptimize(merge_by_reciprocal(frames, p, kPool, ref.data()));
            benchmark::ClobberMemory();
        },
        8);
    if (out != ref) state.SkipWithError("the reference computes other outputs");
}
BENCHMARK(BM_EqualTimeMerge)->Arg(20)->Arg(100)->UseManualTime()->MinTime(0.1);

}  // namespace
