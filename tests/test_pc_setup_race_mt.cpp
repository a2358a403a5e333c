// The PC link's setup reads and writes, run control, panel lock and virtual
// keys at the same time as the panel's keys and knobs: the key handlers change
// the same setup words the PC reads and writes. Under ThreadSanitizer the
// firmware must report nothing; everywhere it must keep answering and keep
// what the PC wrote.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "host/pc_client.h"
#include "board/sim_control.h"
#include "support/logged_firmware.h"

namespace {

using namespace std::chrono_literals;

// Offsets of the shipped layout's items.
constexpr int kCh1Vb = 4;
constexpr int kCh1Pos = 32;
// The multi-purpose knob turned left, as a virtual key.
constexpr int kVkeyMultiLeft = 8;

void put32(std::vector<std::uint8_t>& b, int at, std::int32_t v) { std::memcpy(b.data() + at, &v, 4); }
std::int32_t get32(const std::vector<std::uint8_t>& b, int at)
{
    std::int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST(PcSetupRace, PcSetupTrafficBesideKeyHandlers)
{
    testsupport::LinkedFirmware linked;
    auto& [root, firmware, panel, pc] = linked;
    ASSERT_NO_FATAL_FAILURE(linked.connect(20s));
    ASSERT_TRUE(pc.read_setup());

    // The panel side: the CH1 knobs change the words the PC writes too; the
    // time base and RUN/STOP run the heavier handlers. Keys that are let
    // through whether the menu is shown or not: one that first switches the
    // menu on changes the record before its handler takes the display mutex,
    // a race of the panel's own that this test is not about.
    std::atomic<bool> done{false};
    std::thread keys([&] {
        const char* actions[] = {"knob CH1_VOLT +1", "knob CH1_POS +3",  "knob CH1_VOLT -1",
                                 "knob CH1_POS -3",  "knob TIMEBASE +1", "key RUN_STOP click",
                                 "knob TIMEBASE -1", "key RUN_STOP click"};
        for (std::size_t i = 0; !done.load(); ++i) {
            panel.request(actions[i % std::size(actions)], 5000);
            if (i % 4 == 3) panel.request("wait 5000", 6000);
        }
    });

    int answered = 0;
    const auto end = std::chrono::steady_clock::now() + 3s;
    for (int i = 0; std::chrono::steady_clock::now() < end && firmware.alive(); ++i) {
        // Read, change two CH1 items, write: the rest stays as the panel left it.
        const auto now = pc.read_setup();
        if (!now) continue;
        ++answered;
        auto buf = *now;
        put32(buf, kCh1Vb, 3 + i % 5);
        put32(buf, kCh1Pos, (i % 9) * 10 - 40);
        if (pc.write_setup(buf) == 0) ++answered;
        if (pc.run_stop(i % 2 == 0)) ++answered;
        if (pc.lock_panel(false) >= 0) ++answered;
        pc.press_virtual_key(kVkeyMultiLeft);
        while (pc.receive(0)) {
        }
    }
    done = true;
    keys.join();
    panel.request("wait 20000", 25000);
    ASSERT_TRUE(firmware.alive()) << firmware.log();
    EXPECT_GT(answered, 0);

    // Still answering, and a write with the panel quiet is what is read back.
    while (pc.receive(200)) {
    }
    const auto quiet = pc.read_setup();
    ASSERT_TRUE(quiet);
    auto buf = *quiet;
    put32(buf, kCh1Vb, 6);
    ASSERT_EQ(pc.write_setup(buf), 0);
    const auto back = pc.read_setup();
    ASSERT_TRUE(back);
    EXPECT_EQ(get32(*back, kCh1Vb), 6);
    EXPECT_EQ(testsupport::sanitizer_report(firmware.log()), "");
}

}  // namespace
