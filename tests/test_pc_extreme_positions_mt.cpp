// PC settings writes with positions and times at the ends of their words,
// then the horizontal keys and knobs: every position stays inside its item's
// bounds and nothing the firmware draws from them overflows (the sanitizers
// report nothing), running and stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "board/sim_control.h"
#include "host/pc_client.h"
#include "support/built_icons.h"
#include "support/logged_firmware.h"
#include "support/settings_layout.h"

namespace {

using namespace std::chrono_literals;

using testsupport::shipped_layout_item;

// The value's lowest bytes, as many as the item holds.
void put(std::vector<std::uint8_t>& b, const std::string& key, std::int64_t v)
{
    const auto [at, size] = shipped_layout_item(key);
    ASSERT_LE(static_cast<std::size_t>(at + size), b.size()) << key;
    std::memcpy(b.data() + at, &v, static_cast<std::size_t>(std::min(size, 8)));
}

std::int64_t get(const std::vector<std::uint8_t>& b, const std::string& key)
{
    const auto [at, size] = shipped_layout_item(key);
    std::int64_t v = 0;
    std::memcpy(&v, b.data() + at, static_cast<std::size_t>(std::min(size, 8)));
    if (size == 4) v = static_cast<std::int32_t>(v);
    if (size == 2) v = static_cast<std::int16_t>(v);
    return v;
}

TEST(PcExtremePositions, SettingsWritesThenHorizontalKeysAndKnobs)
{
    testsupport::LinkedFirmware linked([](testsupport::TempRoot& root) {
        ASSERT_NO_FATAL_FAILURE(testsupport::built_icons_up(root));
    });
    auto& [root, firmware, panel, pc] = linked;
    ASSERT_NO_FATAL_FAILURE(linked.connect(120s));

    const std::int64_t lo64 = std::numeric_limits<std::int64_t>::min();
    const std::int64_t hi64 = std::numeric_limits<std::int64_t>::max();
    const char* const actions[] = {"knob TIMEBASE +1",      "knob HORIZ_POS -3", "key HORIZ_POS_PUSH click",
                                   "knob TIMEBASE -1",      "knob HORIZ_POS +3", "key RUN_STOP click",
                                   "knob TIMEBASE +2",      "knob HORIZ_POS -5", "knob TIMEBASE -2",
                                   "key RUN_STOP click"};
    for (const std::int64_t time : {lo64, hi64, lo64 / 2, std::int64_t{-1}}) {
        // Stopped, nothing takes a new trigger time from the acquisition:
        // the written one stays and the redraw takes the position from it.
        ASSERT_TRUE(pc.run_stop(true));
        auto settings = pc.read_setup();
        ASSERT_TRUE(settings);
        put(*settings, "HORIZ-TRIGTIME", time);
        for (const char* key : {"VERT-CH1-POS", "VERT-CH2-POS", "TRIG-VPOS", "TRIG-SLOPE-V1", "TRIG-SLOPE-V2",
                                "TRIG-SWAP-CH1-VPOS", "TRIG-SWAP-CH2-VPOS"})
            put(*settings, key, time < 0 ? std::numeric_limits<std::int16_t>::min()
                                         : std::numeric_limits<std::int16_t>::max());
        ASSERT_EQ(pc.write_setup(*settings), 0);
        for (const char* a : actions) ASSERT_TRUE(testsupport::panel_done(panel, a));
        ASSERT_TRUE(firmware.alive()) << firmware.log();
        // The positions read back lie inside their items' ranges.
        const auto back = pc.read_setup();
        ASSERT_TRUE(back);
        EXPECT_LE(std::abs(get(*back, "VERT-CH1-POS")), 500);
        EXPECT_LE(std::abs(get(*back, "TRIG-VPOS")), 200);
    }
    EXPECT_EQ(testsupport::sanitizer_report(firmware.log()), "");
}

}  // namespace
