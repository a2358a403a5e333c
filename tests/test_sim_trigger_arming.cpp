// The simulated trigger arms once the pre-trigger part of the frame has been
// recorded: with the counters the firmware's own sync programs, that is the
// record's half before the trigger point, at fast and at slow time bases
// alike (on the divided clock the counters count the undivided clock).
#include <gtest/gtest.h>

#include <cstdint>

#include "board/sim_acquisition.h"
#include "board/sim_fpga.h"
#include "board/sim_trigger.h"
#include "init/dso.h"
#include "opt/autocheck_param.h"
#include "opt/calculation_dac_volt.h"
#include "opt/fpga_event.h"
#include "opt/io_event.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"
#include "support/acq_board.h"
#include "support/sim_fpga_fixture.h"
#include "support/test_support.h"

namespace {

class SimTriggerArming : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(testsupport::sync_board_up(setup, true, true));
    }
    void TearDown() override { testsupport::sync_board_down(); }
    int trig_state(double at)
    {
        trig.set_time(at);
        int state = -1;
        ReadFpgaTrigSign(&state);
        return state;
    }

    testsupport::TempRoot root;
    board::SimFpga& fpga = board::sim_fpga();
    board::SimTrigger& trig = board::sim_trigger();
    DsoSetup setup{};
};

TEST_F(SimTriggerArming, ArmsAfterHalfTheRecordAtFastAndSlowTimeBases)
{
    // Depth 0 keeps 20 divisions of the window time base; 8 us/div has the
    // divider 3, 200 us/div the divider 99.
    struct Case { int depth, winTb; };
    const Case cases[] = {{0, 11}, {0, 15}, {0, 19}, {1, 17}};
    double start = 1.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " tb " << c.winTb);
        setup.acqStoreDepth.value = c.depth;
        setup.horizWinTb.value = c.winTb;
        Store_Init();
        CancelFpgaAutoTrig();
        trig.set_time(start);
        RunSyncAcqParam();  // ends with the FIFO clear: the frame starts now
        ASSERT_DOUBLE_EQ(trig.cycle_start(), start);
        const double div = static_cast<double>(GetTimeBaseVal(c.winTb, 0)) * 1e-12;
        // Ten divisions before the trigger point, give or take the profile's
        // time-base factor (984..1000 per 1000).
        const double pre = trig.armed_time(fpga) - start;
        EXPECT_NEAR(pre / div, 10.0, 0.2);
        EXPECT_EQ(trig_state(start + 9.7 * div), 2) << "armed before the pre-trigger part is recorded";
        EXPECT_EQ(trig_state(start + 10.3 * div), 1) << "not armed after the pre-trigger part";
        // The frame the auto sweep then triggers is sampled at 20 divisions
        // per record.
        EnableFpgaAutoTrig();
        const double end = start + 10.3 * div + trig.params().autoTimeoutSeconds + 20.0 * div;
        trig.set_time(end);
        int stored = 0;
        ReadFpgaStoreSign(&stored);
        EXPECT_NE(stored, 0) << "no frame stored after its post-trigger part";
        const auto frames = board::sim_acquisition().frames(fpga);
        ASSERT_FALSE(frames.empty());
        EXPECT_NEAR(frames.back().samplePeriod * Store_GetAcqDepthLib() / div, 20.0, 0.1);
        start = end + 1.0;
    }
}

}  // namespace
