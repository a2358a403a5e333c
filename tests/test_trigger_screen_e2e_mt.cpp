// From outside the running firmware, through the panel only: SET TO 50% on
// the start-up square makes the display stable with the rising edge at the
// trigger column and the trigger frequency read off the information bar, and
// after the signal changed takes the middle of the trace on screen; the
// trigger-level knob moves the level readout one point a detent and the trace
// stops triggering once the level leaves the signal; alternate triggering
// holds two channels of unrelated frequencies still at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "disp/disp_string.h"
#include "disp/physical_param.h"
#include "support/panel_firmware.h"
#include "support/readout_texts.h"
#include "support/screen_text.h"

namespace {

using testsupport::Region;
constexpr int kWidth = 800;
// The wave area's rows and its middle column: the trigger time at the
// factory horizontal position.
constexpr int kWaveTop = 20;
constexpr int kWaveBottom = 440;
constexpr int kWaveLeft = 16;
constexpr int kWaveRight = 650;
constexpr int kTriggerColumn = 335;
constexpr std::uint8_t kCh1 = 35;
constexpr std::uint8_t kCh2 = 250;
constexpr Region kTriggerCell{15 + 320, 449, 15 + 486, 480};
constexpr Region kTriggerFreqCell{15 + 490, 449, 15 + 636, 480};
const AreaFont kBarFont{2, 6};
// Under ThreadSanitizer the firmware runs about ten times slower.
constexpr auto kScreenWait = std::chrono::seconds(120);

using Screen = std::vector<std::uint8_t>;

std::vector<int> rows_of(const Screen& fb, int x, std::uint8_t colour)
{
    std::vector<int> rows;
    for (int y = kWaveTop; y < kWaveBottom; ++y)
        if (fb[static_cast<std::size_t>(y * kWidth + x)] == colour) rows.push_back(y);
    return rows;
}

// A rising edge of the trace near column x: a vertical run there, the trace
// low to its left and high (or above the window) to its right.
bool rising_edge_near(const Screen& fb, int x, std::uint8_t colour)
{
    for (int c = x - 2; c <= x + 2; ++c) {
        const std::vector<int> edge = rows_of(fb, c, colour);
        if (edge.size() < 20) continue;
        const int mid = (edge.front() + edge.back()) / 2;
        const std::vector<int> left = rows_of(fb, c - 8, colour);
        const std::vector<int> right = rows_of(fb, c + 8, colour);
        if (left.empty() || left.front() <= mid) continue;
        if (!right.empty() && right.back() >= mid) continue;
        return true;
    }
    return false;
}

// Where the trace is, column by column (its top row, -1 where it is not).
std::vector<int> signature(const Screen& fb, std::uint8_t colour)
{
    std::vector<int> out;
    for (int x = kWaveLeft + 24; x < kWaveRight - 8; x += 16) {
        const std::vector<int> r = rows_of(fb, x, colour);
        out.push_back(r.empty() ? -1 : r.front());
    }
    return out;
}

// The same trace in two screens: where it shows in both, it stands in the
// same rows (another trace drawn over it may hide it in a few columns).
bool same_trace(const std::vector<int>& a, const std::vector<int>& b)
{
    if (a.size() != b.size()) return false;
    std::size_t both = 0, same = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] < 0 || b[i] < 0) continue;
        ++both;
        if (std::abs(a[i] - b[i]) <= 2) ++same;
    }
    return both >= a.size() / 4 && same * 10 >= both * 9;
}

// Upward crossings of the trace through the window's middle row.
int upward_crossings(const Screen& fb, std::uint8_t colour)
{
    int n = 0;
    int prev = 0;
    for (int x = kWaveLeft + 2; x < kWaveRight - 2; ++x) {
        const std::vector<int> r = rows_of(fb, x, colour);
        if (r.empty()) continue;
        const int side = r.front() < (kWaveTop + kWaveBottom) / 2 ? 1 : -1;
        if (prev == -1 && side == 1) ++n;
        prev = side;
    }
    return n;
}

std::string level_text(std::int64_t microvolts)
{
    ShowPhysicalParam t;
    init_show_physicalparam(&t);
    PhysicalParam p = t.entry[46];  // the trigger level's descriptor (47, from 1)
    p.value = microvolts;
    return testsupport::readout_text(p);
}

std::string freq_text(std::int64_t millihertz)
{
    return testsupport::readout_text({UNIT_FREQUENCY, 1, 0, 6, millihertz});
}

