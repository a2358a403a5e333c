// A waveform file recalled by the file-list key while the recording worker
// reads the trigger time for its file's header without the key mutex: the
// time is stored as the setup's two words, each whole.
#include <gtest/gtest.h>

#include <cstdint>

#include "init/dso.h"
#include "opt/key_event.h"
#include "opt/pthread_event.h"
#include "opt/utility_opt_wave.h"
#include "support/readers_beside.h"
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
    const auto recording = [&] {
        const std::int64_t t = Dso_GetHorizTrigtime();  // as the header takes it
        for (int hi = 0; hi < 2; ++hi)
            if (half(t, hi) != half(kSaved, hi) && half(t, hi) != half(kNow, hi)) return false;
        return true;
    };
    const auto saw = testsupport::write_beside_reader(
        1,
        [](int) {
            // As the file list's key handler runs it.
            LockKeyOnMutex();
            LockAutoDispMutex();
            EXPECT_EQ(RecallWaveFromFile(kFile), 0);
            UnlockAutoDispMutex();
            UnlockKeyOnMutex();
        },
        recording);
    EXPECT_EQ(saw.wrong, 0) << "of " << saw.reads << " reads";
    EXPECT_EQ(Dso_GetHorizTrigtime(), kSaved);
}

}  // namespace
