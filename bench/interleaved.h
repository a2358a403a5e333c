// The firmware's work and its reference timed in alternating blocks in one
// benchmark, so that both see the same machine state and their ratio holds on
// a loaded machine. Each iteration times one block of calls of the firmware's
// work and one of the reference's with the monotonic clock (no timer pauses);
// the benchmark's time is the firmware's block, and the counters give both
// per-call times and their ratio. Register with ->UseManualTime(), run with
// repetitions and take the medians.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace bench {

namespace detail {

inline void report(benchmark::State& state, double fw, double ref, std::int64_t calls)
{
    if (calls == 0) return;
    state.counters["fw_us"] = 1e6 * fw / static_cast<double>(calls);
    state.counters["ref_us"] = 1e6 * ref / static_cast<double>(calls);
    state.counters["ratio"] = ref > 0.0 ? fw / ref : 0.0;
}

template <class F>
double timed_block(F& f, int block)
{
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    for (int i = 0; i < block; ++i) f();
    return std::chrono::duration<double>(clock::now() - t0).count();
}

}  // namespace detail

// `firmware()` and `reference()` `block` times each per iteration, each block
// timed whole (two clock reads a block).
template <class Firmware, class Reference>
void interleave(benchmark::State& state, Firmware&& firmware, Reference&& reference, int block = 4)
{
    double fw = 0.0, ref = 0.0;
    std::int64_t calls = 0;
    for (auto _ : state) {
        const double f = detail::timed_block(firmware, block);
        ref += detail::timed_block(reference, block);
        state.SetIterationTime(f);
        fw += f;
        calls += block;
    }
    detail::report(state, fw, ref, calls);
}

// The same with an untimed preparation before each firmware call (the board
// making the next frame): each firmware call is timed on its own.
template <class Firmware, class Reference, class Prepare>
void interleave_prepared(benchmark::State& state, Firmware&& firmware, Reference&& reference, Prepare&& prepare,
                         int block = 4)
{
    double fw = 0.0, ref = 0.0;
    std::int64_t calls = 0;
    for (auto _ : state) {
        double f = 0.0;
        for (int i = 0; i < block; ++i) {
            prepare();
            f += detail::timed_block(firmware, 1);
        }
        ref += detail::timed_block(reference, block);
        state.SetIterationTime(f);
        fw += f;
        calls += block;
    }
    detail::report(state, fw, ref, calls);
}

}  // namespace bench
