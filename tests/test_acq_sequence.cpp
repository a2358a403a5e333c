// The acquisition step end to end on the simulated board: the sync programs
// the FPGA, the simulated acquisition stores a frame of the CH1 signal, the
// step reads it and pushes it on the acquisition stack with its window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "board/devices.h"
#include "board/sim_acquisition.h"
#include "board/sim_fpga.h"
#include "board/sim_trigger.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/autocheck_param.h"
#include "opt/average_opt.h"
#include "opt/filter_opt.h"
#include "opt/interpolate.h"
#include "opt/calculation_dac_volt.h"
#include "opt/device_event.h"
#include "opt/fpga_event.h"
#include "opt/horiz_position.h"
#include "opt/io_event.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_flags.h"
#include "opt/kernel_run_param.h"
#include "opt/kernel_wiring.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/register_run_queue.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"
#include "support/acq_board.h"
#include "support/sim_fpga_fixture.h"
#include "opt/tdc.h"
#include "support/board_tdc.h"
#include "support/test_support.h"

namespace {

class AcqSequenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(testsupport::auto_acq_up(setup));
    }
    void TearDown() override
    {
        board::sim_trigger().set_next(nullptr);
        testsupport::fpga_down();
    }
    // A sine whose amplitude is `divisions` of CH1's volts/div.
    board::SignalSource sine_of_divisions(double hz, double divisions) const
    {
        const double voltsPerDiv = static_cast<double>(cal_volt_base(setup.ch[0].cntFine.value, 0)) / 1e6;
        return {.shape = board::SignalShape::sine, .frequency_hz = hz, .amplitude_v = divisions * voltsPerDiv,
                .offset_v = 0.0, .duty = 0.5, .noise_v = 0.0};
    }
    ChWave newest(int ch) const
    {
        const MultFrames* s = dso_group.cable.acqStack;
        return s->frames[static_cast<std::size_t>(ch)][static_cast<std::size_t>(s->used - 1)];
    }

    testsupport::TempRoot root;
    board::SimFpga& fpga = board::sim_fpga();
    DsoSetup setup{};
    double now = 0.0;
};

TEST_F(AcqSequenceTest, SineOnCh1GivesItsAmplitudeInPointsWithTheTriggerAtTheWindowCentre)
{
    const board::SignalSource sine = sine_of_divisions(1000.0, 2.0);
    fpga.set_signal(0, sine);
    ASSERT_TRUE(testsupport::acquire_one(now));
    ASSERT_EQ(MultRam_GetUsed(dso_group.cable.acqStack), 1);
    const ChWave ch1 = newest(CHS_CH1);
    ASSERT_NE(ch1.samples, nullptr);
    const HorizDispWin& w = e_horiz.win;
    std::int16_t hi = -32768, lo = 32767;
    for (int i = 1; i < 4000; ++i) {
        hi = std::max(hi, ch1.samples[ch1.start + i]);
        lo = std::min(lo, ch1.samples[ch1.start + i]);
    }
    EXPECT_NEAR(hi, 50, 2);
    EXPECT_NEAR(lo, -50, 2);
    // The trigger (level at centre, rising) sits at the middle of the window.
    const int mid = ch1.start + w.head + w.length / 2;
    EXPECT_NEAR(ch1.samples[mid], 0, 3);
    EXPECT_LT(ch1.samples[mid - 20], ch1.samples[mid + 20]);
}

TEST_F(AcqSequenceTest, EachFrameReadsItsPortsOnceAndRestartsOnce)
{
    board::sim_acquisition().clear_log();
    const std::uint64_t restarts0 = board::sim_acquisition().restarts();
    for (int f = 0; f < 3; ++f) ASSERT_TRUE(testsupport::acquire_one(now));
    const auto frames = board::sim_acquisition().frames(fpga);
    ASSERT_EQ(frames.size(), 3u);
    for (const auto& fr : frames) {
        EXPECT_EQ(fr.reads[0], fr.loops);  // CH1 on the divided clock: ports 0 and 2
        EXPECT_EQ(fr.reads[1], 0u);
        EXPECT_EQ(fr.reads[2], fr.loops);
        EXPECT_EQ(fr.reads[3], 0u);
    }
    EXPECT_EQ(board::sim_acquisition().restarts() - restarts0, 3u);
}

