// The horizontal window: window size and interpolation step, zoom limits, the
// TDC and trigger-time shifts, the interpolation parameters at the record ends.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "board/devices.h"
#include "board/sim_fpga.h"
#include "init/dso.h"
#include "opt/device_event.h"
#include "opt/fpga_event.h"
#include "opt/horiz_position.h"
#include "opt/i2c.h"
#include "opt/kernel_acq.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"
#include "support/sim_fpga_fixture.h"
#include "support/test_support.h"

namespace {

// Each test gets its own DsoSetup on the simulated FPGA. SetUp links the events and the setup,
// frame() then describes a captured frame, and calc() computes the window from the two together. A
// test gets a shift by changing the setup after frame().
class HorizTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure inside a helper only returns from that helper; this wrapper makes it end
        // SetUp as well.
        ASSERT_NO_FATAL_FAILURE(testsupport::fpga_up());
        link_acq_wave_event(&e_acq);
        link_horiz_position_event(&e_horiz);
        // RecallDefaultSetup_1 takes no target, so the setup address has to point at the fixture's
        // member before the defaults are recalled.
        set_dso_address(&setup);
        RecallDefaultSetup_1();
        setup.dispMenu.value = 1;  // 640 visible columns
        InitHorizPositionEvent();
        HorizOpt_SetTdc(nullptr);
        // Some tests set this to 1; going back to 0 gives each test the same start.
        SetFpgaIs125MSpsPrev(0);
        Store_Init();
    }
    void TearDown() override
    {
        // The TDC test hands in the address of a local array, which is gone once its body ends, so
        // the table must not stay set.
        HorizOpt_SetTdc(nullptr);
        testsupport::fpga_down();
    }
    // A frame taken at time base `tb` in format `fdat` with the trigger time `t`.
    void frame(int tb, int fdat, std::int64_t t = 0, int tdc = 0)
    {
        setup.horizTb.value = setup.horizWinTb.value = tb;
        Dso_SetHorizTrigtime(t);
        // The frame side gets the same time base and trigger time as the setup, so the window
        // starts unshifted.
        e_horiz.acqTb = tb;
        e_horiz.fdat = fdat;
        e_horiz.acqHorizTime = t;
        e_horiz.acqPoints = Store_GetAcqDepthLib();
        e_horiz.tdc = tdc;
        e_horiz.dataCntAfterTrig = static_cast<std::int32_t>(Sync_GetTrigCntAcq());
        SetPrevAcqFDAT(fdat);
    }
    HorizDispWin calc(std::int32_t* interp = nullptr)
    {
        // Takes the interpolation flag when the caller does not ask for it. Callers that check it
        // also start from -1, which is neither answer.
        std::int32_t on = -1;
        HorizDispWin w{};
        Horiz_HorizCalculate(interp != nullptr ? interp : &on, &w);
        return w;
    }

    testsupport::TempRoot root;
    DsoSetup setup{};
};

// The window is 640 columns of 5 samples, 3200 of the 4000 points, which leaves (4000 - 3200) / 2
// = 400 on either side.
TEST_F(HorizTest, FactoryFrameShowsTheRecordCentreWithTheFixedTriggerOffset)
{
    frame(15, FDAT_CH1_100M);
    std::int32_t interp = -1;
    const HorizDispWin w = calc(&interp);
    EXPECT_EQ(interp, 0);
    EXPECT_EQ(Horiz_GetValidAcqDataN_Run(), 4000);
    EXPECT_EQ(w.head, 400);
    EXPECT_EQ(w.length, 3200);
    EXPECT_EQ(w.validHead, 400);
    EXPECT_EQ(w.validLength, 3200);
    EXPECT_EQ(w.startOffset, 32 - 4);  // the short store's 4-sample latency at this time base
}

