// Equivalent time: the merge of frames by their sub-sample offsets into the
// points of the displayed window, the offset a TDC value stands for, the
// collection set up per time base, and the simulated board's free-running
// sample clock, whose frames lie where their TDC values say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "board/sim_acquisition.h"
#include "board/sim_fpga.h"
#include "board/sim_trigger.h"
#include "init/dso.h"
#include "opt/acq_equal_time.h"
#include "opt/calculation_dac_volt.h"
#include "opt/fpga_event.h"
#include "opt/io_event.h"
#include "opt/kernel_recall.h"
#include "opt/kernel_wiring.h"
#include "opt/kvx_type.h"
#include "opt/mem_manage.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"
#include "support/acq_board.h"
#include "support/acq_tables.h"
#include "support/sim_fpga_fixture.h"
#include "support/test_support.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kBuf = 4064;

// A sine of `period` samples and `amp` codes at reference position x.
double wave(double x, double period, double amp) { return amp * std::sin(kTwoPi * x / period); }

// Frame buffers of a sine as a frame with that shift holds it: buffer index
// b is reference position b - start - shift.
std::vector<std::int16_t> frame_of(double shift, int start, double period, double amp)
{
    std::vector<std::int16_t> f(kBuf);
    for (int b = 0; b < kBuf; ++b)
        f[static_cast<std::size_t>(b)] = static_cast<std::int16_t>(std::lround(wave(b - start - shift, period, amp)));
    f[0] = 17;  // the TDC word
    return f;
}

struct MergeCase {
    const char* name;
    std::vector<double> shifts;
    std::vector<int> starts;
    int step;        // 1/400 sample per output point
    double tolerance;
};

TEST(EqualTimeMerge, FramesLandAtTheirOffsetsBetweenTheSamples)
{
    const double period = 10.0, amp = 100.0;
    std::vector<double> twenty, scrambled, five;
    for (int k = 0; k < 20; ++k) twenty.push_back(k / 20.0);
    // Out of order, some a few whole samples late, on other start indices.
    for (int k = 0; k < 20; ++k) scrambled.push_back(((k * 7) % 20) / 20.0 + (k % 4));
    for (int k = 0; k < 5; ++k) five.push_back(k / 5.0 + 0.1);
    const MergeCase cases[] = {
        // Every output point has a sample of its own: exact up to rounding.
        {"one frame per output point", twenty, std::vector<int>(20, 32), 20, 1.01},
        {"unordered, whole samples apart, own starts", scrambled, {32, 0, 7, 32, 100, 5, 9, 32, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 20, 1.01},
        // Four points between samples: drawn straight from one to the next.
        {"fewer frames than points", five, std::vector<int>(5, 32), 20, 2.0},
        // One frame alone: a line between real samples, the trace still there.
        {"a single frame", {0.35}, {32}, 40, 6.0},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::int16_t>> bufs;
        std::vector<EqualFrame> frames;
        for (std::size_t k = 0; k < c.shifts.size(); ++k) bufs.push_back(frame_of(c.shifts[k], c.starts[k], period, amp));
        for (std::size_t k = 0; k < c.shifts.size(); ++k) frames.push_back({bufs[k].data(), c.starts[k], c.shifts[k]});
        InterpParam p{};
        p.startSample = 2000;
        p.startPhase = 100;  // a quarter sample
        p.step = c.step;
        p.lead = 12;
        p.outCount = 400;
        std::vector<std::int16_t> out(kBuf, 0x5555);
        ASSERT_TRUE(Acq_MergeFramesByOffset(frames, p, kBuf, out.data()));
        double worst = 0.0;
        for (int j = 0; j < p.outCount; ++j) {
            const double x = p.startSample + (p.startPhase + j * c.step) / 400.0;
            worst = std::max(worst, std::abs(out[static_cast<std::size_t>(p.lead + j)] - wave(x, period, amp)));
        }
        EXPECT_LE(worst, c.tolerance);
        EXPECT_EQ(out[11], 0x5555) << "before the window's lead";
        EXPECT_EQ(out[static_cast<std::size_t>(p.lead + p.outCount)], 0x5555) << "past the window";
    }
}

TEST(EqualTimeMerge, TheTdcWordAndFramesOutsideTheWindowPlaceNothing)
{
    std::vector<std::int16_t> f(kBuf, 40);
    f[0] = 31000;  // the TDC word at buffer index 0, inside the window
    InterpParam p{};
    p.startSample = 0;
    p.step = 100;
    p.outCount = 40;
    std::vector<std::int16_t> out(kBuf, 0);
    const EqualFrame inside[] = {{f.data(), 0, -0.3}};
    ASSERT_TRUE(Acq_MergeFramesByOffset(inside, p, kBuf, out.data()));
    for (int j = 0; j < p.outCount; ++j) EXPECT_EQ(out[static_cast<std::size_t>(j)], 40) << j;

    std::vector<std::int16_t> untouched(kBuf, 7);
    const EqualFrame outside[] = {{f.data(), 0, 5000.0}, {nullptr, 0, 0.0}};
    EXPECT_FALSE(Acq_MergeFramesByOffset(outside, p, kBuf, untouched.data()));
    EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](std::int16_t v) { return v == 7; }));
}

