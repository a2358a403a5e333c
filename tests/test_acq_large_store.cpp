// Large-store readout against the simulated board: frames of 40K to 2M points
// of a sine whose every sample is known up to one phase read back as one
// unbroken sine, with no seam where the FIFO part joins the RAM part, in the
// formats of each record length; a format with no layout clears its buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "board/sim_acquisition.h"
#include "board/sim_fpga.h"
#include "board/sim_trigger.h"
#include "init/dso.h"
#include "opt/acq_large_store.h"
#include "opt/calculation_dac_volt.h"
#include "opt/fpga_event.h"
#include "opt/i2c.h"
#include "opt/io_event.h"
#include "opt/kernel_recall.h"
#include "opt/kernel_wiring.h"
#include "opt/kvx_type.h"
#include "opt/mem_manage.h"
#include "opt/store_depth.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"
#include "support/acq_board.h"
#include "support/acq_tables.h"
#include "support/sim_fpga_fixture.h"
#include "support/test_support.h"

namespace {

class AcqLargeStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(testsupport::acq_board_up(setup));
    }
    void TearDown() override
    {
        I2c_ClearHardwareVersionItems();
        testsupport::acq_board_down();
    }

    // Samples of one frame at the programmed settings.
    struct Frame {
        std::vector<std::int16_t> ch1, ch2;
        int fdat = -1;
        int end = 0;  // positions written
    };
    Frame acquire(int depth, int tb, bool ch1, bool ch2, double periodSamples)
    {
        settle(depth, tb, ch1, ch2);
        board::SignalSource sine;
        sine.frequency_hz = 1.0 / (periodSamples * sample_period(tb, GetAcqFDAT()));
        sine.amplitude_v = 0.25;
        return capture(sine);
    }
    void settle(int depth, int tb, bool ch1, bool ch2) { testsupport::acq_board_settle(setup, depth, tb, ch1, ch2); }
    // One frame of `in` on both inputs at the settled settings.
    Frame capture(const board::SignalSource& in)
    {
        Frame f;
        f.fdat = GetAcqFDAT();
        fpga.set_signal(0, in);
        fpga.set_signal(1, in);
        EXPECT_EQ(testsupport::acq_board_store_frame(), 1) << "no frame stored";
        f.ch1.assign(static_cast<std::size_t>(GetSingleMemSize()), 0x5555);
        f.ch2.assign(static_cast<std::size_t>(GetSingleMemSize()), 0x5555);
        ChsWave chs{};
        chs.ch[CHS_CH1].samples = f.ch1.data();
        chs.ch[CHS_CH2].samples = f.ch2.data();
        Acq_DoAcq(&chs);
        const int g = Store_GetStoreDepthLib() >= 800000 || f.fdat == 6 || f.fdat == 7 ? 4 : 2;
        f.end = (Store_GetExternFifoCnt_1000B() - Acq_GetLargeStoreThrowDataCnt(0) + Store_GetInterFifoCnt()) * g;
        return f;
    }
    // The sample period the firmware reckons with for the settled clock, as
    // the acquisition step remembers it.
    static double sample_period(int tb, int fdat)
    {
        SetFpgaIs125MSpsPrev(CheckFpgaIs125MSps());
        return static_cast<double>(Sync_SamplePeriodPs(tb, fdat)) * 1e-12;
    }
    // Positions from 0 to end follow one sine of the period: its amplitude,
    // centre and phase are fitted on the first periods, then every sample
    // must lie within 4 points of it (a lost or repeated loop shifts the
    // phase of everything after it).
    static int off_sine(const std::vector<std::int16_t>& x, int end, double period)
    {
        const int fitN = static_cast<int>(period * 8);
        double mid = 0;
        for (int j = 0; j < fitN; ++j) mid += x[static_cast<std::size_t>(j)];
        mid /= fitN;
        double c = 0, s = 0;
        for (int j = 0; j < fitN; ++j) {
            const double w = 2 * M_PI * j / period;
            c += (x[static_cast<std::size_t>(j)] - mid) * std::cos(w);
            s += (x[static_cast<std::size_t>(j)] - mid) * std::sin(w);
        }
        const double amp = 2 * std::hypot(c, s) / fitN, phase = std::atan2(c, s);
        if (amp < 10) return end;
        int off = 0;
        for (int j = 0; j < end; ++j)
            if (std::abs(x[static_cast<std::size_t>(j)] - (mid + amp * std::sin(2 * M_PI * j / period + phase))) > 4.0) ++off;
        return off;
    }

    testsupport::TempRoot root;
    board::SimFpga& fpga = board::sim_fpga();
    DsoSetup setup{};
};

