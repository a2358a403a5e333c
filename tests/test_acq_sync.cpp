// Store-depth profiles, the acquisition-parameter sync (format, divider, the
// programmed registers and their order) and the trigger counters.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board/devices.h"
#include "board/sim_fpga.h"
#include "init/dso.h"
#include "opt/autocheck_param.h"
#include "opt/calculation_dac_volt.h"
#include "opt/device_event.h"
#include "opt/fpga_event.h"
#include "opt/io_event.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"
#include "support/acq_tables.h"
#include "support/sim_fpga_fixture.h"
#include "support/test_support.h"

namespace {

// Runs the depth, format, divider and trigger counter calculations against a simulated FPGA and
// compares them with fixed numbers. The fixture's setup record is the shared input: a test writes
// its fields directly, then calls the calculation or a whole sync, which does not happen by itself
// when a field changes. Results come back through getters, through the last value written to a
// register, or through the write log where order matters. A derived fixture pins one sampling mode
// so that its cases vary only the trigger time.
class AcqSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion inside a helper returns only from that helper; the wrapper ends SetUp
        // as well, so nothing below runs on an FPGA that did not come up.
        ASSERT_NO_FATAL_FAILURE(testsupport::fpga_up());
        testsupport::acq_tables_up(setup);
        InitAcqWaveEvent();
        // Comes last because it already computes the parameters and writes registers, so it needs
        // the tables and the acquisition record. Tests that inspect the write log clear it first
        // for the same reason.
        InitSyncEvent();
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after a fatal failure in SetUp, so this can follow an
        // incomplete bring-up.
        testsupport::fpga_down();
    }
    void show(bool ch1, bool ch2, bool math = false)
    {
        setup.ch[0].disp.value = ch1;
        setup.ch[1].disp.value = ch2;
        setup.ch[2].disp.value = math;
    }
    // Joins three consecutive 16-bit registers, lowest word first, into one counter: words 1, 2, 0
    // give 0x20001. The upper words are widened before the shift, since shifting a 32-bit value by
    // 32 is undefined.
    std::uint64_t written48(unsigned low) const
    {
        return fpga.written(low) | (std::uint64_t{fpga.written(low + 1)} << 16) |
               (std::uint64_t{fpga.written(low + 2)} << 32);
    }

    // Declared first, so the temporary root exists before SetUp runs and outlives the other
    // members.
    testsupport::TempRoot root;
    board::SimFpga& fpga = board::sim_fpga();
    DsoSetup setup{};
};

TEST_F(AcqSyncTest, DepthProfilesFollowTheWindowTimeBase)
{
    // In each row fpgaCnt is a quarter of depthLib, even where acq is smaller: 20000 stored and
    // 16000 acquired still give 5000. The dual minimum time base is one step above the single one.
    struct Case { int depth, winTb, depthLib, acq, fpgaCnt, overFreq, memDiv, minSingle, minDual; };
    const Case cases[] = {
        {0, 11, 4000, 4000, 1000, 8, 550, 6, 7},
        {1, 13, 20000, 20000, 5000, 10, 200, 9, 10},
        {1, 14, 20000, 16000, 5000, 10, 200, 9, 10},
        {2, 14, 40000, 40000, 10000, 11, 150, 10, 11},
        {3, 20, 400000, 400000, 100000, 14, 15, 13, 14},
        {4, 20, 800000, 800000, 200000, 15, 11, 14, 15},
        {5, 17, 1600000, 1600000, 400000, 16, 11, 15, 16},
        {5, 18, 2000000, 2000000, 500000, 16, 11, 15, 16},
    };
    for (const Case& c : cases) {
        setup.acqStoreDepth.value = c.depth;
        setup.horizWinTb.value = c.winTb;
        // The store getters take no depth or time base, so the row must be in the setup and
        // Store_Init run before they are read.
        Store_Init();
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " tb " << c.winTb);
        EXPECT_EQ(Store_GetStoreDepthLib(), c.depthLib);
        EXPECT_EQ(Store_GetAcqDepthLib(), c.acq);
        EXPECT_EQ(Store_GetSetFpgaAcqCnt(), c.fpgaCnt);
        EXPECT_EQ(Store_GetOverFreqAcqTB(), c.overFreq);
        EXPECT_EQ(Store_GetMemDivNum(), c.memDiv);
        EXPECT_EQ(Kernel_GetMinAcqTB(FDAT_CH1_500M), c.minSingle);
        EXPECT_EQ(Kernel_GetMinAcqTB(FDAT_DUAL_100M), c.minDual);
        EXPECT_EQ(Store_CheckIsLargeStore(), c.depth != 0 ? 1 : 0);
    }
    // Read once, with the last row's depth 5 profile still in force.
    EXPECT_EQ(Store_GetInterFifoCnt(), 2046);
}