// The point a sample goes to is the one the quotient d / pitch rounds to,
// halves away from zero, bit for bit: at exact halves, at the neighbours of
// halves a unit in the last place apart, and at the near-halves that 400ths
// of a sample give in binary, where a product with the reciprocal alone
// rounds the other way.
TEST(EqualTimeMerge, APointIsTheOneTheQuotientRoundsTo)
{
    struct Case {
        double d;
        int step;
    };
    std::vector<Case> cases = {
        {0.0, 20}, {-0.0, 20}, {0.25, 200}, {-0.25, 200}, {0.75, 200}, {-0.75, 200},  // exact halves
        {0.5 * 0.05, 20}, {-0.5 * 0.05, 20}, {1e-300, 7}, {-1e-300, 7}, {4063.0, 1}, {-4063.0, 1},
        {1e20, 40}, {-1e20, 40}, {4503599627370497.0, 400},
    };
    std::mt19937_64 rng(20);
    for (int k = 0; k < 20000; ++k) {
        const int step = 1 + static_cast<int>(rng() % 1600);
        const double half = (static_cast<double>(static_cast<std::int64_t>(rng() % 20000) - 10000) + 0.5) * step / 400.0;
        // The half's neighbours, a few units in the last place either way.
        double d = half;
        for (int u = 0; u < 3; ++u) d = std::nextafter(d, -1e300);
        for (int u = 0; u < 7; ++u, d = std::nextafter(d, 1e300)) cases.push_back({d, step});
        // Positions as the merge makes them: whole samples less a frame's
        // place in 400ths of a sample.
        const double at0 = static_cast<double>(rng() % 64) + static_cast<double>(rng() % 4000) / 400.0 + 2000.0 +
                           static_cast<double>(rng() % 400) / 400.0;
        for (int b = 2000; b < 2020; ++b) cases.push_back({b - at0, step});
    }
    int reciprocalDiffers = 0;
    for (const Case& c : cases) {
        const double pitch = static_cast<double>(c.step) / INTERP_PHASES;
        const long want = std::lround(c.d / pitch);
        ASSERT_EQ(Acq_EqualPointOf(c.d, pitch, 1.0 / pitch), want) << c.d << " at step " << c.step;
        if (std::lround(c.d * (1.0 / pitch)) != want) ++reciprocalDiffers;
    }
    EXPECT_GT(reciprocalDiffers, 1000) << "the cases do not reach the places a reciprocal alone rounds otherwise";
}