TEST_F(AcqLargeStoreTest, FramesReadBackAsOneSineAcrossTheRamFifoJoin)
{
    struct Case {
        int depth, tb;
        bool ch1, ch2;
        int fdat;
    };
    const Case cases[] = {
        {2, 14, true, true, 2},    // 40K, divided clock, both channels
        {2, 12, false, true, 1},   // 40K, the undivided clock
        {2, 11, true, false, 3},   // 40K, 250 MSa/s
        {2, 10, true, false, 6},   // 40K, 500 MSa/s
        {2, 10, false, true, 7},
        {3, 16, true, false, 0},   // 512K, half the clock
        {4, 17, true, false, 0},   // 1M, divided clock
        {4, 14, false, true, 7},   // 1M, 500 MSa/s
        {5, 18, false, true, 1},   // 2M on the larger RAM, half the clock
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " tb " << c.tb << " format " << c.fdat);
        // 2M needs the board with the larger external RAM.
        const bool large = c.depth == STORE_DEPTH_2M;
        I2c_SetHardwareVersionItem(7, large ? "3" : "");
        board::sim_acquisition().set_external_ram_loops(large ? 0x80000 : 0x40000);
        setup.acqStoreDepth.max = 5;
        const double period = 97.3;
        const Frame f = acquire(c.depth, c.tb, c.ch1, c.ch2, period);
        ASSERT_EQ(f.fdat, c.fdat);
        ASSERT_LE(f.end, static_cast<int>(f.ch1.size()));
        EXPECT_GE(f.end, Store_GetAcqDepthLib() - 4 * 7) << "the FIFO part ends the record";
        if (c.ch1) {
            EXPECT_EQ(off_sine(f.ch1, f.end, period), 0) << "CH1";
        } else {
            EXPECT_EQ(f.ch1[100], 0x5555) << "CH1 is not written";
        }
        if (c.ch2) {
            EXPECT_EQ(off_sine(f.ch2, f.end, period), 0) << "CH2";
        } else {
            EXPECT_EQ(f.ch2[100], 0x5555) << "CH2 is not written";
        }
    }
}

// Every format samples at the clock the sync selects: a square's period
// counted in samples, times the sample period the firmware reckons with, is
// the square's own period, on the interleaved formats of the 100 MHz clock
// (the 4K store from 20 ns/div to 800 ns/div, the long stores' fast time
// bases), of the 125 MHz clock and on the divided clock.
TEST_F(AcqLargeStoreTest, SquarePeriodInSamplesTimesTheSamplePeriodIsItsPeriod)
{
    struct Case {
        int depth, tb;
        bool ch1, ch2;
        double hz;
    };
    const Case cases[] = {
        {0, 6, true, false, 1.25e6},   // 4K, 200 ns/div: 800 MSa/s
        {0, 6, true, true, 1.25e6},    // both channels: 400 MSa/s
        {0, 8, true, false, 1.25e6},   // 800 ns/div: 200 MSa/s
        {0, 3, false, true, 10e6},     // 20 ns/div, CH2: 800 MSa/s
        {0, 2, true, false, 25e6},     // 8 ns/div, the 125 MHz clock: 1 GSa/s
        {0, 12, true, false, 10e3},    // 20 us/div, divided clock
        {2, 11, true, false, 125e3},   // 40K, 8 us/div: 200 MSa/s
        {2, 10, false, true, 250e3},   // 40K, 4 us/div: 400 MSa/s
        {3, 14, true, false, 3125.0},  // 512K, 80 us/div
        {4, 14, false, true, 3125.0},  // 1M, 80 us/div
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " tb " << c.tb << " CH" << (c.ch1 ? 1 : 2));
        setup.acqStoreDepth.max = 5;
        settle(c.depth, c.tb, c.ch1, c.ch2);
        const double ts = sample_period(c.tb, GetAcqFDAT());
        board::SignalSource square;
        square.shape = board::SignalShape::square;
        square.frequency_hz = c.hz;
        square.amplitude_v = 0.25;
        const Frame f = capture(square);
        const std::vector<std::int16_t>& x = c.ch1 ? f.ch1 : f.ch2;
        const int end = c.depth == STORE_DEPTH_4K ? Store_GetAcqDepthLib() : std::min<int>(f.end, static_cast<int>(x.size()));
        // Rising crossings of the middle level, from the first to the last.
        const auto [lo, hi] = std::minmax_element(x.begin() + 8, x.begin() + end);
        ASSERT_GT(*hi - *lo, 40) << "no square in the frame";
        const int mid = (*hi + *lo) / 2;
        int first = -1, last = -1, rises = 0;
        for (int j = 9; j < end; ++j) {
            if (x[static_cast<std::size_t>(j - 1)] < mid && x[static_cast<std::size_t>(j)] >= mid) {
                if (first < 0) first = j;
                last = j;
                ++rises;
            }
        }
        ASSERT_GE(rises, 4) << "too few periods in the frame";
        const double period = (last - first) * ts / (rises - 1);
        EXPECT_NEAR(period * c.hz, 1.0, 0.005) << "measured " << period << " s, sample period " << ts << " s";
    }
}

