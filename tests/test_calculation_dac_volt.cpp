// DAC and trigger conversions against the cases of the default calibration
// record, and at the extremes a foreign setup record can hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "init/dso.h"
#include "opt/autocheck_param.h"
#include "opt/calculation_dac_volt.h"

namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();
// The largest single-precision value below 2^31: where float results saturate.
constexpr int kFloatIntMax = 2147483520;

class CalculationTest : public ::testing::Test {
protected:
    // The order matters: linking fills in the operations, then the init call points the table at
    // this fixture's setup and cal. Tests can therefore change either record afterwards and see
    // the effect without a new init. As the fixture is rebuilt for each test, the wiring must be
    // repeated each time.
    void SetUp() override
    {
        setup = DsoSetup{};
        set_dso_address(&setup);
        RecallDefaultAutoCheckParam(&cal);
        ASSERT_EQ(link_calculation_manage(&e_calculate), 0);
        ASSERT_EQ(InitCalculationManageParam(&setup, &cal), 0);
        for (auto& ch : setup.ch) ch.vb.value = 5;
    }

    ChannelSetup& ch1() { return setup.ch[0]; }
    ChannelSetup& ch2() { return setup.ch[1]; }
    // Sets only the trigger fields. Channel position, range and inversion keep their earlier
    // values, so tests that loop over cases must set those themselves.
    void trigger(int type, int coupling, int source, int level)
    {
        setup.trig.type.value = type;
        setup.trig.coupling.value = coupling;
        setup.trigSrc.value = source;
        setup.waveArea.trigLevelPos.value = level;
    }

    DsoSetup setup{};
    AutoCheckParam cal{};
};

TEST_F(CalculationTest, LinkFillsTheOperationsAndLeavesDataToTheWiring)
{
    CalculationManage t;
    ASSERT_EQ(link_calculation_manage(&t), 0);
    EXPECT_EQ(t.dac.Calc_TrigVoltDACOut, &Calc_TrigVoltDACOut);
    EXPECT_EQ(t.dac.CalculateCh2VerticVoltDACOut, &CalculateCh2VerticVoltDACOut);
    EXPECT_EQ(t.CalculateTrigVoltDispArrow, &CalculateTrigVoltDispArrow);
    EXPECT_EQ(t.dac.vertDac, nullptr);
    EXPECT_EQ(get_calculation_manage_address(), &t);
    // Linking made the local t the current table, so the global one is linked again before t goes
    // out of scope. Linking leaves the data pointers unset, hence the init call after it.
    ASSERT_EQ(link_calculation_manage(&e_calculate), 0);
    ASSERT_EQ(InitCalculationManageParam(&setup, &cal), 0);
    EXPECT_EQ(e_calculate.dac.trigDac[3], &cal.trigDac[3]);
    EXPECT_EQ(e_calculate.dac.sensVb[1], &setup.ch[1].vb);
}

TEST_F(CalculationTest, OffsetDacFromZeroWordGainAndPosition)
{
    // At range 5 each position step moves the word by 40: 10 steps give 29520 + 400 = 29920, and
    // inversion turns that into 29520 - 400 = 29120.
    EXPECT_EQ(CalculateCh1VerticVoltDACOut(), 29520);
    ch1().pos.value = 10;
    EXPECT_EQ(CalculateCh1VerticVoltDACOut(), 29920);
    ch1().rphase.value = 1;
    EXPECT_EQ(CalculateCh1VerticVoltDACOut(), 29120);
    // Range 0: step 1, default gain 0.8.
    ch2().vb.value = 0;
    ch2().pos.value = 10;
    // 10 steps * 1 * 0.8 = 8 on top of 29520.
    EXPECT_EQ(CalculateCh2VerticVoltDACOut(), 29528);
    // A calibrated record moves the word.
    cal.vertDac[1][0] = VertDacCal{30000, 2.0f};
    // The record replaces both zero word and gain: 30000 + 10 * 2.0 = 30020. No new init is needed
    // because the table points at cal.
    EXPECT_EQ(CalculateCh2VerticVoltDACOut(), 30020);
}

TEST_F(CalculationTest, ZoomWordIsTheRangesVgaGain)
{
    ch1().vb.value = 0;
    ch2().vb.value = 10;
    EXPECT_EQ(CalculateCh1ZoomVoltDACOut(), 213);
    EXPECT_EQ(CalculateCh2ZoomVoltDACOut(), 7);
    // An id out of range in a recalled record falls back instead of reading past the table.
    ch1().vb.value = 99;
    // The expected value is read from the table rather than written as a number, so the check
    // follows the default calibration.
    EXPECT_EQ(CalculateCh1ZoomVoltDACOut(), cal.vgaGain[0][FACTORY_VOLT_BASE_ID]);
}

