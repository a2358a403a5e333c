// The default setup is written over the live record, and a recall holds the
// record to the model's limits, while the PC link's waveform request reads
// the trigger kind and the shown flags and the playback worker reads its
// frame range, all without the key mutex: every word is stored whole.
#include <gtest/gtest.h>

#include "init/dso.h"
#include "opt/kernel_recall.h"
#include "opt/save_recall.h"
#include "support/factory_cases.h"
#include "support/readers_beside.h"
#include "support/test_support.h"

namespace {

TEST(FactoryDefaultsThreads, DefaultsAndRecallLimitsWrittenWhileThePcLinkAndThePlaybackRead)
{
    testsupport::TempRoot root;
    DsoSetup record{};
    factory_cases::fresh_instrument(record);
    RecallDefaultSetup_1();
    const auto pcLink = [] {
        const int flags[] = {Dso_CheckIsSwapTrig(), CheckChWaveShow(0), CheckChWaveShow(1)};
        for (const int f : flags)
            if (f != 0 && f != 1) return false;
        return true;
    };
    const auto playback = [&] {
        return Dso_LoadWord(record.playEndFrame) == 20 && Dso_LoadWord(record.playStartFrame) == 1 &&
               Dso_LoadWord(record.playInterval) == 1;
    };
    const auto saw = testsupport::write_beside_readers(
        50,
        [](int) {
            RecallDefaultSetup_1();
            Kernel_CheckRecalledStore();  // this model has no alternate triggering
        },
        {pcLink, playback});
    EXPECT_EQ(saw.wrong, 0) << "of " << saw.reads << " reads";
    EXPECT_EQ(record.swapTrig, 0);
    set_dso_address(nullptr);
}

}  // namespace