TEST_F(AcqSequenceTest, HeldFrameOwnsItsBuffersAndSurvivesTheReset)
{
    ASSERT_TRUE(testsupport::acquire_one(now));
    const WaveCable& c = dso_group.cable;
    const ChWave pushed = newest(CHS_CH1);
    ASSERT_NE(c.heldChs.ch[CHS_CH1].samples, nullptr);
    EXPECT_NE(c.heldChs.ch[CHS_CH1].samples, pushed.samples);
    EXPECT_EQ(c.heldChs.ch[CHS_CH1].samples, c.spareChs.ch[CHS_CH1].samples);
    std::vector<std::int16_t> copy(c.heldChs.ch[CHS_CH1].samples, c.heldChs.ch[CHS_CH1].samples + 4000);
    EXPECT_TRUE(std::equal(copy.begin() + 1, copy.end(), pushed.samples + 1));
    ResetAutoAcqDisp();
    EXPECT_EQ(MultRam_GetUsed(c.acqStack), 0);
    EXPECT_EQ(Mem_IsLent(pushed.samples), 0);
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), c.heldChs.ch[CHS_CH1].samples));
}

int g_avgJobs = 0;
int count_avg_job(int a)
{
    ++g_avgJobs;
    return a;
}

TEST_F(AcqSequenceTest, AStepRunsThePendingAveragingJobBeforeItsFrame)
{
    g_avgJobs = 0;
    Init_AvgLoginQueue();
    LoginAvgLoginQueue(count_avg_job);
    EXPECT_EQ(DoAutoAcq(), 0);  // nothing stored yet: no step, the job waits
    EXPECT_EQ(g_avgJobs, 0);
    ASSERT_TRUE(testsupport::acquire_one(now));
    EXPECT_EQ(g_avgJobs, 1) << "the averaging job did not run in the acquisition step";
    EXPECT_EQ(CheckAvgLoginQueueEmpty(), 1);
    ASSERT_TRUE(testsupport::acquire_one(now));
    EXPECT_EQ(g_avgJobs, 1) << "the job ran twice";
}

// The automatic corner is measured on the held frame: a square's steep edges
// are a jump, which keeps the widest corner; with nothing measured the
// corner would drop to the narrowest (5).
TEST_F(AcqSequenceTest, TheAutomaticFilterCornerIsMeasuredOnTheHeldFrame)
{
    Filter_Init();
    const int widest = Filter_GetMaxCornerFreq();
    ASSERT_NE(widest, 5) << "the model's widest corner must differ from the flat-trace corner";
    board::SignalSource square = sine_of_divisions(1000.0, 2.0);
    square.shape = board::SignalShape::square;
    fpga.set_signal(0, square);
    ASSERT_TRUE(testsupport::acquire_one(now));
    ASSERT_EQ(CheckChsIsEmpty(&dso_group.cable.heldChs), 0);
    const int freeBefore = GetMemPoolValidCnt();
    Kernel_AutoMdyFilterCorner();
    EXPECT_EQ(Filter_GetCornerFreq(0), widest) << "the corner was not measured on the held square";
    EXPECT_EQ(GetMemPoolValidCnt(), freeBefore) << "the measurement kept pool buffers";
}

TEST_F(AcqSequenceTest, NoStoredFrameNoStepAndDisabledAcquisitionTouchesNothing)
{
    EXPECT_EQ(DoAutoAcq(), 0);  // the clock has not moved: nothing stored
    CancelAutoAcq();
    LockMultRamMutex();
    EXPECT_EQ(DoAcqSequence(0), 0);
    UnlockMultRamMutex();
    EXPECT_EQ(MultRam_GetUsed(dso_group.cable.acqStack), 0);
}

