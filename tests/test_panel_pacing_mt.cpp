// The panel stand-in paced by the firmware's key scan: a burst of presses or
// detents played while every key's handler takes 300 ms reaches the real
// scanner whole and in order; played raw on the panel's own clock, the
// scanner's newest-code-wins loses some of them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "board/sim_board.h"
#include "board/sim_fpga.h"
#include "board/sim_panel.h"
#include "opt/device_event.h"
#include "opt/get_key.h"
#include "support/firmware_process.h"
#include "support/scanner_board.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;

// The key thread's loop: one scan a tick, a slow handler for every press.
class SlowKeyThread {
public:
    SlowKeyThread()
    {
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                const int code = e_dev.get_key();
                const bool action = code > 0 && code < KEY_RELEASE_OFFSET;
                {
                    std::lock_guard lock(m_lock);
                    if (action) {
                        m_codes.push_back(code);
                        m_scans.push_back(code);
                    } else if (code == 0 && !m_scans.empty() && m_scans.back() != 0) {
                        m_scans.push_back(0);
                    }
                }
                std::this_thread::sleep_for(action ? 300ms : 10ms);
            }
        });
    }
    ~SlowKeyThread()
    {
        m_stop.store(true);
        m_thread.join();
    }
    std::vector<int> codes() const
    {
        std::lock_guard lock(m_lock);
        return m_codes;
    }
    // Two actions taken in scans with no empty scan between: the key thread
    // would take two detents for a fast turn.
    bool back_to_back() const
    {
        std::lock_guard lock(m_lock);
        for (std::size_t i = 1; i < m_scans.size(); ++i)
            if (m_scans[i] != 0 && m_scans[i - 1] != 0) return true;
        return false;
    }

private:
    mutable std::mutex m_lock;
    std::vector<int> m_codes;
    std::vector<int> m_scans;  // press and detent codes, runs of empty scans as one 0
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class PanelPacing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::start_scanner_board());
        ASSERT_EQ(e_dev.open_key_device(), 0);
    }
    void TearDown() override { testsupport::stop_scanner_board(); }

    testsupport::TempRoot root;
};

constexpr const char* kKeys[] = {"F0", "F1", "F2", "F3", "F4", "F5", "F6", "TRIG", "ACQ", "DISPLAY"};
const std::vector<int> kKeyCodes = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11};

struct Burst {
    const char* name;
    bool knob;  // ten detents of CH1_VOLT clockwise, or ten keys
};
void PrintTo(const Burst& burst, std::ostream* out)
{
    *out << burst.name;
}

class PanelBurst : public PanelPacing, public ::testing::WithParamInterface<Burst> {
protected:
    void send(board::SimPanel& panel) const
    {
        if (GetParam().knob) {
            ASSERT_EQ(panel.turn("CH1_VOLT", 10), "");
        } else {
            for (const char* key : kKeys) ASSERT_EQ(panel.click(key), "");
        }
    }
    std::vector<int> expected() const
    {
        return GetParam().knob ? std::vector<int>(10, KEY_CH1_VOLT_RIGHT) : kKeyCodes;
    }
};

TEST_P(PanelBurst, PacedEveryActionReachesTheSlowFirmwareInOrder)
{
    SlowKeyThread keyThread;
    board::SimPanel panel(board::sim_fpga());
    ASSERT_EQ(panel.pacing(), board::PanelPacing::paced);
    send(panel);
    ASSERT_TRUE(panel.wait_idle(120s)) << "the panel never finished; the firmware took " << keyThread.codes().size();
    // Idle means read: the last scan has its code by the time its handler starts.
    ASSERT_TRUE(testsupport::eventually([&] { return keyThread.codes().size() >= expected().size(); }, 30s));
    EXPECT_EQ(keyThread.codes(), expected());
    EXPECT_FALSE(keyThread.back_to_back()) << "an action was played before the key scan came up empty once";
}

TEST_P(PanelBurst, RawTheScannerKeepsOnlyTheNewestOfWhatPiledUp)
{
    SlowKeyThread keyThread;
    board::SimPanel panel(board::sim_fpga());
    ASSERT_TRUE(panel.set_pacing(board::PanelPacing::raw));
    send(panel);
    ASSERT_TRUE(panel.wait_idle(120s));
    std::this_thread::sleep_for(700ms);  // the last handler and one more scan
    EXPECT_LT(keyThread.codes().size(), expected().size()) << "raw play lost nothing: the burst proves nothing";
}