TEST_F(AcqSyncTest, FormatChoiceByDepthTimeBaseAndShownTraces)
{
    // Pairs of rows isolate one influence. At depth 0 and time base 6, CH1 alone gets 1G, both
    // channels get 500M, and FFT with source 1 gets CH2 1G although both are shown. At depth 2 a
    // single channel stays at 500M from time base 10 down to 3.
    struct Case { int depth, winTb; bool ch1, ch2, math, fft; int fftSrc, expected; };
    const Case cases[] = {
        {0, 8, true, false, false, false, 0, FDAT_CH1_250M},
        {0, 7, true, false, false, false, 0, FDAT_CH1_500M},
        {0, 6, true, false, false, false, 0, FDAT_CH1_1G},
        {0, 9, true, false, false, false, 0, FDAT_CH1_100M},
        {0, 6, true, true, false, false, 0, FDAT_DUAL_500M},
        {0, 8, true, true, false, false, 0, FDAT_DUAL_250M},
        {0, 6, true, true, false, true, 1, FDAT_CH2_1G},
        {2, 11, false, true, false, false, 0, FDAT_CH2_250M},
        {2, 10, false, true, false, false, 0, FDAT_CH2_500M},
        {2, 3, false, true, false, false, 0, FDAT_CH2_500M},
        {2, 12, false, false, true, false, 0, FDAT_DUAL_100M},
        {3, 5, true, true, false, false, 0, FDAT_DUAL_250M},
    };
    for (const Case& c : cases) {
        setup.acqStoreDepth.value = c.depth;
        setup.horizWinTb.value = c.winTb;
        show(c.ch1, c.ch2, c.math);
        // Resets the display format for each row, so the FFT row does not carry over into the rows
        // after it.
        setup.dispFormat.value = 0;
        if (c.fft) SetModeToFFT();
        setup.mathFftSrc.value = c.fftSrc;
        Store_Init();
        EXPECT_EQ(Sync_CalcFDAT(), c.expected) << "depth " << c.depth << " tb " << c.winTb;
    }
    // Nothing shown: the previous format stays.
    SetModeToYT();
    show(false, false, false);
    // CH2 500M differs from the last row's DUAL 250M, so a result left over from the loop cannot
    // pass. Current and previous format are set alike.
    SetAcqFDAT(FDAT_CH2_500M);
    SetPrevAcqFDAT(FDAT_CH2_500M);
    EXPECT_EQ(Sync_CalcFDAT(), FDAT_CH2_500M);
}

TEST_F(AcqSyncTest, FullInterleaveOpensOnlyItsChannelsMaximumRatePath)
{
    setup.acqStoreDepth.value = 0;
    show(true, false);
    setup.horizTb.value = setup.horizWinTb.value = 6;
    RunSyncAcqParam();
    ASSERT_EQ(GetAcqFDAT(), FDAT_CH1_1G);
    EXPECT_EQ(Sync_GetFpgaStoreType(), FSTID_CH1_FULL);
    EXPECT_NE(fpga.written(FPGA_WR_FRONT_END) & IO_CH1_MAX_SPS, 0);
    EXPECT_EQ(fpga.written(FPGA_WR_FRONT_END) & IO_CH2_MAX_SPS, 0);
    // Compares addresses: the acquisition must point into the calibration record itself, not at a
    // copy of the row.
    EXPECT_EQ(get_acq_wave_event_address()->pLaneOffset, get_autocheck_param_address()->laneOffset[FSTID_CH1_FULL].data());
    // The second sync leaves the full interleave, which shows that the CH1 bit is cleared again
    // and not only set.
    setup.horizTb.value = setup.horizWinTb.value = 9;
    RunSyncAcqParam();
    EXPECT_EQ(GetAcqFDAT(), FDAT_CH1_100M);
    EXPECT_EQ(fpga.written(FPGA_WR_FRONT_END) & (IO_CH1_MAX_SPS | IO_CH2_MAX_SPS), 0);
}

