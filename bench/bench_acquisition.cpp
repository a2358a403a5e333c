// The acquisition step (FPGA status poll, frame readout in the current format,
// snapshot and window, push, and the display thread's return of the buffers)
// at the 4K and 40K depths with one and two channels, and the whole road from
// the FIFO to the frame buffer (acquisition step and display pass), each
// interleaved in the same run with a straightforward reference of the same
// work: the same number of port words per channel converted into samples in
// one plain pass (and, for the road, the words of the very samples the
// firmware drew, drawn over its window by the display pass's reference,
// bench/reference_draw.h). The simulated board makes each frame (the signal
// at every sample) between the timed calls: the figures are the firmware's
// work alone, with two clock reads per call and no timer pauses. The sample
// conversion after the FIFO block read is measured on its own beside a
// straightforward contiguous pass over the same port words.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/interleaved.h"
#include "bench/reference_draw.h"
#include "board/board_root.h"
#include "board/devices.h"
#include "board/sim_acquisition.h"
#include "board/sim_fpga.h"
#include "board/sim_trigger.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/autocheck_param.h"
#include "opt/calculation_dac_volt.h"
#include "opt/device_event.h"
#include "opt/fpga_event.h"
#include "opt/horiz_position.h"
#include "opt/io_event.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_flags.h"
#include "opt/kernel_wiring.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_disp_event.h"
#include "tests/support/acq_tables.h"
#include "tests/support/bench_board.h"

namespace {

DsoSetup g_setup{};

// The window's divisions at the 4K depth and the sines' peaks (volts) that
// keep both channels' traces inside the screen.
constexpr double kWindowDivs = 16.0;
constexpr double kTraceVolts[2] = {0.4, 0.3};

struct Board {
    testsupport::BenchBoard base;  // first: up before, down after the rest
    Board(int depth, bool twoChannels)
    {
        testsupport::acq_tables_up(g_setup);
        g_setup.acqStoreDepth.value = depth;
        g_setup.ch[1].disp.value = twoChannels ? 1 : 0;
        g_setup.horizTb.value = g_setup.horizWinTb.value = 11;  // 8 us/div: no read delay
        Kernel_ResetFlags();
        link_dev_event(&e_dev);
        InitHardWareIo(0, 0);
        Kernel_InitCalculationManageParam(0, 0);
        InitFpgaRunParam(0, 0);  // both channels' offset and gain DACs
        InitAcqWaveEvent();
        InitSyncEvent();
        InitHorizPositionEvent();
        Acq_InitAcqParam();
        RunSyncAcqParam();
        board::sim_acquisition().set_record_samples(Store_GetAcqDepthLib() + ACQ_FIFO_EXTRA);
        EnableAutoAcq();
        board::sim_fpga().set_signal(0, board::SimFpga::default_signal(0));
        board::sim_fpga().set_signal(1, board::SimFpga::default_signal(1));
    }
    // The display pass draws into a frame buffer of its own.
    void attach_display()
    {
        link_disp_wave_event(&e_wav_disp);
        InitLcdAreaParam();
        WDisp_InitWaveDispParam();
        WDisp_ResetState();
        e_wav_disp.fbAddr = fb.data();
        draw = true;
    }
    // The board stores the next frame: the clock moves on until it has.
    bool board_frame()
    {
        bool stored = false;
        for (int i = 0; i < 100000 && !stored; ++i) {
            now += 1e-3;  // about one trigger period of the default 1 kHz signal per poll
            board::sim_trigger().set_time(now);
            stored = (board::fpga_read(Dev_GetFpgaAddr(), board::fpga_reg::kStatus) & FPGA_STAT_STORED) != 0;
        }
        return stored;
    }
    // The firmware's share of one frame: the step pushes it; the display
    // thread's share (the pass when attached, then returning the buffers) follows.
    bool step()
    {
        if (DoAutoAcq() != 1) return false;
        LockMultRamMutex();
        if (draw) {
            WDisp_ThreadPass(&dso_group.cable.acqStack);
            note_drawn();
        }
        PopAndReturnAllBuf(dso_group.cable.acqStack);
        UnlockMultRamMutex();
        return true;
    }
    // Where the frame just drawn lies: its buffers stay as they are in the
    // pool until the next step, which copy_drawn() reads untimed before it.
    void note_drawn()
    {
        const MultFrames* stack = dso_group.cable.acqStack;
        for (int c = 0; c < 2; ++c)
            drawn[c] = stack != nullptr && stack->used > 0 ? stack->frames[static_cast<std::size_t>(c)][0] : ChWave{};
        window = g_dispWindows.mainData;
    }
    ChWave drawn[2]{};
    DispWinPos window{};

