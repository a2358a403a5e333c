// A 2M-point frame: the large-store readout (external RAM and FIFO parts,
// conversion) and every measurement of the record, interleaved in the same
// run with a straightforward reference: the same port words converted into
// samples in one contiguous pass, then one statistics pass written so that the
// compiler vectorises it (min, max, sum, sum of squares, mid-level crossings).
// The counters also give the resident memory beside the sample-buffer pool at
// the 2M record length.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/interleaved.h"
#include "board/board_root.h"
#include "board/devices.h"
#include "board/sim_acquisition.h"
#include "board/sim_fpga.h"
#include "board/sim_trigger.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/acq_large_store.h"
#include "opt/calculation_dac_volt.h"
#include "opt/device_event.h"
#include "opt/fpga_event.h"
#include "opt/i2c.h"
#include "opt/io_event.h"
#include "opt/kernel_flags.h"
#include "opt/kernel_wiring.h"
#include "opt/measure_wave.h"
#include "opt/mem_manage.h"
#include "opt/store_depth.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"
#include "tests/support/acq_tables.h"
#include "tests/support/bench_board.h"

namespace {

constexpr std::size_t kFifoLoops = 2046;

double resident_mb()
{
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            in >> kb;
            return kb / 1024.0;
        }
        std::getline(in, key);
    }
    return 0;
}

// Port words of a sine, one code a byte.
std::uint16_t word_at(std::size_t i)
{
    const auto a = static_cast<std::uint8_t>(128 + 90 * std::sin(static_cast<double>(2 * i) * 0.01));
    const auto b = static_cast<std::uint8_t>(128 + 90 * std::sin(static_cast<double>(2 * i + 1) * 0.01));
    return static_cast<std::uint16_t>(a | (b << 8));
}

struct Board2M {
    testsupport::BenchBoard base;  // first: up before, down after the rest
    Board2M()
    {
        testsupport::acq_tables_up(setup);
        I2c_SetHardwareVersionItem(7, "3");  // the larger external RAM
        setup.acqStoreDepth.max = 5;
        setup.acqStoreDepth.value = STORE_DEPTH_2M;
        setup.ch[1].disp.value = 0;
        setup.horizTb.value = setup.horizWinTb.value = 18;  // 2 ms/div: the divided clock
        Kernel_ResetFlags();
        link_dev_event(&e_dev);
        InitHardWareIo(0, 0);
        Kernel_InitCalculationManageParam(0, 0);
        InitAcqWaveEvent();
        InitSyncEvent();
        Store_Init();
        Init_MemoryManage();
        RunSyncAcqParam();
        Init_MeasureWave();
        board::SimFpga& f = board::sim_fpga();
        f.ext_ram_resize(0x80000);
        std::vector<std::uint16_t> ram(0x80000);
        for (std::size_t i = 0; i < ram.size(); ++i) ram[i] = word_at(i);
        f.ext_ram_write(0, ram, ram);
        f.set_read_register(65, 0x0000);
        f.set_read_register(66, 0x0007);  // the write count after the RAM's end
        for (std::size_t i = 0; i < kFifoLoops; ++i) fifo[i] = word_at(i + 7);
        ch1.assign(static_cast<std::size_t>(GetSingleMemSize()), 0);
    }
    void refill()
    {
        board::SimFpga& f = board::sim_fpga();
        f.fifo_clear();
        for (unsigned p = 0; p < 4; ++p) f.fifo_push(p, fifo);
        f.set_read_register(6, static_cast<std::uint16_t>(kFifoLoops));
    }
    DsoSetup setup{};
    std::vector<std::uint16_t> fifo = std::vector<std::uint16_t>(kFifoLoops);
    std::vector<std::int16_t> ch1;
};

// The reference's words and samples.
struct Reference2M {
    static constexpr std::size_t words = 500000;
    std::vector<std::uint16_t> a = std::vector<std::uint16_t>(words), b = std::vector<std::uint16_t>(words);
    std::vector<std::int16_t> out = std::vector<std::int16_t>(4 * words);
    Reference2M()
    {
        for (std::size_t i = 0; i < words; ++i) a[i] = b[i] = word_at(i);
    }
    void run()
    {
        for (std::size_t i = 0; i < words; ++i) {
            out[4 * i] = static_cast<std::int16_t>((a[i] & 0xFF) - 128);
            out[4 * i + 1] = static_cast<std::int16_t>((a[i] >> 8) - 128);
            out[4 * i + 2] = static_cast<std::int16_t>((b[i] & 0xFF) - 128);
            out[4 * i + 3] = static_cast<std::int16_t>((b[i] >> 8) - 128);
        }
        const std::int16_t* v = out.data();
        const std::size_t n = out.size();
        int lo = v[0], hi = v[0], crossings = 0;
        std::int64_t sum = v[0], sq = static_cast<std::int64_t>(v[0]) * v[0];
        for (std::size_t i = 1; i < n; ++i) {
            const int x = v[i];
            lo = std::min(lo, x);
            hi = std::max(hi, x);
            sum += x;
            sq += x * x;
            crossings += (v[i - 1] < 0) != (x < 0);
        }
        benchmark::DoNotOptimize(lo + hi + crossings + sum + sq);
    }
};

void BM_Frame2MReadConvertMeasure(benchmark::State& state)
{
    Board2M b;
    Reference2M ref;
    const int n = Store_GetAcqDepthLib();
    bench::interleave_prepared(
        state,
        [&] {
            Acq_GetFifoDataInLargeStore_1000B(b.ch1.data(), nullptr);
            Cal_AllMeasureData(b.ch1.data(), n, 0);
            benchmark::DoNotOptimize(b.ch1.data());
        },
        [&] { ref.run(); }, [&] { b.refill(); }, 1);
    const double poolMb = static_cast<double>(Store_GetMemDivNum()) * GetSingleMemSize() * 2 / (1024.0 * 1024.0);
    state.counters["rss_MB"] = resident_mb();
    state.counters["pool_MB"] = poolMb;
    state.counters["rss_over_pool_MB"] = resident_mb() - poolMb;
    state.SetLabel("2M points, one channel");
}
BENCHMARK(BM_Frame2MReadConvertMeasure)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
