// The setup accessors are called from the key, display and acquisition threads
// without a lock: each word must be read and written whole.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "init/dso.h"
#include "init/dso_group.h"

namespace {

TEST(SetupAccessThreads, RunStateAndTimeBaseFromSeveralThreads)
{
    static DsoSetup rec;
    std::memset(&rec, 0, sizeof rec);
    rec.horizTb = {16, 31, 0};
    rec.horizWinTb = {16, 31, 0};
    rec.runState = {RUN_STATE_AUTO, 6, 0};
    set_dso_address(&rec);

    std::atomic<bool> bad{false};
    std::vector<std::thread> threads;
    threads.emplace_back([] {
        for (int i = 0; i < 2000; ++i) {
            if (i % 2) RunSys(); else StopSys();
            Dso_SetWindowTBID(16 + i % 3);
            SetMarkChangeFlag();
            requst_keyboard(i % 3);
        }
    });
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&bad] {
            for (int i = 0; i < 2000; ++i) {
                const int s = GetTimeBaseVal(GetMainTimeBaseID(), 25) > 0 ? CheckSysStateIsStop() : -1;
                if (s != 0 && s != 1) bad = true;
                (void)Dso_CheckMeasureCondition();
                (void)CheckIsTbFineAdjustCondition();
                if (CheckMarkChangeFlag()) ClrMarkChangeFlag();
                (void)CheckKeyBoardBelongToScope();
                Dso_SetVideoPlayOnOff(i % 2);
                (void)Dso_CheckVideoPlayIsOn();
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_FALSE(bad);
    const int max = rec.horizFineTbId.max;
    EXPECT_TRUE(max == 50 || max == 60);
    requst_keyboard(KB_OWNER_SCOPE);
    set_dso_address(&dso_group.setup);
}

}  // namespace
