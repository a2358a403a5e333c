// Averaging: the rounded means of alternating frames, the oldest frame
// dropped once N are held, channels taking part on their own, wide sums, the
// ring's limits, login and logout with the pool's buffers.
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <numeric>
#include <optional>
#include <cstdint>
#include <vector>

#include "init/dso.h"
#include "opt/average_opt.h"
#include "opt/mem_manage.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"
#include "opt/wave_soft_event.h"
#include "support/frame_pool.h"

namespace {

class Averaging : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(testsupport::frame_pool_up(setup, kLen));
        link_wave_average_event(&e_wav_soft.average);
        win.validHead = kHead;
        win.validLength = kWin;
        e_wav_soft.average.pWindow = &win;
        free0 = GetMemPoolValidCnt();
    }
    void TearDown() override
    {
        Avg_AverageLogout();
        e_wav_soft.average.pWindow = nullptr;
        EXPECT_EQ(GetMemPoolValidCnt(), free0) << "every buffer back in the pool";
    }
    void login(int avgId)
    {
        setup.acqAvgCnt.value = avgId;
        Avg_AverageLogin();
        ASSERT_EQ(CheckAvgOptOn(), 1);
    }
    // A frame whose channels hold `v1` / `v2` everywhere (no channel for nullopt).
    ChsWave frame(std::optional<int> v1, std::optional<int> v2, std::int32_t start = 32)
    {
        ChsWave f{};
        const std::array<std::optional<int>, 2> v{v1, v2};
        for (std::size_t c = 0; c < 2; ++c) {
            if (!v[c]) continue;
            std::int16_t* b = RequestBuffFromMem();
            EXPECT_NE(b, nullptr);
            std::fill_n(b, kLen, static_cast<std::int16_t>(*v[c]));
            f.ch[c] = {b, start};
        }
        return f;
    }
    // One averaging step; the output's value inside the window of channel c, after checking
    // it is the same over the whole window. The output's buffers go back to the pool.
    std::array<int, 2> step(ChsWave in)
    {
        Avg_AvgArrayAddAndAvg(&in, &in);
        std::array<int, 2> r{-9999, -9999};
        for (std::size_t c = 0; c < 2; ++c) {
            const ChWave& w = in.ch[c];
            if (w.samples == nullptr) continue;
            EXPECT_EQ(w.start, 0);
            r[c] = w.samples[kHead];
            for (int k = 0; k < kWin; ++k) EXPECT_EQ(w.samples[kHead + k], r[c]) << k;
        }
        ReturnChannelCNTBuffToMem(&in);
        return r;
    }
    static constexpr int kLen = 4100;
    static constexpr int kHead = 400;
    static constexpr int kWin = 3200;
    DsoSetup setup{};
    HorizDispWin win{};
    int free0 = 0;
};

// The mean of the held values, halves away from zero.
int rounded_mean(const std::deque<int>& held)
{
    const int n = static_cast<int>(held.size());
    const int s = std::accumulate(held.begin(), held.end(), 0);
    return s >= 0 ? (s + n / 2) / n : -((n / 2 - s) / n);
}

TEST_F(Averaging, AlternatingFramesGiveTheRoundedMeans)
{
    login(2);  // 16
    // 10 and 13 alternating on CH1, their negatives on CH2: means 10, 11.5 -> 12,
    // 11, 11.5 -> 12, ... and from the 17th frame on the oldest drops out.
    std::deque<int> held;
    for (int i = 1; i <= 40; ++i) {
        const int v = (i % 2 == 1) ? 10 : 13;
        held.push_back(v);
        if (held.size() > 16) held.pop_front();
        const std::array<int, 2> r = step(frame(v, -v));
        EXPECT_EQ(r[0], rounded_mean(held)) << "frame " << i;
        std::deque<int> neg;
        for (int h : held) neg.push_back(-h);
        EXPECT_EQ(r[1], rounded_mean(neg)) << "frame " << i;
    }
    EXPECT_EQ(rounded_mean(held), 12);
}

TEST_F(Averaging, RoundedQuotientByShiftOrDivision)
{
    std::array<std::int32_t, 3> sum{-6, 6, 5};
    std::array<std::int16_t, 3> out{};
    Avg_ChDataAvg(out.data(), sum.data(), 2, 4);
    EXPECT_EQ(out[0], -2);
    EXPECT_EQ(out[1], 2);
    Avg_ChDataAvg(out.data() + 2, sum.data() + 2, 1, 3);
    EXPECT_EQ(out[2], 2);
    std::array<std::int32_t, 2> half{-7, 7};  // 3.5 over 2
    Avg_ChDataAvg(out.data(), half.data(), 2, 2);
    EXPECT_EQ(out[0], -4);
    EXPECT_EQ(out[1], 4);
}

TEST_F(Averaging, SumsDoNotWrapAt128FramesOfLargeSamples)
{
    login(5);  // 128
    int last = 0;
    for (int i = 0; i < 130; ++i) last = step(frame(30000, -30000))[0];
    EXPECT_EQ(last, 30000);
    EXPECT_EQ(step(frame(30000, -30000))[1], -30000);
}

