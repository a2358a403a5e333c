// A waveform file recalled by the file-list key while the recording worker
// reads the trigger time for its file's header without the key mutex: the
// time is stored as the setup's two words, each whole.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "init/dso.h"
#include "opt/key_event.h"
#include "opt/pthread_event.h"
#include "opt/utility_opt_wave.h"
#include "support/started_firmware.h"

namespace {

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new testsupport::StartedFirmware());

constexpr const char* kFile = "/param/sav/wave_sav/0.zvt";

TEST(WaveFileRecallThreads, TriggerTimeReadWhileAWaveformFileIsRecalled)
{
    ASSERT_EQ(testsupport::StartedFirmware::s_exit, 0);
    // Both halves of the two times differ.
    constexpr std::int64_t kSaved = 5'000'000'000'123, kNow = 1'000;
    Dso_SetHorizTrigtime(kSaved);
    ASSERT_EQ(SaveWaveToFile(kFile), 0);
    Dso_SetHorizTrigtime(kNow);
    const auto half = [](std::int64_t t, int hi) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(t) >> (hi * 32)); };
    std::atomic<bool> done{false};
    std::atomic<bool> reading{false};
    std::atomic<bool> bad{false};
    std::thread recording([&] {
        while (!done) {
            reading = true;
            const std::int64_t t = Dso_GetHorizTrigtime();  // as the header takes it
            for (int hi = 0; hi < 2; ++hi)
                if (half(t, hi) != half(kSaved, hi) && half(t, hi) != half(kNow, hi)) bad = true;
        }
    });
    while (!reading) std::this_thread::yield();
    {
        // As the file list's key handler runs it.
        LockKeyOnMutex();
        LockAutoDispMutex();
        EXPECT_EQ(RecallWaveFromFile(kFile), 0);
        UnlockAutoDispMutex();
        UnlockKeyOnMutex();
    }
    done = true;
    recording.join();
    EXPECT_FALSE(bad);
    EXPECT_EQ(Dso_GetHorizTrigtime(), kSaved);
}

}  // namespace
