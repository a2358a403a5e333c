// Keys that rebuild the whole instrument (default setup, autoset, a setup
// slot recalled, the channel keys, a key that shows the hidden menu) while the PC reads waveforms and settings
// and writes settings back: the recall redraws every region and rewrites the
// setup record while the PC-link thread redraws the key-lock cell and reads
// the record, and a PC settings write rebuilds the instrument from the
// PC-link thread while the key thread draws. Under ThreadSanitizer the
// firmware must report nothing; everywhere it must live through it and keep
// answering both sides.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "board/sim_control.h"
#include "host/pc_client.h"
#include "host/pc_wave_csv.h"
#include "support/logged_firmware.h"

namespace {

using namespace std::chrono_literals;

TEST(RecallPcTraffic, RebuildingKeysBesidePcReadsAndWrites)
{
    testsupport::LinkedFirmware linked;
    auto& [root, firmware, panel, pc] = linked;
    ASSERT_NO_FATAL_FAILURE(linked.connect(60s));
    const auto settings = pc.read_setup();
    ASSERT_TRUE(settings);
    // Slot 1 holds the settings as they start, for the recalls below.
    for (const char* key : {"SAVE_RECALL", "F2", "F4"}) ASSERT_TRUE(testsupport::press(panel, key));
    ASSERT_EQ(panel.request("signal 2 shape=sine freq=2000 amp=0.2", 5000).rfind("ok", 0), 0U);
    ASSERT_TRUE(testsupport::press(panel, "CH2"));
    ASSERT_TRUE(testsupport::eventually([&] { return pc.read_wave(host::kPcWaveCh2).has_value(); }, 60s))
        << "no CH2 frame reached the PC";

    std::atomic<bool> done{false};
    std::atomic<long> waves{0}, reads{0}, writes{0}, unlocks{0};
    std::thread pcSide([&] {
        // Waveforms and settings reads, and between them the panel lock let
        // go: each of these redraws the key-lock cell from this thread.
        // Seldom, the settings read at the start written back: a rebuild
        // from this side that still leaves frames for the waveform reads.
        // A write the firmware refused (the key thread kept the record
        // longer than the write waits, as a slow rebuild under ThreadSanitizer
        // does) is tried again a few requests later until one is taken.
        for (long i = 1; !done.load(); ++i) {
            if (i % 128 == 0 || (writes == 0 && i % 8 == 4)) {
                if (pc.write_setup(*settings) == 0) ++writes;
            } else if (i % 32 == 0) {
                if (pc.read_setup()) ++reads;
            } else if (i % 8 == 0) {
                if (pc.read_wave(i % 16 != 0 ? host::kPcWaveCh1 : host::kPcWaveCh2)) ++waves;
            } else {
                if (pc.lock_panel(false) == 0) ++unlocks;
            }
            while (pc.receive(0)) {
            }
        }
    });

    // Every rebuilding key a few times over; each key's handler has run
    // before the next is pressed, so the PC traffic meets every part of it.
    const std::vector<std::vector<const char*>> rebuilds = {
        {"DEFAULT"}, {"CH2"}, {"SAVE_RECALL", "F2", "F5"}, {"DEFAULT"}, {"AUTOSET"}, {"CH1"}, {"CH1"},
        // The menu hidden, then a key that brings it back before its own handler runs.
        {"F0", "CH1"},
    };
    // At least kRounds, and on until the PC side has done each kind of
    // traffic at least once: a loaded machine runs the PC side slower than
    // the keys (its settings write comes only every 128th request).
    constexpr int kRounds = 6;
    const auto servedAll = [&] { return waves > 0 && reads > 0 && writes > 0; };
    const auto limit = std::chrono::steady_clock::now() + 120s;
    // A failed press ends the rounds, not the test: the PC side is joined first.
    ::testing::AssertionResult pressed = ::testing::AssertionSuccess();
    for (int round = 0; pressed && firmware.alive() &&
                        (round < kRounds || (!servedAll() && std::chrono::steady_clock::now() < limit));
         ++round)
        for (const auto& keys : rebuilds)
            for (const char* key : keys)
                if (pressed) pressed = testsupport::press(panel, key);
    done = true;
    pcSide.join();
    EXPECT_TRUE(pressed);

    ASSERT_TRUE(firmware.alive()) << firmware.log();
    EXPECT_EQ(testsupport::sanitizer_report(firmware.log()), "");
    EXPECT_GT(waves.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_GT(writes.load(), 0);
    // Both sides still served: the PC reads, the panel takes a key.
    while (pc.receive(200)) {
    }
    EXPECT_TRUE(testsupport::eventually([&] { return pc.read_setup().has_value(); }, 20s));
    EXPECT_TRUE(testsupport::press(panel, "CH1"));
}

}  // namespace