TEST_F(Averaging, AFrameWithOnlyCh2LeavesCh1Alone)
{
    login(0);  // 4
    EXPECT_EQ(step(frame(8, 8))[0], 8);
    const std::array<int, 2> r = step(frame(std::nullopt, 20));
    EXPECT_EQ(r[0], -9999);  // no CH1 output
    EXPECT_EQ(r[1], 14);     // (8 + 20) / 2
    // CH1's sum holds 8 and 16, divided by the three frames held.
    EXPECT_EQ(step(frame(16, 20))[0], 8);
}

TEST_F(Averaging, OnlyTheWindowIsWrittenAndTheTdcWordTravels)
{
    login(0);
    ChsWave in = frame(5, 5);
    in.ch[CHS_CH1].samples[0] = 42;
    Avg_AvgArrayAddAndAvg(&in, &in);
    ASSERT_NE(in.ch[CHS_CH1].samples, nullptr);
    EXPECT_EQ(in.ch[CHS_CH1].samples[0], 42);
    EXPECT_EQ(in.ch[CHS_CH1].samples[kHead + kWin - 1], 5);
    ReturnChannelCNTBuffToMem(&in);
}

TEST_F(Averaging, RingHolds128AndTheCallerKeepsThe129th)
{
    AvgArray* ring = GetInterpolateAvgArray();
    login(5);
    for (int i = 0; i < 128; ++i) {
        ChsWave f = frame(i, i);
        ASSERT_EQ(Avg_ArrayPush(ring, &f), 1);
        EXPECT_EQ(f.ch[CHS_CH1].samples, nullptr);
    }
    ChsWave extra = frame(1, 1);
    EXPECT_EQ(Avg_ArrayPush(ring, &extra), 0);
    EXPECT_NE(extra.ch[CHS_CH1].samples, nullptr);
    ReturnChannelCNTBuffToMem(&extra);
    ChsWave oldest{};
    ASSERT_EQ(Avg_ArrayPop(ring, &oldest), 1);
    EXPECT_EQ(oldest.ch[CHS_CH1].samples[10], 0);
    Avg_ReturnChsBuf(&oldest);
    EXPECT_EQ(Avg_GetArrayNData(ring), 127);
}

TEST_F(Averaging, FlushWhileOffDoesNothing)
{
    EXPECT_EQ(CheckAvgOptOn(), 0);
    EXPECT_EQ(Sync_FlushAvgOpt(), 0);
    EXPECT_EQ(CheckAvgOptOn(), 0);
}

}  // namespace

namespace {

// Frames whose samples differ from place to place and whose start indices
// move, so that a frame's part of the window and the oldest frame's meet only
// in part; with and without a spare buffer in the pool while a step runs.
// Every output of the window is the rounded mean of the held frames' samples
// that reach it, over the frames held.
TEST_F(Averaging, FramesAtMovingStartsGiveThePlainMeansEverywhere)
{
    struct Case {
        int avgId, frames;
        bool spare;
    };
    const std::array<std::int32_t, 5> starts{32, 0, 900, 32, 600};
    for (const Case& k : {Case{0, 4, true}, Case{0, 4, false}, Case{1, 8, true}}) {
        SCOPED_TRACE(testing::Message() << "frames " << k.frames << (k.spare ? "" : ", no spare buffer"));
        login(k.avgId);
        struct Held {
            std::vector<std::int16_t> s;
            std::int32_t start;
        };
        std::deque<Held> held;
        for (int i = 0; i < 3 * k.frames; ++i) {
            const std::int32_t start = starts[static_cast<std::size_t>(i) % starts.size()];
            ChsWave in = frame(0, std::nullopt, start);
            std::int16_t* b = in.ch[CHS_CH1].samples;
            for (int j = 0; j < kLen; ++j) b[j] = static_cast<std::int16_t>(((j * 37 + i * 101) % 401) - 200);
            held.push_back({std::vector<std::int16_t>(b, b + kLen), start});
            if (static_cast<int>(held.size()) > k.frames) held.pop_front();
            // Without a spare buffer once the oldest frame leaves (before that
            // the step needs one, as always).
            std::vector<std::int16_t*> taken;
            if (!k.spare && i >= k.frames)
                while (std::int16_t* t = RequestBuffFromMem()) taken.push_back(t);
            Avg_AvgArrayAddAndAvg(&in, &in);
            for (std::int16_t* t : taken) ReturnBufToMem(t);
            const std::int16_t* out = in.ch[CHS_CH1].samples;
            ASSERT_NE(out, nullptr);
            const int n = static_cast<int>(held.size());
            for (int p = kHead; p < kHead + kWin; ++p) {
                int s = 0;
                for (const Held& h : held)
                    if (h.start + p < kLen) s += h.s[static_cast<std::size_t>(h.start + p)];
                ASSERT_EQ(out[p], s >= 0 ? (s + n / 2) / n : -((n / 2 - s) / n)) << "frame " << i << " at " << p;
            }
            ReturnChannelCNTBuffToMem(&in);
        }
        Avg_AverageLogout();
    }
}

}  // namespace