INSTANTIATE_TEST_SUITE_P(Bursts, PanelBurst, ::testing::Values(Burst{"Keys", false}, Burst{"Detents", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A fast turn is one motion: paced, each detent after the first goes out once
// the scan has read the one before, so the slow firmware still gets every
// detent, in scans one after the other (where the knob accelerates).
TEST_F(PanelPacing, PacedAFastTurnReachesTheScanInConsecutiveScans)
{
    SlowKeyThread keyThread;
    board::SimPanel panel(board::sim_fpga());
    ASSERT_EQ(panel.turn("CH1_VOLT", 10, 5), "");
    ASSERT_TRUE(panel.wait_idle(120s)) << "the panel never finished; the firmware took " << keyThread.codes().size();
    ASSERT_TRUE(testsupport::eventually([&] { return keyThread.codes().size() >= 10; }, 30s));
    EXPECT_EQ(keyThread.codes(), std::vector<int>(10, KEY_CH1_VOLT_RIGHT));
    EXPECT_TRUE(keyThread.back_to_back()) << "every detent waited for an empty scan: the knob never accelerates";
}

TEST(SimPanelPacing, PacedNeedsAViewOfTheReads)
{
    board::SimPanel panel([](std::uint16_t) { return true; });
    EXPECT_EQ(panel.pacing(), board::PanelPacing::raw);
    EXPECT_FALSE(panel.set_pacing(board::PanelPacing::paced));
    EXPECT_TRUE(panel.set_pacing(board::PanelPacing::raw));
}

TEST(SimPanelPacing, WordsAreTakenOnceTheirReaderHasScannedTwiceMore)
{
    namespace reg = board::fpga_reg;
    board::SimFpga fpga;
    EXPECT_TRUE(fpga.key_words_taken()) << "nothing handed out is nothing to wait for";
    ASSERT_TRUE(fpga.push_key_word(0x30));
    EXPECT_FALSE(fpga.key_words_taken());
    std::thread keyThread([&] {
        fpga.read(reg::kKeyWord);
        fpga.read(reg::kStatus);  // the scan that read it ends
        EXPECT_FALSE(fpga.key_words_taken()) << "its handler may still run";
        std::thread([&] { fpga.read(reg::kStatus); }).join();  // the acquisition's look does not count
        EXPECT_FALSE(fpga.key_words_taken());
        fpga.read(reg::kStatus);  // the next scan comes up empty
        EXPECT_TRUE(fpga.key_words_taken());
    });
    keyThread.join();
}

// A scan that pops a click's close late still sees the key closed for the
// whole click: the open goes out the click's time after the pop, not after
// the close was handed out (a loaded machine's late scan once saw a 60 ms
// click as a bounce and lost the key).
TEST(SimPanelPacing, AClickLastsItsTimeFromTheLateScanThatPopsItsClose)
{
    using Clock = std::chrono::steady_clock;
    std::mutex lock;
    std::vector<Clock::time_point> handed;
    std::atomic<bool> popped{false};
    board::PanelTiming timing;  // click 60 ms
    board::SimPanel panel(
        [&](std::uint16_t) {
            std::lock_guard g(lock);
            handed.push_back(Clock::now());
            return true;
        },
        timing, [&] { return popped.load(); }, [&] { return popped.load(); });
    auto words = [&] {
        std::lock_guard g(lock);
        return handed.size();
    };
    ASSERT_EQ(panel.click("F1"), "");
    ASSERT_TRUE(testsupport::eventually([&] { return words() >= 1; }, 30s));
    std::this_thread::sleep_for(150ms);  // the scan comes late
    const Clock::time_point pop = Clock::now();
    EXPECT_EQ(words(), 1U) << "the open went out while the close was still unread";
    popped.store(true);
    ASSERT_TRUE(testsupport::eventually([&] { return words() >= 2; }, 30s));
    std::lock_guard g(lock);
    EXPECT_GE(handed[1] - pop, timing.click) << "the scan saw a shorter press than the click";
}

TEST(SimPanelPacing, ANewPanelWithNothingPlayedIsIdle)
{
    board::SimFpga fpga;
    board::SimPanel panel(fpga);
    EXPECT_TRUE(panel.wait_idle(1s));
}

TEST(SimPanelPacing, AFirmwareThatNeverReadsStillGetsEveryWordAfterTheBound)
{
    board::SimFpga fpga;
    board::PanelTiming timing;
    timing.readBound = 200ms;
    board::SimPanel panel(fpga, timing);
    ASSERT_EQ(panel.click("F1"), "");
    ASSERT_EQ(panel.click("F2"), "");
    ASSERT_TRUE(testsupport::eventually([&] { return fpga.key_words_waiting() == 4U; }, 30s));
    // Played, but not read: the panel does not call that done.
    EXPECT_FALSE(panel.idle());
}

}  // namespace
