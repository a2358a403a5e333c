// Soak of the running firmware on the simulated board: for a while, random
// panel keys and knob turns and, at the same time, random PC requests
// (well-formed, with random payloads, and plain garbage), setup reads and
// writes that move the store depth and the display mode, run control and
// virtual keys. Afterwards the firmware process is alive, printed no
// sanitizer report, still answers the PC and still redraws its screen, and
// once stopped its sample-buffer pool has every buffer back but the few that
// are kept on purpose (kLentWhileStopped below).
// DSO_SOAK_SECONDS sets the traffic time (default 3; an hour is 3600);
// DSO_SOAK_SEED replays the traffic of a seed a failure reported.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/pc_client.h"
#include "board/sim_control.h"
#include "support/logged_firmware.h"

namespace {

using namespace std::chrono_literals;

int soak_seconds()
{
    const char* v = std::getenv("DSO_SOAK_SECONDS");
    const int n = v != nullptr ? std::atoi(v) : 0;
    return n > 0 ? n : 3;
}

struct PoolCounts {
    int free = -1;
    int total = -1;
    int lent() const { return total - free; }
};

PoolCounts pool_of(board::SimControlClient& panel)
{
    const auto w = board::sim_control_reply_words(panel.request("pool", 5000));
    if (w.size() != 2) return {};
    return {std::atoi(w[0].c_str()), std::atoi(w[1].c_str())};
}

// Stopped and settled, the pool lends only what is kept on purpose: the wave
// cable's spare set (one buffer per channel, the held frame's copy) and the
// newest frame the display thread keeps on its stack for redraws (CH1, CH2 and
// the math trace), and the frame the stop-mode redraw drew last, kept on its
// own stack until the next redraw; in roll the kept frame is roll's own fixed
// set. The acquisition stack is empty. The count then holds still.
constexpr int kSpareBuffers = 2;
constexpr int kKeptFrameBuffers = 3;
constexpr int kRedrawnFrameBuffers = 3;
constexpr int kLentWhileStopped = kSpareBuffers + kKeptFrameBuffers + kRedrawnFrameBuffers;
// In the acquisition mode "average" the averaging ring and the raw-frame ring
// each hold up to their depth of frames per channel, stopped or not.
constexpr int kAcquireModeAverage = 2;
constexpr int kAveragingRings = 2, kRingDepthMax = 128, kChannels = 2;
constexpr int kLentWhileStoppedAveraging = kLentWhileStopped + kAveragingRings * kRingDepthMax * kChannels;

// The acquisition mode of a settings read, -1 when it cannot be read.
int acquire_mode_of(host::PcClient& pc)
{
    const auto b = pc.read_setup();
    if (!b || b->size() < 448) return -1;
    std::int32_t v = 0;
    std::memcpy(&v, b->data() + 432, 4);
    return v;
}

// The settings that decide what the pool keeps, for a failure message.
std::string settings_of(host::PcClient& pc)
{
    const auto b = pc.read_setup();
    if (!b || b->size() < 448) return "(setup not read)";
    auto item = [&](int at) {
        std::int32_t v = 0;
        std::memcpy(&v, b->data() + at, 4);
        return std::to_string(v);
    };
    return "time base " + item(356) + ", window " + item(364) + ", store depth " + item(444) + ", acquire mode " +
           item(432) + ", trigger type " + item(76) + " mode " + item(84) + ", format " + item(408) + ", math " +
           item(376);
}

// The pool once it holds still: the same count twice, a display pass apart,
// within the bound (or the last count read when it never does within 10 s).
// The stop-mode redraw keeps its frame a pass after the stop, so a count read
// at once can be short of the settled one.
PoolCounts settled_pool(board::SimControlClient& panel, int lentBound)
{
    PoolCounts last = pool_of(panel);
    testsupport::eventually(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            const PoolCounts now = pool_of(panel);
            const bool still = now.free == last.free && now.total == last.total;
            last = now;
            return still && now.lent() <= lentBound;
        },
        10s);
    return last;
}

