// The autoset and default pages put the banked setup back while the PC link's
// waveform request reads the run state, the trigger kind and the traces shown
// without the key mutex: the record is banked and put back word by word.
#include <gtest/gtest.h>

#include "init/dso.h"
#include "opt/key_disp_mode.h"
#include "support/readers_beside.h"

namespace {

TEST(SetupBankThreads, BankedSetupPutBackWhileThePcLinkReadsIt)
{
    DsoSetup setup{};
    set_dso_address(&setup);
    const auto pcLink = [] {
        // What a waveform request looks at before the frame-stack mutex.
        const int flags[] = {CheckSysStateIsStop(), Dso_CheckIsSwapTrig(), CheckChWaveShow(0), CheckIsScanAcq()};
        for (const int f : flags)
            if (f != 0 && f != 1) return false;
        return true;
    };
    const auto saw = testsupport::write_beside_reader(
        200,
        [&](int i) {
            BankDsoParam();
            Dso_StoreWord(setup.ch[0].disp.value, i % 2);
            Dso_StoreWord(setup.acqScan.value, i % 2);
            DsoBankCopyToSetup();
        },
        pcLink);
    EXPECT_EQ(saw.wrong, 0) << "of " << saw.reads << " reads";
    // Each put-back restores what was banked before the change.
    EXPECT_EQ(setup.ch[0].disp.value, 0);
    EXPECT_EQ(setup.acqScan.value, 0);
    set_dso_address(nullptr);
}

}  // namespace
