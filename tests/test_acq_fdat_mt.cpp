// Under alternate triggering the acquisition thread narrows the format to the
// channel in turn at every frame, under the frame-stack mutex, while the key
// thread's filter job reads the format before its pause: the word is taken
// and stored whole, and the reader sees one channel's format or the other's.
#include <gtest/gtest.h>

#include "init/dso.h"
#include "opt/mult_frames_manage.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"
#include "support/acq_board.h"
#include "support/readers_beside.h"

namespace {

TEST(AcqFormatThreads, AlternateTriggerFormatReadWhileTheFramesNarrowIt)
{
    DsoSetup setup{};
    ASSERT_NO_FATAL_FAILURE(testsupport::auto_acq_up(setup));
    AcqWaveEvent& acq = *get_acq_wave_event_address();
    SetAcqFDAT(0);
    const auto filterJob = [] {
        const int fdat = GetAcqFDAT();
        return fdat == 0 || fdat == 1;
    };
    const auto saw = testsupport::write_beside_reader(
        2000,
        [&](int frame) {
            // As the acquisition thread takes a frame.
            LockMultRamMutex();
            Sync_SetFDATOnlyAcq(&acq.fdat, frame % 2);
            UnlockMultRamMutex();
        },
        filterJob);
    EXPECT_EQ(saw.wrong, 0) << "of " << saw.reads << " reads";
    testsupport::fpga_down();
}

}  // namespace
