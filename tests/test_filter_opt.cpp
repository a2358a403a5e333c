// The bandwidth-limit filter: the coefficient sets from their rule, the FIR
// kernel's rounding and impulse response, the index per format, the window it
// filters (inside the buffers on both paths) and the maximum corner per model.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "opt/filter_opt.h"
#include "opt/kvx_type.h"
#include "init/dso.h"
#include "opt/mem_manage.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"
#include "opt/wave_soft_event.h"
#include "support/frame_pool.h"
#include "support/test_support.h"

namespace {

// The taps are in Q15, where 32768 stands for 1.0. The centre tap lies just below set / 50 of
// that: set 10 gives 6553.6 against 6553 in the row, and set 48 gives 31457.28 against 31456.
TEST(FilterSets, TheRuleGivesTheFourKnownRowsAndUnityGainSets)
{
    const FilterTaps row10{0, -69, -208, -382, -406, 0, 1045, 2679, 4524, 5992, 6553, 5992, 4524, 2679, 1045, 0, -406, -382, -208, -69, 0};
    const FilterTaps row25{0, 118, 0, -401, 0, 1126, 0, -2817, 0, 10195, 16383, 10195, 0, -2817, 0, 1126, 0, -401, 0, 118, 0};
    const FilterTaps row40{0, -69, 208, -382, 406, 0, -1045, 2679, -4524, 5992, 26213, 5992, -4524, 2679, -1045, 0, 406, -382, 208, -69, 0};
    const FilterTaps row48{-79, 107, -184, 309, -473, 662, -856, 1037, -1182, 1277, 31456, 1277, -1182, 1037, -856, 662, -473, 309, -184, 107, -79};
    EXPECT_EQ(Filter_DesignTaps(10), row10);
    EXPECT_EQ(Filter_DesignTaps(25), row25);
    EXPECT_EQ(Filter_DesignTaps(40), row40);
    EXPECT_EQ(Filter_DesignTaps(48), row48);
    // Indexes below the first set have no taps, so callers must expect a null pointer there.
    for (int i = 0; i < FILTER_FIRST_SET; ++i) EXPECT_EQ(Filter_GetTaps(i), nullptr);
    for (int i = FILTER_FIRST_SET; i < FILTER_SETS; ++i) {
        const FilterTaps* h = Filter_GetTaps(i);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(*h, Filter_DesignTaps(i));
        // The 21 taps mirror around tap 10, so tap 0 equals tap 20 and tap 9 equals tap 11.
        for (int n = 0; n < 10; ++n) EXPECT_EQ((*h)[static_cast<std::size_t>(n)], (*h)[static_cast<std::size_t>(20 - n)]) << i;
        // The sum of the taps is the gain for a constant signal. Rounding keeps it from being
        // exactly 32768: the row for set 25 adds up to 32825, which is 57 over and within the
        // tolerance of 200.
        const int dc = std::accumulate(h->begin(), h->end(), 0);
        EXPECT_NEAR(dc, 32768, 200) << "set " << i;
    }
    // The half band: every tap at an even, non-zero distance from the centre is 0.
    for (int d = 2; d <= 10; d += 2) {
        EXPECT_EQ(row25[static_cast<std::size_t>(10 + d)], 0);
        EXPECT_EQ(row25[static_cast<std::size_t>(10 - d)], 0);
    }
}

TEST(FilterKernel, ImpulseResponseIsTheTapsAndConstantsPassWithRounding)
{
    for (int i : {10, 17, 25, 40, 48}) {
        const FilterTaps& h = *Filter_GetTaps(i);
        // An impulse of 0.5 (Q15): output 30 - t is tap t halved, rounded half away from zero.
        std::vector<std::int16_t> in(64, 0);
        // Output n is the sum of tap t times input n + t, so the impulse at 30 meets tap t at
        // output 30 - t. The last of the 40 outputs reads up to input 59, inside the 64 samples.
        in[30] = 16384;
        std::vector<std::int16_t> out(40, 0);
        do_filter(out.data(), in.data(), 40, h.data());
        for (int t = 0; t < g_filter_taps; ++t) {
            const int v = h[static_cast<std::size_t>(t)];
            // The negative branch negates first, because a right shift rounds towards minus
            // infinity. Tap -69 halves to -34.5 and must give -35, where the positive formula
            // would give -34; tap 107 halves to 53.5 and gives 54.
            const int expect = v >= 0 ? (v * 16384 + 16384) >> 15 : -((16384 - v * 16384) >> 15);
            EXPECT_EQ(out[static_cast<std::size_t>(30 - t)], expect) << "set " << i << " tap " << t;
        }
    }
    // Twenty outputs need 20 + 20 = 40 inputs, since each one reads 20 samples ahead. With a tap
    // sum of 32825 the constant 100 becomes 100.17 and rounds back to 100.
    std::vector<std::int16_t> in(40, 100);
    std::vector<std::int16_t> out(20);
    do_filter(out.data(), in.data(), 20, Filter_GetTaps(25)->data());
    for (std::int16_t v : out) EXPECT_EQ(v, 100);
    std::fill(in.begin(), in.end(), std::int16_t{-100});
    do_filter(out.data(), in.data(), 20, Filter_GetTaps(25)->data());
    for (std::int16_t v : out) EXPECT_EQ(v, -100);
}

TEST(FilterIndex, ByFormatAndCorner)
{
    struct Case {
        int fdat, ch, corner, index;
    };
    // The corner is scaled by format: 3 gives 12 under format 5, 2 gives 10 under format 9, and 14
    // stays 14 under format 10. The channel counts too, as format 10 has an index only for channel
    // 1. Index 0, for corner 0, is distinct from -1, which means no filter applies.
    const Case cases[] = {
        {5, 0, 3, 12}, {5, 1, 3, 12}, {9, 0, 2, 10}, {3, 0, 20, 48}, {3, 1, 5, -1}, {4, 1, 5, 20}, {6, 0, 7, 14},
        {7, 0, 7, -1}, {8, 1, 7, 14}, {10, 1, 14, 14}, {10, 0, 14, -1}, {0, 0, 5, -1}, {1, 1, 5, -1}, {2, 0, 5, -1},
        {5, 0, 0, 0},  {11, 0, 5, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(Filter_ChannelIndex(c.fdat, c.ch, c.corner), c.index) << c.fdat << "/" << c.ch << "/" << c.corner;
}

// Connects the global wave event to this fixture's own format variable and gives each test two
// source and two destination channels from the frame pool. A test sets the window, calls
// Filter_Opt and then reads from the destination which positions were written and which were
// filtered.
class FilterFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        link_filter_event(&e_wav_soft.filter);
        link_interpolate_event(&e_wav_soft.interp);
        // The filter reads the format through this pointer, so a test switches format just by
        // assigning fdat.
        e_wav_soft.filter.pFdat = &fdat;
        e_wav_soft.filter.pDispLen = &e_wav_soft.horiz.win.dispLength;
        e_wav_soft.filter.pInterpStart = &e_wav_soft.horiz.win.interp;
        // The pool must be up before the buffers are requested below; if that fails, the macro
        // ends SetUp here.
        ASSERT_NO_FATAL_FAILURE(testsupport::frame_pool_up(setup, kLen));
        for (int c = 0; c < 2; ++c) {
            src.ch[static_cast<std::size_t>(c)] = {RequestBuffFromMem(), 32};
            dst.ch[static_cast<std::size_t>(c)] = {RequestBuffFromMem(), 0};
            // -999 marks untouched samples. The source holds only 50 to 52 and the filter's gain
            // is close to one, so neither a copy nor a filtered value can be mistaken for it.
            std::fill_n(dst.ch[static_cast<std::size_t>(c)].samples, kLen, std::int16_t{-999});
            // The source must vary: a constant would pass through the filter unchanged, and
            // filtered() could not tell it from a copy.
            for (int i = 0; i < kLen; ++i) src.ch[static_cast<std::size_t>(c)].samples[i] = static_cast<std::int16_t>(50 + (i % 3));
        }
        Filter_SetCornerFreq(0, 14);
        Filter_SetCornerFreq(1, 14);
    }
    void TearDown() override
    {
        ReturnChannelCNTBuffToMem(&src);
        ReturnChannelCNTBuffToMem(&dst);
        // The event is global and outlives the fixture, so the pointer to its member is cleared
        // before that member goes away.
        e_wav_soft.filter.pFdat = nullptr;
        e_wav_soft.interp.on = 0;
    }
    // The written positions of dst's channel c (sample 0 aside).
    std::pair<int, int> written(int c) const
    {
        const std::int16_t* d = dst.ch[static_cast<std::size_t>(c)].samples;
        // Stays {-1, -1} when nothing was written. Only the outer positions are reported, so a gap
        // between them would not show.
        int first = -1, last = -1;
        for (int i = 1; i < kLen; ++i)
            if (d[i] != -999) {
                if (first < 0) first = i;
                last = i;
            }
        return {first, last};
    }
    // The positions where dst's channel c differs from the source: the filtered ones.
    std::pair<int, int> filtered(int c) const
    {
        const std::int16_t* d = dst.ch[static_cast<std::size_t>(c)].samples;
        const std::int16_t* s = src.ch[static_cast<std::size_t>(c)].samples;
        // An untouched -999 differs from the source as well, so the result means "filtered" only
        // where the whole destination has been written.
        int first = -1, last = -1;
        for (int i = 0; i < kLen; ++i)
            if (d[i] != s[i]) {
                if (first < 0) first = i;
                last = i;
            }
        return {first, last};
    }
    static constexpr int kLen = 4100;
    DsoSetup setup{};
    std::int32_t fdat = 5;
    ChsWave src{};
    ChsWave dst{};
};

TEST_F(FilterFrame, WithoutInterpolationTheDisplayWindowAndItsMargins)
{
    e_wav_soft.interp.on = 0;
    HorizDispWin& w = e_wav_soft.horiz.win;
    w.validHead = 400;
    w.validLength = w.dispLength = 3200;
    const int head = Horiz_GetDispAcqDataHead();
    Filter_Opt(&dst, &src);
    // The whole record is written; only the window and its margins are filtered.
    EXPECT_EQ(written(0), (std::pair<int, int>{1, kLen - 1}));
    const auto [first, last] = filtered(0);
    // Filtering begins 16 samples before the window, which starts at the source's start of 32 plus
    // the head. With a head of 400 that would be 416.
    const int from = std::max(32 + head - 16, 0);
    EXPECT_NEAR(first, from, 2);
    // The filtered run is the window plus 64 samples, 16 of them in front. It is capped at kLen -
    // 20 because the kernel reads 20 samples ahead. The tolerance allows for edge samples whose
    // filtered value happens to equal the source.
    EXPECT_NEAR(last, std::min(from + 3200 + 64, kLen - 20) - 1, 2);
    EXPECT_EQ(dst.ch[CHS_CH1].start, 32);
    EXPECT_EQ(dst.ch[CHS_CH1].samples[0], src.ch[CHS_CH1].samples[0]);  // the TDC word
}

TEST_F(FilterFrame, InterpolationFiltersTheWindowSamplesNotTheOutputCount)
{
    // On the interpolation path the display length counts output points (640
    // here) while the window holds 26 acquired samples: only those and their
    // margins are filtered.
    e_wav_soft.interp.on = 1;
    HorizDispWin& w = e_wav_soft.horiz.win;
    w.dispLength = 640;
    w.interp = {.startSample = 0, .startPhase = 0, .lead = 0, .outCount = 640, .winSamples = 26, .step = 16};
    Filter_Opt(&dst, &src);
    const auto [first, last] = filtered(0);
    ASSERT_GE(first, 0);
    // 26 + 64 = 90 samples; taking the output count for the window would give 640 + 64 = 704.
    EXPECT_NEAR(last - first + 1, 26 + 64, 3);
}

TEST_F(FilterFrame, WindowAtTheRecordEndStaysInsideTheBuffer)
{
    // A window whose margins run past the buffer: filtered where the kernel's
    // reach fits, copied after that, nothing written or read past the end
    // (AddressSanitizer watches the pool).
    e_wav_soft.interp.on = 0;
    // The window starts at 4000 and asks for 3200 samples, far beyond the 4100 in the buffer.
    src.ch[CHS_CH1].start = kLen - 100;
    e_wav_soft.horiz.win.dispLength = 3200;
    Filter_Opt(&dst, &src);
    EXPECT_EQ(written(0).second, kLen - 1);
    const auto [first, last] = filtered(0);
    EXPECT_GE(first, kLen - 100 - 16 - 2);
    // Output 4079 reads up to sample 4099, the last one, so no later position can be filtered.
    EXPECT_LE(last, kLen - 21);
}

TEST_F(FilterFrame, CornerZeroCopiesAndFormatsWithoutFilterLeaveTheDestination)
{
    e_wav_soft.interp.on = 0;
    e_wav_soft.horiz.win.dispLength = 100;
    Filter_SetCornerFreq(0, 0);
    Filter_Opt(&dst, &src);
    // No position differs from the source, so corner 0 is a plain copy and still fills the
    // destination.
    EXPECT_EQ(filtered(0).first, -1);
    EXPECT_EQ(written(0), (std::pair<int, int>{1, kLen - 1}));

    for (int f : {0, 1, 2}) {
        fdat = f;
        for (int c = 0; c < 2; ++c) std::fill_n(dst.ch[static_cast<std::size_t>(c)].samples, kLen, std::int16_t{-999});
        // The 7 is a marker that differs from the source's 32: without a filter for the format,
        // the start must be left alone like the samples.
        dst.ch[CHS_CH1].start = dst.ch[CHS_CH2].start = 7;
        Filter_Opt(&dst, &src);
        EXPECT_EQ(written(0).first, -1) << f;
        EXPECT_EQ(written(1).first, -1) << f;
        EXPECT_EQ(dst.ch[CHS_CH1].start, 7);
    }
}

TEST(FilterCorners, MaximumByBandwidthClassAndTheValidTimeBases)
{
    struct Case {
        const char* marker;
        int maxCorner;
    };
    // The marker's fifth and sixth characters give the class (02 .. 20 MHz x 10).
    const Case cases[] = {{"/kvx302ab", 4}, {"/kvx404ab", 6}, {"/kvx406ab", 14}, {"/kvx408ab", 6},
                          {"/kvx410ab", 20}, {"/kvx415ab", 6}, {"/kvx420ab", 30}};
    for (const Case& c : cases) {
        testsupport::TempRoot root;
        root.write_file(c.marker, "");
        // The detected type is global state, so it is cleared in each round and read again from
        // the marker just written. Filter_Init has to come after that, since the maximum depends
        // on the type.
        Kvx_ResetType();
        ASSERT_EQ(Init_KVX_TypeFromFile(), 1);
        EXPECT_EQ(Filter_Init(), 1);
        EXPECT_EQ(Filter_GetMaxCornerFreq(), c.maxCorner) << c.marker;
        EXPECT_EQ(Filter_GetCornerFreq(0), c.maxCorner);
        EXPECT_EQ(Filter_GetCornerFreq(1), c.maxCorner);
        EXPECT_EQ(CheckFilterValid(8), 1);
        EXPECT_EQ(CheckFilterValid(9), 0);
        // The call switches the filter on or off by time base, and CheckFilterOn then reports the
        // state it left.
        EXPECT_EQ(SyncFilterOnOff(3), 1);
        EXPECT_EQ(CheckFilterOn(), 1);
        EXPECT_EQ(SyncFilterOnOff(12), 0);
        EXPECT_EQ(CheckFilterOn(), 0);
    }
    // Clears the last model so that later tests do not start with it.
    Kvx_ResetType();
}

}  // namespace
