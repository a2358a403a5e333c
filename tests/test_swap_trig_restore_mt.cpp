// Entering and leaving alternate triggering saves and puts back the traces
// shown while the PC link's waveform request reads the shown flags without
// the key mutex: each flag is written whole.
#include <gtest/gtest.h>

#include "init/dso.h"
#include "opt/key_event.h"
#include "opt/key_swap_trig.h"
#include "support/readers_beside.h"

namespace {

TEST(SwapTrigRestoreThreads, ShownFlagsReadWhileAlternateTriggeringComesAndGoes)
{
    DsoSetup setup{};
    set_dso_address(&setup);
    ChannelSetup* ch = setup.ch;
    for (int i = 0; i < 3; ++i) Dso_StoreWord(ch[i].disp.value, 1);
    const auto pcLink = [] {
        for (int trace = 0; trace < 3; ++trace) {
            const int shown = CheckChWaveShow(trace);
            if (shown != 0 && shown != 1) return false;
        }
        return true;
    };
    const auto saw = testsupport::write_beside_reader(
        200,
        [&](int) {
            // Entering: the flags are saved and the math trace goes.
            StoreChDispStatEnterSwapTrig(&ch[0].disp.value, &ch[1].disp.value, &ch[2].disp.value);
            Key_ExitMathWhenEnterSwapTrig();
            Dso_StoreWord(ch[1].disp.value, 0);
            // Leaving: the saved flags come back.
            RestoreChDispStatExitSwapTrig(&ch[0].disp.value, &ch[1].disp.value, &ch[2].disp.value);
        },
        pcLink);
    EXPECT_EQ(saw.wrong, 0) << "of " << saw.reads << " reads";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ch[i].disp.value, 1) << "trace " << i;
    set_dso_address(nullptr);
}

}  // namespace