TEST_F(AcqSyncTest, ClockDividerAndSamplePeriod)
{
    // The divider is the division ratio less one: 0 leaves the clock undivided, 3 divides by 4 and
    // 19999999 by 20000000.
    struct Case { int depth, winTb; std::uint32_t div; };
    const Case cases[] = {{0, 9, 0}, {0, 10, 1}, {0, 11, 3}, {0, 31, 19999999}, {0, 32, 0},
                          {5, 17, 0}, {5, 20, 7}, {4, 18, 4}, {4, 21, 49}, {4, 25, 999}};
    for (const Case& c : cases) {
        setup.acqStoreDepth.value = c.depth;
        EXPECT_EQ(Calc_FpgaDivFreqFactor(c.winTb), c.div) << c.depth << "/" << c.winTb;
    }
    // The loop ends at depth 4, so depth 0 is restored. Time base 11 then has divider 3, and four
    // periods of 10000 ps give 40000.
    setup.acqStoreDepth.value = 0;
    EXPECT_EQ(Calc_FpgaTs(nullptr, 11, FDAT_CH1_100M), 40000);
    // This flag alone moves the 500M format's period from 2500 to 2000 ps; it is cleared again
    // before the remaining checks.
    SetFpgaIs125MSpsPrev(1);
    EXPECT_EQ(Calc_FpgaTs(nullptr, 5, FDAT_CH1_500M), 2000);
    SetFpgaIs125MSpsPrev(0);
    EXPECT_EQ(Calc_FpgaTs(nullptr, 5, FDAT_CH1_500M), 2500);
    EXPECT_EQ(Calc_FpgaTs(nullptr, 5, FDAT_CH2_100M), 10000);
}

// Short store, CH1 at the over-frequency time base: sampling mode 2.
class TrigCounterTest : public AcqSyncTest {
protected:
    void SetUp() override
    {
        AcqSyncTest::SetUp();
        setup.acqStoreDepth.value = 0;
        setup.horizWinTb.value = 8;
        setup.horizTb.value = 8;
        show(true, false);
        Dso_SetHorizTrigtime(0);
        RunSyncAcqParam();
        // The expected counters hold only for this sampling mode. A fatal failure here makes
        // GoogleTest skip the test body instead of reporting misleading counts.
        ASSERT_EQ(Sync_GetFpgaSpsMode(), FPGA_SPS_250M);
        ASSERT_EQ(CheckFpgaIs125MSps(), 0);
    }
    // Runs the calculation without another sync. It may change the stored trigger time, so callers
    // read that back afterwards.
    TrigCounters at(std::int64_t t)
    {
        Dso_SetHorizTrigtime(t);
        TrigCounters c;
        Calc_FpgaTrigCounter(&c);
        return c;
    }
};

TEST_F(TrigCounterTest, CentredTriggerKeepsHalfTheRecordEachSide)
{
    const TrigCounters c = at(0);
    // 1016 on each side makes 2032 in all, the total that the left limit test finds entirely in
    // pre.
    EXPECT_EQ(c.pre, 1016);
    EXPECT_EQ(c.acq, 1016);
    EXPECT_EQ(c.delay, 0);
    EXPECT_EQ(Dso_GetHorizTrigtime(), 0);
}

TEST_F(TrigCounterTest, TriggerBeyondTheRecordWaitsWithTheDelayCounter)
{
    const std::int64_t TB = GetTimeBaseVal(8, 0);
    const TrigCounters c = at(20000000);
    EXPECT_EQ(c.pre, 0);
    // Both divisions truncate, so the order of operations is part of the expected value.
    EXPECT_EQ(c.delay, (406 * (TB / 40)) / 10000 - 1000 + 1000);
    EXPECT_EQ(c.acq, 1000 + 1000 + 16);
}

TEST_F(TrigCounterTest, TriggerTooFarLeftIsMovedToTheLimitAndWrittenBack)
{
    const TrigCounters c = at(-20000000);
    EXPECT_EQ(c.acq, 0);
    EXPECT_EQ(c.pre, 2032);
    EXPECT_EQ(c.delay, 0);
    // The limit is 1016 counts of 10000 ps. Moving the centred trigger by that much turns 1016
    // before and 1016 after into 2032 and 0.
    EXPECT_EQ(Dso_GetHorizTrigtime(), -10160000);
}

TEST_F(TrigCounterTest, TriggerTimeIsCappedAtThirtySeconds)
{
    // 40 s in picoseconds. The counters are ignored; only the time written back matters.
    at(40000000000000LL);
    EXPECT_LE(Dso_GetHorizTrigtime(), 30000000000000LL);
}