// The acquisition thread's step leaves a stored frame in the FPGA once
// stopped, however long it is called; a new TDC table's measurement still
// takes frames while stopped, and RUN takes the one that waited.
TEST_F(AcqSequenceTest, TheThreadsStepReadsNoFrameWhileStopped)
{
    fpga.set_signal(0, sine_of_divisions(1000.0, 2.0));
    StopSys();
    const std::uint64_t reads = fpga.fifo_reads();
    for (int i = 0; i < 400; ++i) {
        now += 0.002;
        board::sim_trigger().set_time(now);
        ASSERT_EQ(DoRunningAutoAcq(), 0) << "a frame was taken while stopped";
    }
    EXPECT_EQ(fpga.fifo_reads(), reads);
    EXPECT_EQ(MultRam_GetUsed(dso_group.cable.acqStack), 0);
    EXPECT_EQ(DoAutoAcq(), 1) << "the measurement's step took no frame while stopped";
    RunSys();
    bool taken = false;
    for (int i = 0; i < 400 && !taken; ++i) {
        now += 0.002;
        board::sim_trigger().set_time(now);
        taken = DoRunningAutoAcq() == 1;
    }
    EXPECT_TRUE(taken) << "no frame once running";
}

// A roll step whose roll ended while it waited for the frame-stack mutex (the
// roll's buffers given back) reads nothing: there is nothing to read into.
TEST_F(AcqSequenceTest, ARollStepAfterTheRollEndedReadsNothing)
{
    fpga.set_signal(0, sine_of_divisions(1000.0, 2.0));
    ASSERT_EQ(Kernel_CheckAcqInScan(), 0);
    const std::uint64_t reads = fpga.fifo_reads();
    now += 0.002;
    board::sim_trigger().set_time(now);
    DoAutoAcqInScan();
    EXPECT_EQ(fpga.fifo_reads(), reads);
    EXPECT_EQ(MultRam_GetUsed(dso_group.cable.acqStack), 0);
}

TEST_F(AcqSequenceTest, FastFormatsThroughTheBoardKeepTheAmplitude)
{
    const board::SignalSource sine = sine_of_divisions(1e6, 2.0);
    fpga.set_signal(0, sine);
    fpga.set_signal(1, sine);
    struct Case { int tb; bool ch2; int fdat; board::SimSampleClass cls; };
    const Case cases[] = {
        {8, false, FDAT_CH1_250M, board::SimSampleClass::rate250},
        {7, false, FDAT_CH1_500M, board::SimSampleClass::rate500},
        {6, false, FDAT_CH1_1G, board::SimSampleClass::full1g},
        {6, true, FDAT_DUAL_500M, board::SimSampleClass::rate500},
        {8, true, FDAT_DUAL_250M, board::SimSampleClass::rate250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "time base " << c.tb << " format " << c.fdat);
        setup.horizTb.value = setup.horizWinTb.value = c.tb;
        setup.ch[1].disp.value = c.ch2;
        LockMultRamMutex();
        PopAndReturnAllBuf(dso_group.cable.acqStack);
        UnlockMultRamMutex();
        RunSyncAcqParam();
        ASSERT_EQ(GetAcqFDAT(), c.fdat);
        board::sim_acquisition().clear_log();
        ASSERT_TRUE(testsupport::acquire_one(now));
        const auto frames = board::sim_acquisition().frames(fpga);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back().sampleClass, c.cls);
        for (int ch = 0; ch < (c.ch2 ? 2 : 1); ++ch) {
            const ChWave w = newest(ch);
            ASSERT_NE(w.samples, nullptr);
            std::int16_t hi = -32768, lo = 32767;
            for (int i = 1; i < 4000; ++i) {
                hi = std::max(hi, w.samples[w.start + i]);
                lo = std::min(lo, w.samples[w.start + i]);
            }
            EXPECT_NEAR(hi, 50, 3) << "channel " << ch;
            EXPECT_NEAR(lo, -50, 3) << "channel " << ch;
        }
    }
}