TEST_F(CalculationTest, TriggerLevelWordByCouplingAndSource)
{
    struct Case {
        int type, coupling, source, level, chPos, expected;
    };
    // A channel source moves the word down by 58 per level step, so level 10 gives -580. On the AC
    // path the channel position is subtracted first: 10 - 20 = -10 gives +580. External sources
    // move it up by 92 per step, and source 4 ignores the level.
    const Case cases[] = {
        {0, 0, 0, 10, 0, 19200 - 580},   {0, 0, 0, 10, 35, 19200 - 580},  // DC path: position does not matter
        {0, 1, 0, 10, 20, 19200 + 580},  {0, 4, 0, 10, 20, 19200 + 580},  // AC path: relative to the trace
        {0, 3, 1, 10, 0, 19200 - 580},   {0, 2, 1, -10, 0, 19200 + 580},
        {0, 0, 2, 10, 0, 18720 + 920},   {0, 1, 3, 10, 0, 20000 + 920},   // external: no calibration
        {0, 0, 4, 10, 0, 18400},         {0, 1, 4, -77, 0, 18400},        // AC line
        {1, 0, 0, 10, 0, 19200 + 580},                                    // video flips the sign
        {0, 0, 7, 10, 0, 0},                                              // unknown source
    };
    for (const Case& c : cases) {
        trigger(c.type, c.coupling, c.source, c.level);
        // Only the position of the source channel matters. Sources other than the two channels
        // write CH1's, which their expected values do not depend on.
        setup.ch[c.source == 1 ? 1 : 0].pos.value = c.chPos;
        EXPECT_EQ(Calc_TrigVoltDACOut(), c.expected)
            << "type " << c.type << " coupling " << c.coupling << " source " << c.source;
    }
}

TEST_F(CalculationTest, UnknownCouplingLeavesTheCentreAtZero)
{
    trigger(0, 9, 0, 10);
    // The level term is still applied, so the result is 0 - 58 * 10.
    EXPECT_EQ(Calc_TrigVoltDACOut(), -580);
}

TEST_F(CalculationTest, InvertedChannelAndCalibrationScale)
{
    cal.trigDac[0] = TrigDacCal{19000, 0.5f};
    trigger(0, 0, 0, 10);
    ch1().rphase.value = 1;
    // The scale halves 580 to 290, and the inversion turns the subtraction into an addition.
    EXPECT_EQ(Calc_TrigVoltDACOut(), 19000 + 290);
}

TEST_F(CalculationTest, VideoSecondComparatorUsesTheAcEntry)
{
    // Only entry 2 is changed, so a result based on 19000 shows that it was used, while 19200
    // points to the untouched entry 0.
    cal.trigDac[2] = TrigDacCal{19000, 1.0f};
    trigger(1, 0, 0, 10);
    EXPECT_EQ(Calc_TrigVoltDACOut(), 19200 + 580);  // entry 0
    EXPECT_EQ(Calc_VideoTrigVoltDACOut(), 19000 + 580);  // coupling forced to AC: entry 2
    EXPECT_EQ(Calc_VideoTrigVoltDACOutForSwapTrig(0, 10, 1, 0), 19000 + 580);
    EXPECT_EQ(Calc_VideoTrigVoltDACOutForSwapTrig(0, 10, 0, 0), 19200 + 580);
}

TEST_F(CalculationTest, SlopeTriggerUsesItsTwoLevels)
{
    // Level 50 is a decoy: using it would give 19200 - 2900 = 16300. The two slope positions count
    // instead, 10 for the first comparator and -20 for the second, where -58 * -20 = +1160. The 99
    // passed further down is ignored in the same way.
    trigger(3, 0, 0, 50);
    setup.waveArea.slopeTrigPos1.value = 10;
    setup.waveArea.slopeTrigPos2.value = -20;
    EXPECT_EQ(Calc_TrigVoltDACOut(), 19200 - 580);
    EXPECT_EQ(Calc_VideoTrigVoltDACOut(), 19200 + 1160);
    EXPECT_EQ(Calc_TrigVoltDACOutForSwapTrig(0, 99, 0), 19200 - 580);
}

