// Cost of every measurement of one channel's displayed window (the compute-all
// selection, the delays and the 33 value texts) on a 4K and a 40K frame,
// beside a plain one-pass reference (min, max, sum, sum of squares and
// mid-level crossings) over the same samples in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/measure_wave.h"
#include "tests/support/measure_record.h"

namespace {

// A square of four periods with a little deterministic noise on both levels.
std::vector<int16_t> frame(int n)
{
    std::vector<int16_t> s(static_cast<std::size_t>(n));
    uint32_t rng = 12345;
    const int period = n / 4;
    for (int i = 0; i < n; ++i) {
        rng = rng * 1103515245u + 12345u;
        const int noise = static_cast<int>((rng >> 16) % 5) - 2;
        s[static_cast<std::size_t>(i)] = static_cast<int16_t>((i % period < period / 2 ? 60 : -60) + noise);
    }
    return s;
}

void setup_record()
{
    testsupport::measure_record_up();
    dso_group.setup.dispMenu.value = 1;
}

void BM_MeasureAll(benchmark::State& state)
{
    setup_record();
    const int n = static_cast<int>(state.range(0));
    const std::vector<int16_t> s = frame(n);
    char text[MEASURE_TEXT_SIZE];
    for (auto _ : state) {
        Cal_AllMeasureData(s.data(), n, 0);
        Cal_AllMeasureData(s.data(), n, 1);
        Measure_CalcMsrParaDelay();
        for (int kind = MEAS_KIND_FREQ; kind < MEAS_KIND_CNT; ++kind) {
            Get_MenuMeasureWave(kind, text, 0);
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * 2 * n);
}
BENCHMARK(BM_MeasureAll)->Arg(4000)->Arg(40000);

// The straightforward reference: one pass per channel with the extremes, the
// sums and the crossings, then the same once more for the period's sums.
void BM_ReferenceOnePass(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<int16_t> s = frame(n);
    for (auto _ : state) {
        for (int ch = 0; ch < 2; ++ch) {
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
                for (int i = crossings[0]; i <= crossings[2]; ++i) cyc += int64_t{s[static_cast<std::size_t>(i)]} * s[static_cast<std::size_t>(i)];
            benchmark::DoNotOptimize(sum);
            benchmark::DoNotOptimize(sq);
            benchmark::DoNotOptimize(cyc);
            benchmark::DoNotOptimize(std::sqrt(static_cast<double>(sq) / n));
        }
    }
    state.SetItemsProcessed(state.iterations() * 2 * n);
}
BENCHMARK(BM_ReferenceOnePass)->Arg(4000)->Arg(40000);

}  // namespace
