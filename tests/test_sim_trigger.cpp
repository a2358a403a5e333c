// The simulated board's analogue front end and trigger, driven through the
// firmware's own operations: what the ADC converts and what the trigger and
// its counters report follow from the programmed registers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "board/devices.h"
#include "board/sim_fpga.h"
#include "board/sim_frontend.h"
#include "board/sim_trigger.h"
#include "init/dso.h"
#include "opt/device_event.h"
#include "opt/fpga_event.h"
#include "opt/io_event.h"
#include "support/test_support.h"

namespace {

using board::ChannelSnapshot;
using board::SignalShape;
using board::SignalSource;
using board::TriggerKind;

SignalSource square(double hz, double amplitude, double offset, double duty = 0.5)
{
    return SignalSource{.shape = SignalShape::square, .frequency_hz = hz, .amplitude_v = amplitude,
                        .offset_v = offset, .duty = duty, .noise_v = 0.0};
}

class SimTriggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        board::sim_fpga_reset();
        board::sim_fpga_install();
        board::sim_trigger_install();
        trig.use_manual_time(true);
        ASSERT_EQ(open_fpga_device(), 0);
        e_fpga.shadow.fill(0);
        ASSERT_EQ(link_fpga_event(&e_fpga), 0);
        e_io = IoEvent{};
        ASSERT_EQ(link_io_event(&e_io), 0);
        // CH1 at 100 mV/div, DC, position 0; edge trigger on CH1, rising,
        // DC coupling, level at screen centre.
        SetIoCh1CoupleToDc();
        SetIoCh2CoupleToDc();
        SetCh1VgaVal(12);
        SetCh2VgaVal(12);
        SetFpgaCh1VerticDac(29520);
        SetFpgaCh2VerticDac(29520);
        SetIoTrigSrcToCh1();
        SetIoTrigCoupleToDc();
        SetFpgaTrigTpyeToEdge();
        SetFpgaTrigEdgeToUp();
        SetFpgaTrigVerticDac(19200);
        SetFpgaEdgeSensiDac(0x4000);
        fpga.set_signal(0, square(1000.0, 0.2, 0.0));
    }
    void TearDown() override
    {
        close_fpga_device();
        board::unregister_device("/dev/dso-fpga");
        board::sim_fpga_reset();
    }

    std::uint8_t code(int ch, double t, int lane = 0)
    {
        const ChannelSnapshot s = board::sim_frontend().snapshot(fpga, ch);
        std::uint64_t rng = 1;
        return board::channel_adc_code(s, lane, t, rng);
    }
    void at(double t) { trig.set_time(t); }

    testsupport::TempRoot root;
    board::SimFpga& fpga = board::sim_fpga();
    board::SimTrigger& trig = board::sim_trigger();
};

TEST_F(SimTriggerTest, AdcCodeFollowsGainOffsetAndCoupling)
{
    EXPECT_EQ(code(0, 0.00025), 128 + 50);  // +0.2 V at 250 codes/V
    EXPECT_EQ(code(0, 0.00075), 128 - 50);
    // Position +10 points: the offset DAC word of the conversions.
    SetFpgaCh1VerticDac(29520 + 40 * 10);
    EXPECT_EQ(code(0, 0.00025), 128 + 60);
    SetFpgaCh1VerticDac(29520);
    // AC coupling removes the mean of a 0..0.4 V square.
    fpga.set_signal(0, square(1000.0, 0.2, 0.2));
    EXPECT_EQ(code(0, 0.00025), 128 + 100);
    SetIoCh1CoupleToAc();
    EXPECT_EQ(code(0, 0.00025), 128 + 50);
    EXPECT_EQ(code(0, 0.00075), 128 - 50);
    SetIoCh1CoupleToGnd();
    EXPECT_EQ(code(0, 0.00025), 128);
}

