// The stop-mode redraw over a frame the simulated board acquired: the held
// frame processed again at the present volts/div without a FIFO read and
// without being changed itself, the redraw's buffers returned by the next
// one, and the held frame kept across a window change that rebuilds the pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "board/devices.h"
#include "board/sim_acquisition.h"
#include "board/sim_fpga.h"
#include "board/sim_trigger.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "init/dso_pause.h"
#include "opt/calculation_dac_volt.h"
#include "opt/device_event.h"
#include "opt/fpga_event.h"
#include "opt/horiz_position.h"
#include "opt/io_event.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_flags.h"
#include "opt/kernel_measure_sync.h"
#include "opt/kernel_pause_disp.h"
#include "opt/kernel_wiring.h"
#include "opt/math_opt.h"
#include "opt/measure_wave.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/store_depth.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_zoom_mov_operate.h"
#include "support/acq_board.h"
#include "support/sim_fpga_fixture.h"
#include "support/test_support.h"

namespace {

class PauseRedraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(testsupport::auto_acq_up(setup));
        link_disp_wave_event(&e_wav_disp);
        InitLcdAreaParam();
        WDisp_InitWaveDispParam();
        e_wav_disp.fbAddr = fb.data();
        const double voltsPerDiv = static_cast<double>(cal_volt_base(setup.ch[0].cntFine.value, 0)) / 1e6;
        fpga.set_signal(0, {.shape = board::SignalShape::square, .frequency_hz = 1000.0, .amplitude_v = voltsPerDiv,
                            .offset_v = 0.0, .duty = 0.5, .noise_v = 0.0});
        ASSERT_TRUE(testsupport::acquire_one(now));
        setup.runState.value = RUN_STATE_STOP;
    }
    void TearDown() override
    {
        board::sim_trigger().set_next(nullptr);
        testsupport::fpga_down();
    }
    const ChWave& held(int ch) const { return dso_group.cable.heldChs.ch[static_cast<std::size_t>(ch)]; }
    std::vector<std::int16_t> held_copy(int ch) const
    {
        const ChWave& h = held(ch);
        return {h.samples, h.samples + GetSingleMemSize()};
    }
    // The displayed window of the frame the redraw drew, from its start.
    std::vector<std::int16_t> drawn(int ch) const
    {
        const MultFrames* s = Kernel_GetPauseMult();
        if (s->used != 1) return {};
        const ChWave& w = s->frames[static_cast<std::size_t>(ch)][0];
        if (w.samples == nullptr) return {};
        const HorizDispWin& win = e_horiz.win;
        return {w.samples + w.start + win.head, w.samples + w.start + win.head + win.length};
    }
    std::vector<std::int16_t> held_window(int ch) const
    {
        const ChWave& h = held(ch);
        const HorizDispWin& win = e_horiz.win;
        return {h.samples + h.start + win.head, h.samples + h.start + win.head + win.length};
    }

    testsupport::TempRoot root;
    board::SimFpga& fpga = board::sim_fpga();
    DsoSetup setup{};
    double now = 0.0;
    std::vector<std::uint8_t> fb = std::vector<std::uint8_t>(800 * 480, 0);
};

TEST_F(PauseRedraw, TheHeldFrameIsDrawnAtTheNewScaleWithoutAFifoReadAndStaysAsItWas)
{
    ASSERT_NE(held(CHS_CH1).samples, nullptr);
    const std::vector<std::int16_t> before = held_copy(CHS_CH1);
    const std::uint64_t reads = fpga.fifo_reads();
    setup.ch[0].vb.value -= 1;  // 1-2-5: half or two fifths of the volts per division
    const double ratio = static_cast<double>(VOLT_BASE_LIB[setup.ch[0].vb.value + 1]) / VOLT_BASE_LIB[setup.ch[0].vb.value];
    DoPauseModeWaveDisp();
    EXPECT_EQ(fpga.fifo_reads(), reads);
    EXPECT_EQ(held_copy(CHS_CH1), before) << "the redraw changed the held frame";
    const std::vector<std::int16_t> in = held_window(CHS_CH1), out = drawn(CHS_CH1);
    ASSERT_EQ(out.size(), in.size());
    const int pos = setup.ch[0].pos.value;
    for (std::size_t i = 0; i < in.size(); i += 97)
        ASSERT_NEAR(out[i], (in[i] - pos) * ratio + pos, 1.0) << i;
}

TEST_F(PauseRedraw, EachRedrawGivesBackTheBuffersOfTheOneBefore)
{
    DoPauseModeWaveDisp();
    const int free1 = GetMemPoolValidCnt();
    for (int i = 0; i < 5; ++i) DoPauseModeWaveDisp();
    EXPECT_EQ(GetMemPoolValidCnt(), free1);
    EXPECT_EQ(Kernel_GetPauseMult()->used, 1);
    EXPECT_EQ(MultRam_FindDoubleUse(1, 1, Kernel_GetPauseMult()), 0);
}

TEST_F(PauseRedraw, AnEmptyHeldFrameDrawsNothing)
{
    dso_group.cable.heldChs = ChsWave{};
    InitPauseMultWaveDisp();
    DoPauseModeWaveDisp();
    EXPECT_EQ(Kernel_GetPauseMult()->used, 0);
    EXPECT_EQ(CheckAcqState(), 0) << "an empty redraw must not leave acquisition paused";
}

