// The display pass per frame (single and dual view, 4K and 40K frames, benign
// traces and full-height swings), interleaved in the same run with a
// straightforward reference of the same work (bench/reference_draw.h). Each iteration draws the next of four frames whose
// traces differ, so rows change from pass to pass as on a live screen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "bench/interleaved.h"
#include "bench/reference_draw.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_line_draw.h"

namespace {

bench::Screen g_fb;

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

// The firmware's pass and the reference in alternating blocks; the dual view
// is set beside the same single-window reference.
void BM_DisplayPass(benchmark::State& state)
{
    const bool dual = state.range(0) != 0;
    const int n = static_cast<int>(state.range(1));
    const bool swing = state.range(2) != 0;
    setup_display(dual, n);
    std::vector<Frame> f = make_frames(n, swing);
    bench::ReferenceDraw ref;
    std::size_t i = 0, j = 0;
    bench::interleave(
        state,
        [&] {
            const DispFrames frames{&f[i].stack, nullptr, nullptr};
            WDisp_WaveDisp(&frames);
            benchmark::DoNotOptimize(g_fb.data());
            benchmark::ClobberMemory();
            i = (i + 1) % f.size();
        },
        [&] {
            ref.draw(f[j].ch1, f[j].ch2);
            j = (j + 1) % f.size();
        });
}
BENCHMARK(BM_DisplayPass)
    ->ArgNames({"dual", "samples", "swing"})
    ->Args({0, 4000, 0})
    ->Args({1, 4000, 0})
    ->Args({0, 40000, 0})
    ->Args({1, 40000, 0})
    ->Args({0, 4000, 1})
    ->Args({1, 4000, 1})
    ->UseManualTime()
    ->MinTime(0.1)
    ->Unit(benchmark::kMicrosecond);


// The chunk-row marks of one trace (each 32-column chunk's first and last
// buffer row added to the per-row masks), as the traces and the kept batches
// take them, beside the plain loop over the rows of every chunk: for a sine of
// 2 and 7 periods over the single window's 640 columns, and columns of the
// whole height.
void BM_ChunkRowMarks(benchmark::State& state)
{
    const double periods = static_cast<double>(state.range(0));
    constexpr int kChunks = 20;
    std::array<int, WAVE_ROW_CHUNKS> top{}, bottom{};
    for (int c = 0; c < kChunks; ++c) {
        int lo = WAVE_MAIN_ROWS, hi = -1;
        for (int x = 32 * c; x < 32 * c + 33; ++x) {
            const int y = periods > 0.0 ? static_cast<int>(std::lround(220 - 200 * std::sin(2 * M_PI * periods * x / 640)))
                                        : (x & 1 ? 10 : 430);
            lo = std::min(lo, y), hi = std::max(hi, y);
        }
        top[static_cast<std::size_t>(c)] = lo, bottom[static_cast<std::size_t>(c)] = hi;
    }
    std::array<WaveRowChunks, WAVE_MAIN_ROWS> fw{}, ref{};
    bench::interleave(
        state,
        [&] {
            WBuff_MarkChunkRows(fw.data(), top.data(), bottom.data(), kChunks);
            benchmark::DoNotOptimize(fw.data());
            benchmark::ClobberMemory();
        },
        [&] {
            for (int c = 0; c < kChunks; ++c)
                for (int y = top[static_cast<std::size_t>(c)]; y <= bottom[static_cast<std::size_t>(c)]; ++y)
                    ref[static_cast<std::size_t>(y)] |= WaveRowChunks{1} << c;
            benchmark::DoNotOptimize(ref.data());
            benchmark::ClobberMemory();
        },
        64);
    if (fw != ref) state.SkipWithError("the marks differ from the plain loop's");
}
BENCHMARK(BM_ChunkRowMarks)->ArgName("periods")->Arg(2)->Arg(7)->Arg(0)->UseManualTime()->MinTime(0.05)->Unit(benchmark::kNanosecond);


// One trace's joined column ranges written into the display buffer as the line
// mode hands them over, beside the plain loop writing each column's rows a
// byte at a time into a buffer of the same pitch: a sine of 2 and 7 periods
// (about 100 data rows high) over the single window's 639 joined columns, and
// swings of the whole height.
void BM_TraceColumns(benchmark::State& state)
{
    const double periods = static_cast<double>(state.range(0));
    setup_display(false, 4000);
    std::vector<std::int16_t> low(639), high(639);
    int prevLo = 0, prevHi = 0;
    for (int x = 0; x < 640; ++x) {
        int lo = 1000, hi = -1000;
        for (int k = 0; k < 6; ++k) {
            const double s = std::sin(2 * M_PI * periods * (6 * x + k) / 3840.0);
            const int v = periods < 100 ? static_cast<int>(std::lround(100 * s)) : ((x + k) & 1 ? 120 : -120);
            lo = std::min(lo, v), hi = std::max(hi, v);
        }
        if (x > 0) {
            // Joined to the column before, as the line mode joins them.
            if (hi < prevLo) hi = prevLo - 1;
            if (lo > prevHi) lo = prevHi + 1;
            low[static_cast<std::size_t>(x - 1)] = static_cast<std::int16_t>(lo);
            high[static_cast<std::size_t>(x - 1)] = static_cast<std::int16_t>(hi);
        }
        prevLo = lo, prevHi = hi;
    }
    constexpr std::uint8_t kColour = 35;
    std::uint8_t* const buf = GetWaveAreaDispBufAddress();
    std::vector<std::uint8_t> plain(static_cast<std::size_t>(WAVE_BUF_PITCH) * WAVE_MAIN_ROWS);
    auto firmware = [&] {
        WaveColumnRanges ranges(0, WIN_KIND_SINGLE, 0, kColour);
        ranges.draw_columns(1, low.data(), high.data(), 639);
        benchmark::DoNotOptimize(buf);
        benchmark::ClobberMemory();
    };
    auto reference = [&] {
        for (int x = 1; x < 640; ++x) {
            const auto u = static_cast<std::size_t>(x - 1);
            const int top = std::clamp(110 - high[u], 5, 215), bottom = std::clamp(110 - low[u], 5, 215);
            for (int y = 2 * top - 1; y <= 2 * bottom; ++y) plain[static_cast<std::size_t>(y * WAVE_BUF_PITCH + x)] = kColour;
        }
        benchmark::DoNotOptimize(plain.data());
        benchmark::ClobberMemory();
    };
    bench::interleave(state, firmware, reference, 16);
    std::memset(buf, 0, plain.size());
    std::fill(plain.begin(), plain.end(), std::uint8_t{0});
    firmware();
    reference();
    if (!std::equal(plain.begin(), plain.end(), buf)) state.SkipWithError("the pixels differ from the plain loop's");
}
BENCHMARK(BM_TraceColumns)->ArgName("periods")->Arg(2)->Arg(7)->Arg(1000)->UseManualTime()->MinTime(0.1)->Unit(benchmark::kMicrosecond);

}  // namespace
