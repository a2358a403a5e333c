// The TDC table made on the running firmware from the panel: with the
// creation marker in the root, the fourth TRIG opens the hidden creation, F1
// measures the simulated board's trigger phase at 4 ns/div and the table file
// appears in its text layout with offsets that follow the board's TDC; the
// next start loads it and the trace stands still on the trigger where it
// jittered before. F0 during a measurement writes nothing (the old file stays
// byte for byte); F3 deletes the marker; a wrong set-up is refused.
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
#include <thread>
#include <vector>

#include "disp/disp_string.h"
#include "host/pc_client.h"
#include "support/board_tdc.h"
#include "support/panel_firmware.h"
#include "support/screen_text.h"
#include "support/settings_layout.h"
#include "support/trace_edges.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kCh1TraceColour = 35;
constexpr int kWaveLeft = 16, kWaveRight = 655, kWaveTop = 30, kWaveBottom = 446;
constexpr int kCentreRow = 238;
constexpr int kTableTimeBase = 1;  // 4 ns/div
constexpr const char* kTableFile = "/tdc_edge125M";
const AreaFont kWindowFont{2, 6};
constexpr testsupport::Region kWaveArea{0, 28, 656, 450};

class TdcCreation : public testsupport::PanelFirmwareTest {
protected:
    static void SetUpTestSuite()
    {
        start_firmware([](const testsupport::TempRoot& root) {
            s_layout = testsupport::settings_layout_up(root);
            root.write_file("/tdc.new", "");
        });
        Init_Fonts();
    }

    static bool seen(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(120))
    {
        return eventually(done, limit);
    }

    // One item of the settings read over the PC link.
    std::optional<int> setting(const char* key)
    {
        if (!pc.peer().connected() && !pc.connect(s_root->dir())) return std::nullopt;
        const auto raw = pc.read_setup();
        if (!raw) return std::nullopt;
        static const auto at = testsupport::settings_layout_items(s_layout);
        std::int32_t v = 0;
        std::memcpy(&v, raw->data() + at.at(key).offset, 4);
        return v;
    }
    std::optional<int> window_tb() { return setting("HORIZ-WIN-TB"); }

    // A 10 MHz sine, 3 divisions each side: at 4 ns/div its rising crossing
    // is the only one in view, and the window holds its peaks.
    void sine_at_table_time_base()
    {
        ASSERT_EQ(ask("signal 1 shape=sine freq=10000000 amp=0.3 offset=0 noise=0").rfind("ok", 0), 0u);
        std::optional<int> tb;
        ASSERT_TRUE(seen([&] { return (tb = window_tb()).has_value(); })) << "no settings over the PC link";
        // A right detent is the next faster time base, one id lower.
        const int detents = *tb - kTableTimeBase;
        if (detents != 0) {
            ASSERT_EQ(ask("knob TIMEBASE " + std::string(detents > 0 ? "+" : "") + std::to_string(detents)), "ok");
            ASSERT_EQ(ask("wait 60000"), "ok");
            ASSERT_TRUE(seen([&] { return (tb = window_tb()) == kTableTimeBase; }))
                << "time base " << (tb ? std::to_string(*tb) : std::string("unread")) << ", not " << kTableTimeBase;
        }
        // The sine on the screen (the start-up square is a flat noisy line at
        // this time base, whose crossings of the centre row fall anywhere).
        int rows = -1;
        ASSERT_TRUE(seen([&] { return (rows = ch1_rows(screen())) >= 200; })) << "no sine on the screen: " << rows << " rows";
    }

    // Rows between the CH1 trace's highest and lowest pixel; -1 without a trace.
    static int ch1_rows(const std::vector<std::uint8_t>& s)
    {
        const auto r = testsupport::trace_rows(s, kCh1TraceColour, {kWaveLeft, kWaveRight, kWaveTop, kWaveBottom});
        return r ? r->height() : -1;
    }

    bool shows(const std::string& text, std::chrono::seconds limit)
    {
        const auto glyphs = testsupport::render_text(text, kWindowFont);
        return seen(
            [&] {
                const auto fb = screen();
                return !fb.empty() && testsupport::text_in_region(fb, kScreenWidth, glyphs, kWaveArea);
            },
            limit);
    }

