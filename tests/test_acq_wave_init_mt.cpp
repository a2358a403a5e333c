// A recall re-initialises the acquisition record while the PC link reads the
// roll ring's write index under the frame-stack mutex only, and other threads
// read the formats without it: the ring and the formats are written whole.
#include <gtest/gtest.h>

#include "init/dso.h"
#include "opt/key_disp_mode.h"
#include "opt/mult_frames_manage.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"
#include "support/acq_board.h"
#include "support/readers_beside.h"

namespace {

TEST(AcqWaveInitThreads, RingAndFormatsReadWhileARecallReinitialises)
{
    DsoSetup setup{};
    ASSERT_NO_FATAL_FAILURE(testsupport::auto_acq_up(setup));
    AcqWaveEvent& acq = *get_acq_wave_event_address();
    // A roll reset first, so the recall's reset changes the index.
    Init_AcqScanDataWin(&acq.ring);
    const int rollIndex = Dso_LoadWord(acq.ring.writeIndex);
    const int resetIndex = ScanRingParam{}.writeIndex;
    const int before = GetAcqFDAT(), beforePrev = GetAcqPrevFDAT();
    const int fdat = Sync_FDATToDoubleAcq();
    const auto pcLink = [&] {
        LockMultRamMutex();
        const int index = Dso_LoadWord(acq.ring.writeIndex);
        UnlockMultRamMutex();
        const int format = GetAcqFDAT(), prev = GetAcqPrevFDAT();
        return (index == rollIndex || index == resetIndex) && (format == before || format == fdat) &&
               (prev == beforePrev || prev == fdat);
    };
    const auto saw = testsupport::write_beside_reader(
        200,
        [&](int) {
            // The recall's reset ends every round, as it ends the test.
            Init_AcqScanDataWin(&acq.ring);
            InitAcqWaveEvent();
        },
        pcLink);
    EXPECT_EQ(saw.wrong, 0) << "of " << saw.reads << " reads";
    EXPECT_EQ(Dso_LoadWord(acq.ring.writeIndex), resetIndex);
    EXPECT_EQ(GetAcqFDAT(), fdat);
    EXPECT_EQ(GetAcqPrevFDAT(), fdat);
    testsupport::fpga_down();
}

}  // namespace
