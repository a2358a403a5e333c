// The setup accessors are called from the key, display and acquisition threads
// without a lock: each word must be read and written whole.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "init/dso.h"
#include "init/dso_group.h"
#include "support/readers_beside.h"

namespace {

TEST(SetupAccessThreads, RunStateAndTimeBaseFromSeveralThreads)
{
    static DsoSetup rec;
    std::memset(&rec, 0, sizeof rec);
    rec.horizTb = {16, 31, 0};
    rec.horizWinTb = {16, 31, 0};
    rec.runState = {RUN_STATE_AUTO, 6, 0};
    set_dso_address(&rec);

    // Two readers, which also clear the mark flag and switch the video flag.
    std::vector<testsupport::SharedRead> readers;
    for (int t = 0; t < 2; ++t)
        readers.emplace_back([i = 0]() mutable {
            const int s = GetTimeBaseVal(GetMainTimeBaseID(), 25) > 0 ? CheckSysStateIsStop() : -1;
            (void)Dso_CheckMeasureCondition();
            (void)CheckIsTbFineAdjustCondition();
            if (CheckMarkChangeFlag()) ClrMarkChangeFlag();
            (void)CheckKeyBoardBelongToScope();
            Dso_SetVideoPlayOnOff(++i % 2);
            (void)Dso_CheckVideoPlayIsOn();
            return s == 0 || s == 1;
        });
    const auto saw = testsupport::write_beside_readers(
        2000,
        [](int i) {
            if (i % 2) RunSys(); else StopSys();
            Dso_SetWindowTBID(16 + i % 3);
            SetMarkChangeFlag();
            requst_keyboard(i % 3);
        },
        readers);
    EXPECT_EQ(saw.wrong, 0) << "of " << saw.reads << " reads";
    const int max = rec.horizFineTbId.max;
    EXPECT_TRUE(max == 50 || max == 60);
    requst_keyboard(KB_OWNER_SCOPE);
    set_dso_address(&dso_group.setup);
}

}  // namespace
