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
        board::sim_trigger().use_manual_time(false);
        testsupport::fpga_down();
    }

    // Samples of one frame at the programmed settings.
    struct Frame {
        std::vector<std::int16_t> ch1, ch2;
        int fdat = -1;
        int end = 0;  // positions written
    };
    Frame acquire(int depth, int tb, bool ch1, bool ch2, double periodSamples)
    {
        setup.acqStoreDepth.value = depth;
        setup.horizTb.value = tb;
        setup.horizWinTb.value = tb;
        setup.ch[0].disp.value = ch1 ? 1 : 0;
        setup.ch[1].disp.value = ch2 ? 1 : 0;
        Store_Init();
        Init_MemoryManage();
        RunSyncAcqParam();
        Frame f;
        f.fdat = GetAcqFDAT();
        const double ts = sample_period(f.fdat);
        board::SignalSource sine;
        sine.frequency_hz = 1.0 / (periodSamples * ts);
        sine.amplitude_v = 0.25;
        fpga.set_signal(0, sine);
        fpga.set_signal(1, sine);
        e_fpga.Fpga_ClrFifo();
        int stored = 0;
        for (int i = 0; i < 200 && !stored; ++i) {
            board::sim_trigger().set_time(board::sim_trigger().now() + 0.05);
            e_fpga.ReadFpgaStoreSign(&stored);
        }
        EXPECT_EQ(stored, 1) << "no frame stored";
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
    static double sample_period(int fdat)
    {
        if (fdat >= 3 && fdat <= 5) return 4e-9;
        if (fdat >= 6 && fdat <= 8) return 2e-9;
        return board::SimTrigger::sample_period(board::sim_fpga());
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
TEST(RecalledStore, DepthIsLimitedToTheModelAndItsChannels)
{
    struct Case {
        int depth;
        const char* buf;
        bool ch1, ch2, math, xy;
        int want;
    };
    const Case cases[] = {
        {7, "3", true, false, false, false, 5},   {7, "", true, false, false, false, 4},
        {-3, "", true, true, false, false, 0},    {5, "", true, false, false, false, 4},
        {5, "3", true, true, false, false, 3},    {4, "", false, true, true, false, 3},
        {4, "", true, false, false, true, 3},     {4, "", false, true, false, false, 4},
        {2, "", true, true, false, false, 2},
    };
    DsoSetup setup{};
    set_dso_address(&setup);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " buf '" << c.buf << "'");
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
}

}  // namespace