class TriggerScreen : public testsupport::PanelScreenTest {
protected:
    void turn(const std::string& detents)
    {
        ASSERT_EQ(ask("knob TRIG_LEVEL " + detents), "ok");
        ASSERT_EQ(ask("wait 60000"), "ok");
    }
    // Screens of frames one after another: each taken once a frame read since
    // the one before has been drawn, however slow the display is.
    std::vector<Screen> screens(int n)
    {
        std::vector<Screen> out;
        for (int i = 0; i < n; ++i) {
            EXPECT_TRUE(next_frame_drawn()) << "no new frame drawn";
            out.push_back(screen());
        }
        return out;
    }
    // The level readout among the arrow positions lo..hi (CH1, 40 mV a point).
    // The level the trigger cell reads, in points from lo to hi, once it reads
    // one of them other than `other` (the reading before a key whose new one
    // may be drawn a moment after the panel is idle); lo - 1 when none.
    int level_points(int lo, int hi, int other = -1000000)
    {
        std::vector<testsupport::Glyphs> g;
        for (int p = lo; p <= hi; ++p) g.push_back(testsupport::render_text(level_text(p * 40000LL), kBarFont));
        int found = lo - 1;
        eventually(
            [&] {
                const Screen fb = screen();
                for (int p = lo; p <= hi; ++p)
                    if (p != other &&
                        testsupport::text_in_region(fb, kWidth, g[static_cast<std::size_t>(p - lo)], kTriggerCell)) {
                        found = p;
                        return true;
                    }
                return false;
            },
            kScreenWait);
        return found;
    }
    // Waits for the cell to read `want` points (each detent redraws it a moment
    // after the panel is idle); the reading in lo..hi at the end otherwise.
    int level_reaches(int want, int lo, int hi)
    {
        if (level_points(want, want) == want) return want;
        return level_points(lo, hi);
    }
    bool shows(const std::string& text, const Region& region)
    {
        const testsupport::Glyphs g = testsupport::render_text(text, kBarFont);
        return eventually([&] { return testsupport::text_in_region(screen(), kWidth, g, region); }, kScreenWait);
    }
    bool trace_stable(std::uint8_t colour)
    {
        const std::vector<Screen> s = screens(4);
        for (std::size_t i = 1; i < s.size(); ++i)
            if (!same_trace(signature(s[0], colour), signature(s[i], colour))) return false;
        return true;
    }
};

TEST_F(TriggerScreen, SetTo50PercentTriggersTheStartUpSquare)
{
    ASSERT_TRUE(eventually([&] { return !rows_of(screen(), 200, kCh1).empty(); }, kScreenWait)) << "no CH1 trace";
    press("TRIG_50P");
    // Three screens in a row with the edge there: the frames taken before the
    // key, untriggered, can still be drawn for a while, and one may have an
    // edge at the column by chance.
    ASSERT_TRUE(eventually(
        [&] {
            for (const Screen& fb : screens(3))
                if (!rising_edge_near(fb, kTriggerColumn, kCh1)) return false;
            return true;
        },
        kScreenWait))
        << "no rising edge at the trigger column after SET TO 50%";
    for (const Screen& fb : screens(5))
        EXPECT_TRUE(rising_edge_near(fb, kTriggerColumn, kCh1)) << "the edge left the trigger column";
    EXPECT_TRUE(trace_stable(kCh1));
    EXPECT_TRUE(shows(freq_text(1000000), kTriggerFreqCell)) << "the trigger frequency does not read 1 kHz";
}

// The highest row the CH1 trace reaches across the wave area (kWaveBottom when absent).
int top_row(const Screen& fb)
{
    int top = kWaveBottom;
    for (int x = kWaveLeft + 4; x < kWaveRight - 4; x += 4) {
        const std::vector<int> r = rows_of(fb, x, kCh1);
        if (!r.empty()) top = std::min(top, r.front());
    }
    return top;
}

TEST_F(TriggerScreen, SetTo50PercentTakesTheMiddleOfTheTraceOnScreen)
{
    ASSERT_TRUE(eventually([&] { return !rows_of(screen(), 200, kCh1).empty(); }, kScreenWait)) << "no CH1 trace";
    press("TRIG_50P");
    // 0..3 V on the screen, 40 mV a point: the middle is 1.50 V (1.48 V with the noise).
    const int first = level_points(30, 45);
    ASSERT_GE(first, 30) << "SET TO 50% on the 0..3 V square left no level near 1.5 V";
    const int before = top_row(screen());
    // Now 0..2 V on the screen (0.2 V at the probe tip through x10).
    ASSERT_EQ(ask("signal 1 shape=square freq=1000 amp=0.1 offset=0.1 duty=0.5 noise=0.003").rfind("ok", 0), 0u);
    ASSERT_TRUE(eventually([&] { return top_row(screen()) > before + 30; }, kScreenWait))
        << "the 0..2 V square never came on screen (top row " << top_row(screen()) << ", was " << before << ")";
    press("TRIG_50P");
    const int second = level_points(15, 45, first);
    ASSERT_EQ(ask("signal 1 shape=square freq=1000 amp=0.15 offset=0.15 duty=0.5 noise=0.003").rfind("ok", 0), 0u);
    EXPECT_NEAR(second, 25, 1) << "the level is not the middle of the 0..2 V trace on screen (1.00 V)";
}

