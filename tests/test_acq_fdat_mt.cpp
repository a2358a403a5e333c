// Under alternate triggering the acquisition thread narrows the format to the
// channel in turn at every frame, under the frame-stack mutex, while the key
// thread's filter job reads the format before its pause: the word is taken
// and stored whole, and the reader sees one channel's format or the other's.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "init/dso.h"
#include "opt/mult_frames_manage.h"
#include "opt/sync_event.h"
#include "opt/wave_acq_event.h"
#include "support/acq_board.h"

namespace {

TEST(AcqFormatThreads, AlternateTriggerFormatReadWhileTheFramesNarrowIt)
{
    DsoSetup setup{};
    ASSERT_NO_FATAL_FAILURE(testsupport::auto_acq_up(setup));
    AcqWaveEvent& acq = *get_acq_wave_event_address();
    SetAcqFDAT(0);
    std::atomic<bool> done{false};
    std::atomic<bool> started{false};
    std::thread acquisition([&] {
        for (int frame = 0; !done; ++frame) {
            started = true;
            LockMultRamMutex();
            Sync_SetFDATOnlyAcq(&acq.fdat, frame % 2);
            UnlockMultRamMutex();
        }
    });
    while (!started) std::this_thread::yield();
    bool bad = false;
    for (int i = 0; i < 2000; ++i) {
        const int fdat = GetAcqFDAT();
        if (fdat != 0 && fdat != 1) bad = true;
    }
    done = true;
    acquisition.join();
    EXPECT_FALSE(bad);
    testsupport::fpga_down();
}

}  // namespace