// In whole merges of one frame with finer output points than samples, each
// sample in the window is the output at the point the division puts it on:
// random steps, frame places, window starts and phases, and frames whose
// every sample lies a hair from a half.
TEST(EqualTimeMerge, EachSampleIsOutputAtThePointTheDivisionGives)
{
    std::vector<std::int16_t> f(kBuf);
    // Neighbours far apart: a sample on a neighbouring point shows.
    for (int b = 0; b < kBuf; ++b) f[static_cast<std::size_t>(b)] = static_cast<std::int16_t>((b % 2 ? 1000 : -1000) + b % 97);
    const int evenSteps[] = {2, 4, 8, 10, 16, 20, 40, 50, 80, 100, 200};
    std::mt19937_64 rng(400);
    int checked = 0, reciprocalDiffers = 0;
    for (int k = 0; k < 3000; ++k) {
        InterpParam p{};
        p.startSample = 200 + static_cast<int>(rng() % 3000);
        p.startPhase = static_cast<int>(rng() % 400);
        p.lead = static_cast<int>(rng() % 8);
        const int start = static_cast<int>(rng() % 64);
        double shift = 0.0;
        if (k % 3 == 0) {
            p.step = 1 + static_cast<int>(rng() % 399);
            shift = std::uniform_real_distribution<double>(-4.0, 4.0)(rng);
        } else if (k % 3 == 1) {
            // A step of whole 400ths a sample and a place that put every
            // sample at a half of it, in exact arithmetic; in binary a hair
            // off, and near the buffer's start a hair of a few units in the
            // last place of the quotient.
            p.step = evenSteps[rng() % std::size(evenSteps)];
            p.startSample = static_cast<int>(rng() % 4);
            const int c = ((p.step - (p.startPhase + p.step / 2) % p.step) % p.step) + p.step * static_cast<int>(rng() % 8);
            shift = c / 400.0;
        } else {
            // Places exact in binary (whole 1024ths of a sample).
            p.step = 1 + static_cast<int>(rng() % 399);
            shift = static_cast<double>(static_cast<int>(rng() % 8192) - 4096) / 1024.0;
        }
        // Two samples' spacing at least.
        p.outCount = 800 / p.step + 50 + static_cast<int>(rng() % 350);
        SCOPED_TRACE(testing::Message() << "step " << p.step << " shift " << shift << " start " << start << " at "
                                        << p.startSample << " + " << p.startPhase << "/400");
        const EqualFrame frames[] = {{f.data(), start, shift}};
        std::vector<std::int16_t> out(kBuf, 0x5555);
        ASSERT_TRUE(Acq_MergeFramesByOffset(frames, p, kBuf, out.data()));
        const double pitch = static_cast<double>(p.step) / INTERP_PHASES;
        const double at0 = static_cast<double>(start) + shift + (p.startSample + static_cast<double>(p.startPhase) / INTERP_PHASES);
        for (int b = 1; b < kBuf; ++b) {
            const long j = std::lround((b - at0) / pitch);
            if (j < 0 || j >= p.outCount) continue;
            ASSERT_EQ(out[static_cast<std::size_t>(p.lead + j)], f[static_cast<std::size_t>(b)]) << "sample " << b << " at " << j;
            ++checked;
            if (std::lround((b - at0) * (1.0 / pitch)) != j) ++reciprocalDiffers;
        }
    }
    EXPECT_GT(checked, 100000);
    EXPECT_GT(reciprocalDiffers, 100) << "no sample where a reciprocal alone rounds otherwise";
}

TEST(EqualTimeMerge, ATdcValueStandsForTheMiddleOfItsStepOfTheClock)
{
    struct Case {
        int tdc;
        std::int64_t ts;
        int clock;
        std::optional<int> table;
        double shift;
    };
    const Case cases[] = {
        {0, 1000, 8000, std::nullopt, 0.08},     // 1 GSa/s on the 125 MHz clock: 160 ps steps
        {49, 1000, 8000, std::nullopt, 7.92},
        {63, 1000, 8000, std::nullopt, 7.92},    // past the steps: the last one
        {-4, 1000, 8000, std::nullopt, 0.08},
        {10, 2500, 10000, std::nullopt, 0.84},   // 400 MSa/s on the 100 MHz clock
        {10, 1000, 8000, 500, 0.5},              // a table in use places the frame alone
        {10, 1000, 8000, -2500, -2.5},
        {10, 0, 8000, 500, 0.0},                 // no sample period: no shift
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Acq_EqualFrameShift(c.tdc, c.ts, c.clock, c.table), c.shift, 1e-9) << c.tdc << " " << c.ts;
}

TEST(EqualTimeFrames, FramesByTimeBaseAndChannels)
{
    struct Case {
        int tb, single, frames;
    };
    const Case cases[] = {
        {0, 1, 0}, {1, 1, 30}, {2, 1, 25}, {3, 1, 10}, {4, 1, 5}, {5, 1, 0},
        {1, 0, 0}, {2, 0, 30}, {3, 0, 30}, {4, 0, 20}, {5, 0, 10}, {6, 0, 4}, {7, 0, 2}, {8, 0, 0}, {-1, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Acq_EqualAcqFramesFor(c.tb, c.single), c.frames) << c.tb << " " << c.single;
}

class EqualTimeBoard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(testsupport::acq_board_up(setup));
    }
    void TearDown() override
    {
        Acq_LogoutEqualAcq();
        testsupport::acq_board_down();
    }
    void settle(int tb, bool ch1, bool ch2) { testsupport::acq_board_settle(setup, 0, tb, ch1, ch2); }
    static double sample_period(int fdat)
    {
        if (fdat >= 3 && fdat <= 5) return 4e-9;
        if (fdat >= 6 && fdat <= 8) return 2e-9;
        if (fdat == 9 || fdat == 10) return 1e-9;
        return board::SimTrigger::sample_period(board::sim_fpga());
    }
    struct Frame {
        int tdc = -1;
        double phase = 0.0;  // of the sine over the fitted samples
    };
    // One stored frame: its TDC value and the phase of a sine of `period`
    // samples fitted over samples 1000 on.
    Frame acquire(double period)
    {
        EXPECT_EQ(testsupport::acq_board_store_frame(), 1) << "no frame stored";
        Frame f;
        f.tdc = Fpga_ReadTdc();
        std::vector<std::int16_t> ch1(static_cast<std::size_t>(GetSingleMemSize()), 0);
        ChsWave chs{};
        chs.ch[CHS_CH1].samples = ch1.data();
        Acq_DoAcq(&chs);
        double c = 0, s = 0, mid = 0;
        const int n = static_cast<int>(period * 40);
        for (int j = 0; j < n; ++j) mid += ch1[static_cast<std::size_t>(1000 + j)];
        mid /= n;
        for (int j = 0; j < n; ++j) {
            const double w = kTwoPi * j / period;
            c += (ch1[static_cast<std::size_t>(1000 + j)] - mid) * std::cos(w);
            s += (ch1[static_cast<std::size_t>(1000 + j)] - mid) * std::sin(w);
        }
        f.phase = std::atan2(c, s);
        return f;
    }
    static double wrap(double a) { return std::remainder(a, kTwoPi); }

    testsupport::TempRoot root;
    board::SimFpga& fpga = board::sim_fpga();
    DsoSetup setup{};
};