// Stops through the PC (the run state written directly) and waits for the
// panel queue and a few display passes.
bool stop_and_settle(host::PcClient& pc, board::SimControlClient& panel)
{
    bool stopped = false;
    for (int i = 0; i < 5 && !stopped; ++i) stopped = pc.run_stop(true);
    panel.request("wait 20000", 25000);
    std::this_thread::sleep_for(1s);
    return stopped;
}

TEST(FirmwareSoak, RandomPanelAndPcTrafficLeaveTheInstrumentWorking)
{
    testsupport::LinkedFirmware linked;
    auto& [root, firmware, panel, pc] = linked;
    ASSERT_NO_FATAL_FAILURE(linked.connect(20s));
    const auto keys = board::sim_control_reply_words(panel.request("keys", 5000));
    const auto knobs = board::sim_control_reply_words(panel.request("knobs", 5000));
    ASSERT_FALSE(keys.empty());
    ASSERT_FALSE(knobs.empty());
    const auto original = pc.read_setup();
    ASSERT_TRUE(original);
    ASSERT_GT(pool_of(panel).total, 0) << "the firmware's pool is not built";

    const char* seedText = std::getenv("DSO_SOAK_SEED");
    const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10))
                                              : std::random_device{}();
    RecordProperty("seed", std::to_string(seed));
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::atomic<bool> done{false};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(soak_seconds());

    // The panel: random keys and knob turns, now and then played to the end.
    std::thread panelTraffic([&] {
        board::SimControlClient hand;
        if (!hand.connect(board::sim_control_socket_path()).empty()) return;
        std::mt19937 rng(seed);
        auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
        for (int i = 0; !done.load(); ++i) {
            if (pick(2) == 0) {
                hand.request("key " + keys[pick(keys.size())] + " click", 5000);
            } else {
                const int n = static_cast<int>(pick(6)) + 1;
                hand.request("knob " + knobs[pick(knobs.size())] + (pick(2) ? " +" : " -") + std::to_string(n) + " 8",
                             5000);
            }
            if (i % 8 == 7) hand.request("wait 20000", 25000);
        }
    });

    // The PC, at the same time: every command of the normal set and the debug
    // set's lead (the debug set is off), garbage, setup writes and run control.
    std::mt19937 rng(seed + 1);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    auto bytes = [&](std::size_t n) {
        std::vector<std::uint8_t> b(n);
        for (auto& c : b) c = static_cast<std::uint8_t>(rng());
        return b;
    };
    const std::vector<std::uint8_t> commands = {0x00, 0x01, 0x02, 0x10, 0x11, 0x12, 0x13,
                                                0x14, 0x20, 0x21, 0x7E, 0xFF};
    while (std::chrono::steady_clock::now() < end && firmware.alive()) {
        switch (pick(6)) {
        case 0:  // a well-formed frame with a random payload, either lead
            pc.send(pick(2) ? 'S' : 'C', commands[pick(commands.size())], bytes(pick(40)));
            break;
        case 1:  // garbage on the link
            pc.send_raw(bytes(pick(64) + 1));
            break;
        case 2: {  // a few setup items moved: depth, mode and the rest
            auto buf = *original;
            for (int i = 0; i < 3; ++i) buf[pick(buf.size())] = static_cast<std::uint8_t>(rng() % 8);
            pc.write_setup(buf);
            break;
        }
        case 3: pc.run_stop(pick(2) == 0); break;
        case 4: pc.press_virtual_key(static_cast<int>(pick(50))); break;
        default: pc.read_setup(); break;
        }
        // Answers we did not wait for are dropped so the next request reads its own.
        while (pc.receive(0)) {
        }
    }
    done = true;
    panelTraffic.join();
    panel.request("wait 20000", 25000);

    ASSERT_TRUE(firmware.alive()) << testsupport::sanitizer_report(firmware.log());
    while (pc.receive(200)) {
    }
    const bool answering = testsupport::eventually([&] { return pc.ping(); }, 20s);
    EXPECT_TRUE(answering) << "the instrument stopped answering";
    if (!answering) {
        const std::string log = firmware.log();
        ADD_FAILURE() << "its log ends:\n"
                      << log.substr(log.size() > 4000 ? log.size() - 4000 : 0) << "\nits threads:\n"
                      << firmware.stacks();
    }
    // A virtual key pressed last may still be running (an autoset holds the
    // settings for seconds): the read is answered once it is done.
    std::optional<std::vector<std::uint8_t>> setup;
    EXPECT_TRUE(testsupport::eventually([&] { return (setup = pc.read_setup()).has_value(); }, 20s));
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->size(), original->size());

    // The traffic may have left a text window or the help open, which pause
    // the acquisition with frames still on its stack: the settings from before
    // (a recall closes them) come back first.
    EXPECT_TRUE(testsupport::eventually([&] { return pc.write_setup(*original) == 0; }, 20s));

    // Every pool buffer back but the kept ones, and none drains while stopped.
    // Whether a frame is kept depends on what came since the last pool rebuild;
    // after a run there is one, and two runs and stops in the same settings
    // end with the same count: nothing is lost per frame.
    ASSERT_TRUE(stop_and_settle(pc, panel));
    const int lentBound = acquire_mode_of(pc) == kAcquireModeAverage ? kLentWhileStoppedAveraging : kLentWhileStopped;
    const PoolCounts stopped = settled_pool(panel, lentBound);
    RecordProperty("pool_free_when_stopped", std::to_string(stopped.free) + " of " + std::to_string(stopped.total));
    ASSERT_GT(stopped.total, 0);
    EXPECT_GE(stopped.free, 0);
    EXPECT_LE(stopped.lent(), lentBound) << settings_of(pc) << ": " << stopped.free << " of " << stopped.total << " free";
    std::this_thread::sleep_for(500ms);
    const PoolCounts still = pool_of(panel);
    EXPECT_EQ(still.free, stopped.free);
    EXPECT_EQ(still.total, stopped.total);
    // Under ThreadSanitizer a display pass can take long: the last frames are
    // given time to be drawn and their buffers to come back.
    PoolCounts afterRun[2];
    for (PoolCounts& counts : afterRun) {
        ASSERT_TRUE(pc.run_stop(false));
        std::this_thread::sleep_for(1s);
        ASSERT_TRUE(stop_and_settle(pc, panel));
        counts = settled_pool(panel, lentBound);
        EXPECT_EQ(counts.total, stopped.total);
        EXPECT_LE(counts.lent(), lentBound)
            << counts.free << " of " << counts.total << " free; " << settings_of(pc);
    }
    // On a loaded machine the redraw after a stop can come after the count
    // held still, so one of the two counts may lack the redrawn frame: they
    // may differ by that frame, never by more (a second run of a second's
    // frames losing any per frame would lose far more).
    const PoolCounts last = afterRun[1];
    EXPECT_TRUE(testsupport::eventually(
        [&] { return std::abs(pool_of(panel).lent() - afterRun[0].lent()) <= kRedrawnFrameBuffers; }, 3s))
        << "buffers lost across a run: " << afterRun[0].lent() << " lent, then " << last.lent() << "; "
        << settings_of(pc);
    ASSERT_TRUE(pc.run_stop(false));

    // Still drawing: a key that opens or changes a menu changes the screen.
    const auto before = pc.snapshot();
    ASSERT_TRUE(before);
    std::mt19937 keyPick(seed + 2);
    EXPECT_TRUE(testsupport::eventually(
        [&] {
            panel.request("key " + keys[keyPick() % keys.size()] + " click", 5000);
            panel.request("wait 5000", 6000);
            const auto now = pc.snapshot();
            return now && *now != *before;
        },
        20s))
        << "the screen never changed again";

    EXPECT_TRUE(firmware.alive());
    EXPECT_EQ(testsupport::sanitizer_report(firmware.log()), "");
}

}  // namespace
