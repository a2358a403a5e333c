// The display pass per frame (single and dual view, 4K and 40K frames, benign
// traces and full-height swings), beside a straightforward reference in the
// same run: a 1024-stride buffer, per-column min/max, a vertical run per column
// and a row copy into the frame buffer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_disp_event.h"

namespace {

std::vector<std::uint8_t> g_fb(800 * 480);

struct Frame {
    std::vector<std::int16_t> ch1, ch2;
    MultFrames stack{};
};

// Benign: a slow sine. Swing: every column spans the whole height.
Frame make_frame(int n, bool swing)
{
    Frame f;
    f.ch1.resize(static_cast<std::size_t>(n));
    f.ch2.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double s = std::sin(2 * M_PI * 2.0 * i / n);
        f.ch1[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(swing ? ((i & 1) ? 100 : -100) : std::lround(50 * s) + 40);
        f.ch2[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(swing ? ((i & 1) ? -100 : 100) : std::lround(30 * s) - 50);
    }
    f.stack.capacity = MULT_FRAMES_MAX;
    f.stack.used = 1;
    f.stack.frames[0][0] = ChWave{f.ch1.data(), 0};
    f.stack.frames[1][0] = ChWave{f.ch2.data(), 0};
    return f;
}

void setup_display(bool dual, int n)
{
    set_dso_address(&dso_group.setup);
    DsoSetup& d = dso_group.setup;
    d.dispMenu.value = 1;
    d.waveArea.gridBright.value = 5;
    d.waveArea.areaItem0.value = 1;
    d.waveArea.chColor.value = 12;
    d.mulWin.value = dual ? 1 : 0;
    d.horizTb.value = 10;
    link_disp_wave_event(&e_wav_disp);
    InitLcdAreaParam();
    WDisp_InitWaveDispParam();
    WDisp_ResetState();
    e_wav_disp.fbAddr = g_fb.data();
    g_dispWindows.mainDisp = g_dispWindows.mainData = {0, n};
    g_dispWindows.winBDisp = g_dispWindows.winBData = {n / 4, n / 4};
}

void BM_DisplayPass(benchmark::State& state)
{
    const bool dual = state.range(0) != 0;
    const int n = static_cast<int>(state.range(1));
    const bool swing = state.range(2) != 0;
    setup_display(dual, n);
    Frame f = make_frame(n, swing);
    const DispFrames frames{&f.stack, nullptr, nullptr};
    for (auto _ : state) {
        WDisp_WaveDisp(&frames);
        benchmark::DoNotOptimize(g_fb.data());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DisplayPass)
    ->ArgNames({"dual", "samples", "swing"})
    ->Args({0, 4000, 0})
    ->Args({1, 4000, 0})
    ->Args({0, 40000, 0})
    ->Args({1, 40000, 0})
    ->Args({0, 4000, 1})
    ->Args({1, 4000, 1});

// The reference: the same single-window work drawn the plain way.
void BM_ReferenceDraw(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const bool swing = state.range(1) != 0;
    Frame f = make_frame(n, swing);
    std::vector<std::uint8_t> buf(1024 * 441);
    const int cols = 640, per = n / cols;
    for (auto _ : state) {
        std::memset(buf.data(), 0, buf.size());
        for (const auto* ch : {&f.ch1, &f.ch2}) {
            for (int x = 0; x < cols; ++x) {
                const auto* s = ch->data() + x * per;
                const auto [lo, hi] = std::minmax_element(s, s + per);
                const int top = std::clamp(110 - *hi, 5, 215), bottom = std::clamp(110 - *lo, 5, 215);
                for (int y = 2 * top - 1; y <= 2 * bottom; ++y) buf[static_cast<std::size_t>(y * 1024 + x)] = 35;
            }
        }
        for (int r = 10; r <= 430; ++r)
            std::memcpy(g_fb.data() + (28 + r - 10) * 800 + 15, buf.data() + r * 1024, 641);
        benchmark::DoNotOptimize(g_fb.data());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReferenceDraw)->ArgNames({"samples", "swing"})->Args({4000, 0})->Args({40000, 0})->Args({4000, 1});

}  // namespace
