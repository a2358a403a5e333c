#include "opt/math_fft.h"

#include "init/startup_trace.h"

// One over the time per division: the spectrum's span per division follows
// the record's sample rate, which the readouts scale by the record length.
const std::array<std::int64_t, TIME_BASE_CNT> fft_freq_base = [] {
    std::array<std::int64_t, TIME_BASE_CNT> t{};
    for (int id = 0; id < TIME_BASE_CNT; ++id)
        t[static_cast<std::size_t>(id)] = 1'000'000'000'000'000 / TIME_BASE_LIB[static_cast<std::size_t>(id)];
    return t;
}();
const std::array<int, 5> fft_db_base{1000, 2000, 5000, 10000, 20000};
const std::array<int, 4> fft_fact{1, 2, 5, 10};

void Init_MathFFT()
{
    Startup_RecordLeast("Init_MathFFT");
}