TEST_F(HorizTest, MovedTriggerShiftsTheWindowByWholeSamplesAndClipsAtTheRecordEnd)
{
    frame(15, FDAT_CH1_100M);
    Dso_SetHorizTrigtime(10 * 1000000);  // 10 samples of 1 us later than the frame
    HorizDispWin w = calc();
    EXPECT_EQ(w.head, 410);
    // 1000 samples later the head is 400 + 1000 = 1400. The 3200 samples wanted would end at 4600,
    // so only the 2600 up to the record end are valid.
    Dso_SetHorizTrigtime(1000 * 1000000);
    w = calc();
    EXPECT_EQ(w.head, 1400);
    EXPECT_EQ(w.validHead, 1400);
    EXPECT_EQ(w.validLength, 4000 - 1400);
    EXPECT_EQ(Horiz_CheckWinChg(), 1);
}

// 40 samples of 20 steps make 800 points; the 640 visible columns cover 32 of those samples.
TEST_F(HorizTest, FastestTimeBaseInterpolatesTwentyStepsPerSample)
{
    SetFpgaIs125MSpsPrev(1);
    frame(0, FDAT_CH1_1G);
    std::int32_t interp = -1;
    const HorizDispWin w = calc(&interp);
    EXPECT_EQ(interp, 1);
    EXPECT_EQ(Horiz_GetValidAcqDataN_Run(), 40);
    EXPECT_EQ(Horiz_GetValidDispDataN_Run(), 800);
    EXPECT_EQ(w.interp.step, 20);
    EXPECT_EQ(w.startOffset, 32);
    EXPECT_EQ(w.interp.winSamples, 40 * 640 / 800);
}

// Equivalent time shows its merged 4000-point record whole, as FFT does.
TEST_F(HorizTest, EquivalentTimeShowsTheWholeMergedRecord)
{
    SetFpgaIs125MSpsPrev(1);
    // frame() does not touch the format in the acquisition event, so it is set here.
    e_acq.fdat = FDAT_CH1_1G;
    setup.acqType.value = 1;
    frame(2, FDAT_CH1_1G);  // 8 ns/div: 25 frames merged
    ASSERT_EQ(Kenerl_CheckEqualAcqOpt(), 1) << "8 ns/div is not taken in equivalent time";
    const HorizDispWin eq = calc();
    EXPECT_EQ(Horiz_GetValidDispDataN_Run(), 4000);
    EXPECT_EQ(eq.dispLength, 160) << "the display length is the window's acquired points (8 ns x 20 at 1 ns)";
    // Only the acquisition type changes; the same frame now counts 800 points instead of 4000.
    setup.acqType.value = 0;
    const HorizDispWin rt = calc();
    EXPECT_EQ(Horiz_GetValidDispDataN_Run(), 800);
    EXPECT_EQ(rt.dispLength, rt.validLength);
}

TEST_F(HorizTest, ZoomIsLimitedBelowTheAcquisitionTimeBaseAndWrittenBack)
{
    // The wanted id 7 is 13 below the acquisition's 20 and is raised to 8, which also becomes the
    // window time base.
    EXPECT_EQ(Horiz_CalcDispTbDownLimit(40000, 20 - 13, 20), 8);
    EXPECT_EQ(Dso_GetWindowTBID(), 8);
    EXPECT_EQ(check_is_max_zoom_reached(), 1);
    EXPECT_EQ(Horiz_CalcDispTbDownLimit(4000, 12, 20), 12);
    // A request within the limit clears the flag that the limited one set.
    EXPECT_EQ(check_is_max_zoom_reached(), 0);
    // The slow end is limited too: the wanted 30 comes back as 26 with 50 points and as 14 with
    // 200000.
    EXPECT_EQ(Horiz_CalcDispTbUpLimit(50, 30, 5), 26);
    EXPECT_EQ(Horiz_CalcDispTbUpLimit(200000, 30, 5), 14);
}