// 1M at the over-frequency time base gives a format the readers have no
// layout for: the frame is cleared, not the previous samples shown as new.
TEST_F(AcqLargeStoreTest, FormatWithoutLayoutClearsTheBuffers)
{
    const Frame f = acquire(4, 15, true, false, 97.3);
    ASSERT_EQ(f.fdat, 3);
    EXPECT_TRUE(std::all_of(f.ch1.begin(), f.ch1.end(), [](std::int16_t v) { return v == 0; }));
}

}  // namespace

namespace {

// A recalled or PC-written record is acquired at a record length the model
// has and its channels allow: beyond the model's RAM it is limited, 1M and 2M
// with two channels (or math, or XY) fall back to 512K.
// The record lengths a recall (or a PC write) keeps are those the
// record-length key reaches: 4K alone on the first model class, up to what
// the RAM holds on the others, one channel for 1M and 2M.
TEST(RecalledStore, DepthIsLimitedToTheModelAndItsChannels)
{
    struct Case {
        const char* model;
        int depth;
        const char* buf;
        bool ch1, ch2, math, xy;
        int want;
    };
    const Case cases[] = {
        {"kvx2718r", 7, "3", true, false, false, false, 5},  {"kvx2718r", 7, "", true, false, false, false, 4},
        {"kvx2718r", -3, "", true, true, false, false, 0},   {"kvx2718r", 5, "", true, false, false, false, 4},
        {"kvx2718r", 5, "3", true, true, false, false, 3},   {"kvx2718r", 4, "", false, true, true, false, 3},
        {"kvx2718r", 4, "", true, false, false, true, 3},    {"kvx2718r", 4, "", false, true, false, false, 4},
        {"kvx2718r", 2, "", true, true, false, false, 2},    {"kvx2718r", 1, "", true, false, false, false, 1},
        {"kvx1589r", 3, "3", true, false, false, false, 0},  {"kvx1589r", 5, "3", true, false, false, false, 0},
        {"kvx2691r", 4, "", true, false, false, false, 4},   // the RAM, not the model table, bounds it
    };
    DsoSetup setup{};
    set_dso_address(&setup);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.model << " depth " << c.depth << " buf '" << c.buf << "'");
        Kvx_SetTypeStr(c.model);
        I2c_SetHardwareVersionItem(7, c.buf);
        setup.acqStoreDepth = DataItem{c.depth, 9, -9};
        setup.ch[0].disp.value = c.ch1 ? 1 : 0;
        setup.ch[1].disp.value = c.ch2 ? 1 : 0;
        setup.ch[2].disp.value = c.math ? 1 : 0;
        setup.dispFormat.value = c.xy ? 1 : 0;
        setup.horizWinTb.value = 20;
        Kernel_CheckRecalledStore();
        EXPECT_EQ(setup.acqStoreDepth.value, c.want);
    }
    I2c_ClearHardwareVersionItems();
    Kvx_ResetType();
}

// Alternate triggering stays off after a recall on the models without it.
TEST(RecalledStore, AlternateTriggerOnlyOnTheModelsWithIt)
{
    struct Case {
        const char* model;
        int want;
    };
    const Case cases[] = {{"kvx2718r", 1}, {"kvx5924r", 1}, {"kvx8256r", 1},
                          {"kvx1589r", 0}, {"kvx2691r", 0}, {"kvx4813r", 0}};
    DsoSetup setup{};
    set_dso_address(&setup);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Kvx_SetTypeStr(c.model);
        setup.swapTrig = 1;
        Kernel_CheckRecalledStore();
        EXPECT_EQ(setup.swapTrig, c.want);
    }
    Kvx_ResetType();
}

}  // namespace