// The trigger-frequency readout follows the clock the sync selects: a 10 MHz
// sine reads 10 MHz at 2, 4 and 8 ns/div (125 MSa/s) as at the time bases of
// the 100 MSa/s clock.
TEST_F(AcqSequenceTest, TriggerFrequencyReadsTheSineAtEitherClock)
{
    fpga.set_signal(0, sine_of_divisions(10e6, 2.0));
    struct Case { int tb; bool fast; };
    const Case cases[] = {{0, true}, {1, true}, {2, true}, {3, false}, {11, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "time base " << c.tb);
        setup.horizTb.value = setup.horizWinTb.value = c.tb;
        RunSyncAcqParam();
        ASSERT_EQ(CheckFpgaIs125MSps(), c.fast ? 1 : 0);
        SetFpgaTrigFreqCntTimer(0);
        now += 1.5;  // past one gate of either clock
        board::sim_trigger().set_time(now);
        KeyEvent_SetDelayThrowWaveCnt(0);
        setup.trigFreq = 0;
        Kernel_CalcTrigFreqShowData();
        const std::int64_t millihertz = setup.trigFreq;
        // One count of the gate is 1.25 Hz at the faster clock.
        EXPECT_NEAR(static_cast<double>(millihertz) / 1000.0, 10e6, 1.5);
    }
}

// At 4 ns/div the 50 MHz sine's window holds a few dozen samples: the step
// filters and interpolates them into the display points, ten a sample, and
// the pushed frame is the interpolated one; inverted it is mirrored, and with
// averaging the raw frames stay in the interpolation-average ring.
TEST_F(AcqSequenceTest, FastSineIsInterpolatedInvertedAndAveraged)
{
    // The frames are compared and averaged: the board's factory TDC tables
    // line them up on the trigger.
    testsupport::write_board_tdc_tables(root);
    Init_Tdc();
    const board::SignalSource sine = sine_of_divisions(50e6, 2.0);
    fpga.set_signal(0, sine);
    setup.horizTb.value = setup.horizWinTb.value = 1;
    RunSyncAcqParam();
    ASSERT_TRUE(testsupport::acquire_one(now));
    ASSERT_EQ(CheckInterpolateOn(), 1);
    ASSERT_EQ(CheckFilterOn(), 1);
    const HorizDispWin& w = e_horiz.win;
    ASSERT_GT(w.interp.outCount, 600);
    const ChWave f = newest(CHS_CH1);
    ASSERT_NE(f.samples, nullptr);
    EXPECT_EQ(f.start, 0);
    // Rising crossings of zero across the displayed points: 200 points apart.
    std::vector<int> rising;
    for (int i = w.validHead + 1; i < w.validHead + w.validLength; ++i)
        if (f.samples[i - 1] < 0 && f.samples[i] >= 0) rising.push_back(i);
    ASSERT_GE(rising.size(), 2u);
    for (std::size_t k = 1; k < rising.size(); ++k) EXPECT_NEAR(rising[k] - rising[k - 1], 200, 4);
    std::vector<std::int16_t> upright(f.samples + w.validHead, f.samples + w.validHead + w.validLength);

    setup.ch[0].rphase.value = 1;
    ASSERT_TRUE(testsupport::acquire_one(now));
    const ChWave g = newest(CHS_CH1);
    int mirrored = 0;
    for (int i = 0; i < w.validLength; ++i)
        if (std::abs(g.samples[w.validHead + i] + upright[static_cast<std::size_t>(i)]) <= 4) ++mirrored;
    EXPECT_GT(mirrored, w.validLength * 9 / 10);
    setup.ch[0].rphase.value = 0;

    setup.acqAvgCnt.value = 0;  // 4
    Avg_AverageLogin();
    for (int k = 0; k < 6; ++k) {
        // One frame a stack while averaging: the display would have taken the last one.
        LockMultRamMutex();
        PopAndReturnAllBuf(dso_group.cable.acqStack);
        UnlockMultRamMutex();
        ASSERT_TRUE(testsupport::acquire_one(now));
    }
    EXPECT_EQ(Avg_GetArrayNData(GetInterpolateAvgArray()), 4);
    const ChWave a = newest(CHS_CH1);
    ASSERT_NE(a.samples, nullptr);
    EXPECT_NEAR(*std::max_element(a.samples + w.validHead, a.samples + w.validHead + w.validLength), 50, 4);
    Avg_AverageLogout();
    EXPECT_EQ(Avg_GetArrayNData(GetInterpolateAvgArray()), 0);
}