// On the fast stores each frame's sine lies later by the trigger's place in
// the sample clock; placed by the factory TDC table for its TDC value, the
// frames agree to within a TDC step.
TEST_F(EqualTimeBoard, FramesLieWhereTheirTdcSays)
{
    settle(2, true, false);
    const int fdat = GetAcqFDAT();
    ASSERT_TRUE(CheckInputIsSingleCh(fdat));
    const double ts = sample_period(fdat);
    const double period = 20.3;
    board::SignalSource sine;
    sine.frequency_hz = 1.0 / (period * ts);
    sine.amplitude_v = 0.25;
    fpga.set_signal(0, sine);
    const int clockPs = static_cast<int>(std::lround(board::SimTrigger::base_period(fpga) * 1e12));
    const auto tsPs = static_cast<std::int64_t>(std::lround(ts * 1e12));
    const auto table = board::SimAcquisition::factory_tdc_offsets(board::SimTrigger::base_period(fpga));
    auto offset = [&](int tdc) { return table[static_cast<std::size_t>(std::clamp(tdc, 0, 49))]; };
    Fpga_SetEqualSampleClock(1);
    std::vector<Frame> frames;
    for (int k = 0; k < 40; ++k) frames.push_back(acquire(period));
    std::set<int> tdcs;
    double rawSpread = 0.0, corrected = 0.0;
    auto placed = [&](const Frame& f) {
        return f.phase + kTwoPi * Acq_EqualFrameShift(f.tdc, tsPs, clockPs, offset(frames[0].tdc) - offset(f.tdc)) / period;
    };
    for (const Frame& f : frames) {
        tdcs.insert(f.tdc);
        rawSpread = std::max(rawSpread, std::abs(wrap(f.phase - frames[0].phase)));
        corrected = std::max(corrected, std::abs(wrap(placed(f) - placed(frames[0]))));
    }
    // A TDC step (a fortieth of the clock), and a little for the 8-bit samples.
    EXPECT_LE(corrected, kTwoPi * (clockPs / 40.0 / static_cast<double>(tsPs)) / period + 0.02);
    EXPECT_GT(rawSpread, 1.0) << "the frames do not move";
    EXPECT_GE(tdcs.size(), 20U) << "the trigger keeps falling at the same places";
}

TEST_F(EqualTimeBoard, TheOffsetsRepeatFromTheirSeed)
{
    settle(2, true, false);
    board::SignalSource sine;
    sine.frequency_hz = 100e6;
    sine.amplitude_v = 0.25;
    fpga.set_signal(0, sine);
    Fpga_SetEqualSampleClock(1);
    auto run = [&] {
        board::sim_acquisition().set_clock_phase_seed(1234);
        std::vector<int> tdcs;
        for (int k = 0; k < 12; ++k) tdcs.push_back(acquire(10.0).tdc);
        return tdcs;
    };
    const std::vector<int> first = run();
    EXPECT_EQ(run(), first);
    board::sim_acquisition().set_clock_phase_seed(99);
    std::vector<int> other;
    for (int k = 0; k < 12; ++k) other.push_back(acquire(10.0).tdc);
    EXPECT_NE(other, first);
}

