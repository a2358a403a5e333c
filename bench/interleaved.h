// The firmware's work and its reference timed in alternating blocks in one
// benchmark, so that both see the same machine state and their ratio holds on
// a loaded machine. Each iteration times one block of the firmware's work and
// one of the reference's with the monotonic clock (two clock reads a block, no
// timer pauses); the benchmark's time is the firmware's, and the counters give
// both per-call times and the ratio. Run with repetitions and take the medians.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace bench {

// Untimed preparation before each timed call (the board making the next frame).
inline void nothing() {}

// `firmware()` and `reference()` are called `block` times each per iteration,
// each call after its `prepare*()`; only the calls are timed. Register the
// benchmark with ->UseManualTime().
template <class Firmware, class Reference, class PrepareF = void (*)(), class PrepareR = void (*)()>
void interleave(benchmark::State& state, Firmware&& firmware, Reference&& reference, int block = 4,
                PrepareF&& prepareFirmware = nothing, PrepareR&& prepareReference = nothing)
{
    using clock = std::chrono::steady_clock;
    double fw = 0.0, ref = 0.0;
    std::int64_t calls = 0;
    for (auto _ : state) {
        clock::duration f{}, r{};
        for (int i = 0; i < block; ++i) {
            prepareFirmware();
            const auto t0 = clock::now();
            firmware();
            f += clock::now() - t0;
        }
        for (int i = 0; i < block; ++i) {
            prepareReference();
            const auto t0 = clock::now();
            reference();
            r += clock::now() - t0;
        }
        const double fs = std::chrono::duration<double>(f).count(), rs = std::chrono::duration<double>(r).count();
        state.SetIterationTime(fs / block);
        fw += fs;
        ref += rs;
        calls += block;
    }
    if (calls == 0) return;
    state.counters["fw_us"] = 1e6 * fw / static_cast<double>(calls);
    state.counters["ref_us"] = 1e6 * ref / static_cast<double>(calls);
    state.counters["ratio"] = ref > 0.0 ? fw / ref : 0.0;
}

}  // namespace bench