TEST_F(CalculationTest, EdgeSensitivityByRangeSourceAndCoupling)
{
    struct Case {
        int source, coupling, ch1Vb, ch2Vb, expected;
    };
    // Sources 0 and 1 look up the range of their own channel, while 2 to 4 depend on the coupling
    // alone. An unknown coupling gives 0 for a channel, but source 4 returns 0xA000 regardless.
    const Case cases[] = {
        {0, 0, 0, 5, 0x6000}, {0, 2, 0, 5, 0xB000}, {0, 1, 1, 5, 0x5500}, {0, 3, 2, 5, 0x4500},
        {0, 4, 10, 5, 0x4000}, {0, 2, 3, 5, 0x8000}, {1, 2, 5, 1, 0xA000},  // CH2's range, not CH1's
        {2, 0, 0, 0, 0x4500}, {3, 2, 0, 0, 0xA000}, {4, 1, 0, 0, 0xA000}, {4, 9, 0, 0, 0xA000},
        {5, 0, 0, 0, 0},      {0, 9, 0, 0, 0},
    };
    for (const Case& c : cases) {
        trigger(0, c.coupling, c.source, 0);
        ch1().vb.value = c.ch1Vb;
        ch2().vb.value = c.ch2Vb;
        EXPECT_EQ(CalculateTrigSensorDacOut(), c.expected) << c.source << "/" << c.coupling;
    }
    // Video forces AC coupling.
    trigger(1, 2, 0, 0);
    ch1().vb.value = 0;
    // The same range with coupling 2 gives 0xB000 for type 0 in the table above, so 0x6000 shows
    // that the stored coupling was not used.
    EXPECT_EQ(CalculateTrigSensorDacOut(), 0x6000);
}

TEST_F(CalculationTest, TriggerVoltsAndBack)
{
    trigger(0, 0, 0, 30);
    ch1().pos.value = 5;  // 100 mV/div
    // The level lies 30 - 5 = 25 steps above the trace. 25 steps make one division, so the result
    // is 100 mV, in microvolts. The arrow function reverses this and adds the position back.
    EXPECT_EQ(CalculateTrigVolt(), 100000);
    EXPECT_EQ(CalculateTrigVoltDispArrow(0, 100000), 30);
    ch1().rphase.value = 1;
    EXPECT_EQ(CalculateTrigVolt(), -100000);
    EXPECT_EQ(CalculateTrigVoltDispArrow(0, -100000), 30);
    // Other sources keep the stored level.
    setup.trig.level.value = 4242;
    EXPECT_EQ(CalculateTrigVoltForSwapTrig(2, 30), 4242);
    // For a source other than the two channels the voltage argument is ignored, and the 30 is the
    // level position stored at the start.
    EXPECT_EQ(CalculateTrigVoltDispArrow(3, 1000), 30);
}

TEST_F(CalculationTest, TriggerVoltConversionsDoNotOverflow)
{
    // 5 V/div times a level far off screen: past 32 bits in the product.
    ch1().vb.value = 10;
    trigger(0, 0, 0, kIntMax);
    ch1().pos.value = kIntMin;
    // The distance between level and position alone is 2^32 - 1 steps, so even the subtraction
    // needs more than 32 bits.
    EXPECT_EQ(CalculateTrigVolt(), kIntMax);  // saturated, not wrapped
    trigger(0, 0, 0, 1000);
    ch1().pos.value = 0;
    // The intermediate product 1000 * 5000000 is 5 * 10^9, past 32 bits, while the quotient by 25
    // fits.
    EXPECT_EQ(CalculateTrigVolt(), 200000000);  // 5 V/div x 40 div: exact above 2^31 / 25
    // microvolts x 25 passes 32 bits; the result fits.
    ch1().vb.value = 0;  // 2 mV/div
    // The exact quotient is about 26843545.59, and the integer division drops the fraction. The
    // negative case truncates towards zero as well, giving -26843545.
    EXPECT_EQ(CalculateTrigVoltDispArrow(0, kIntMax), static_cast<int>(std::int64_t{kIntMax} * 25 / 2000));
    EXPECT_EQ(CalculateTrigVoltDispArrow(0, kIntMin), static_cast<int>(std::int64_t{kIntMin} * 25 / 2000));
    // DAC words at extreme positions stay defined (the FPGA clamps them later).
    ch1().vb.value = 6;
    ch1().pos.value = kIntMax;
    EXPECT_EQ(CalculateCh1VerticVoltDACOut(), kFloatIntMax);
    ch1().pos.value = kIntMin;
    // -2^31 is exactly representable as a float, so the lower end reaches kIntMin, while the upper
    // end stops at kFloatIntMax.
    EXPECT_EQ(CalculateCh1VerticVoltDACOut(), kIntMin);
    trigger(0, 1, 0, kIntMax);
    ch1().pos.value = kIntMin;
    EXPECT_EQ(Calc_TrigVoltDACOut(), kIntMin);
    trigger(0, 0, 2, kIntMax);
    EXPECT_EQ(Calc_TrigVoltDACOut(), kFloatIntMax);
}

