// From outside the running firmware, on the model with the 20K record: a PC
// settings write to 20K at 80 us/div, where the record keeps 16000 of its
// 20000 points, draws a 1 kHz square's rising edge (the trigger point) on
// the trigger-time marker at the window's centre, and the PC's export of CH1
// spaces its samples 100 ns apart, so the square's half period reads 500 us.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/pc_client.h"
#include "host/pc_wave_csv.h"
#include "support/panel_firmware.h"
#include "support/settings_layout.h"
#include "support/trace_edges.h"

namespace {

constexpr std::uint8_t kCh1TraceColour = 35;
// The single window with the menu shown: columns 15..654, the trigger-time
// marker of trigger time 0 over its centre column.
constexpr int kWaveLeft = 23, kWaveRight = 640, kCentreColumn = 15 + 320;
constexpr int kTop = 30, kBottom = 446;
constexpr std::int32_t kTimeBase80us = 14, kDepthCode20K = 2;
constexpr auto kSlow = std::chrono::seconds(120);

class TwentyKRecord : public testsupport::PanelFirmwareTest {
protected:
    static void SetUpTestSuite()
    {
        start_firmware([](const testsupport::TempRoot& root) {
            root.write_file("/kvx2691r", "");
            testsupport::settings_layout_up(root);
        });
    }

    static int item_offset(const std::string& key)
    {
        const auto items = testsupport::settings_layout_items(testsupport::shipped_settings_layout());
        const auto it = items.find(key);
        return it == items.end() ? -1 : it->second.offset;
    }
    // Mean row of the CH1 trace in a column, none without ink.
    static std::optional<double> row(const std::vector<std::uint8_t>& s, int x)
    {
        return testsupport::trace_mean_row(s, kCh1TraceColour, x, kTop, kBottom);
    }
    // Columns where the trace climbs from its low to its high level.
    static std::vector<int> rising_edges(const std::vector<std::uint8_t>& s)
    {
        std::vector<int> out;
        for (int x : testsupport::trace_edge_columns(s, kCh1TraceColour, {kWaveLeft + 6, kWaveRight - 6, kTop, kBottom})) {
            const auto before = row(s, x - 6), after = row(s, x + 6);
            if (before && after && *before > *after + 20) out.push_back(x);
        }
        return out;
    }
};

TEST_F(TwentyKRecord, TriggerPointOnItsMarkerAndTheExportsSpacing)
{
    ASSERT_EQ(ask("signal 1 shape=square freq=1000 amp=0.1 offset=0 duty=0.5 noise=0").rfind("ok", 0), 0U);
    host::PcClient pc;
    ASSERT_TRUE(eventually([&] { return pc.peer().connected() || pc.connect(s_root->dir()); }));
    auto settings = pc.read_setup();
    ASSERT_TRUE(settings);
    for (const char* key : {"HORIZ-TB", "HORIZ-WIN-TB", "ACQURIE-STORE-DEPTH"}) ASSERT_GE(item_offset(key), 0) << key;
    auto put = [&](const char* key, std::int32_t v) { std::memcpy(settings->data() + item_offset(key), &v, 4); };
    put("HORIZ-TB", kTimeBase80us);
    put("HORIZ-WIN-TB", kTimeBase80us);
    put("ACQURIE-STORE-DEPTH", kDepthCode20K);
    ASSERT_EQ(pc.write_setup(*settings), 0);
    settings = pc.read_setup();
    ASSERT_TRUE(settings);
    std::int32_t depth = -9;
    std::memcpy(&depth, settings->data() + item_offset("ACQURIE-STORE-DEPTH"), 4);
    ASSERT_EQ(depth, kDepthCode20K) << "the settings write did not take 20K";

    // At 80 us/div a period of 1 ms is 500 columns (200 at the factory
    // 200 us/div, whose screen also has an edge at the marker): the edge at the
    // marker, and any other one a period away.
    std::vector<int> edges;
    EXPECT_TRUE(eventually(
        [&] {
            edges = rising_edges(screen());
            bool atMarker = false, periodApart = true;
            for (int x : edges) {
                const int d = std::abs(x - kCentreColumn);
                if (d <= 4) atMarker = true;
                else if (d < 480 || d > 520) periodApart = false;
            }
            return atMarker && periodApart;
        },
        kSlow))
        << "rising edges at columns " << ::testing::PrintToString(edges) << ", the marker at " << kCentreColumn;

    const auto scale = host::pc_wave_scale(testsupport::shipped_settings_layout(), *settings, host::kPcWaveCh1);
    ASSERT_TRUE(scale);
    // A 20K record (the one held before had 4K samples).
    decltype(pc.read_wave(host::kPcWaveCh1)) wave;
    ASSERT_TRUE(eventually(
        [&] {
            wave = pc.read_wave(host::kPcWaveCh1);
            return wave && wave->size() > 10000u;
        },
        kSlow))
        << "no 20K CH1 waveform through the PC (" << (wave ? wave->size() : 0U) << " samples)";
    const double dt = scale->secondsPerDiv / scale->samplesPerDiv;
    EXPECT_NEAR(dt, 100e-9, 1e-12);
    // A rising crossing and the falling one after it: half a period apart.
    std::optional<double> up;
    std::optional<double> half;
    for (std::size_t i = 1; i < wave->size() && !half; ++i) {
        const double t = static_cast<double>(i) * dt;
        if ((*wave)[i - 1] < 0 && (*wave)[i] >= 0) up = t;
        if (up && (*wave)[i - 1] >= 0 && (*wave)[i] < 0) half = t - *up;
    }
    ASSERT_TRUE(half) << "no rising and falling crossing in " << wave->size() << " samples";
    EXPECT_NEAR(*half, 500e-6, 5e-6) << "half a period of the export's time column";
}

}  // namespace
