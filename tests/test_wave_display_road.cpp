// The road of a frame through the display thread's pass: frames pushed onto the
// acquisition stack, a display request, the thread's pass exchanging the stacks
// and calling the display module, and the traces on the screen in their colours
// at the rows the geometry gives.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/horiz_position.h"
#include "opt/kernel_flags.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/pthread_event.h"
#include "opt/register_run_queue.h"
#include "opt/save_recall.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_disp_event.h"
#include "support/frame_stacks.h"
#include "support/test_support.h"

namespace {

MultFrames& g_stackA = dso_group.cable.stackA;
MultFrames& g_stackB = dso_group.cable.stackB;
MultFrames*& g_acq = dso_group.cable.acqStack;

TEST(WaveDisplayRoad, ConstantLevelsReachTheScreenThroughTheDisplayPass)
{
    testsupport::TempRoot root;
    Kernel_ResetFlags();
    testsupport::frame_stacks_up();

    set_dso_address(&dso_group.setup);
    RecallDefaultSetup_1();
    DsoSetup& d = dso_group.setup;
    d.dispMenu.value = 1;
    d.dispFormat.value = 0;
    d.mulWin.value = 0;
    d.dispPersist.value = 0;
    d.horizTbFine.value = 0;
    d.horizTb.value = 10;
    d.waveArea.chColor.value = 12;
    d.ch[DSO_CH2].disp.value = 1;  // both channels shown, as the frames hold both
    std::vector<std::uint8_t> fb(800 * 480, 0);
    link_disp_wave_event(&e_wav_disp);
    InitLcdAreaParam();
    WDisp_InitWaveDispParam();
    WDisp_ResetState();
    e_wav_disp.fbAddr = fb.data();
    // The displayed window the display pass takes from the horizontal module.
    link_horiz_position_event(&e_horiz);
    e_horiz.win.head = e_horiz.win.validHead = 0;
    e_horiz.win.length = e_horiz.win.validLength = 4000;

    auto acquire = [] {
        ChsWave f{};
        RequestChannelCNTBufFromMem(&f, 2);  // both channels
        ASSERT_NE(f.ch[0].samples, nullptr);
        ASSERT_NE(f.ch[1].samples, nullptr);
        std::fill_n(f.ch[0].samples, 4000, static_cast<std::int16_t>(50));
        std::fill_n(f.ch[1].samples, 4000, static_cast<std::int16_t>(-50));
        f.ch[0].start = f.ch[1].start = 0;
        PushMultFrames(g_acq, &f);
        EnableAutoDisp();
    };
    acquire();
    Kernel_DispPass();  // the start assignment: the empty display stack is drawn
    acquire();
    Kernel_DispPass();  // exchanged: both frames drawn
    // Single window: CH1 at data row 60 (screen rows 137, 138), CH2 at 160 (337, 338).
    auto at = [&](int x, int y) { return static_cast<int>(fb[static_cast<std::size_t>(y * 800 + x)]); };
    EXPECT_EQ(at(15 + 300, 28 + 119 - 10), 35);
    EXPECT_EQ(at(15 + 300, 28 + 120 - 10), 35);
    EXPECT_EQ(at(15 + 300, 28 + 319 - 10), 250);
    EXPECT_EQ(at(15 + 300, 28 + 320 - 10), 250);
    EXPECT_EQ(at(15 + 300, 28 + 121 - 10), 0);
    EXPECT_EQ(at(15 + 100, 28), 133) << "the border row";

    PopAndReturnAllBuf(&g_stackA);
    PopAndReturnAllBuf(&g_stackB);
}

}  // namespace
