// The autoset and default pages put the banked setup back while the PC link's
// waveform request reads the run state, the trigger kind and the traces shown
// without the key mutex: the record is banked and put back word by word.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "init/dso.h"
#include "opt/key_disp_mode.h"

namespace {

TEST(SetupBankThreads, BankedSetupPutBackWhileThePcLinkReadsIt)
{
    DsoSetup setup{};
    set_dso_address(&setup);
    std::atomic<bool> done{false};
    std::atomic<bool> bad{false};
    std::atomic<bool> reading{false};
    std::thread pcLink([&] {
        while (!done) {
            reading = true;
            // What a waveform request looks at before the frame-stack mutex.
            const int flags[] = {CheckSysStateIsStop(), Dso_CheckIsSwapTrig(), CheckChWaveShow(0), CheckIsScanAcq()};
            for (const int f : flags)
                if (f != 0 && f != 1) bad = true;
        }
    });
    while (!reading) std::this_thread::yield();
    for (int i = 0; i < 200; ++i) {
        BankDsoParam();
        Dso_StoreWord(setup.ch[0].disp.value, i % 2);
        Dso_StoreWord(setup.acqScan.value, i % 2);
        DsoBankCopyToSetup();
    }
    done = true;
    pcLink.join();
    EXPECT_FALSE(bad);
    // Each put-back restores what was banked before the change.
    EXPECT_EQ(setup.ch[0].disp.value, 0);
    EXPECT_EQ(setup.acqScan.value, 0);
    set_dso_address(nullptr);
}

}  // namespace