    double now = 0.0;
    bool draw = false;
    bench::Screen fb;
};

// The reference's frame: the port words of each channel (two samples a
// word) converted into samples, and drawn when the road is measured. For the
// road the words are those of the samples the firmware drew (copied untimed
// after its step), so both sides draw the same traces.
struct ReferenceFrame {
    std::vector<std::uint16_t> words[2];
    std::vector<std::int16_t> samples[2];
    DispWinPos window{0, 0};
    bench::ReferenceDraw draw;
    ReferenceFrame(std::size_t perChannel)
    {
        for (int c = 0; c < 2; ++c) {
            words[c].resize(perChannel / 2);
            for (std::size_t i = 0; i < words[c].size(); ++i) {
                const auto lo = static_cast<std::uint8_t>(128 + 90 * std::sin(static_cast<double>(2 * i) * 0.01 + c));
                const auto hi = static_cast<std::uint8_t>(128 + 90 * std::sin(static_cast<double>(2 * i + 1) * 0.01 + c));
                words[c][i] = static_cast<std::uint16_t>(lo | (hi << 8));
            }
            samples[c].resize(perChannel);
        }
    }
    // The words of the frame the firmware drew; false when a sample lies
    // outside a port byte's range or the window outside the frame.
    bool take(const Board& b, int channels)
    {
        window = b.window;
        const auto n = samples[0].size();
        if (window.start < 0 || window.length < bench::ReferenceDraw::cols ||
            static_cast<std::size_t>(window.start) + static_cast<std::size_t>(window.length) > n)
            return false;
        for (int c = 0; c < channels; ++c) {
            const ChWave& w = b.drawn[c];
            if (w.samples == nullptr) return false;
            const std::int16_t* s = w.samples + w.start;
            for (std::size_t i = 0; i < words[c].size(); ++i) {
                const int lo = s[2 * i] + 128, hi = s[2 * i + 1] + 128;
                if (lo < 0 || lo > 255 || hi < 0 || hi > 255) return false;
                words[c][i] = static_cast<std::uint16_t>(lo | (hi << 8));
            }
        }
        return true;
    }
    void convert(int channels)
    {
        for (int c = 0; c < channels; ++c) {
            const std::uint16_t* w = words[c].data();
            std::int16_t* o = samples[c].data();
            for (std::size_t i = 0; i < words[c].size(); ++i) {
                o[2 * i] = static_cast<std::int16_t>((w[i] & 0xFF) - 128);
                o[2 * i + 1] = static_cast<std::int16_t>((w[i] >> 8) - 128);
            }
        }
        benchmark::DoNotOptimize(samples[0].data());
        benchmark::ClobberMemory();
    }
    std::span<const std::int16_t> shown(int c) const
    {
        return std::span<const std::int16_t>(samples[c]).subspan(static_cast<std::size_t>(window.start),
                                                                 static_cast<std::size_t>(window.length));
    }
    void convert_and_draw(int channels)
    {
        convert(channels);
        draw.draw(shown(0), channels == 2 ? shown(1) : std::span<const std::int16_t>());
    }
};

// Sines of `periods` periods in the 4K window (8 us/div) on both channels
// (the second a little faster), about 100 and 75 rows of the 105 above and
// below the centre; 0: the board's default signals.
void set_traces(double periods)
{
    for (unsigned c = 0; c < 2; ++c) {
        if (periods <= 0.0) {
            board::sim_fpga().set_signal(c, board::SimFpga::default_signal(c));
            continue;
        }
        const double hz = periods / (kWindowDivs * 8e-6) * (c == 0 ? 1.0 : 1.13);
        board::sim_fpga().set_signal(c, board::SignalSource{.shape = board::SignalShape::sine, .frequency_hz = hz,
                                                            .amplitude_v = kTraceVolts[c], .offset_v = 0.0, .duty = 0.5,
                                                            .noise_v = 0.0});
    }
}

void run_frames(benchmark::State& state, bool draw, double periods = 0.0)
{
    const int depth = static_cast<int>(state.range(0));
    const bool two = state.range(1) == 2;
    const int channels = two ? 2 : 1;
    Board b(depth, two);
    set_traces(periods);
    ReferenceFrame ref(depth == 0 ? 4064u : 40064u);
    bool ok = true;
    if (draw) {
        b.attach_display();
        // The firmware's first frames, drawn untimed, give the reference its samples.
        for (int i = 0; i < 4 && ok; ++i) ok = b.board_frame() && b.step();
        ok = ok && ref.take(b, channels);
    }
    bench::interleave_prepared(
        state, [&] { ok = ok && b.step(); },
        [&] {
            if (draw) ref.convert_and_draw(channels);
            else ref.convert(channels);
        },
        [&] {
            if (draw) ok = ok && ref.take(b, channels);
            ok = ok && b.board_frame();
        });
    if (!ok) state.SkipWithError("no frame stored, or the drawn samples do not fit the port words");
    state.SetLabel(std::string(depth == 0 ? "4K" : "40K") + (two ? " two channels" : " one channel") +
                   (periods > 0.0 ? " sines" : ""));
}
void BM_AcquisitionStep(benchmark::State& state)
{
    run_frames(state, false);
}
BENCHMARK(BM_AcquisitionStep)->Args({0, 1})->Args({0, 2})->Args({2, 1})->Args({2, 2})->UseManualTime()->Iterations(150)->Unit(benchmark::kMicrosecond);

void BM_AcquireAndDraw(benchmark::State& state)
{
    run_frames(state, true);
}
BENCHMARK(BM_AcquireAndDraw)->Args({0, 1})->Args({0, 2})->Args({2, 1})->Args({2, 2})->UseManualTime()->Iterations(150)->Unit(benchmark::kMicrosecond);

// The 4K two-channel road with sines of 2 (benign) and 7 (busy) periods in
// the window, and of 1000 (every column a full swing of the trace).
void BM_AcquireAndDrawSines(benchmark::State& state)
{
    run_frames(state, true, static_cast<double>(state.range(2)));
}
BENCHMARK(BM_AcquireAndDrawSines)
    ->ArgNames({"depth", "channels", "periods"})
    ->Args({0, 2, 2})
    ->Args({0, 2, 7})
    ->Args({0, 2, 1000})
    ->UseManualTime()
    ->Iterations(150)
    ->Unit(benchmark::kMicrosecond);

// Port words of a sine on every byte.
std::vector<std::uint16_t> sine_words(std::size_t n, double phase)
{
    std::vector<std::uint16_t> w(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto lo = static_cast<std::uint8_t>(128 + 90 * std::sin(static_cast<double>(2 * i) * 0.01 + phase));
        const auto hi = static_cast<std::uint8_t>(128 + 90 * std::sin(static_cast<double>(2 * i + 1) * 0.01 + phase));
        w[i] = static_cast<std::uint16_t>(lo | (hi << 8));
    }
    return w;
}

// The conversion of one channel after the block read: the divided-clock
// layout (four samples a loop from both bytes of two ports, each with its
// lane's offset), `loops` loops; the reference takes the same words into the
// same samples in one contiguous pass with one fixed offset.
void BM_ConvertChannel(benchmark::State& state)
{
    const auto loops = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint16_t> a = sine_words(loops, 0.0), b = sine_words(loops, 1.0);
    std::vector<std::int16_t> out(4 * loops), ref(4 * loops);
    const std::array<AcqLaneSource, 4> src{{{a.data(), 8, -127, nullptr},
                                             {b.data(), 0, -128, nullptr},
                                             {b.data(), 8, -126, nullptr},
                                             {a.data(), 0, -129, nullptr}}};
    bench::interleave(
        state,
        [&] {
            Acq_ConvertLanes(out.data(), src, static_cast<int>(loops));
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        },
        [&] {
            std::int16_t* o = ref.data();
            for (std::size_t i = 0; i < loops; ++i) {
                o[4 * i] = static_cast<std::int16_t>((a[i] >> 8) - 128);
                o[4 * i + 1] = static_cast<std::int16_t>((b[i] & 0xFF) - 128);
                o[4 * i + 2] = static_cast<std::int16_t>((b[i] >> 8) - 128);
                o[4 * i + 3] = static_cast<std::int16_t>((a[i] & 0xFF) - 128);
            }
            benchmark::DoNotOptimize(ref.data());
            benchmark::ClobberMemory();
        },
        16);
    state.counters["fw_ps_per_sample"] = 1e6 * state.counters["fw_us"] / (4.0 * static_cast<double>(loops));
    state.counters["ref_ps_per_sample"] = 1e6 * state.counters["ref_us"] / (4.0 * static_cast<double>(loops));
}
BENCHMARK(BM_ConvertChannel)->Arg(1016)->Arg(10016)->Arg(500000)->UseManualTime()->MinTime(0.1);

}  // namespace
