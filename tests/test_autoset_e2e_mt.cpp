// AUTOSET on the running firmware: signals set on the simulated board, the key
// pressed on the panel, the chosen settings read back over the PC link and the
// time base seen in the status bar. F5 during the autoset brings the setup back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "disp/disp_string.h"
#include "disp/menu_disp.h"
#include "host/pc_client.h"
#include "support/built_languages.h"
#include "support/panel_firmware.h"
#include "support/screen_text.h"
#include "support/settings_layout.h"

namespace {

namespace fs = std::filesystem;

constexpr AreaFont kBarFont{2, 6};
constexpr testsupport::Region kMainTbCell{273, 0, 403, 28};
// The automatic measurements' box at the bottom of the wave area.
constexpr testsupport::Region kAutosetBox{15, 400, 660, 450};
constexpr int kRegFreqGateLow = 43;
constexpr int kMenuSquare = 11, kMenuSine = 12, kMenuOther = 13;

std::string time_base_text(int id)
{
    static const char* const kUnits[] = {"ns", "us", "ms", "s"};
    static const char* const kMantissa[3][3] = {{"2.00", "4.00", "8.00"}, {"20.0", "40.0", "80.0"}, {"200", "400", "800"}};
    const int decade = id / 3;
    return std::string(kMantissa[decade % 3][id % 3]) + kUnits[decade / 3];
}

struct Settings {
    int ch1Disp, ch1Vb, ch1Pos, ch2Disp, ch2Vb, ch2Pos, trigSrc, trigCoup, levelPos, winTb, menu, edgeSlope;
};

class Autoset : public testsupport::PanelFirmwareTest {
protected:
    static void SetUpTestSuite()
    {
        start_firmware([](const testsupport::TempRoot& root) {
            s_layout = testsupport::settings_layout_up(root);
            // The measurement box's labels are texts of the language file.
            testsupport::built_languages_up(root, {"English.lan"});
        });
        Init_Fonts();
    }

    // Under the sanitizers an autoset takes many seconds.
    static bool seen(const std::function<bool()>& done) { return eventually(done, std::chrono::seconds(120)); }

    std::optional<Settings> settings()
    {
        if (!pc.peer().connected() && !pc.connect(s_root->dir())) return std::nullopt;
        const auto raw = pc.read_setup();
        if (!raw) return std::nullopt;
        static const auto at = testsupport::settings_layout_items(s_layout);
        auto item = [&](const char* key) {
            std::int32_t v = 0;
            std::memcpy(&v, raw->data() + at.at(key).offset, 4);
            return static_cast<int>(v);
        };
        return Settings{item("VERT-CH1-DISP"), item("VERT-CH1-VB"), item("VERT-CH1-POS"), item("VERT-CH2-DISP"),
                        item("VERT-CH2-VB"),   item("VERT-CH2-POS"), item("TRIG-SRC"),    item("TRIG-COUP"),
                        item("TRIG-VPOS"),     item("HORIZ-WIN-TB"), item("CONTROL-MENUID"), item("TRIG-EDGE-SLOPE")};
    }

    void signal(int ch, const std::string& words)
    {
        ASSERT_EQ(ask("signal " + std::to_string(ch) + " " + words).rfind("ok", 0), 0u);
    }

    // Leaves the result pages, presses AUTOSET and waits for its result page.
    Settings autoset()
    {
        // A key pressed while the PC (these settings reads) holds the panel
        // is dropped, as on the instrument: the press waits for the panel to
        // be free.
        EXPECT_TRUE(eventually([&] { return ask("lock") == "ok 0"; })) << "the PC holds the panel";
        EXPECT_EQ(ask("key ACQ"), "ok");
        EXPECT_EQ(ask("wait"), "ok");
        std::optional<Settings> acq;
        EXPECT_TRUE(eventually([&] {
            acq = settings();
            return acq && acq->menu == MENU_ID_ACQ;
        })) << "ACQ never showed its page; the menu is " << (acq ? std::to_string(acq->menu) : std::string("unread"));
        EXPECT_EQ(ask("key AUTOSET"), "ok");
        std::optional<Settings> result;
        EXPECT_TRUE(seen([&] {
            result = settings();
            return result && (result->menu == kMenuSquare || result->menu == kMenuSine || result->menu == kMenuOther);
        })) << "no autoset result page";
        return result.value_or(Settings{});
    }

