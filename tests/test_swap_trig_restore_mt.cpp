// Entering and leaving alternate triggering saves and puts back the traces
// shown while the PC link's waveform request reads the shown flags without
// the key mutex: each flag is written whole.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "init/dso.h"
#include "opt/key_event.h"
#include "opt/key_swap_trig.h"

namespace {

TEST(SwapTrigRestoreThreads, ShownFlagsReadWhileAlternateTriggeringComesAndGoes)
{
    DsoSetup setup{};
    set_dso_address(&setup);
    ChannelSetup* ch = setup.ch;
    for (int i = 0; i < 3; ++i) Dso_StoreWord(ch[i].disp.value, 1);
    std::atomic<bool> done{false};
    std::atomic<bool> reading{false};
    std::atomic<bool> bad{false};
    std::thread pcLink([&] {
        while (!done) {
            reading = true;
            for (int trace = 0; trace < 3; ++trace) {
                const int shown = CheckChWaveShow(trace);
                if (shown != 0 && shown != 1) bad = true;
            }
        }
    });
    while (!reading) std::this_thread::yield();
    for (int i = 0; i < 200; ++i) {
        // Entering: the flags are saved and the math trace goes.
        StoreChDispStatEnterSwapTrig(&ch[0].disp.value, &ch[1].disp.value, &ch[2].disp.value);
        Key_ExitMathWhenEnterSwapTrig();
        Dso_StoreWord(ch[1].disp.value, 0);
        // Leaving: the saved flags come back.
        RestoreChDispStatExitSwapTrig(&ch[0].disp.value, &ch[1].disp.value, &ch[2].disp.value);
    }
    done = true;
    pcLink.join();
    EXPECT_FALSE(bad);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ch[i].disp.value, 1) << "trace " << i;
    set_dso_address(nullptr);
}

}  // namespace