TEST_F(AcqSyncTest, FactorySyncProgramsDividerStoreAndCountersInOrder)
{
    // SetUp has already programmed these registers, and the order check below looks for the first
    // write of each.
    fpga.clear_write_log();
    RunSyncAcqParam();
    const int W = setup.horizWinTb.value;
    const std::uint32_t div = Calc_FpgaDivFreqFactor(W);
    EXPECT_EQ(fpga.written(FPGA_WR_DIV_LOW) | (std::uint32_t{fpga.written(FPGA_WR_DIV_LOW + 1)} << 16), div);
    const TrigCounters c = Sync_GetTrigCounters();
    EXPECT_EQ(written48(FPGA_WR_ACQ_CNT), static_cast<std::uint64_t>(c.acq));
    EXPECT_EQ(written48(FPGA_WR_DELAY), static_cast<std::uint64_t>(c.delay));
    EXPECT_EQ(written48(FPGA_WR_PRETRIG), static_cast<std::uint64_t>(c.pre));
    EXPECT_EQ(Fpga_CheckIsShortStore(), 1);
    // Divider before counters; counters acquisition, delay, pre-trigger.
    auto first = [&](unsigned reg) {
        // Gives the position of the first write to the register, or -1 if there was none.
        const auto log = fpga.write_log();
        for (std::size_t i = 0; i < log.size(); ++i)
            if (log[i].reg == reg) return static_cast<long>(i);
        return -1L;
    };
    const long d = first(FPGA_WR_DIV_LOW), a = first(FPGA_WR_ACQ_CNT), dl = first(FPGA_WR_DELAY),
               p = first(FPGA_WR_PRETRIG);
    // With d at least 0, the strict chain below also proves that the other three were written,
    // because a missing one would be -1.
    ASSERT_GE(d, 0);
    EXPECT_LT(d, a);
    EXPECT_LT(a, dl);
    EXPECT_LT(dl, p);
    // Then the FIFO clear strobe restarts the frame with the new counters.
    bool clearAfter = false;
    const auto log = fpga.write_log();
    // Were p -1, the cast would give a huge index, the loop would not run and the flag would stay
    // false.
    for (std::size_t i = static_cast<std::size_t>(p); i < log.size(); ++i)
        clearAfter |= log[i].reg == FPGA_WR_STROBE && (log[i].value & 0xF) == 2;
    EXPECT_TRUE(clearAfter);
    // The factory setup: CH1 at 200 us/div (id 15) on the divided clock: divider 99,
    // D = 200 us / 984 counts each side of the trigger.
    EXPECT_EQ(W, 15);
    EXPECT_EQ(div, 99u);
    EXPECT_EQ(GetAcqFDAT(), FDAT_CH1_100M);
    EXPECT_EQ(Sync_GetFpgaSpsMode(), FPGA_SPS_DIV);
    // Integer division gives 203252, and acq is 16 more, 203268. In the 250M mode the centred
    // counters are equal instead.
    EXPECT_EQ(c.pre, 200000000 / 984);
    EXPECT_EQ(c.acq, 200000000 / 984 + 16);
    EXPECT_EQ(c.delay, 0);
}

}  // namespace

namespace {

// The sync module's start-up computes the acquisition parameters once: the
// divider and the counters are programmed before any setting changes.
TEST_F(AcqSyncTest, StartUpOfTheSyncProgramsTheAcquisitionOnce)
{
    // SetUp has run InitSyncEvent once; clearing the log makes the flags depend on the second call
    // alone.
    fpga.clear_write_log();
    InitSyncEvent();
    const auto log = fpga.write_log();
    bool divider = false, counters = false;
    for (const auto& w : log) {
        // The flags record that a write happened, not how many there were.
        divider |= w.reg == FPGA_WR_DIV_LOW;
        counters |= w.reg == FPGA_WR_ACQ_CNT;
    }
    EXPECT_TRUE(divider) << "no clock divider written at the sync's start-up";
    EXPECT_TRUE(counters) << "no trigger counters written at the sync's start-up";
    EXPECT_EQ(Calc_FpgaDivFreqFactor(setup.horizWinTb.value),
              fpga.written(FPGA_WR_DIV_LOW) | (std::uint32_t{fpga.written(FPGA_WR_DIV_LOW + 1)} << 16));
}

}  // namespace
