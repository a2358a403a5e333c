// The default setup is written over the live record, and a recall holds the
// record to the model's limits, while the PC link's waveform request reads
// the trigger kind and the shown flags and the playback worker reads its
// frame range, all without the key mutex: every word is stored whole.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "init/dso.h"
#include "opt/kernel_recall.h"
#include "opt/save_recall.h"
#include "support/factory_cases.h"
#include "support/test_support.h"

namespace {

TEST(FactoryDefaultsThreads, DefaultsAndRecallLimitsWrittenWhileThePcLinkAndThePlaybackRead)
{
    testsupport::TempRoot root;
    DsoSetup record{};
    factory_cases::fresh_instrument(record);
    RecallDefaultSetup_1();
    std::atomic<bool> done{false};
    std::atomic<int> readers{0};
    std::atomic<bool> bad{false};
    std::thread pcLink([&] {
        ++readers;
        while (!done) {
            const int flags[] = {Dso_CheckIsSwapTrig(), CheckChWaveShow(0), CheckChWaveShow(1)};
            for (const int f : flags)
                if (f != 0 && f != 1) bad = true;
        }
    });
    std::thread playback([&] {
        ++readers;
        while (!done) {
            if (Dso_LoadWord(record.playEndFrame) != 20 || Dso_LoadWord(record.playStartFrame) != 1 ||
                Dso_LoadWord(record.playInterval) != 1)
                bad = true;
        }
    });
    while (readers < 2) std::this_thread::yield();
    for (int i = 0; i < 50; ++i) {
        RecallDefaultSetup_1();
        Kernel_CheckRecalledStore();  // this model has no alternate triggering
    }
    done = true;
    pcLink.join();
    playback.join();
    EXPECT_FALSE(bad);
    EXPECT_EQ(record.swapTrig, 0);
    set_dso_address(nullptr);
}

}  // namespace
