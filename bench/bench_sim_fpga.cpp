// Cost of the register path through the device layer and the software FPGA.
#include <benchmark/benchmark.h>

#include <vector>

#include "board/sim_fpga.h"
#include "opt/device_event.h"
#include "opt/fpga_event.h"

namespace {

struct Window {
    Window()
    {
        board::sim_fpga_reset();
        board::sim_fpga_install();
        open_fpga_device();
        link_fpga_event(&e_fpga);
    }
    ~Window()
    {
        close_fpga_device();
        board::unregister_device("/dev/dso-fpga");
    }
};

void BM_RegisterRead(benchmark::State& state)
{
    Window w;
    board::sim_fpga().set_read_register(FPGA_RD_TDC, 0x15);
    for (auto _ : state) benchmark::DoNotOptimize(Fpga_ReadTdc());
}
BENCHMARK(BM_RegisterRead);

void BM_StatusRead(benchmark::State& state)
{
    Window w;
    int flag = 0;
    for (auto _ : state) benchmark::DoNotOptimize(ReadFpgaStoreSign(&flag));
}
BENCHMARK(BM_StatusRead);

void BM_ShadowMaskWrite(benchmark::State& state)
{
    Window w;
    std::uint16_t v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(write_mask_param(0, v & 7, 7));
        ++v;
    }
}
BENCHMARK(BM_ShadowMaskWrite);

// One port of a frame read as a block, per 16-bit word.
void BM_FifoBlockRead(benchmark::State& state)
{
    Window w;
    const auto words = static_cast<std::size_t>(state.range(0));
    // Refill for many frames at once, so the pause costs little per frame.
    constexpr std::size_t kFramesPerFill = 64;
    const std::vector<std::uint16_t> frames(words * kFramesPerFill, 0x8080);
    std::vector<std::uint16_t> dst(words);
    board::SimFpga& fpga = board::sim_fpga();
    std::size_t left = 0;
    for (auto _ : state) {
        if (left == 0) {
            state.PauseTiming();
            fpga.fifo_clear();
            fpga.fifo_push(0, frames);
            left = kFramesPerFill;
            state.ResumeTiming();
        }
        --left;
        board::fpga_read_block(Dev_GetFpgaAddr(), 0, dst.data(), words);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * words));
}
BENCHMARK(BM_FifoBlockRead)->Arg(1016)->Arg(8192);

}  // namespace
