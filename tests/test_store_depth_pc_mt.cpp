// A record-length change loads another profile while the PC link's rolling
// waveform transfer reads the roll head and the points per division under the
// frame-stack mutex only: it sees the old profile's values or the new one's.
#include <gtest/gtest.h>

#include "init/dso.h"
#include "opt/mult_frames_manage.h"
#include "opt/store_depth.h"
#include "support/readers_beside.h"

namespace {

TEST(StoreDepthThreads, RollHeadReadByThePcLinkWhileTheRecordLengthChanges)
{
    DsoSetup setup{};
    set_dso_address(&setup);
    Store_Init();
    const int head4k = Store_GetDataHeadForPcTrans(), div4k = Store_GetDataLenPerDivForPcTrans();
    Dso_StoreWord(setup.acqStoreDepth.value, STORE_DEPTH_40K);
    Store_Init();
    const int head40k = Store_GetDataHeadForPcTrans(), div40k = Store_GetDataLenPerDivForPcTrans();
    ASSERT_NE(head4k, head40k);
    const auto pcLink = [&] {
        LockMultRamMutex();
        const int head = Store_GetDataHeadForPcTrans();
        const int div = Store_GetDataLenPerDivForPcTrans();
        UnlockMultRamMutex();
        return (head == head4k || head == head40k) && (div == div4k || div == div40k);
    };
    const auto saw = testsupport::write_beside_reader(
        200,
        [&](int i) {
            Dso_StoreWord(setup.acqStoreDepth.value, i % 2 == 0 ? STORE_DEPTH_4K : STORE_DEPTH_40K);
            Store_Init();
        },
        pcLink);
    EXPECT_EQ(saw.wrong, 0) << "of " << saw.reads << " reads";
    EXPECT_EQ(Store_GetDataHeadForPcTrans(), head40k);
    EXPECT_EQ(Store_GetDataLenPerDivForPcTrans(), div40k);
    Dso_StoreWord(setup.acqStoreDepth.value, STORE_DEPTH_4K);
    Store_Init();
    set_dso_address(nullptr);
}

}  // namespace
