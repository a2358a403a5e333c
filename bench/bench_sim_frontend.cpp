// Cost of the simulated ADC: one channel's codes for a frame, from a snapshot
// of the programmed front end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "board/sim_fpga.h"
#include "board/sim_frontend.h"

namespace {

void BM_ChannelAdcCodes(benchmark::State& state)
{
    board::sim_fpga_reset();
    board::SimFpga& fpga = board::sim_fpga();
    board::SimFrontEnd frontEnd;
    fpga.write(64, 0x0086);
    frontEnd.on_register65(0x0200 | 12);
    fpga.write(36, 29520);
    // Taken once, after the register writes and before the loop, so the timed part holds only the
    // conversions.
    const board::ChannelSnapshot snap = frontEnd.snapshot(fpga, 0);
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> out(n);
    std::uint64_t rng = 1;
    double t0 = 0.0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = board::channel_adc_code(snap, static_cast<int>(i & 7), t0 + static_cast<double>(i) * 1e-8, rng);
        // Starts the next frame 1 ms later, so that iterations don't repeat the same instants.
        t0 += 1e-3;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ChannelAdcCodes)->Arg(4096)->Arg(1 << 20);

// Times the step that BM_ChannelAdcCodes keeps out of its loop, here with no register written
// after the reset.
void BM_FrontEndSnapshot(benchmark::State& state)
{
    board::sim_fpga_reset();
    board::SimFpga& fpga = board::sim_fpga();
    board::SimFrontEnd frontEnd;
    for (auto _ : state) benchmark::DoNotOptimize(frontEnd.snapshot(fpga, 0));
}
BENCHMARK(BM_FrontEndSnapshot);

}  // namespace
