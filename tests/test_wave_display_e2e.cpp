// End to end on the simulated board: constant levels on CH1 and CH2 at the
// probe tips, the acquisition step, the display thread's pass, and both traces
// on the screen in their colours at the rows the geometry gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "board/devices.h"
#include "board/sim_acquisition.h"
#include "board/sim_fpga.h"
#include "board/sim_trigger.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/autocheck_param.h"
#include "opt/calculation_dac_volt.h"
#include "opt/device_event.h"
#include "opt/fpga_event.h"
#include "opt/horiz_position.h"
#include "opt/wave_soft_event.h"
#include "opt/io_event.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_flags.h"
#include "opt/kernel_wiring.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/pthread_event.h"
#include "opt/register_run_queue.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_disp_event.h"
#include "support/acq_board.h"
#include "support/test_support.h"

namespace {

class WaveDisplayEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(testsupport::fpga_up());
        board::sim_acquisition_install();
        board::sim_trigger().use_manual_time(true);
        link_io_event(&e_io);
        link_calculation_manage(&e_calculate);
        link_acq_wave_event(&e_acq);
        link_sync_event(&e_sync);
        link_wave_soft_event(&e_wav_soft);  // with its horizontal sub-table
        link_memory_manage(&e_mem);
        link_mult_frames_ram_manage(&e_multram);
        init_dso_group(&dso_group);
        set_dso_address(&setup);
        RecallDefaultSetup_1();
        RecallDefaultAutoCheckParam(get_autocheck_param_address());
        setup.ch[0].disp.value = 1;
        setup.ch[1].disp.value = 1;  // both channels acquired and shown
        Kernel_ResetFlags();
        link_dev_event(&e_dev);
        InitHardWareIo(0, 0);
        Kernel_InitCalculationManageParam(0, 0);
        // Both channels' offset and gain DACs, as at start-up.
        InitFpgaRunParam(0, 0);
        testsupport::auto_acq_start();

        setup.dispMenu.value = 1;
        setup.mulWin.value = 0;
        setup.dispFormat.value = 0;
        setup.dispPersist.value = 0;
        link_disp_wave_event(&e_wav_disp);
        InitLcdAreaParam();
        WDisp_InitWaveDispParam();
        WDisp_ResetState();
        e_wav_disp.fbAddr = fb.data();
        Kernel_ResetDispState();
        Init_ScanSwapModeQueue();
        Init_AvgLoginQueue();
    }
    void TearDown() override
    {
        board::sim_trigger().set_next(nullptr);
        testsupport::fpga_down();
    }
    // Screen rows of one screen column holding a colour: {first, last}, or {-1, -1}.
    std::pair<int, int> rows_of(int x, int colour) const
    {
        int first = -1, last = -1;
        for (int y = 0; y < 480; ++y)
            if (fb[static_cast<std::size_t>(y * 800 + x)] == colour) {
                if (first < 0) first = y;
                last = y;
            }
        return {first, last};
    }

    testsupport::TempRoot root;
    board::SimFpga& fpga = board::sim_fpga();
    DsoSetup setup{};
    double now = 0.0;
    std::vector<std::uint8_t> fb = std::vector<std::uint8_t>(800 * 480, 0);
};

TEST_F(WaveDisplayEndToEnd, ConstantLevelsShowBothTracesAtTheirRows)
{
    auto dc = [](double v) {
        return board::SignalSource{.shape = board::SignalShape::dc, .frequency_hz = 1000.0, .amplitude_v = 0.0,
                                   .offset_v = v, .duty = 0.5, .noise_v = 0.0};
    };
    const double div1 = static_cast<double>(cal_volt_base(setup.ch[0].cntFine.value, 0)) / 1e6;
    const double div2 = static_cast<double>(cal_volt_base(setup.ch[1].cntFine.value, 1)) / 1e6;
    fpga.set_signal(0, dc(div1));    // one division up: 25 points
    fpga.set_signal(1, dc(-div2));   // one division down
    EnableFpgaAutoTrig();            // constant levels never cross: the auto sweep triggers
    bool drawn = false;
    for (int attempt = 0; attempt < 4 && !drawn; ++attempt) {
        ASSERT_TRUE(testsupport::acquire_one(now));
        Kernel_DispPass();
        drawn = rows_of(15 + 300, 35).first >= 0;
    }
    ASSERT_TRUE(drawn) << "no CH1 pixels after four frames";
    // CH1 at data row 110 - 25 = 85: buffer rows 169, 170, screen rows 187, 188.
    const auto [t1, b1] = rows_of(15 + 300, 35);
    EXPECT_NEAR(t1, 187, 4);
    EXPECT_NEAR(b1, 188, 4);
    EXPECT_LE(b1 - t1, 3) << "a constant level is a thin line";
    // CH2 one division down, at data row 110 + 25 = 135: its samples and its
    // screen rows 287, 288.
    const MultFrames* shown = dso_group.cable.dispStack;
    ASSERT_GT(shown->used, 0);
    const ChWave ch2 = shown->frames[1][static_cast<std::size_t>(shown->used - 1)];
    ASSERT_NE(ch2.samples, nullptr);
    EXPECT_NEAR(ch2.samples[ch2.start + e_horiz.win.head + 1500], -25, 2);
    const auto [t2, b2] = rows_of(15 + 300, 250);
    EXPECT_NEAR(t2, 287, 4);
    EXPECT_NEAR(b2, 288, 4);
    EXPECT_LE(b2 - t2, 3) << "a constant level is a thin line";
    PopAndReturnAllBuf(dso_group.cable.acqStack);
    PopAndReturnAllBuf(dso_group.cable.dispStack);
}

}  // namespace