// At 4 ns/div the board takes each record in whole clock words: the TDC value
// of every frame reports the trigger's clock phase (the same run of phases
// after a reset), and the frames' crossings scatter over the clock period
// until the board's factory tables line them up again.
TEST_F(AcqSequenceTest, FastFramesScatterWithTheTriggerPhaseUntilTheTdcTablesLineThemUp)
{
    fpga.set_signal(0, sine_of_divisions(10e6, 3.0));
    setup.horizTb.value = setup.horizWinTb.value = 1;
    Init_Tdc();  // this root has no tables: a table an earlier test loaded goes
    RunSyncAcqParam();
    // The rising crossing of zero nearest the window's middle, in display points.
    auto frames = [&](int n, std::vector<double>* phases) {
        std::vector<int> crossings;
        for (int k = 0; k < n; ++k) {
            LockMultRamMutex();
            PopAndReturnAllBuf(dso_group.cable.acqStack);
            UnlockMultRamMutex();
            if (!testsupport::acquire_one(now)) break;
            const auto log = board::sim_acquisition().frames(fpga);
            EXPECT_EQ(e_horiz.tdc, board::SimAcquisition::tdc_code(log.back().clockPhase));
            if (phases != nullptr) phases->push_back(log.back().clockPhase);
            const HorizDispWin& w = e_horiz.win;
            const ChWave f = newest(CHS_CH1);
            int best = -1;
            for (int i = w.validHead + 1; i < w.validHead + w.validLength; ++i)
                if (f.samples[i - 1] < 0 && f.samples[i] >= 0 &&
                    (best < 0 || std::abs(i - w.validHead - w.validLength / 2) < std::abs(best - w.validHead - w.validLength / 2)))
                    best = i;
            crossings.push_back(best);
        }
        return crossings;
    };
    std::vector<double> phases;
    const auto scattered = frames(30, &phases);
    ASSERT_EQ(scattered.size(), 30u);
    // The window's points span 64 ns; the clock period is 8 ns of them.
    const int pointsPerNs = e_horiz.win.validLength / 64;
    ASSERT_GT(pointsPerNs, 0);
    const auto [lo, hi] = std::minmax_element(scattered.begin(), scattered.end());
    EXPECT_GT(*hi - *lo, 4 * pointsPerNs) << "the frames did not scatter";

    board::sim_acquisition().reset();
    std::vector<double> again;
    frames(5, &again);
    ASSERT_EQ(again.size(), 5u);
    for (std::size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i], phases[i]) << "frame " << i << " after the reset";

    testsupport::write_board_tdc_tables(root);
    Init_Tdc();
    const auto lined = frames(30, nullptr);
    ASSERT_EQ(lined.size(), 30u);
    const auto [lo2, hi2] = std::minmax_element(lined.begin(), lined.end());
    EXPECT_LE(*hi2 - *lo2, pointsPerNs * 6 / 10) << "the tables did not line the frames up";
}

