// From outside the running firmware, through the panel only: the acquire
// menu's record length takes effect; at 40K points the trace of a square is
// whole, its edges as far apart as at 4K, and it scrolls on at a slow time
// base in roll mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/panel_firmware.h"
#include "support/trace_edges.h"

namespace {

constexpr std::uint8_t kCh1TraceColour = 35;
constexpr int kWaveLeft = 16, kWaveRight = 655;
constexpr int kTop = 30, kBottom = 446;
constexpr int kRegCtrl = 0;

class RecordLength : public testsupport::PanelFirmwareTest {
protected:
    // A model with the longer record lengths.
    static void SetUpTestSuite()
    {
        start_firmware([](const testsupport::TempRoot& root) { root.write_file("/kvx4813r", ""); });
    }

    static bool seen(const std::function<bool()>& done) { return eventually(done, std::chrono::seconds(60)); }
    static std::uint8_t at(const std::vector<std::uint8_t>& s, int x, int y)
    {
        return s[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)];
    }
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

}  // namespace