// The collection of two channels at window time base 2: 50 frames limited to
// 30, references 6, 7, ..., 35; a time base without equivalent time leaves
// the collection as it was; the logout returns every queued buffer.
TEST_F(EqualTimeBoard, LoginSetsUpTheCollectionAndLogoutReturnsTheFrames)
{
    settle(2, true, true);
    ASSERT_FALSE(CheckInputIsSingleCh(GetAcqFDAT()));
    const std::string full = Mem_PoolReport();
    Acq_LogoutEqualAcq();
    EXPECT_EQ(Mem_PoolReport(), full) << "an empty logout changes nothing";
    Acq_LoginEqualAcq();
    const EqualAcqQueue& q = Acq_GetEqualAcqQueue();
    EXPECT_EQ(GetEqualAcqQueueSize(), 30);
    EXPECT_FLOAT_EQ(GetEqualAcqQueueRefStep(), 31.0f / 30.0f);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(q.ref[static_cast<std::size_t>(i)], 6 + i) << i;
    EXPECT_EQ(GetEqualAcqQueueRefMin(), 6);
    EXPECT_EQ(GetEqualAcqQueueRefMax(), 35);
    EXPECT_EQ(Acq_CheckEqualAcqLoggedFor(2, GetAcqFDAT()), 1);
    EXPECT_EQ(Acq_CheckEqualAcqLoggedFor(3, GetAcqFDAT()), 0);

    for (int k = 0; k < 3; ++k) {
        ChsWave set{};
        e_mem.RequestChannelCNTBufFromMem(&set, GetAcqFDAT());
        ASSERT_NE(set.ch[CHS_CH2].samples, nullptr);
        EXPECT_EQ(Check_TdcIsValid(10 + k), 1);
        PushEqualAcqQueue(&set, 10 + k);
    }
    EXPECT_EQ(Check_TdcIsValid(11), 0) << "a place already queued";
    EXPECT_FALSE(CheckEqualAcqQueueIsFull());
    EXPECT_NE(Mem_PoolReport(), full);

    setup.horizWinTb.value = 12;
    Acq_LoginEqualAcq();
    EXPECT_EQ(GetEqualAcqQueueSize(), 30) << "no equivalent time at this time base: unchanged";
    Acq_LogoutEqualAcq();
    EXPECT_EQ(Mem_PoolReport(), full);
    EXPECT_TRUE(CheckEqualAcqQueueIsEmpty());
    EXPECT_EQ(Acq_CheckEqualAcqLoggedFor(2, GetAcqFDAT()), 0);
}

// A recalled or PC-written record's acquisition type: equivalent time only
// on the models that have it, whatever bounds the record brought along.
TEST(RecalledAcqType, EquivalentTimeOnlyOnTheModelsWithIt)
{
    struct Case {
        const char* model;
        DataItem type;
        int want;
    };
    const Case cases[] = {
        {"kvx4813r", {1, 1, 0}, 1}, {"kvx4813r", {0, 1, 0}, 0}, {"kvx4813r", {7, 9, -9}, 0},
        {"kvx4813r", {-2, 9, -9}, 0}, {"kvx1589r", {1, 1, 0}, 0}, {"kvx2691r", {1, 5, 1}, 0},
    };
    DsoSetup setup{};
    set_dso_address(&setup);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.model << " type " << c.type.value);
        Kvx_SetTypeStr(c.model);
        Code_KvxType();
        setup.acqType = c.type;
        Kernel_CheckRecalledAcqType();
        EXPECT_EQ(setup.acqType.value, c.want);
        EXPECT_EQ(setup.acqType.min, 0);
    }
}

TEST(EqualTimeTdcRing, KeepsTheNewestValuesWithTheirExtremes)
{
    Acq_InitRecycleTdc();
    EXPECT_TRUE(Acq_CheckRecycleTdcIsEmpty());
    for (int i = 0; i < RECYCLE_TDC_LEN + 5; ++i) Acq_PushRecycleTdc(i % 50);
    EXPECT_TRUE(Acq_CheckRecycleTdcIsFull());
    EXPECT_EQ(Acq_GetRecycleTdcMin(), 0);
    EXPECT_EQ(Acq_GetRecycleTdcMax(), 49);
    EXPECT_EQ(Acq_PopRecycleTdc(), 5) << "the five oldest were overwritten";
    Acq_InitRecycleTdc();
    for (int v : {3, 9, 6}) Acq_PushRecycleTdc(v);
    EXPECT_EQ(Acq_GetRecycleTdcAvg(), 6);
    EXPECT_EQ(Acq_PopRecycleTdc(), 3);
}

}  // namespace
