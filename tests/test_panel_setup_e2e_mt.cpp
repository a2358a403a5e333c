// From outside the running firmware: DEFAULT SETUP and its undo, the probe
// check and the acquire page's record length pressed on the panel stand-in,
// their effect read back as the PC reads the settings.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "disp/disp_string.h"
#include "host/pc_client.h"
#include "support/logged_firmware.h"
#include "support/screen_text.h"
#include "support/settings_layout.h"
#include "support/panel_firmware.h"
#include "support/pc_panel_firmware.h"

namespace {

namespace fs = std::filesystem;

// Offsets of the shipped transfer layout's items.
constexpr int kCh1Vb = 4;
constexpr int kCh1Pos = 32;
constexpr int kWinTb = 360;
constexpr int kStoreDepth = 444;
// The font of the menu items, and the narrower digits of a long readout.
constexpr AreaFont kMenuFont{2, 6};
constexpr AreaFont kNarrowFont{2, 7};

using testsupport::item32;

// A firmware of its own for each test (ctest runs one test per process; a run
// of the whole program in one process starts a fresh one for each test, so
// that no test starts from the setup another left).
class PanelSetupE2e : public testsupport::PcPanelFirmwareTest {
protected:
    static void SetUpTestSuite() { Init_Fonts(); }  // our renderer draws the texts looked for
    void SetUp() override
    {
        stop_firmware();  // the one of the test before
        start_firmware([](const testsupport::TempRoot& root) {
            testsupport::settings_layout_up(root);
            // A model with the long record lengths.
            root.write_file("/kvx4813r", "");
        });
        PcPanelFirmwareTest::SetUp();
    }
    void turn(const std::string& knob, int n)
    {
        ASSERT_EQ(ask("knob " + knob + " " + (n > 0 ? "+" : "") + std::to_string(n)), "ok");
        ASSERT_EQ(ask("wait"), "ok");
    }
    static std::vector<std::uint8_t> settings()
    {
        const auto s = s_pc->read_setup();
        return s ? *s : std::vector<std::uint8_t>{};
    }
    // The PC eventually reads `want` at every one of `items`.
    bool reads(const std::vector<std::uint8_t>& want, std::initializer_list<int> items)
    {
        return eventually([&] {
            const auto now = settings();
            if (now.empty()) return false;
            for (int at : items)
                if (item32(now, at) != item32(want, at)) return false;
            return true;
        });
    }
};

TEST_F(PanelSetupE2e, DefaultSetupAndItsUndo)
{
    const auto factory = settings();
    ASSERT_FALSE(factory.empty());
    turn("CH1_VOLT", -2);
    turn("TIMEBASE", 3);
    press("ACQ");
    press("F5");
    ASSERT_TRUE(eventually([&] { return item32(settings(), kStoreDepth) != item32(factory, kStoreDepth); }))
        << "F5 on the acquire page gives a longer record";
    const auto user = settings();
    for (int at : {kCh1Vb, kWinTb, kStoreDepth}) ASSERT_NE(item32(user, at), item32(factory, at)) << at;

    press("DEFAULT");
    EXPECT_TRUE(reads(factory, {kCh1Vb, kWinTb, kStoreDepth})) << "the factory setup";
    press("DEFAULT");
    press("F1");
    EXPECT_TRUE(reads(user, {kCh1Vb, kWinTb, kStoreDepth})) << "the undo gives the setup before the first press";
}

TEST_F(PanelSetupE2e, CancelledProbeCheckLeavesTheSetupAsItWas)
{
    turn("CH1_VOLT", 1);
    turn("CH1_POS", 20);
    const auto user = settings();
    press("PROBE_CHECK");
    press("F2");
    ASSERT_TRUE(eventually([&] { return item32(settings(), kCh1Pos) != item32(user, kCh1Pos); }))
        << "the test moves CH1 down";
    press("CH1");  // held off while the test runs
    press("F4");
    EXPECT_TRUE(reads(user, {kCh1Vb, kCh1Pos, kWinTb}));
}

// Two sines of one frequency, CH2 at half CH1's amplitude: on the
// frequency-response page the assistant, switched on and measured with the
// knob's push, shows the amplitude ratio, its level in dB and the angular
// frequency of the trigger frequency; switched off, the readouts go.
TEST_F(PanelSetupE2e, FrequencyResponseReadoutsOfTwoSines)
{
    ASSERT_EQ(ask("signal 1 shape=sine freq=1000 amp=0.2 offset=0").rfind("ok", 0), 0U);
    ASSERT_EQ(ask("signal 2 shape=sine freq=1000 amp=0.1 offset=0").rfind("ok", 0), 0U);
    press("CH2");
    press("UTILITY");
    press("UTILITY");
    press("UTILITY");
    press("F5");  // the option page
    press("F2");  // the assistant's page
    const testsupport::Region strip{656, 28, 800, 480};
    // Texts as the readouts write them: four significant digits, truncated.
    auto any_shown = [&](double from, double to, double step, const char* format) {
        const auto s = screen();
        if (s.empty()) return false;
        for (double v = from; v <= to + step / 2; v += step) {
            char text[32];
            std::snprintf(text, sizeof text, format, v);
            for (AreaFont font : {kMenuFont, kNarrowFont})
                if (testsupport::text_in_region(s, kScreenWidth, testsupport::render_text(text, font), strip)) return true;
        }
        return false;
    };
    auto ratio_shown = [&] { return any_shown(0.485, 0.515, 0.001, "%.3f"); };
    auto db_shown = [&] { return any_shown(-6.250, -5.800, 0.001, "%.3fdb"); };
    auto omega_shown = [&] { return any_shown(6.270, 6.296, 0.001, "%.3fKrad/s"); };
    ASSERT_FALSE(ratio_shown());
    press("F1");
    // A push measures the frame on show and draws the angular frequency of
    // the trigger frequency counted last, which comes a while after the
    // switch-on: pushed again until every readout is the two sines'.
    int pushes = 0;
    EXPECT_TRUE(eventually([&] {
        press("MULTI_PUSH");
        ++pushes;
        return ratio_shown() && db_shown() && omega_shown();
    }, std::chrono::seconds(90))) << "ratio, dB and angular frequency of the two sines, " << pushes << " pushes";
    press("F1");
    EXPECT_TRUE(eventually([&] { return !ratio_shown() && !omega_shown(); }, std::chrono::seconds(90)))
        << "switched off, the readouts go";
    press("CH2");
    press("CH2");  // CH2 off again
}

}  // namespace