TEST_F(SimTriggerTest, AttenuatorLaneOffsetsAndClipping)
{
    fpga.set_signal(0, square(1000.0, 5.0, 0.0));
    EXPECT_EQ(code(0, 0.00025), 255);
    EXPECT_EQ(code(0, 0.00075), 0);
    OpenIoCh1InputDiv25Switch();
    EXPECT_EQ(code(0, 0.00025), 128 + 50);
    auto p = board::sim_frontend().params();
    p.laneOffset[2] = 3;
    p.laneOffset[4] = -4;
    board::sim_frontend().set_params(p);
    EXPECT_EQ(code(0, 0.00025, 2), 128 + 53);
    EXPECT_EQ(code(0, 0.00025, 4), 128 + 46);
    // A misplaced zero word is what calibration has to find.
    p.offsetZeroWord[0] = 29600;
    board::sim_frontend().set_params(p);
    EXPECT_EQ(code(0, 0.00025), 128 + 50 - 2);
}

TEST_F(SimTriggerTest, CalibrationSourceReplacesTheInput)
{
    fpga.set_signal(1, square(1000.0, 0.0, 0.0));
    OpenIoCh1AutoCheckSwitch();
    SetFpgaAutockBaseDac(16 * 400);  // 400 mV
    EXPECT_EQ(code(0, 0.0001), 128 + 100);
    EXPECT_EQ(code(1, 0.0001), 128);  // CH2 keeps its own input
    OpenFpgaAutoChkSignSwitch();
    SetFpgaAutockBaseDac(0);
    const auto p = board::sim_frontend().params();
    EXPECT_EQ(code(0, 0.0001), static_cast<int>(128 + 250 * p.calSquareVolts + 0.5) > 255
                                   ? 255
                                   : static_cast<int>(128 + 250 * p.calSquareVolts + 0.5));
    EXPECT_EQ(code(0, 0.0007), 128);
    CloseIoCh1AutoCheckSwitch();
    EXPECT_EQ(code(0, 0.00025), 128 + 50);
}

TEST_F(SimTriggerTest, VgaGainWordSelectsTheScale)
{
    SetCh1VgaVal(6);  // 200 mV/div
    EXPECT_EQ(code(0, 0.00025), 128 + 25);
    SetIoLed(0x7F);  // a serial word of another kind leaves the gain
    EXPECT_EQ(code(0, 0.00025), 128 + 25);
    EXPECT_EQ(board::sim_frontend().leds(), 0x7F);
}

TEST_F(SimTriggerTest, OneKilohertzSquareMeasuresOneKilohertz)
{
    for (int id : {0, 3}) {
        at(0.0003);
        SetFpgaTrigFreqCntTimer(id);
        const double gate = (120000000 >> id) * 10e-9;
        at(0.0003 + 0.5 * gate);
        EXPECT_EQ(Fpga_GetEdgeTrigFreq(), 0u) << "no complete gate yet";
        at(0.0003 + 2 * gate + 1e-6);
        const double resolution = std::ceil((10.0 / 12.0) * (1 << id));
        EXPECT_NEAR(Fpga_GetEdgeTrigFreq(), 1000.0, resolution) << "divider " << id;
    }
    std::uint32_t f = 0;
    at(2.5);
    GetTrigFreq(&f, 2);  // the pulse counter over 1.2 s
    EXPECT_NEAR(f, 1000.0, 1.0);
    EXPECT_EQ(GetTrigFreqByMeasurePulse(1), 1000);  // period count: 100000 ticks
}

// The edge gate and the pulse window count periods of the clock register 1
// selects, as the firmware's scaling (x1250 at 125 MSa/s, x1000 at 100)
// expects; the period counter keeps its 10 ns tick at either clock.
TEST_F(SimTriggerTest, GateAndPulseWindowCountPeriodsOfTheSelectedClock)
{
    double start = 1.0;
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "125 MSa/s" : "100 MSa/s");
        fast ? Fpga_SetOneChipSpsEQ125M() : Fpga_SetOneChipSpsLE100M();
        const double clock = fast ? 8e-9 : 10e-9;
        const double scale = (CheckFpgaIs125MSps() ? 1250.0 : 1000.0) / 1000.0;
        at(start);
        SetFpgaTrigFreqCntTimer(0);
        at(start + 1.05 * 120000000 * clock);
        EXPECT_NEAR(Fpga_GetEdgeTrigFreq() * scale, 1000.0, 2.0) << "one gate of the clock has passed";
        std::uint32_t f = 0;
        GetTrigFreq(&f, 2);
        EXPECT_NEAR(f * scale, 1000.0, 2.0) << "pulse window";
        EXPECT_EQ(GetTrigFreqByMeasurePulse(1), 1000) << "period count: 100000 ticks of 10 ns";
        start += 5.0;
    }
}