TEST_F(TriggerScreen, LevelKnobMovesTheReadoutOnePointADetentAndLeavingTheSignalStopsTheTrigger)
{
    press("TRIG_50P");
    const int start = level_points(-20, 150);
    ASSERT_GE(start, -20) << "no level readout in the trigger cell";
    turn("+3 300");  // three single detents
    EXPECT_EQ(level_reaches(start + 3, start - 5, start + 10), start + 3);
    turn("-1 300");
    EXPECT_EQ(level_reaches(start + 2, start - 5, start + 10), start + 2);
    ASSERT_TRUE(eventually([&] { return rising_edge_near(screen(), kTriggerColumn, kCh1); }, kScreenWait));
    // Below the square's low level (0 V at the zero line): nothing to trigger on.
    for (int i = 0; i < 40 && level_points(-200, start + 10) >= 0; ++i) turn("-10 15");
    ASSERT_LT(level_points(-200, start + 10), 0);
    // Auto sweep still draws frames, at any phase: the rising edge is not at
    // the trigger column frame after frame any more.
    int atTrigger = 0;
    const std::vector<Screen> frames = screens(6);
    for (const Screen& fb : frames) atTrigger += rising_edge_near(fb, kTriggerColumn, kCh1) ? 1 : 0;
    EXPECT_LT(atTrigger, 6) << "the trace still triggers with the level below the signal";
    EXPECT_FALSE(frames.front() == frames.back()) << "the screen no longer changes";
}

// A model that offers alternate triggering (the first model classes stop at
// pulse or over-time).
class AlternateScreen : public TriggerScreen {
protected:
    static void SetUpTestSuite()
    {
        start_firmware([](const testsupport::TempRoot& root) {
            std::filesystem::remove(root.host("/kvx1589r"));
            root.write_file("/kvx5924r", "");
        });
        Init_Fonts();
    }
};

TEST_F(AlternateScreen, BothChannelsStandStillWithUnrelatedFrequencies)
{
    ASSERT_EQ(ask("signal 1 shape=square freq=1000 amp=0.1 offset=0 duty=0.5").rfind("ok", 0), 0u);
    // 1.618 kHz: no whole number of CH1's 1 ms periods holds a whole number of
    // CH2's, so frames taken at any steady pace on CH1's edges never catch
    // CH2 at the same phase (1.7 kHz is back in phase after every 10 ms, and
    // stood still where frames came at a multiple of that).
    ASSERT_EQ(ask("signal 2 shape=sine freq=1618.034 amp=0.3 offset=0").rfind("ok", 0), 0u);
    press("CH2");
    ASSERT_TRUE(eventually([&] { return !rows_of(screen(), 200, kCh2).empty(); }, kScreenWait)) << "no CH2 trace";
    ASSERT_TRUE(eventually([&] { return trace_stable(kCh1); }, kScreenWait)) << "CH1 never triggered";
    EXPECT_FALSE(trace_stable(kCh2)) << "CH2 stands still on CH1's trigger: the test proves nothing";
    // TRIG, then the type ring: video, pulse, slope, over-time, alternate.
    press("TRIG");
    for (int i = 0; i < 5; ++i) press("F1");
    EXPECT_TRUE(eventually([&] { return trace_stable(kCh1) && trace_stable(kCh2); }, kScreenWait))
        << "the two channels do not both stand still";
    const Screen fb = screen();
    EXPECT_TRUE(rising_edge_near(fb, kTriggerColumn, kCh1)) << "CH1's rising edge is not at the trigger column";
    const int n1 = upward_crossings(fb, kCh1);
    const int n2 = upward_crossings(fb, kCh2);
    EXPECT_GT(n1, 0);
    EXPECT_GT(n2, n1) << "CH2's 1.618 kHz shows no more periods than CH1's 1 kHz";
}

}  // namespace
