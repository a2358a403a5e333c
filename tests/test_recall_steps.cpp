// The re-initialisation after a recall, on a firmware started once in this
// process: what the recalled setup decides before the modules are set up again.
#include <gtest/gtest.h>

#include "init/dso.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_recall.h"
#include "support/started_firmware.h"

namespace {

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new testsupport::StartedFirmware());

constexpr int kFormatYT = 0, kFormatXY = 1;
constexpr int kTb80ms = 23;  // past the roll boundary at the shortest record

class RecallSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(testsupport::StartedFirmware::s_exit, 0);
        m_setup = dso();
    }
    void TearDown() override
    {
        dso() = m_setup;
        Main_RecallInit();
    }
    DsoSetup m_setup{};
};

TEST_F(RecallSteps, ARecalledXYSetupShowsBothChannels)
{
    DsoSetup& d = dso();
    d.dispFormat.value = kFormatXY;
    d.ch[0].disp.value = 1;
    d.ch[1].disp.value = 0;
    Main_RecallInit();
    EXPECT_EQ(d.ch[0].disp.value, 1);
    EXPECT_EQ(d.ch[1].disp.value, 1) << "XY needs both channels";
}

// Stopped, a recalled roll time base with the auto sweep rolls at once
// instead of waiting for RUN.
TEST_F(RecallSteps, ARecalledRollTimeBaseRollsWhileStopped)
{
    DsoSetup& d = dso();
    d.dispFormat.value = kFormatYT;
    d.trigMode.value = 0;
    d.acqStoreDepth.value = 0;
    d.horizTb.value = d.horizWinTb.value = kTb80ms;
    d.acqScan.value = 0;
    d.runState.value = RUN_STATE_STOP;
    Main_RecallInit();
    EXPECT_EQ(d.acqScan.value, 1);
    EXPECT_EQ(Kernel_CheckAcqInScan(), 1) << "the acquisition is not set up for roll";
}

}  // namespace
