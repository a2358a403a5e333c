// From outside the running firmware, through the panel only: at the slow time
// bases the trace rolls in from the right, one continuous slow sine with the
// gap of one division ahead of the newest sample; turning back leaves roll.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/panel_firmware.h"
#include "support/screen_text.h"
#include "support/trace_edges.h"

namespace {

constexpr std::uint8_t kCh1TraceColour = 35;
constexpr std::uint8_t kCh2TraceColour = 250;
constexpr int kWaveLeft = 16, kWaveRight = 655;  // the wave area with the menu shown
constexpr int kTop = 30, kBottom = 446;
constexpr int kFactoryTimeBase = 15;  // 200 us
constexpr int kRollTimeBase = 23;     // 80 ms: the first roll time base at 4K
constexpr int kDivColumns = 40;
// The menu strip below its head: the page's items.
constexpr testsupport::Region kMenuItems{656, 28, 800, 446};

// The CH1 trace on one screen: per wave-area column the mean row of its
// pixels, or -1 where it has none.
struct Trace {
    std::vector<double> row;
    // Runs of columns without the trace, inside the area (not at its ends).
    std::vector<std::pair<int, int>> gaps() const
    {
        std::vector<std::pair<int, int>> out;
        int first = -1;
        for (int x = 0; x < static_cast<int>(row.size()); ++x) {
            const bool empty = row[static_cast<std::size_t>(x)] < 0;
            if (empty && first < 0) first = x;
            if (!empty && first >= 0) {
                if (first > 0) out.emplace_back(first, x - first);
                first = -1;
            }
        }
        return out;
    }
    int inked() const
    {
        return static_cast<int>(std::count_if(row.begin(), row.end(), [](double r) { return r >= 0; }));
    }
};

class RollScreen : public testsupport::PanelFirmwareTest {
protected:
    static bool seen(const std::function<bool()>& done) { return eventually(done, std::chrono::seconds(60)); }

    static Trace trace_of(const std::vector<std::uint8_t>& s, std::uint8_t colour)
    {
        Trace t;
        for (int x = kWaveLeft; x < kWaveRight; ++x)
            t.row.push_back(testsupport::trace_mean_row(s, colour, x, kTop, kBottom).value_or(-1.0));
        return t;
    }
    static Trace ch1() { return trace_of(screen(), kCh1TraceColour); }

    // Roll shows one gap of about a division, and the trace on each side of it
    // runs on from column to column without a jump.
    static bool rolling_with_one_gap(const Trace& t, int* gapAt)
    {
        const auto g = t.gaps();
        if (g.size() != 1 || std::abs(g[0].second - kDivColumns) > 4) return false;
        if (t.inked() < 400) return false;
        for (std::size_t x = 1; x < t.row.size(); ++x)
            if (t.row[x] >= 0 && t.row[x - 1] >= 0 && std::abs(t.row[x] - t.row[x - 1]) > 6) return false;
        *gapAt = g[0].first;
        return true;
    }
};

TEST_F(RollScreen, SlowSineRollsInFromTheRightWithItsGap)
{
    // One period in about 1.3 screens (16 divisions of 80 ms).
    ASSERT_EQ(ask("signal 1 shape=sine freq=0.8 amp=0.1 offset=0").rfind("ok", 0), 0U);
    ASSERT_NO_FATAL_FAILURE(turn("TIMEBASE", kFactoryTimeBase - kRollTimeBase));
    // The first pass fills the screen from the left; once the ring wrapped a
    // gap of one division runs ahead of the newest sample.
    int gap1 = -1;
    ASSERT_TRUE(seen([&] { return rolling_with_one_gap(ch1(), &gap1); }))
        << "no continuous trace with a one-division gap";
    int gap2 = -1;
    EXPECT_TRUE(seen([&] { return rolling_with_one_gap(ch1(), &gap2) && std::abs(gap2 - gap1) > 20; }))
        << "the gap stays at column " << gap1;
    // A channel switched off draws nothing in roll either.
    const auto s = screen();
    EXPECT_EQ(trace_of(s, kCh2TraceColour).inked(), 0);

    // Back to the factory time base: a triggered trace over the whole area.
    ASSERT_NO_FATAL_FAILURE(turn("TIMEBASE", kRollTimeBase - kFactoryTimeBase));
    EXPECT_TRUE(seen([&] {
        const Trace t = ch1();
        return t.gaps().empty() && t.inked() > 600;
    })) << "the trace does not fill the area after roll";
}

// SINGLE leaves roll to wait for its trigger; the fine time base may be turned
// on meanwhile (horizontal page 2, F3). The single's frame ends it: roll comes
// back and the fine time base goes off, and the page shown says so while the
// instrument stands stopped.
TEST_F(RollScreen, ASingleAtARollTimeBaseEndsWithTheFineTimeBaseShownOff)
{
    // Flat below the trigger level: nothing triggers until the square comes.
    ASSERT_EQ(ask("signal 1 shape=dc amp=0 offset=-0.05 noise=0").rfind("ok", 0), 0U);
    ASSERT_NO_FATAL_FAILURE(turn("TIMEBASE", kFactoryTimeBase - kRollTimeBase));
    press("HORIZ");
    press("F6");
    press("SINGLE");
    // F3 twice: the item in focus with the fine time base off, as the page
    // should look at the end.
    const auto settled = [](std::vector<std::uint8_t>* page) {
        *page = screen_pixels(kMenuItems);
        return !page->empty() && screen_pixels(kMenuItems) == *page;
    };
    std::vector<std::uint8_t> fineOn, fineOff;
    press("F3");
    ASSERT_TRUE(seen([&] { return settled(&fineOn); }));
    press("F3");
    ASSERT_TRUE(seen([&] { return settled(&fineOff) && fineOff != fineOn; })) << "F3 did not switch the fine time base off";
    press("F3");
    ASSERT_TRUE(seen([&] { return screen_pixels(kMenuItems) == fineOn; })) << "the fine time base never showed on";
    ASSERT_EQ(ask("signal 1 shape=square freq=2 amp=0.1 offset=0").rfind("ok", 0), 0U);
    EXPECT_TRUE(seen([&] { return screen_pixels(kMenuItems) == fineOff; }))
        << "the page still shows the fine time base on after the single";
    // Back as the suite found it: running at the factory time base.
    press("RUN_STOP");
    ASSERT_NO_FATAL_FAILURE(turn("TIMEBASE", kRollTimeBase - kFactoryTimeBase));
}

}  // namespace