    // Four TRIG presses inside one of the key thread's one-second windows; a
    // run that straddles two of them is pressed again, half a window later
    // than the failed one.
    void open_creation()
    {
        for (int attempt = 0; attempt < 12; ++attempt) {
            for (int i = 0; i < 4; ++i) ASSERT_EQ(ask("key TRIG"), "ok");
            ASSERT_EQ(ask("wait 60000"), "ok");
            if (shows("Push KEY_F1 continue", std::chrono::seconds(6))) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        }
        FAIL() << "the creation window never opened";
    }

    // The column where the CH1 trace rises through the centre row.
    static std::optional<int> rising_column(const std::vector<std::uint8_t>& s)
    {
        if (s.empty()) return std::nullopt;
        std::optional<double> previous;
        for (int x = kWaveLeft; x < kWaveRight; ++x) {
            int sum = 0, n = 0;
            for (int y = 30; y < 446; ++y)
                if (s[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)] == kCh1TraceColour) {
                    sum += y;
                    ++n;
                }
            if (n == 0) continue;
            const double row = static_cast<double>(sum) / n;
            if (previous && *previous > kCentreRow && row <= kCentreRow) return x;
            previous = row;
        }
        return std::nullopt;
    }

    // The rising column on screen after screen, until `enough` holds for
    // the columns seen or the time is up.
    std::vector<int> columns_until(const std::function<bool(const std::vector<int>&)>& enough, std::chrono::seconds limit)
    {
        std::vector<int> columns;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!enough(columns) && std::chrono::steady_clock::now() < end) {
            if (const auto c = rising_column(screen())) columns.push_back(*c);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return columns;
    }
    static int spread(const std::vector<int>& columns)
    {
        if (columns.empty()) return -1;
        const auto [lo, hi] = std::minmax_element(columns.begin(), columns.end());
        return *hi - *lo;
    }

    bool gone(const std::string& text, std::chrono::seconds limit)
    {
        const auto glyphs = testsupport::render_text(text, kWindowFont);
        return seen(
            [&] {
                const auto fb = screen();
                return !fb.empty() && !testsupport::text_in_region(fb, kScreenWidth, glyphs, kWaveArea);
            },
            limit);
    }

    void restart_firmware()
    {
        pc.peer().close();
        client.close();
        delete s_firmware;
        s_firmware = new testsupport::FirmwareProcess(s_root->dir());
        ASSERT_TRUE(s_firmware->started());
        ASSERT_TRUE(eventually([&] { return client.connected() || client.connect(board::sim_control_socket_path()).empty(); }));
        ASSERT_TRUE(eventually([&] { return !leds().empty(); })) << "the second start never lit the LEDs";
    }

    // Opens the creation, goes on with F1, and quits the measurement with F0
    // (held: the measurement reads the key device between frames).
    void force_quit_a_measurement()
    {
        ASSERT_NO_FATAL_FAILURE(open_creation());
        ASSERT_EQ(ask("key F1"), "ok");
        ASSERT_EQ(ask("key F0 hold 2500"), "ok");
        ASSERT_TRUE(shows("Push KEY_F0 to force quit!!!", std::chrono::seconds(30)));
        ASSERT_EQ(ask("wait 60000"), "ok");
        ASSERT_TRUE(gone("Push KEY_F0 to force quit!!!", std::chrono::seconds(60))) << "the creation did not end";
        EXPECT_FALSE(columns_until([](const auto& c) { return !c.empty(); }, std::chrono::seconds(60)).empty())
            << "the trace never came back";
    }

    static inline std::string s_layout;
    host::PcClient pc;
};