    bool main_tb_shown(int id)
    {
        const auto glyphs = testsupport::render_text(time_base_text(id), kBarFont);
        return seen([&] { return testsupport::text_in_region(screen(), kScreenWidth, glyphs, kMainTbCell); });
    }

    static inline std::string s_layout;
    host::PcClient pc;
};

TEST_F(Autoset, NoSignalShowsCh1AloneAtTwoMillisecondsWithTheFlatRange)
{
    signal(1, "shape=dc amp=0 offset=0 noise=0");
    signal(2, "shape=dc amp=0 offset=0 noise=0");
    const Settings s = autoset();
    EXPECT_EQ(s.winTb, 18);
    EXPECT_EQ(s.ch1Disp, 1);
    EXPECT_EQ(s.ch2Disp, 0);
    EXPECT_EQ(s.ch1Vb, 5) << "flat at every coarse range: 100 mV/div";
    EXPECT_EQ(s.ch2Vb, 5);
    EXPECT_EQ(s.trigSrc, 0);
    EXPECT_EQ(s.menu, kMenuOther);
    EXPECT_TRUE(main_tb_shown(18));
}

TEST_F(Autoset, SquareOnCh2OnlyTriggersOnCh2AtItsMidpoint)
{
    signal(1, "shape=dc amp=0 offset=0 noise=0");
    signal(2, "shape=square freq=1000 amp=1 offset=0 noise=0");
    const Settings s = autoset();
    EXPECT_EQ(s.winTb, 15) << "1 kHz: 200 us/div";
    EXPECT_EQ(s.trigSrc, 1);
    EXPECT_EQ(s.ch1Disp, 0);
    EXPECT_EQ(s.ch2Disp, 1);
    EXPECT_EQ(s.ch2Vb, 7) << "2 Vpp fits four divisions at 500 mV/div";
    EXPECT_NEAR(s.levelPos, 0, 3) << "the level sits at the trace's midpoint";
    EXPECT_EQ(s.trigCoup, 0) << "DC trigger coupling";
    EXPECT_EQ(s.menu, kMenuSquare);
    EXPECT_TRUE(main_tb_shown(15));
}

TEST_F(Autoset, TwoChannelsGetOppositePositionsAndOneRangeMore)
{
    signal(1, "shape=square freq=1000 amp=1 offset=0 noise=0");
    signal(2, "shape=sine freq=1000 amp=0.2 offset=0 noise=0");
    const Settings s = autoset();
    EXPECT_EQ(s.trigSrc, 0);
    EXPECT_EQ(s.ch1Disp, 1);
    EXPECT_EQ(s.ch2Disp, 1);
    EXPECT_EQ(s.ch1Pos, 40);
    EXPECT_EQ(s.ch2Pos, -40);
    EXPECT_EQ(s.ch1Vb, 8) << "500 mV/div found, one range larger";
    EXPECT_EQ(s.ch2Vb, 6) << "100 mV/div found for 0.4 Vpp, one range larger";
    EXPECT_EQ(s.winTb, 15);
    // The board's offset DAC moves the trace by its own scale; the level
    // follows the measured midpoint, a few points from the nominal 40.
    EXPECT_NEAR(s.levelPos, 40, 6) << "the midpoint of CH1's trace, moved up by its position";
    EXPECT_EQ(s.menu, kMenuSquare);
    EXPECT_TRUE(main_tb_shown(15));
}

// The square's edge kinds: each triggers on the edge it measures and the box
// reads that edge's time, not "?".
TEST_F(Autoset, SquareEdgeKindsTriggerOnTheirEdgeAndMeasureIt)
{
    struct Case {
        const char* key;
        int slope;
        const char* label;
    };
    const Case cases[] = {{"F4", 1, "Fall"}, {"F3", 0, "Rise"}};
    signal(1, "shape=square freq=1000 amp=1 offset=0 noise=0");
    signal(2, "shape=dc amp=0 offset=0 noise=0");
    ASSERT_EQ(autoset().menu, kMenuSquare);
    const auto unknown = testsupport::render_text("?", kBarFont);
    for (const Case& c : cases) {
        ASSERT_EQ(ask("writes clear"), "ok");
        EXPECT_EQ(ask("key " + std::string(c.key)), "ok");
        // The next autoset has started once it has set the counter's short gate.
        ASSERT_TRUE(seen([&] {
            const auto w = writes(kRegFreqGateLow);
            return std::find(w.begin(), w.end(), 0x3870) != w.end();
        })) << c.key << ": the autoset never started";
        std::optional<Settings> s;
        ASSERT_TRUE(seen([&] { return (s = settings()) && s->menu == kMenuSquare; })) << c.key;
        EXPECT_EQ(s->edgeSlope, c.slope) << c.label;
        const auto label = testsupport::render_text(c.label, kBarFont);
        EXPECT_TRUE(seen([&] { return testsupport::text_in_region(screen(), kScreenWidth, label, kAutosetBox); }))
            << "no " << c.label << " in the measurement box";
        EXPECT_FALSE(testsupport::text_in_region(screen(), kScreenWidth, unknown, kAutosetBox))
            << c.label << " read \"?\"";
    }
}

// Sines of 1 Vpp from 30 Hz to 40 MHz. The frequency counter's gate (37.5 ms)
// reads in steps of 32 Hz x 10/12, so each case lists the time bases the
// autoset's time-base table gives for the readings a gate can produce.
struct SineCase {
    const char* freq;
    std::set<int> timeBases;
};

class AutosetSine : public Autoset, public ::testing::WithParamInterface<SineCase> {};

TEST_P(AutosetSine, TimeBaseFollowsTheMeasuredFrequency)
{
    signal(2, "shape=dc amp=0 offset=0 noise=0");
    signal(1, std::string("shape=sine amp=0.5 offset=0 noise=0 freq=") + GetParam().freq);
    const Settings s = autoset();
    EXPECT_TRUE(GetParam().timeBases.count(s.winTb)) << "time base " << s.winTb;
    EXPECT_EQ(s.trigSrc, 0);
    EXPECT_EQ(s.ch1Disp, 1);
    EXPECT_EQ(s.ch2Disp, 0);
    // Where the counter may miss the frequency, so may a scan step.
    if (GetParam().timeBases.size() == 1) {
        EXPECT_EQ(s.ch1Vb, 6) << "1 Vpp: 200 mV/div";
    }
}

INSTANTIATE_TEST_SUITE_P(Frequencies, AutosetSine,
                         ::testing::Values(
                             // 32 Hz when the gate saw two edges (8 ms/div); a gate with one edge
                             // reads 0, and a channel without a frequency takes the flat rule.
                             SineCase{"30", {20, 18}}, SineCase{"80", {19}}, SineCase{"150", {18}},
                             SineCase{"5000", {13}}, SineCase{"200000", {8}}, SineCase{"3000000", {5}},
                             // Once the scan has set 4 ns/div the gate counts the 125 MSa/s clock,
                             // which the scan's reading does not scale: 32 MHz, 8 ns/div.
                             SineCase{"40000000", {2}}));

TEST_F(Autoset, F5DuringTheAutosetBringsTheSetupBack)
{
    signal(1, "shape=square freq=1000 amp=1 offset=0 noise=0");
    signal(2, "shape=dc amp=0 offset=0 noise=0");
    ASSERT_EQ(ask("key ACQ"), "ok");
    std::optional<Settings> before;
    ASSERT_TRUE(seen([&] {
        before = settings();
        return before && before->menu == MENU_ID_ACQ;
    }));
    // AUTOSET, then F5 once the autoset measures: it has set the frequency
    // counter's short gate (120000000 >> 5 periods, low word 0x3870).
    ASSERT_EQ(ask("writes clear"), "ok");
    ASSERT_EQ(ask("key AUTOSET"), "ok");
    ASSERT_TRUE(seen([&] {
        const auto w = writes(kRegFreqGateLow);
        return std::find(w.begin(), w.end(), 0x3870) != w.end();
    })) << "the autoset never started";
    ASSERT_EQ(ask("key F5"), "ok");
    std::optional<Settings> after;
    ASSERT_TRUE(seen([&] { return (after = settings()).has_value(); }));
    EXPECT_EQ(after->ch1Vb, before->ch1Vb);
    EXPECT_EQ(after->ch2Disp, before->ch2Disp);
    EXPECT_EQ(after->winTb, before->winTb);
    EXPECT_EQ(after->menu, before->menu);
    EXPECT_EQ(after->trigCoup, before->trigCoup);
}

}  // namespace