TEST_F(SimTriggerTest, CounterFollowsTheSourceAndTheLevel)
{
    fpga.set_signal(1, square(25000.0, 0.2, 0.0));
    at(0.0003);
    SetFpgaTrigFreqCntTimer(2);
    at(0.0003 + 2 * 0.3 + 1e-6);
    EXPECT_NEAR(Fpga_GetEdgeTrigFreq(), 1000.0, 4.0);
    SetIoTrigSrcToCh2();
    EXPECT_NEAR(Fpga_GetEdgeTrigFreq(), 25000.0, 4.0);
    // A level above the signal: no edges.
    SetFpgaTrigVerticDac(19200 - 58 * 60);
    EXPECT_EQ(Fpga_GetEdgeTrigFreq(), 0u);
}

// The trigger keeps what it derives from its inputs between reads: every
// change that is no register write (the signal, the front end's and the
// trigger's own parameters) still shows at the next read of the counter and
// in the time of the next trigger.
TEST_F(SimTriggerTest, CountersAndTriggerFollowChangesOutsideTheRegisters)
{
    at(0.0003);
    SetFpgaTrigFreqCntTimer(2);
    at(0.0003 + 2 * 0.3 + 1e-6);
    ASSERT_NEAR(Fpga_GetEdgeTrigFreq(), 1000.0, 4.0);

    fpga.set_signal(0, square(2000.0, 0.2, 0.0));
    EXPECT_NEAR(Fpga_GetEdgeTrigFreq(), 2000.0, 4.0) << "a new signal";

    board::FrontEndParams fe = board::sim_frontend().params();
    const board::FrontEndParams feBefore = fe;
    fe.offsetZeroWord[0] += 3000;  // 0.3 V: the square lies above the level
    board::sim_frontend().set_params(fe);
    EXPECT_EQ(Fpga_GetEdgeTrigFreq(), 0u) << "the front end's offset moved";
    board::sim_frontend().set_params(feBefore);
    EXPECT_NEAR(Fpga_GetEdgeTrigFreq(), 2000.0, 4.0) << "the front end back";

    board::TriggerParams tp = trig.params();
    const board::TriggerParams tpBefore = tp;
    tp.centreWord[0][0] += 58.0 * 60;  // the level 60 points above the square
    trig.set_params(tp);
    EXPECT_EQ(Fpga_GetEdgeTrigFreq(), 0u) << "the comparator's centre moved";
    trig.set_params(tpBefore);

    // The next trigger after a restart at 1.0001 s: the next rising edge of
    // the signal as it stands when asked.
    at(1.0001);
    ClrFpgaTrig();
    auto next = trig.cycle_trigger_time(fpga);
    ASSERT_TRUE(next.has_value());
    EXPECT_NEAR(*next, 1.0005, 1e-7);
    fpga.set_signal(0, square(1000.0, 0.2, 0.0));
    next = trig.cycle_trigger_time(fpga);
    ASSERT_TRUE(next.has_value());
    EXPECT_NEAR(*next, 1.001, 1e-7);
}

TEST_F(SimTriggerTest, NormalSweepWaitsAutoSweepGivesUpForceFires)
{
    SetFpgaTrigVerticDac(19200 - 58 * 60);  // never crossed
    at(1.0);
    ClrFpgaTrig();
    at(1.5);
    int state = -1;
    ReadFpgaTrigSign(&state);
    EXPECT_EQ(state, 1);  // armed
    EXPECT_FALSE(trig.cycle_trigger(fpga).has_value());

    EnableFpgaAutoTrig();
    const auto autoTrig = trig.cycle_trigger(fpga);
    ASSERT_TRUE(autoTrig.has_value());
    EXPECT_EQ(autoTrig->kind, TriggerKind::automatic);
    EXPECT_DOUBLE_EQ(autoTrig->time, 1.0 + trig.params().autoTimeoutSeconds);
    EXPECT_EQ(Fpga_CheckTrigdFlag(), 1);
    EXPECT_EQ(Fpga_CheckSignTrigFlag(), 0);

    CancelFpgaAutoTrig();
    ClrFpgaTrig();
    at(1.6);
    SetFpgaTrigTpyeToForce();
    const auto forced = trig.cycle_trigger(fpga);
    ASSERT_TRUE(forced.has_value());
    EXPECT_EQ(forced->kind, TriggerKind::forced);
    EXPECT_DOUBLE_EQ(forced->time, 1.6);
}

