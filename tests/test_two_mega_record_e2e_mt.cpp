// From outside the running firmware, on the model with the 2M record and the
// larger sample RAM: at 2M and 200 us/div a 1 kHz square's edges are 100
// columns apart and the measurement page reads 1.000 kHz, as at 4K; and the
// PC's waveform export of CH1 gives samples whose time column has the
// square's period.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "disp/disp_string.h"
#include "disp/physical_param.h"
#include "host/pc_client.h"
#include "host/pc_wave_csv.h"
#include "host/sim_eeprom_image.h"
#include "support/panel_firmware.h"
#include "support/readout_texts.h"
#include "support/trace_edges.h"
#include "support/screen_text.h"
#include "support/settings_layout.h"

namespace {

constexpr std::uint8_t kCh1TraceColour = 35;
constexpr int kWaveLeft = 16, kWaveRight = 640;
constexpr int kTop = 30, kBottom = 446;
using testsupport::Region;
constexpr Region kMenuStrip{640, 0, 800, 449};
const AreaFont kFont{2, 6};
constexpr auto kSlow = std::chrono::seconds(120);

class TwoMegaRecord : public testsupport::PanelFirmwareTest {
protected:
    static void SetUpTestSuite()
    {
        start_firmware([](const testsupport::TempRoot& root) {
            root.write_file("/kvx2718r", "");
            host::SimEepromIdentity id;
            host::sim_eeprom_set_item(id, "buf", "3");
            const std::vector<std::uint8_t> eeprom = host::sim_eeprom_image(id);
            root.write_file("/sim/eeprom.bin", std::string(eeprom.begin(), eeprom.end()));
            testsupport::settings_layout_up(root);
        });
        Init_Fonts();
    }

    // Columns where the trace runs vertically (the square's edges).
    static std::vector<int> edge_columns(const std::vector<std::uint8_t>& s)
    {
        return testsupport::trace_edge_columns(s, kCh1TraceColour, {kWaveLeft, kWaveRight, kTop, kBottom});
    }
    static bool evenly(const std::vector<int>& edges, int d)
    {
        if (edges.size() < 4) return false;
        for (std::size_t i = 1; i < edges.size(); ++i)
            if (std::abs(edges[i] - edges[i - 1] - d) > 3) return false;
        return true;
    }
    // The setup's record length as the settings read codes it (-1 is 2M).
    std::optional<std::int32_t> depth_code()
    {
        host::PcClient pc;
        if (!pc.connect(s_root->dir())) return std::nullopt;
        const auto s = pc.read_setup();
        if (!s) return std::nullopt;
        const auto items = testsupport::settings_layout_items(testsupport::shipped_settings_layout());
        const auto it = items.find("ACQURIE-STORE-DEPTH");
        if (it == items.end() || static_cast<std::size_t>(it->second.offset + 4) > s->size()) return std::nullopt;
        std::int32_t v = 0;
        std::memcpy(&v, s->data() + it->second.offset, 4);
        return v;
    }
    bool shows_one_of(const std::vector<std::string>& candidates)
    {
        return !first_shown(candidates, kMenuStrip, kSlow, kFont).empty();
    }
};

TEST_F(TwoMegaRecord, SquareReadsItsPeriodOnScreenAndThroughThePc)
{
    ASSERT_EQ(ask("signal 1 shape=square freq=1000 amp=0.1 offset=0 duty=0.5 noise=0").rfind("ok", 0), 0U);
    press("ACQ");
    // 4K, 40K, 512K, (1M is not at 200 us/div) 2M; each step once the last one is in force.
    for (int i = 0; i < 3 && depth_code() != -1; ++i) {
        const auto before = depth_code();
        press("F5");
        EXPECT_TRUE(eventually([&] { return depth_code() != before; }, kSlow)) << "F5 left the record length at " << before.value_or(-99);
    }
    ASSERT_EQ(depth_code(), -1) << "the record length does not reach 2M";

    // The register says 2M at once; a 2M record is held only once the board has
    // taken one (a while on a slow machine). The PC's waveform read shows when.
    host::PcClient pc;
    ASSERT_TRUE(pc.connect(s_root->dir()));
    decltype(pc.read_wave(host::kPcWaveCh1)) wave;
    ASSERT_TRUE(eventually(
        [&] {
            wave = pc.read_wave(host::kPcWaveCh1);
            return wave && wave->size() > 100000u;
        },
        kSlow))
        << "no 2M CH1 waveform through the PC (" << (wave ? wave->size() : 0U) << " samples)";

    // 200 us/div: a half period of 500 us is 100 columns.
    std::vector<int> edges;
    EXPECT_TRUE(eventually(
        [&] {
            const auto s = screen();
            edges = s.empty() ? std::vector<int>{} : edge_columns(s);
            return evenly(edges, 100);
        },
        kSlow))
        << "edges at 2M: " << ::testing::PrintToString(edges);

    press("MEASURE");
    EXPECT_TRUE(shows_one_of(testsupport::readout_texts(UNIT_FREQUENCY, 4, 995'000, 1'005'000, 1'000))) << "no frequency near 1.000kHz at 2M";

    // The export: the settings read gives the scale, the rising edges of the
    // samples lie one period of the time column apart.
    const auto settings = pc.read_setup();
    ASSERT_TRUE(settings);
    const auto scale = host::pc_wave_scale(testsupport::shipped_settings_layout(), *settings, host::kPcWaveCh1);
    ASSERT_TRUE(scale) << "no scale for CH1 at 2M";
    const double dt = scale->secondsPerDiv / scale->samplesPerDiv;
    std::vector<double> rising;
    for (std::size_t i = 1; i < wave->size(); ++i)
        if ((*wave)[i - 1] < 0 && (*wave)[i] >= 0) {
            const double t = static_cast<double>(i) * dt;
            if (rising.empty() || t - rising.back() > 1e-4) rising.push_back(t);
        }
    ASSERT_GE(rising.size(), 3u) << "rising edges in " << wave->size() << " samples";
    for (std::size_t i = 1; i < rising.size(); ++i)
        EXPECT_NEAR(rising[i] - rising[i - 1], 1e-3, 1e-5) << "edge " << i << " of the export's time column";
}

}  // namespace