// With interpolation the raw frame is not pushed: the held frame takes its
// buffers over (the spare ones go back to the pool instead), no copy; the pool
// neither gains nor loses a buffer over the frames.
TEST_F(AcqSequenceTest, HeldFrameTakesOverTheRawBuffersWhenInterpolating)
{
    fpga.set_signal(0, sine_of_divisions(50e6, 2.0));
    setup.horizTb.value = setup.horizWinTb.value = 1;
    RunSyncAcqParam();
    WaveCable& c = dso_group.cable;
    const int freeBefore = GetMemPoolValidCnt();
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        std::int16_t* spare = c.spareChs.ch[CHS_CH1].samples;
        ASSERT_NE(spare, nullptr);
        ASSERT_TRUE(testsupport::acquire_one(now));
        ASSERT_EQ(CheckInterpolateOn(), 1);
        const std::int16_t* held = c.heldChs.ch[CHS_CH1].samples;
        EXPECT_NE(held, spare) << "the held frame is the raw frame's own buffer";
        EXPECT_EQ(held, c.spareChs.ch[CHS_CH1].samples);
        EXPECT_NE(held, newest(CHS_CH1).samples);
        EXPECT_NEAR(*std::max_element(held + 100, held + 4000), 50, 4) << "the raw sine";
        LockMultRamMutex();
        PopAndReturnAllBuf(c.acqStack);
        UnlockMultRamMutex();
        EXPECT_EQ(GetMemPoolValidCnt(), freeBefore);
    }
}

TEST_F(AcqSequenceTest, LongerRecordIsReadWithinThePoolBuffer)
{
    setup.acqStoreDepth.value = STORE_DEPTH_40K;
    setup.horizTb.value = setup.horizWinTb.value = 14;
    Acq_InitAcqParam();
    RunSyncAcqParam();
    board::sim_acquisition().set_record_samples(Store_GetAcqDepthLib() + ACQ_FIFO_EXTRA);
    fpga.set_signal(0, sine_of_divisions(10000.0, 2.0));
    ASSERT_TRUE(testsupport::acquire_one(now));
    const ChWave w = newest(CHS_CH1);
    ASSERT_NE(w.samples, nullptr);
    std::int16_t hi = -32768, lo = 32767;
    for (int i = 1; i < 40000; ++i) {
        hi = std::max(hi, w.samples[i]);
        lo = std::min(lo, w.samples[i]);
    }
    EXPECT_NEAR(hi, 50, 3);
    EXPECT_NEAR(lo, -50, 3);
}

TEST_F(AcqSequenceTest, StepModeStoresOneFramePerRelease)
{
    board::sim_acquisition().set_step_mode(true);
    for (int i = 0; i < 50; ++i) {
        now += 0.01;
        board::sim_trigger().set_time(now);
        ASSERT_EQ(DoAutoAcq(), 0);
    }
    board::sim_acquisition().release_frame();
    EXPECT_TRUE(testsupport::acquire_one(now));
    now += 1.0;
    board::sim_trigger().set_time(now);
    EXPECT_EQ(DoAutoAcq(), 0);
    EXPECT_EQ(board::sim_acquisition().frames_stored(), 1u);
}

TEST(AcqSequenceParts, TdcInTheFirstSampleAndTheSlowReadDelays)
{
    std::array<std::int16_t, 4> a{}, b{};
    ChsWave chs;
    EXPECT_EQ(GetTdcInWaveData(&chs), 10);
    chs.ch[CHS_CH2].samples = b.data();
    chs.ch[CHS_MATH].samples = a.data();
    StoreTdcInWaveData(&chs, 0x7B);
    EXPECT_EQ(b[0], 0x3B);
    EXPECT_EQ(a[0], 0x3B);
    EXPECT_EQ(GetTdcInWaveData(&chs), 0x3B);
    EXPECT_EQ(Kernel_ReadFifoDelayUs(17), 0);
    EXPECT_EQ(Kernel_ReadFifoDelayUs(18), 100);
    EXPECT_EQ(Kernel_ReadFifoDelayUs(31), 2000000);
}

}  // namespace