TEST_F(SimTriggerTest, EdgeTriggerOnTheChosenSlopeAfterThePreTrigger)
{
    at(0.0102);
    // 1000 samples at 100 MSa/s before the trigger may come: 10 us.
    SetFpgaPreTrigCounter(1000, 0);
    ClrFpgaTrig();
    at(0.0102 + 5e-6);
    int state = -1;
    ReadFpgaTrigSign(&state);
    EXPECT_EQ(state, 2);  // still filling the pre-trigger part
    at(0.02);
    auto t = trig.cycle_trigger(fpga);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->kind, TriggerKind::signal);
    EXPECT_NEAR(t->time, 0.011, 1e-6);  // next rising edge
    EXPECT_EQ(Fpga_CheckSignTrigFlag(), 1);

    SetFpgaTrigEdgeToDown();
    ClrFpgaTrig();
    at(0.03);
    t = trig.cycle_trigger(fpga);
    ASSERT_TRUE(t.has_value());
    EXPECT_NEAR(t->time, 0.0205, 1e-6);  // cycle restarted at 0.02: the next falling edge
}

TEST_F(SimTriggerTest, HoldOffSkipsEdgesAfterATrigger)
{
    auto events = trig.engine_events(fpga, 0.0, 0.0045, 10);
    ASSERT_EQ(events.size(), 5u);  // 0, 1, 2, 3, 4 ms
    // 1.5 ms hold-off: after the trigger at 1 ms the 2 ms edge is held off.
    DsoSetup setup{};
    setup.trigHoldTime.value = 1500000000;
    set_dso_address(&setup);
    Fpga_SetTrigHoldTime();
    at(0.0005);
    ClrFpgaTrig();
    ClrFpgaTrigHold();  // the power-on cycle's trigger at 0 holds nothing off
    at(0.0011);
    auto first = trig.cycle_trigger(fpga);
    ASSERT_TRUE(first.has_value());
    EXPECT_NEAR(first->time, 0.001, 1e-6);
    ClrFpgaTrig();
    at(0.01);
    auto second = trig.cycle_trigger(fpga);
    ASSERT_TRUE(second.has_value());
    EXPECT_NEAR(second->time, 0.003, 1e-6);
    // The hold-off clear lets the next edge through.
    at(0.0031);
    ClrFpgaTrig();
    ClrFpgaTrigHold();
    at(0.01);
    auto third = trig.cycle_trigger(fpga);
    ASSERT_TRUE(third.has_value());
    EXPECT_NEAR(third->time, 0.004, 1e-6);
}

TEST_F(SimTriggerTest, PulseWidthConditionsAtBothClockRates)
{
    // 30 % duty at 1 kHz: 300 us positive pulses ending at 0.3 ms.
    fpga.set_signal(0, square(1000.0, 0.2, 0.0, 0.3));
    SetFpgaTrigTpyeToPulse();
    // The polarity bit clear selects positive pulses on this board (the
    // firmware's table programs "negative" for a positive pulse of a channel).
    SetFpgaTrigPulseToNegative();
    struct Case {
        bool fast;
        std::int64_t timePs;
        void (*when)();
        bool fires;
    };
    const std::vector<Case> cases = {
        {false, 300000000, SetFpgaTrigPulseToWhenEt, true},  {false, 250000000, SetFpgaTrigPulseToWhenEt, false},
        {true, 300000000, SetFpgaTrigPulseToWhenEt, true},   {false, 250000000, SetFpgaTrigPulseToWhenGt, true},
        {false, 350000000, SetFpgaTrigPulseToWhenGt, false}, {true, 350000000, SetFpgaTrigPulseToWhenLt, true},
        {false, 250000000, SetFpgaTrigPulseToWhenNet, true}, {false, 300000000, SetFpgaTrigPulseToWhenNet, false},
    };
    for (const Case& c : cases) {
        if (c.fast)
            Fpga_SetOneChipSpsEQ125M();
        else
            Fpga_SetOneChipSpsLE100M();
        SetTrigPulseTime_Org(c.timePs);
        c.when();
        const auto events = trig.engine_events(fpga, 0.0, 0.0025, 10);
        if (c.fires) {
            ASSERT_EQ(events.size(), 3u) << c.timePs;  // pulses end at 0.3, 1.3 and 2.3 ms
            EXPECT_NEAR(events[0], 0.0003, 1e-6);
        } else {
            EXPECT_TRUE(events.empty()) << c.timePs;
        }
    }
    // Negative pulses are 700 us long and end at the rising edge.
    SetFpgaTrigPulseToPositive();
    Fpga_SetOneChipSpsLE100M();
    SetTrigPulseTime_Org(700000000);
    SetFpgaTrigPulseToWhenEt();
    const auto events = trig.engine_events(fpga, 0.0005, 0.0025, 10);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NEAR(events[0], 0.001, 1e-6);
}

