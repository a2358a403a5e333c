// The display pass per frame (single and dual view, 4K and 40K frames, benign
// traces and full-height swings), beside a straightforward reference of the
// same work in the same run: the band's rows refilled from a background image,
// per-column min/max joined to the previous column, a vertical run per column
// drawn a byte per row in a buffer of the padded row pitch, and the rows copied
// into the frame buffer. Each iteration draws the next of four frames whose
// traces differ, so rows change from pass to pass as on a live screen.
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

constexpr int kFrames = 4;

// Benign: a slow sine. Swing: every column spans the whole height.
Frame make_frame(int n, bool swing, int variant)
{
    Frame f;
    f.ch1.resize(static_cast<std::size_t>(n));
    f.ch2.resize(static_cast<std::size_t>(n));
    const double phase = 0.4 * variant;
    const int a = 100 + 10 * variant;
    for (int i = 0; i < n; ++i) {
        const double s = std::sin(2 * M_PI * 2.0 * i / n + phase);
        f.ch1[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(swing ? ((i & 1) ? a : -a) : std::lround(50 * s) + 40);
        f.ch2[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(swing ? ((i & 1) ? -a : a) : std::lround(30 * s) - 50);
    }
    f.stack.capacity = MULT_FRAMES_MAX;
    f.stack.used = 1;
    f.stack.frames[0][0] = ChWave{f.ch1.data(), 0};
    f.stack.frames[1][0] = ChWave{f.ch2.data(), 0};
    return f;
}

std::vector<Frame> make_frames(int n, bool swing)
{
    std::vector<Frame> frames;
    frames.reserve(kFrames);
    for (int v = 0; v < kFrames; ++v) frames.push_back(make_frame(n, swing, v));
    // The stacks point into the vectors, which moved into place: point again.
    for (Frame& f : frames) {
        f.stack.frames[0][0] = ChWave{f.ch1.data(), 0};
        f.stack.frames[1][0] = ChWave{f.ch2.data(), 0};
    }
    return frames;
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
    std::vector<Frame> f = make_frames(n, swing);
    std::size_t i = 0;
    for (auto _ : state) {
        const DispFrames frames{&f[i].stack, nullptr, nullptr};
        WDisp_WaveDisp(&frames);
        benchmark::DoNotOptimize(g_fb.data());
        i = (i + 1) % f.size();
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

// The reference: the same single-window work drawn the plain way, in a
// buffer of the firmware's padded row pitch.
void BM_ReferenceDraw(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const bool swing = state.range(1) != 0;
    std::vector<Frame> f = make_frames(n, swing);
    constexpr int pitch = WAVE_BUF_PITCH, width = 641;
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(pitch) * 441), background(buf.size());
    // A dotted graticule in the background image.
    for (int y = 10; y <= 430; ++y)
        for (int x = 0; x < width; ++x)
            if ((y % 50 == 20 && x % 8 == 0) || (x % 40 == 0 && y % 10 == 0) || y == 220 || x == 320)
                background[static_cast<std::size_t>(y * pitch + x)] = 125;
    const int cols = 640, per = n / cols;
    std::size_t i = 0;
    for (auto _ : state) {
        for (int r = 10; r <= 430; ++r)
            std::memcpy(buf.data() + r * pitch, background.data() + r * pitch, width);
        for (const auto* ch : {&f[i].ch1, &f[i].ch2}) {
            int prevLo = 0, prevHi = 0;
            for (int x = 0; x < cols; ++x) {
                const auto* s = ch->data() + x * per;
                const auto [mn, mx] = std::minmax_element(s, s + per);
                int lo = *mn, hi = *mx;
                // Joined to the previous column so that the trace has no gaps.
                if (x > 0) {
                    if (hi < prevLo) hi = prevLo - 1;
                    if (lo > prevHi) lo = prevHi + 1;
                }
                prevLo = lo, prevHi = hi;
                const int top = std::clamp(110 - hi, 5, 215), bottom = std::clamp(110 - lo, 5, 215);
                for (int y = 2 * top - 1; y <= 2 * bottom; ++y) buf[static_cast<std::size_t>(y * pitch + x)] = 35;
            }
        }
        for (int r = 10; r <= 430; ++r)
            std::memcpy(g_fb.data() + (28 + r - 10) * 800 + 15, buf.data() + r * pitch, width);
        benchmark::DoNotOptimize(g_fb.data());
        i = (i + 1) % f.size();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReferenceDraw)->ArgNames({"samples", "swing"})->Args({4000, 0})->Args({40000, 0})->Args({4000, 1});

}  // namespace