TEST_F(CalculationTest, HorizontalTriggerArrow)
{
    Dso_SetWindowTBID(0);  // 2 ns/div: 50 ps per arrow step
    Dso_SetHorizTrigtime(1000);
    EXPECT_EQ(CalculateTrigtimeDispArrow(), 20);
    Dso_SetHorizTrigtime(-75);
    // -75 / 50 is -1.5, which truncates towards zero to -1 instead of rounding down to -2.
    EXPECT_EQ(CalculateTrigtimeDispArrow(), -1);
    Dso_SetTrigHorizDispPos(-3);
    EXPECT_EQ(Calc_Trigtime(), -150);
    // Extremes: saturate instead of wrapping.
    Dso_SetHorizTrigtime(std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(CalculateTrigtimeDispArrow(), kIntMax);
    Dso_SetWindowTBID(TIME_BASE_CNT - 1);
    Dso_SetTrigHorizDispPos(kIntMax);
    const std::int64_t unit = GetTimeBaseVal(TIME_BASE_CNT - 1, 0) / 40;
    // Divides the limit instead of multiplying unit, so the test's own arithmetic cannot overflow
    // while it decides whether saturation is expected.
    if (unit > std::numeric_limits<std::int64_t>::max() / kIntMax)
        EXPECT_EQ(Calc_Trigtime(), std::numeric_limits<std::int64_t>::max());
    else
        EXPECT_EQ(Calc_Trigtime(), unit * kIntMax);
    Dso_SetTrigHorizDispPos(kIntMin);
    EXPECT_LT(Calc_Trigtime(), 0);
}

// Whatever trigger time a PC wrote, the arrow position it gives stays inside
// the position item's bounds.
TEST_F(CalculationTest, ArrowFromAnyTriggerTimeStaysInsideThePositionBounds)
{
    // The fields are value, maximum and minimum. The previous test expects kIntMax for the largest
    // trigger time, whereas with these bounds the same input must stop at 100000000.
    setup.waveArea.trigHorizPos = DataItem{0, 100000000, -100000000};
    Dso_SetWindowTBID(0);  // 50 ps per arrow step
    const struct {
        std::int64_t ps;
        int expected;
    } cases[] = {{std::numeric_limits<std::int64_t>::min(), -100000000},
                 {std::numeric_limits<std::int64_t>::max(), 100000000},
                 {-50LL * 100000001, -100000000},
                 {-50LL * 99999999, -99999999},
                 {1000, 20}};
    // Each time is checked twice, as the direct result and as the position stored by the init
    // call. The entries at 100000001 and 99999999 steps lie one step either side of the bound, so
    // only the first is clamped.
    for (const auto& c : cases) {
        Dso_SetHorizTrigtime(c.ps);
        EXPECT_EQ(CalculateTrigtimeDispArrow(), c.expected) << c.ps;
        ASSERT_EQ(InitCalculationManageParam(&setup, &cal), 0);
        EXPECT_EQ(Dso_GetTrigHorizDispPos(), c.expected) << "set at a recall, " << c.ps;
    }
}

TEST_F(CalculationTest, InitSetsTheArrowFromTheTriggerTime)
{
    Dso_SetWindowTBID(0);
    Dso_SetHorizTrigtime(500);
    ASSERT_EQ(InitCalculationManageParam(&setup, &cal), 0);
    // 500 ps / 50 ps per step = 10. The position is never set directly here, so it must come from
    // the init call.
    EXPECT_EQ(Dso_GetTrigHorizDispPos(), 10);
}

TEST_F(CalculationTest, FftCentreByRangeAndProbe)
{
    setup.mathFftSrc.value = 1;
    ch2().vb.value = 3;
    for (int probe = 0; probe < 4; ++probe) {
        ch2().probe.value = probe;
        // Each probe step adds 20 dB, the equivalent of a tenfold voltage: -55, -35, -15 and 5.
        // CH2 is used because the FFT source is 1.
        EXPECT_EQ(GetFFTMCenterDB(), -55 + 20 * probe);
    }
    setup.mathFftSrc.value = 0;
    ch1().vb.value = 10;
    ch1().probe.value = 0;
    EXPECT_EQ(GetFFTMCenterDB(), -7);
}

}  // namespace