TEST_F(SimTriggerTest, OverTimeAndSlope)
{
    fpga.set_signal(0, square(1000.0, 0.2, 0.0, 0.3));
    SetFpgaTrigTpyeToOvertime();
    SetFpgaTrigPulseToNegative();  // a high state that lasts
    SetTrigPulseTime_Org(100000000);  // 100 us
    auto events = trig.engine_events(fpga, 0.0005, 0.0025, 10);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NEAR(events[0], 0.0011, 1e-6);
    SetTrigPulseTime_Org(400000000);  // longer than the pulse
    EXPECT_TRUE(trig.engine_events(fpga, 0.0, 0.0025, 10).empty());

    // A 1 kHz triangle of +-50 points rises 200 points per ms: from -25 to
    // +25 points takes 250 us.
    fpga.set_signal(0, SignalSource{.shape = SignalShape::triangle, .frequency_hz = 1000.0, .amplitude_v = 0.2,
                                    .offset_v = 0.0, .duty = 0.5, .noise_v = 0.0});
    SetFpgaTrigTpyeToSlope();
    SetFpgaTrigSlopeV1(19200 + 58 * 25);  // level -25
    SetFpgaTrigSlopeV2(19200 - 58 * 25);  // level +25
    SetFpgaTrigSlopeToNegative();  // a rising slope
    SetTrigPulseTime_Org(200000000);
    SetFpgaTrigSlopeToWhenGt();
    events = trig.engine_events(fpga, 0.0, 0.0019, 10);
    ASSERT_EQ(events.size(), 2u);
    // The +25 crossing on the rise, plus half a point of hysteresis (0x4000).
    EXPECT_NEAR(events[0], (25.5 + 50.0) / 200.0 * 1e-3, 1e-6);
    SetFpgaTrigSlopeToWhenLt();
    EXPECT_TRUE(trig.engine_events(fpga, 0.0, 0.0019, 10).empty());
}

TEST_F(SimTriggerTest, ExternalAndLineSources)
{
    auto p = board::sim_frontend().params();
    p.extSignal = square(2000.0, 1.0, 0.0);
    board::sim_frontend().set_params(p);
    SetIoTrigSrcToExt();
    SetFpgaTrigVerticDac(18720);  // level 0 on the DC path
    at(0.0003);
    SetFpgaTrigFreqCntTimer(0);
    at(0.0003 + 2.4 + 1e-6);
    EXPECT_NEAR(Fpga_GetEdgeTrigFreq(), 2000.0, 1.0);
    SetIoTrigSrcToAc();
    EXPECT_NEAR(Fpga_GetEdgeTrigFreq(), 50.0, 1.0);
}

TEST_F(SimTriggerTest, StatusBitsOfOthersAreKept)
{
    fpga.set_read_register(13, 0x0001);  // a stored frame, set by the acquisition side
    at(0.5003);
    ClrFpgaTrig();
    int flag = 0;
    ReadFpgaStoreSign(&flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(Fpga_CheckArmedFlag(), 1);
}

}  // namespace