TEST_F(TdcCreation, TableMadeOnThePanelHasItsLayoutAndLinesTheTraceUpAfterTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(sine_at_table_time_base());
    // No table yet: the trigger moves within the 8 ns clock from frame to
    // frame (80 columns at 4 ns/div). A loaded machine shows fewer frames, so
    // a quarter of that is asked for: ten times what the table leaves.
    const int spreadWithoutTable =
        spread(columns_until([](const auto& c) { return spread(c) > 20; }, std::chrono::seconds(60)));
    EXPECT_GT(spreadWithoutTable, 20) << "the trace did not jitter without a table";
    ASSERT_NO_FATAL_FAILURE(open_creation());
    EXPECT_TRUE(shows("Push KEY_F0 quit", std::chrono::seconds(5)));
    ASSERT_EQ(ask("key F1"), "ok");
    ASSERT_TRUE(seen([&] { return s_root->exists(kTableFile); }, std::chrono::seconds(200))) << "no table written";

    std::istringstream in(s_root->read_file(kTableFile));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 53u);
    EXPECT_EQ(lines.front(), "=================Start====================");
    EXPECT_EQ(lines[1], "[tdc_offset--] xxxx(unit:ps)");
    EXPECT_EQ(lines.back(), "================End=======================");
    std::array<int, 50> offset{};
    for (int t = 0; t < 50; ++t) {
        const std::string& l = lines[static_cast<std::size_t>(t + 2)];
        char tag[16];
        std::snprintf(tag, sizeof tag, "[tdc_offset%02d] ", t);
        ASSERT_EQ(l.rfind(tag, 0), 0u) << l;
        const std::string number = l.substr(std::strlen(tag));
        ASSERT_FALSE(number.empty());
        std::size_t used = 0;
        offset[static_cast<std::size_t>(t)] = std::stoi(number, &used);
        EXPECT_EQ(used, number.size()) << l;
    }
    // The board reports 4..43; over that range the table follows its phase
    // within the spread of a crossing measured at 20 ps a point.
    const auto expect = testsupport::board_tdc_offsets();
    EXPECT_EQ(offset[4], 0);
    for (int t = 4; t <= 43; ++t)
        EXPECT_NEAR(offset[static_cast<std::size_t>(t)], expect[static_cast<std::size_t>(t)], 160) << "TDC value " << t;
    EXPECT_GT(offset[3], 0) << "continued below the measured range";
    EXPECT_LT(offset[49], offset[43]) << "continued above the measured range";
    EXPECT_EQ(s_root->read_file("/tdc.log").rfind("tdc log (total sample cnt=2000)(doubleDotTime=20)\n", 0), 0u);
    EXPECT_FALSE(s_root->exists("/tdc.tmp"));

    // The next start reads the table: the trace stands on the trigger.
    ASSERT_NO_FATAL_FAILURE(restart_firmware());
    ASSERT_NO_FATAL_FAILURE(sine_at_table_time_base());
    const auto columns = columns_until([](const auto& c) { return c.size() >= 80; }, std::chrono::seconds(30));
    ASSERT_FALSE(columns.empty()) << "no trace";
    EXPECT_LE(spread(columns), 8) << "the table did not line the frames up";
    EXPECT_LT(spread(columns) * 3, spreadWithoutTable);
}

TEST_F(TdcCreation, ForceQuitDuringTheMeasurementWritesNoTable)
{
    fs::remove(s_root->host(kTableFile));
    ASSERT_NO_FATAL_FAILURE(sine_at_table_time_base());
    ASSERT_NO_FATAL_FAILURE(force_quit_a_measurement());
    EXPECT_FALSE(s_root->exists(kTableFile)) << "a table from part of a measurement";
    EXPECT_FALSE(s_root->exists("/tdc.tmp"));

    std::string old = "=================Start====================\n[tdc_offset--] xxxx(unit:ps)\n";
    for (int t = 0; t < 50; ++t) old += "[tdc_offset" + std::to_string(100 + t).substr(1) + "] " + std::to_string(-111 * t) + "\n";
    old += "================End=======================\n";
    s_root->write_file(kTableFile, old);
    ASSERT_NO_FATAL_FAILURE(force_quit_a_measurement());
    EXPECT_EQ(s_root->read_file(kTableFile), old);
    EXPECT_FALSE(s_root->exists("/tdc.tmp"));
}

// With CH2 shown beside CH1 the set-up is refused; F3 first takes the
// marker away while the window waits on.
TEST_F(TdcCreation, F3DeletesTheMarkerAndAWrongSetUpIsRefused)
{
    fs::remove(s_root->host(kTableFile));
    ASSERT_NO_FATAL_FAILURE(sine_at_table_time_base());
    ASSERT_EQ(ask("key CH2"), "ok");
    ASSERT_TRUE(seen([&] { return setting("VERT-CH2-DISP") == 1; })) << "CH2 not shown";
    ASSERT_NO_FATAL_FAILURE(open_creation());
    ASSERT_EQ(ask("key F3"), "ok");
    EXPECT_TRUE(seen([&] { return !s_root->exists("/tdc.new"); })) << "the marker is still there";
    EXPECT_TRUE(shows("Push KEY_F1 continue", std::chrono::seconds(5))) << "the window did not wait on";
    ASSERT_EQ(ask("key F1"), "ok");
    EXPECT_TRUE(shows("TDC Setup Error!", std::chrono::seconds(30)));
    EXPECT_TRUE(gone("TDC Setup Error!", std::chrono::seconds(60)));
    EXPECT_FALSE(s_root->exists(kTableFile));
}

}  // namespace