TEST_F(HorizTest, TdcOffsetMovesTheStartUnlessTheReadingIsOutsideTheTable)
{
    std::array<std::int32_t, 50> tdc{};
    // Equal entries make the result independent of which one is read.
    tdc.fill(3000);
    HorizOpt_SetTdc(&tdc);
    frame(8, FDAT_CH1_250M, 0, 7);  // Ts 5000 ps: 3000 ps is 0.6 sample
    EXPECT_EQ(calc().startOffset, 32 - 1);
    // Reading 55 lies past the 50 entries, so no correction is applied and the start stays at 32.
    frame(8, FDAT_CH1_250M, 0, 55);
    EXPECT_EQ(calc().startOffset, 32);
}

// The 0xE9 boards take their trigger delays by the "[front]" item of the
// hardware version: "1" has rows of its own.
TEST_F(HorizTest, TriggerDelaysOfThe0xE9BoardsFollowTheFrontItem)
{
    struct Case {
        const char* front;
        int type;
        std::int64_t typeOff, fixUnfiltered100M;
    };
    const Case cases[] = {
        {"1", 0, 4400, -120000}, {"1", 2, -30300, -120000}, {"1", 3, -16800, -120000}, {"1", 4, -57000, -120000},
        {"0", 0, 800, 5000},     {"0", 2, -7400, 5000},     {"", 4, -23600, 5000},
    };
    board::sim_fpga().set_version(0x550080E9u);
    for (const Case& c : cases) {
        I2c_SetHardwareVersionItem(HW_ITEM_FRONT, c.front);
        setup.trig.type.value = c.type;
        SCOPED_TRACE(::testing::Message() << "front \"" << c.front << "\" type " << c.type);
        EXPECT_EQ(Calc_GetTrigTimeOffsetForTrigType(), c.typeOff);
        EXPECT_EQ(Calc_GetFixTrigOff(0, 0, 0), c.fixUnfiltered100M);
    }
    // The other columns of the "[front]" row: filtered, long or short store, 100 or 125 MHz.
    I2c_SetHardwareVersionItem(HW_ITEM_FRONT, "1");
    setup.trig.type.value = 0;
    EXPECT_EQ(Calc_GetFixTrigOff(0, 1, 0), 0);
    Fpga_SetFpgaShortStore();
    EXPECT_EQ(Calc_GetFixTrigOff(1, 0, 1), 0);
    EXPECT_EQ(Calc_GetFixTrigOff(1, 1, 1), -6400);
    // The checks above are EXPECTs, so a failing row still reaches these two resets.
    I2c_SetHardwareVersionItem(HW_ITEM_FRONT, "");
    board::sim_fpga().set_version(board::SimFpga::kLoadedVersion);
}

// Four outputs fall on one sample: a start 5 samples early leaves 20 outputs of lead and 620 to
// fill, and a start at 3950 has 50 samples left for 200. The quarter sample in 10.25 becomes phase
// 100.
TEST(HorizInterpParam, WindowAtAndBeyondTheRecordEnds)
{
    InterpParam p;
    WHoriz_CalInterpolateParam(&p, -5.0f, 100, 4000, 100, 640);
    EXPECT_EQ(p.lead, 20);
    EXPECT_EQ(p.outCount, 620);
    WHoriz_CalInterpolateParam(&p, 10.25f, 100, 4000, 100, 640);
    EXPECT_EQ(p.startSample, 10);
    EXPECT_EQ(p.startPhase, 100);
    EXPECT_EQ(p.outCount, 640);
    WHoriz_CalInterpolateParam(&p, 3950.0f, 100, 4000, 100, 640);
    EXPECT_EQ(p.outCount, 200);
    // A start 101 samples before the record, or past its 4000th, must set the count to 0; p is
    // reused, so a stale 200 would show.
    WHoriz_CalInterpolateParam(&p, -101.0f, 100, 4000, 100, 640);
    EXPECT_EQ(p.outCount, 0);
    WHoriz_CalInterpolateParam(&p, 4001.0f, 100, 4000, 100, 640);
    EXPECT_EQ(p.outCount, 0);
}

}  // namespace
