// The measurement computations share their cascades, crossing lists and the
// service record: the key thread's selection and the automatic setup's
// services may ask at the same time and each must get its own frame's result.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/measure_wave.h"
#include "opt/signal_analysis.h"
#include "support/measure_record.h"

namespace {

constexpr int kN = 1200;

std::vector<int16_t> square(int period)
{
    std::vector<int16_t> s(kN);
    for (int i = 0; i < kN; ++i) s[static_cast<std::size_t>(i)] = static_cast<int16_t>(((i + period / 4) % period) < period / 2 ? 50 : -50);
    return s;
}

std::vector<int16_t> triangle()
{
    std::vector<int16_t> s(kN);
    for (int i = 0; i < kN; ++i) {
        const int ph = i % 400;
        s[static_cast<std::size_t>(i)] = static_cast<int16_t>(-100 + (ph < 200 ? ph : 400 - ph));
    }
    return s;
}

TEST(MeasureThreads, SelectionAndServicesRunOneAtATime)
{
    testsupport::measure_record_up();

    const std::vector<int16_t> sq = square(100);
    const std::vector<int16_t> tri = triangle();
    // Single-threaded results first.
    Cal_AllMeasureData(sq.data(), kN, 0);
    const int64_t period = MeasureWave_ViewRecord(0)->period;
    const int64_t rise = Measure_WaveRiseTimeDot(tri.data(), kN);
    ASSERT_EQ(period, 100);
    ASSERT_NEAR(rise, 160, 1);

    std::atomic<int> wrong{0};
    std::thread autoset([&] {
        for (int i = 0; i < 300; ++i)
            if (Measure_WaveRiseTimeDot(tri.data(), kN) != rise) ++wrong;
    });
    for (int i = 0; i < 300; ++i) {
        Cal_AllMeasureData(sq.data(), kN, i % 2);
        char text[MEASURE_TEXT_SIZE] = {};
        Get_MenuMeasureWave(MEAS_KIND_PERIOD, text, i % 2);
        if (MeasureWave_ViewRecord(i % 2)->period != period || std::strcmp(text, "?") == 0) ++wrong;
    }
    autoset.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(MeasureThreads, ExtremePairSharedByDisplayAndKeyThreads)
{
    InitExtremeQueue();
    std::thread display([] {
        for (int i = 0; i < 2000; ++i) PushToExtremeQueue({-(i % 100), i % 100});
    });
    for (int i = 0; i < 2000; ++i) {
        if (!CheckExtremeQIsEmpty()) {
            ExtremePair p{};
            PopFromExtremeQueue(&p);
            // Either a merged pair or the reset values: never anything else.
            EXPECT_TRUE((p.max >= -1000 && p.max <= 99) && (p.min >= -99 && p.min <= 1000));
            InitExtremeQueue();
        }
    }
    display.join();
}

}  // namespace
