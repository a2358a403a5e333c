// The kernel's table, its address check and the hardware-init error box.
#include <gtest/gtest.h>

#include "board/sim_board.h"
#include "board/sim_fpga.h"
#include "disp/text_info.h"
#include "init/dso.h"
#include "opt/device_event.h"
#include "opt/fpga_event.h"
#include "opt/kernel_event.h"
#include "support/test_support.h"

namespace {

// Checks that the kernel table cannot be fetched before it is linked, that its empty hooks pass a
// value through, and that a missing FPGA raises an error box. The death test comes before the
// linking test because a table linked in the same process would let the getter return. Its exit
// happens in a child process, so the later tests still run.
TEST(KernelEventDeath, AddressBeforeLinkStopsTheProgram)
{
    EXPECT_EXIT(get_kernel_event_address(), ::testing::ExitedWithCode(1), "p_kernel");
}

TEST(KernelEvent, EmptyHooksReturnTheirFirstArgument)
{
    link_kernel_event(&e_kernel);
    KernelEvent* k = get_kernel_event_address();
    // Two argument pairs, one negative, show that the second argument has no effect on the result.
    for (auto hook : {k->scanPcUart, k->scanPrintDevice, k->scanUsbDevice, k->showTrigState, k->showMeasureData,
                      k->doShowWavePause, k->autoSaveSetup, k->autoDisappearMsg, k->initLcdWaveareaShow}) {
        EXPECT_EQ(hook(17, 4), 17);
        EXPECT_EQ(hook(-3, 99), -3);
    }
    EXPECT_EQ(k->dataWord, 0);
    EXPECT_NE(k->creatPthread, nullptr);
    EXPECT_EQ(k->uSleep(0), 0);
}

// Brings up the simulated board with the FPGA device open, so that the loaded flag alone decides
// the outcome.
class HardwareInitInfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(board::sim_board_start());
        set_dso_address(&m_setup);
        link_dev_event(&e_dev);
        link_fpga_event(&e_fpga);
        ASSERT_EQ(get_dev_event_address()->fpga.open_fpga_device(), 0);
    }
    void TearDown() override
    {
        // The simulated FPGA is shared, so a test that unloaded it must not leave that to the
        // next.
        board::sim_fpga().set_loaded(true);
        get_dev_event_address()->fpga.close_fpga_device();
        board::sim_board_stop();
    }
    testsupport::TempRoot m_root;
    DsoSetup m_setup{};
};

TEST_F(HardwareInitInfo, LoadedFpgaShowsNoBox)
{
    board::sim_fpga().set_loaded(true);
    // The last box is remembered across tests, so it is compared with its earlier state, not with
    // false.
    const SelfDefineText before = TextInfo_LastSelfDefineText();
    EXPECT_EQ(ShowHardwareInitInfo(), 1);
    EXPECT_EQ(TextInfo_LastSelfDefineText().shown, before.shown);
}

TEST_F(HardwareInitInfo, FpgaNotLoadedShowsTheErrorBoxWithCode01)
{
    board::sim_fpga().set_loaded(false);
    EXPECT_EQ(ShowHardwareInitInfo(), 0);
    const SelfDefineText box = TextInfo_LastSelfDefineText();
    EXPECT_TRUE(box.shown);
    EXPECT_EQ(box.title, "Hardware Init Error");
    EXPECT_EQ(box.text, "Hardware Init Error Code : 0x01\n");
    // The box is a text window over a paused display: a full redraw keeps
    // it, a key (through the key filter) closes it.
    EXPECT_EQ(CheckIsTextWindowOn(), 1);
    EXPECT_EQ(TextInfo_BoxStaysOverRedraw(), 1);
    TurnOffTextWindow();
    EXPECT_EQ(CheckIsTextWindowOn(), 0);
    EXPECT_EQ(TextInfo_BoxStaysOverRedraw(), 0);
}

}  // namespace
