// From outside the running firmware, through the panel only: the acquire
// menu's record length takes effect; at 40K points the trace of a square is
// whole, its edges as far apart as at 4K, and it scrolls on at a slow time
// base in roll mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "disp/disp_string.h"
#include "host/pc_client.h"
#include "support/built_languages.h"
#include "support/panel_firmware.h"
#include "support/screen_text.h"
#include "support/settings_layout.h"
#include "support/trace_edges.h"

namespace {

constexpr std::uint8_t kCh1TraceColour = 35;
constexpr int kWaveLeft = 16, kWaveRight = 655;
constexpr int kTop = 30, kBottom = 446;
constexpr int kRegCtrl = 0;
constexpr AreaFont kFont{2, 6};
constexpr testsupport::Region kWaveArea{0, 0, 660, 480};

class RecordLength : public testsupport::PanelFirmwareTest {
protected:
    // A model with the longer record lengths.
    static void SetUpTestSuite()
    {
        start_firmware([](const testsupport::TempRoot& root) {
            root.write_file("/kvx4813r", "");
            testsupport::settings_layout_up(root);
            testsupport::built_languages_up(root, {"English.lan"});
        });
        Init_Fonts();
    }

    static bool seen(const std::function<bool()>& done) { return eventually(done, std::chrono::seconds(60)); }
    // Columns where the trace runs vertically (the square's edges).
    static std::vector<int> edge_columns(const std::vector<std::uint8_t>& s)
    {
        return testsupport::trace_edge_columns(s, kCh1TraceColour, {kWaveLeft, kWaveRight, kTop, kBottom});
    }
    // Every column of the area has the trace.
    static bool whole(const std::vector<std::uint8_t>& s)
    {
        for (int x = kWaveLeft + 2; x < kWaveRight - 2; ++x) {
            bool ink = false;
            for (int y = kTop; y < kBottom && !ink; ++y) ink = at(s, x, y) == kCh1TraceColour;
            if (!ink) return false;
        }
        return true;
    }
    static bool evenly(const std::vector<int>& edges, int d)
    {
        if (edges.size() < 4) return false;
        for (std::size_t i = 1; i < edges.size(); ++i)
            if (std::abs(edges[i] - edges[i - 1] - d) > 3) return false;
        return true;
    }
    static std::int32_t item32(const std::vector<std::uint8_t>& b, int at)
    {
        std::int32_t v = 0;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    }
    host::PcClient pc;
    // The store-depth field of register 0 last written.
    int store_field()
    {
        const auto w = writes(kRegCtrl);
        return w.empty() ? -1 : (w.back() >> 13) & 3;
    }
};

TEST_F(RecordLength, FortyKPointsShowTheWholeSquare)
{
    ASSERT_EQ(ask("signal 1 shape=square freq=1000 amp=0.1 offset=0").rfind("ok", 0), 0U);
    // 200 us/div: a half period of 500 us is 100 columns.
    ASSERT_TRUE(seen([&] {
        const auto s = screen();
        return !s.empty() && whole(s) && evenly(edge_columns(s), 100);
    })) << "no square at 4K";
    ASSERT_EQ(ask("key ACQ click"), "ok");
    ASSERT_EQ(ask("wait"), "ok");
    ASSERT_EQ(ask("key F5 click"), "ok");  // record length: 4K to 40K
    ASSERT_EQ(ask("wait"), "ok");
    ASSERT_TRUE(seen([&] { return store_field() == 1; })) << "the long store is not programmed";
    // A square of twice the frequency from now on: only a frame taken with the
    // long store programmed draws its edges 50 columns apart (the 4K screen
    // before it showed them 100 apart, as a 40K one drawn whole would too).
    ASSERT_EQ(ask("signal 1 shape=square freq=2000 amp=0.1 offset=0").rfind("ok", 0), 0U);
    std::vector<int> edges;
    bool drawnWhole = false;
    EXPECT_TRUE(seen([&] {
        const auto s = screen();
        if (s.empty()) return false;
        edges = edge_columns(s);
        drawnWhole = whole(s);
        return drawnWhole && evenly(edges, 50);
    })) << "the 40K trace is not the whole square: " << (drawnWhole ? "" : "columns without the trace, ")
        << "edges at " << ::testing::PrintToString(edges);
}

// A waveform or CSV file saved at the 4K record, recalled at 512K, would fill
// a hundredth of the record: the recall says it failed, the record stays.
TEST_F(RecordLength, FilesOfAnotherRecordLengthAreRefused)
{
    const auto setting = [&](const char* key) {
        const auto s = pc.read_setup();
        const int at = testsupport::shipped_layout_item(key).first;
        return s && s->size() >= static_cast<std::size_t>(at) + 4 ? item32(*s, at) : -1;
    };
    // The settings read codes the record length: 4K 0, 512K 6.
    const auto depth = [&] { return setting("ACQURIE-STORE-DEPTH"); };
    constexpr int k512K = 6;
    ASSERT_TRUE(eventually([&] { return pc.peer().connected() || pc.connect(s_root->dir()); }));
    // A key pressed while the settings read holds the panel would be dropped.
    const auto press_free = [&](const char* key) {
        ASSERT_TRUE(eventually([&] { return ask("lock") == "ok 0"; }));
        press(key);
    };
    const auto failed = testsupport::render_text("Failed", kFont);
    const auto says_failed = [&] { return testsupport::text_in_region(screen(), kScreenWidth, failed, kWaveArea); };
    ASSERT_EQ(ask("signal 1 shape=square freq=1000 amp=0.1 offset=0 noise=0").rfind("ok", 0), 0U);
    ASSERT_EQ(depth(), 0) << "not at the 4K record";
    std::vector<std::string> files;
    ASSERT_NO_FATAL_FAILURE(save_csv_on_disk(files));
    press("F6");
    open_waveform_file_operations();
    press("F1");  // waveform file 0 saved
    ASSERT_TRUE(eventually([&] { return s_root->exists("/param/sav/wave_sav/0.zvt"); }));
    // The record length is chosen while running.
    if (setting("TRIG-STATE") == 0) press_free("RUN_STOP");
    press_free("ACQ");
    for (int i = 0; i < 6 && depth() != k512K; ++i) press_free("F5");  // 4K, 40K, 512K
    ASSERT_EQ(depth(), k512K) << "not at the 512K record";
    ASSERT_TRUE(eventually([&] { return !says_failed(); }));

    ASSERT_TRUE(eventually([&] { return ask("lock") == "ok 0"; }));
    open_waveform_file_operations();
    press("F2");  // recall waveform file 0
    EXPECT_TRUE(eventually(says_failed)) << "the waveform file's recall did not fail";
    EXPECT_EQ(depth(), k512K);
    ASSERT_TRUE(eventually([&] { return !says_failed(); }));
    press_free("SAVE_RECALL");
    press("F3");  // the CSV list
    press("F3");  // recall the file in focus
    EXPECT_TRUE(eventually(says_failed)) << "the CSV file's recall did not fail";
    EXPECT_EQ(depth(), k512K);

    if (setting("TRIG-STATE") == 0) press_free("RUN_STOP");
    press_free("ACQ");
    for (int i = 0; i < 6 && depth() != 0; ++i) press_free("F5");
    EXPECT_EQ(depth(), 0);
    ASSERT_EQ(ask("media usb out").rfind("ok", 0), 0U);
}

}  // namespace
