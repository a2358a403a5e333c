// Cost of every measurement of both channels' displayed windows (the
// compute-all selection and the delays), with and without the texts of the
// eight slots the measurement page shows, on 4K and 40K frames, beside a plain
// one-pass reference over the same samples: min, max, sum and sum of squares,
// the mid-level crossings and the sum of squares over the period they give.
//
// The two are timed in turns inside one benchmark, so the ratio holds while
// the machine's speed changes. A turn measures each of two frames whose
// levels differ, so some texts change from frame to
// frame as on a live screen (a text is formatted again only when its value
// changes).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/measure_wave.h"
#include "tests/support/measure_record.h"

namespace {

struct Frame {
    std::vector<int16_t> ch1, ch2;
};

// A square of four periods with a little deterministic noise on both levels;
// CH2 the same a twentieth of the window later.
Frame frame(int n, int variant)
{
    Frame f{std::vector<int16_t>(static_cast<std::size_t>(n)), std::vector<int16_t>(static_cast<std::size_t>(n))};
    uint32_t rng = 12345u + 977u * static_cast<uint32_t>(variant);
    const int period = n / 4;
    const int level = 60 + variant;
    for (int i = 0; i < n; ++i) {
        rng = rng * 1103515245u + 12345u;
        const int noise = static_cast<int>((rng >> 16) % 5) - 2;
        const int late = (i + n - n / 20) % n;
        f.ch1[static_cast<std::size_t>(i)] = static_cast<int16_t>((i % period < period / 2 ? level : -level) + noise);
        f.ch2[static_cast<std::size_t>(i)] = static_cast<int16_t>((late % period < period / 2 ? level : -level) - noise);
    }
    return f;
}

// The eight slots of the measurement page.
constexpr std::array<std::array<int, 2>, 8> kSlots{{
    {MEAS_KIND_FREQ, 0},
    {MEAS_KIND_PERIOD, 0},
    {MEAS_KIND_PK_PK, 0},
    {MEAS_KIND_RMS, 0},
    {MEAS_KIND_RISE, 0},
    {MEAS_KIND_PDUTY, 0},
    {MEAS_KIND_MEAN, 1},
    {MEAS_KIND_FRR, 1},
}};

void setup_record()
{
    testsupport::measure_record_up();
    dso_group.setup.dispMenu.value = 1;
    for (std::size_t i = 0; i < kSlots.size(); ++i) {
        dso_group.setup.measureItem[i].item.value = kSlots[i][0];
        dso_group.setup.measureItem[i].src.value = kSlots[i][1];
    }
}

void firmware(const Frame& f, bool texts)
{
    const int n = static_cast<int>(f.ch1.size());
    Cal_AllMeasureData(f.ch1.data(), n, 0);
    Cal_AllMeasureData(f.ch2.data(), n, 1);
    Measure_CalcMsrParaDelay();
    if (!texts) return;
    char text[MEASURE_TEXT_SIZE];
    for (const auto& [kind, src] : kSlots) {
        Get_MenuMeasureWave(kind, text, src);
        benchmark::DoNotOptimize(text);
    }
}

// The straightforward computation: one pass per channel with the extremes
// and the sums, the crossings, then the period's sum of squares.
void reference_channel(const std::vector<int16_t>& s)
{
    const int n = static_cast<int>(s.size());
    int mn = s[0], mx = s[0];
    int64_t sum = 0, sq = 0;
    for (int16_t v : s) {
        mn = v < mn ? v : mn;
        mx = v > mx ? v : mx;
        sum += v;
        sq += int64_t{v} * v;
    }
    const int mid = (mn + mx) >> 1;
    int crossings[3] = {};
    int count = 0;
    int prev = s[0] - mid;
    for (int i = 0; i < n && count < 3; ++i) {
        const int d = s[static_cast<std::size_t>(i)] - mid;
        if (d >= -3 && d <= 3) continue;
        if ((d < 0) != (prev < 0)) crossings[count++] = i;
        prev = d;
    }
    int64_t cyc = 0;
    if (count == 3)
        for (int i = crossings[0]; i <= crossings[2]; ++i)
            cyc += int64_t{s[static_cast<std::size_t>(i)]} * s[static_cast<std::size_t>(i)];
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(sq);
    benchmark::DoNotOptimize(cyc);
    benchmark::DoNotOptimize(std::sqrt(static_cast<double>(sq) / n));
}

void reference(const Frame& f)
{
    reference_channel(f.ch1);
    reference_channel(f.ch2);
}

// Reported time: the firmware's, per frame; the reference's and the ratio as counters.
void BM_MeasureBesideReference(benchmark::State& state)
{
    setup_record();
    const int n = static_cast<int>(state.range(0));
    const bool texts = state.range(1) != 0;
    const std::array<Frame, 2> frames{frame(n, 0), frame(n, 1)};
    using Clock = std::chrono::steady_clock;
    constexpr int kTurn = 2;  // one of each frame
    Clock::duration fw{}, ref{};
    int64_t frameCount = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int k = 0; k < kTurn; ++k) firmware(frames[static_cast<std::size_t>(k & 1)], texts);
        const auto t1 = Clock::now();
        for (int k = 0; k < kTurn; ++k) reference(frames[static_cast<std::size_t>(k & 1)]);
        const auto t2 = Clock::now();
        fw += t1 - t0;
        ref += t2 - t1;
        frameCount += kTurn;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count() / kTurn);
    }
    const double fwUs = std::chrono::duration<double, std::micro>(fw).count() / static_cast<double>(frameCount);
    const double refUs = std::chrono::duration<double, std::micro>(ref).count() / static_cast<double>(frameCount);
    state.counters["firmware_us"] = fwUs;
    state.counters["reference_us"] = refUs;
    state.counters["ratio"] = fwUs / refUs;
    state.SetLabel(texts ? "both channels, delays, the eight slot texts" : "both channels, delays, no texts");
}
BENCHMARK(BM_MeasureBesideReference)
    ->ArgNames({"samples", "texts"})
    ->Args({4000, 1})
    ->Args({4000, 0})
    ->Args({40000, 1})
    ->Args({40000, 0})
    ->UseManualTime()
    ->MinTime(0.2)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