TEST_F(PauseRedraw, TheHeldFrameSurvivesAWindowChangeThatRebuildsThePool)
{
    const std::vector<std::int16_t> before = held_copy(CHS_CH1);
    const std::int32_t start = held(CHS_CH1).start;
    EXPECT_EQ(SaveWaveDataInStopMode(), 0);
    Acq_InitAcqParam();  // the pool and the cable start again
    ASSERT_EQ(held(CHS_CH1).samples, nullptr);
    EXPECT_EQ(RecallWaveDataInStopMode(), 0);
    ASSERT_NE(held(CHS_CH1).samples, nullptr);
    EXPECT_EQ(held(CHS_CH1).samples, dso_group.cable.spareChs.ch[CHS_CH1].samples) << "the held frame lives in the cable's buffers";
    EXPECT_EQ(held(CHS_CH1).start, start);
    EXPECT_EQ(held_copy(CHS_CH1), before);
    EXPECT_EQ(Kernel_GetPauseMult()->used, 1) << "the recall redraws";
    EXPECT_EQ(RecallWaveDataInStopMode(), 1) << "the copy is used once";
}

// A waveform recalled into a channel the held frame did not have takes the
// cable's own buffer and is drawn by the redraw beside the other channel.
TEST_F(PauseRedraw, ARecalledChannelTheFrameLackedIsDrawnToo)
{
    dso_group.cable.heldChs.ch[CHS_CH2] = ChWave{};
    ChWave* pair = WChs_GetRecallPair(CHS_CH2);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->samples, dso_group.cable.spareChs.ch[CHS_CH2].samples);
    std::fill(pair->samples, pair->samples + GetSingleMemSize(), std::int16_t{30});
    setup.ch[1].disp.value = 1;
    WZoom_SetFrameSettings(1, setup.ch[1].vb.value, setup.ch[1].cntFine.value, setup.ch[1].pos.value);
    DoPauseModeWaveDisp();
    const std::vector<std::int16_t> out = drawn(CHS_CH2);
    ASSERT_FALSE(out.empty()) << "the recalled channel was not drawn";
    for (std::size_t i = 0; i < out.size(); i += 101) ASSERT_NEAR(out[i], 30, 1) << i;
    EXPECT_FALSE(drawn(CHS_CH1).empty());
    EXPECT_EQ(WChs_GetRecallPair(2), nullptr) << "only CH1 and CH2 take a recalled waveform";
}

// The math trace comes from the held channels as they were taken, with the
// settings they were taken at: rescaling CH1 to a new volts/div while stopped
// moves CH1's trace, not CH1 + CH2.
TEST_F(PauseRedraw, TheMathTraceIsComputedBeforeTheChannelsAreRescaled)
{
    const double voltsPerDiv = static_cast<double>(cal_volt_base(setup.ch[1].cntFine.value, 1)) / 1e6;
    fpga.set_signal(1, {.shape = board::SignalShape::sine, .frequency_hz = 1000.0, .amplitude_v = voltsPerDiv,
                        .offset_v = 0.0, .duty = 0.5, .noise_v = 0.0});
    setup.ch[1].disp.value = 1;
    setup.ch[2].disp.value = 1;
    setup.mathMode.value = MATH_TYPE_ADD;
    setup.runState.value = RUN_STATE_AUTO;
    RunSyncAcqParam();
    ASSERT_TRUE(testsupport::acquire_one(now));
    ASSERT_TRUE(testsupport::acquire_one(now));  // a frame of both channels with the new format
    setup.runState.value = RUN_STATE_STOP;
    ASSERT_NE(held(CHS_CH2).samples, nullptr);
    DoPauseModeWaveDisp();
    const std::vector<std::int16_t> before = drawn(CHS_MATH);
    ASSERT_FALSE(before.empty()) << "no math trace drawn";
    setup.ch[0].vb.value -= 1;
    DoPauseModeWaveDisp();
    const std::vector<std::int16_t> after = drawn(CHS_MATH);
    ASSERT_EQ(after.size(), before.size());
    int moved = 0;
    for (std::size_t i = 0; i < after.size(); ++i) moved += std::abs(after[i] - before[i]) > 1 ? 1 : 0;
    EXPECT_EQ(moved, 0) << "the math trace followed CH1's rescale";
    // The channel itself is drawn at its new scale.
    EXPECT_NE(drawn(CHS_CH1), held_window(CHS_CH1));
}

// SINGLE from a stopped instrument empties the frame stacks, and its one
// frame is drawn by the stop-mode redraw alone: the stop-mode recompute after
// it measures that frame, not the one the page read before.
TEST_F(PauseRedraw, TheRecomputeAfterASingleFrameMeasuresThatFrame)
{
    Init_MeasureWave();
    DoPauseModeWaveDisp();
    ForceSyncMeasureDispInStopMode();
    const std::int64_t before = MeasureWave_ViewRecord(CHS_CH1)->period;
    ASSERT_GT(before, 0) << "the stopped frame was not measured";

    const double voltsPerDiv = static_cast<double>(cal_volt_base(setup.ch[0].cntFine.value, 0)) / 1e6;
    fpga.set_signal(0, {.shape = board::SignalShape::square, .frequency_hz = 2000.0, .amplitude_v = voltsPerDiv,
                        .offset_v = 0.0, .duty = 0.5, .noise_v = 0.0});
    ClrAutoAcqDispMult();
    ASSERT_TRUE(testsupport::acquire_one(now));
    setup.runState.value = RUN_STATE_SINGLE_DONE;
    DoPauseModeWaveDisp();
    ForceSyncMeasureDispInStopMode();
    const std::int64_t after = MeasureWave_ViewRecord(CHS_CH1)->period;
    EXPECT_NEAR(static_cast<double>(after), before / 2.0, before / 100.0) << "period " << before << " then " << after;
}

TEST_F(PauseRedraw, WhileRunningNothingIsKeptAside)
{
    setup.runState.value = 2;
    EXPECT_EQ(SaveWaveDataInStopMode(), 0);
    setup.runState.value = RUN_STATE_STOP;
    EXPECT_EQ(RecallWaveDataInStopMode(), 1);
}

}  // namespace
