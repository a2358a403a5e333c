// From outside the running firmware, through the panel only: the time/div
// knob over the whole range (status-bar texts, clock divider, the square's
// period in columns), the horizontal position, the dual window and the
// display pages, seen on the screen and in the register log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "disp/disp_string.h"
#include "support/panel_firmware.h"
#include "support/trace_edges.h"
#include "support/screen_text.h"

namespace {

constexpr std::uint8_t kCh1TraceColour = 35;
constexpr int kRegDivLow = 2;
constexpr int kRegPreTrig = 13;
constexpr int kFactoryTimeBase = 15;  // 200 us
constexpr int kFastestAcqTimeBase = 6;  // one channel at 4K points
constexpr AreaFont kBarFont{2, 6};
// Status-bar cells (screen x): main time base, window time base; the zoom bar's time base.
constexpr testsupport::Region kMainTbCell{273, 0, 403, 28};
constexpr testsupport::Region kWindowTbCell{521, 0, 656, 28};
constexpr testsupport::Region kZoomTbCell{15, 169, 175, 198};
constexpr testsupport::Region kZoomFactCell{175, 169, 485, 198};
// Trace rows of the single view and of the dual view's two windows.
struct Band {
    int top, bottom;
};
constexpr Band kSingleRows{30, 446};
constexpr Band kMainRows{30, 167};
constexpr Band kZoomRows{200, 446};
constexpr int kWaveLeft = 16, kWaveRight = 655;

// The 2-4-8 time bases as the status bar writes them (three digits).
std::string time_base_text(int id)
{
    static const char* const kUnits[] = {"ns", "us", "ms", "s"};
    static const char* const kMantissa[3][3] = {{"2.00", "4.00", "8.00"}, {"20.0", "40.0", "80.0"}, {"200", "400", "800"}};
    if (id >= 30) return id == 30 ? "20.0s" : "40.0s";
    const int decade = id / 3;  // 2 ns, 20 ns, 200 ns, 2 us, ...
    return std::string(kMantissa[decade % 3][id % 3]) + kUnits[decade / 3];
}

class HorizScreen : public testsupport::PanelFirmwareTest {
protected:
    // A model with the dual window.
    static void SetUpTestSuite()
    {
        start_firmware([](const testsupport::TempRoot& root) { root.write_file("/kvx4813r", ""); });
        Init_Fonts();  // our renderer draws the texts looked for
    }

    // Under ThreadSanitizer the firmware runs about ten times slower.
    static bool seen(const std::function<bool()>& done) { return eventually(done, std::chrono::seconds(60)); }

    // Columns where the CH1 trace runs vertically (an edge of the square) in
    // the rows of a band: a level crosses each column in one row only.
    static std::vector<int> edge_columns(const std::vector<std::uint8_t>& s, Band rows)
    {
        return testsupport::trace_edge_columns(s, kCh1TraceColour, {kWaveLeft, kWaveRight, rows.top, rows.bottom});
    }
    // The spacing of the square's edges, when they are evenly spaced within 2 columns.
    static int half_period(const std::vector<int>& edges) { return testsupport::trace_half_period(edges, 2); }
    bool text_shown(const std::string& text, const testsupport::Region& region)
    {
        const auto s = screen();
        return !s.empty() && testsupport::text_in_region(s, kScreenWidth, testsupport::render_text(text, kBarFont), region);
    }
    // The 32-bit divider last written (low and high register).
    std::int64_t divider()
    {
        const auto lo = writes(kRegDivLow), hi = writes(kRegDivLow + 1);
        if (lo.empty() || hi.empty()) return -1;
        return (std::int64_t{hi.back()} << 16) | lo.back();
    }
    // A square crossing 0 V (the factory trigger level), one division each side.
    void triggered_square()
    {
        ASSERT_EQ(ask("signal 1 shape=square freq=1000 amp=0.1 offset=0").rfind("ok", 0), 0U);
    }
    // The time base the window cell shows, for failure messages ("none").
    std::string window_time_base()
    {
        for (int id = 0; id <= 31; ++id)
            if (text_shown(time_base_text(id), kWindowTbCell)) return time_base_text(id);
        return "none";
    }
    // From one time base to another (clockwise is faster), one detent a step;
    // every time base on the way has its own text, so the window cell shows
    // the one aimed at only once the last detent is taken.
    bool step_to(int from, int to)
    {
        if (from == to) return true;
        const std::string detents = (from > to ? "+" : "") + std::to_string(from - to);
        if (ask("knob TIMEBASE " + detents + " 40") != "ok") return false;
        return seen([&] { return text_shown(time_base_text(to), kWindowTbCell); });
    }
};

// Each detent is one time base from 2 ns to 40 s: the window and main cells
// of the status bar show it (the main one never faster than the fastest
// acquisition time base) and the sample clock divider follows.
TEST_F(HorizScreen, TimeDivDetentsWalkTheWholeRange)
{
    triggered_square();
    ASSERT_TRUE(step_to(kFactoryTimeBase, 0)) << "window cell " << window_time_base();
    turn("TIMEBASE", 1);  // past the fastest: stays there
    ASSERT_TRUE(seen([&] { return text_shown(time_base_text(0), kWindowTbCell); }))
        << "the fastest window time base is not shown";
    EXPECT_TRUE(seen([&] { return text_shown(time_base_text(kFastestAcqTimeBase), kMainTbCell); }));
    std::int64_t previous = divider();
    for (int id = 1; id <= 31; ++id) {
        SCOPED_TRACE(id);
        turn("TIMEBASE", -1);
        EXPECT_TRUE(seen([&] { return text_shown(time_base_text(id), kWindowTbCell); }))
            << "window cell not " << time_base_text(id);
        EXPECT_TRUE(seen([&] { return text_shown(time_base_text(std::max(id, kFastestAcqTimeBase)), kMainTbCell); }))
            << "main cell not " << time_base_text(std::max(id, kFastestAcqTimeBase));
        // The divided clock serves the time bases from 20 us on, slower each
        // step; the cell may be drawn before the divider register is written.
        if (id > 10) {
            EXPECT_TRUE(seen([&] { return divider() > previous; })) << "divider stays " << previous;
        }
        previous = divider();
    }
    turn("TIMEBASE", -1);
    EXPECT_TRUE(seen([&] { return text_shown(time_base_text(31), kWindowTbCell); })) << "no step past 40 s";
    EXPECT_TRUE(step_to(31, kFactoryTimeBase)) << "window cell " << window_time_base();
}

// The 1 kHz square's half period in columns is 500 us over the time per
// division times 40 columns.
TEST_F(HorizScreen, SquarePeriodInColumnsFollowsTheTimeBase)
{
    triggered_square();
    struct Case {
        int detents;      // from the factory 200 us, + faster
        int halfPeriod;   // columns
    };
    const Case cases[] = {{0, 100}, {-1, 50}, {-2, 25}, {1, 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detents);
        if (c.detents != 0) {
            ASSERT_TRUE(step_to(kFactoryTimeBase, kFactoryTimeBase - c.detents)) << "window cell " << window_time_base();
        }
        int got = -1;
        EXPECT_TRUE(seen([&] {
            got = half_period(edge_columns(screen(), kSingleRows));
            return std::abs(got - c.halfPeriod) <= 2;
        })) << "half period " << got << " columns";
        if (c.detents != 0) {
            ASSERT_TRUE(step_to(kFactoryTimeBase - c.detents, kFactoryTimeBase)) << "window cell " << window_time_base();
        }
    }
}

// With the one-division step (page 2, F4) a position detent moves the trigger
// point, and with it every edge, by 40 columns; the pre-trigger counter is
// programmed again; the push brings the trigger back to the centre.
TEST_F(HorizScreen, HorizontalPositionMovesTheTriggerPoint)
{
    triggered_square();
    press("HORIZ");
    press("F6");
    press("F4");
    std::vector<int> before;
    ASSERT_TRUE(seen([&] {
        before = edge_columns(screen(), kSingleRows);
        return half_period(before) == 100;
    })) << "no stable square";
    ASSERT_EQ(ask("writes clear"), "ok");
    turn("HORIZ_POS", 1);
    EXPECT_TRUE(seen([&] {
        const auto e = edge_columns(screen(), kSingleRows);
        return half_period(e) == 100 && (e[0] - before[0] + 100) % 100 == 40;
    })) << "the edges did not move by one division";
    EXPECT_FALSE(writes(kRegPreTrig).empty()) << "the trigger counters were not programmed";
    press("HORIZ_POS_PUSH");
    EXPECT_TRUE(seen([&] {
        const auto e = edge_columns(screen(), kSingleRows);
        return half_period(e) == 100 && (e[0] - before[0] + 100) % 100 == 0;
    })) << "the push did not centre the trigger";
    press("F4");  // fine steps again
}

// F1 on the horizontal page: the main window above at 200 us, the zoom window
// below at one step faster, its time base and factor in the zoom bar; the
// time/div push selects the zoom window, whose time base the knob then
// changes; F7 gives the single view back.
TEST_F(HorizScreen, DualWindowShowsTheZoomedPart)
{
    triggered_square();
    press("HORIZ");
    press("F1");
    EXPECT_TRUE(seen([&] { return text_shown("80.0us", kZoomTbCell); })) << "zoom time base";
    EXPECT_TRUE(seen([&] { return text_shown("2.50 X", kZoomFactCell); })) << "zoom factor";
    int mainHalf = -1, zoomEdges = 0;
    EXPECT_TRUE(seen([&] {
        const auto s = screen();
        mainHalf = half_period(edge_columns(s, kMainRows));
        const auto z = edge_columns(s, kZoomRows);
        zoomEdges = static_cast<int>(z.size());
        return mainHalf == 100 && (half_period(z) == 250 || z.size() == 2 || z.size() == 3);
    })) << "main half period " << mainHalf << ", zoom edges " << zoomEdges;

    // The trigger-time box of the dual view follows the position of the main window.
    const testsupport::Region trigTimeCell{515, 0, 651, 28};
    const auto trigTime = screen_pixels(trigTimeCell);
    turn("HORIZ_POS", 1);
    EXPECT_TRUE(seen([&] { return screen_pixels(trigTimeCell) != trigTime; })) << "trigger-time box";
    press("HORIZ_POS_PUSH");
    EXPECT_TRUE(seen([&] { return screen_pixels(trigTimeCell) == trigTime; })) << "trigger time back at 0";

    press("TIMEBASE_PUSH");  // the zoom window
    turn("TIMEBASE", 1);
    EXPECT_TRUE(seen([&] { return text_shown("40.0us", kZoomTbCell); }));
    EXPECT_TRUE(seen([&] { return text_shown("5.00 X", kZoomFactCell); }));
    EXPECT_TRUE(seen([&] { return text_shown("200us", kMainTbCell); })) << "the main time base stays";

    press("F7");
    EXPECT_TRUE(seen([&] { return text_shown("200us", kWindowTbCell); })) << "single view again";
    EXPECT_TRUE(seen([&] { return half_period(edge_columns(screen(), kSingleRows)) == 100; }));
}

// FFT in the dual view, a slower main time base there, and out again through
// CH1: the zoom bar's cells read the windows as they are now (the zoom window
// still at 80 us, a factor of 5 under 400 us), not as they were before FFT.
TEST_F(HorizScreen, LeavingFftRedrawsTheZoomBar)
{
    triggered_square();
    press("HORIZ");
    press("F1");
    ASSERT_TRUE(seen([&] { return text_shown("80.0us", kZoomTbCell) && text_shown("2.50 X", kZoomFactCell); }))
        << "dual view";
    press("MATH");
    press("F1");  // one type back: FFT
    const testsupport::Region fftSourceCell{15, 449, 171, 480};
    ASSERT_TRUE(seen([&] { return text_shown("CH1 10.0dB", fftSourceCell); })) << "FFT readout";
    turn("TIMEBASE", -1);  // 400 us
    ASSERT_TRUE(seen([&] { return text_shown("400us", kMainTbCell); })) << "main time base in FFT";
    press("CH1");  // CH1 is on: FFT is left for YT
    ASSERT_TRUE(seen([&] { return !text_shown("CH1 10.0dB", fftSourceCell); })) << "FFT never left";
    EXPECT_TRUE(seen([&] { return text_shown("5.00 X", kZoomFactCell) && text_shown("80.0us", kZoomTbCell); }))
        << "zoom bar after FFT: factor " << (text_shown("2.50 X", kZoomFactCell) ? "2.50 X from before FFT" : "not 5.00 X")
        << ", zoom time base " << (text_shown("80.0us", kZoomTbCell) ? "80.0us" : "not 80.0us");
    EXPECT_TRUE(seen([&] { return text_shown("400us", kMainTbCell); })) << "main time base";
    press("F7");
    ASSERT_TRUE(seen([&] { return text_shown("400us", kWindowTbCell); })) << "single view";
    turn("TIMEBASE", 1);
    ASSERT_TRUE(seen([&] { return text_shown("200us", kWindowTbCell); })) << "back at 200 us";
}

// Stopped, F7 to the dual view and back keeps the held frame: both windows
// and then the single view draw the 1 kHz square taken before the stop,
// though the signal is 2 kHz by then; RUN/STOP takes the new one.
TEST_F(HorizScreen, StoppedFrameIsKeptAcrossTheWindowSwitch)
{
    triggered_square();
    ASSERT_TRUE(seen([&] { return half_period(edge_columns(screen(), kSingleRows)) == 100; }));
    press("RUN_STOP");
    ASSERT_EQ(ask("signal 1 shape=square freq=2000 amp=0.1 offset=0").rfind("ok", 0), 0U);
    press("F7");
    ASSERT_TRUE(seen([&] { return text_shown("80.0us", kZoomTbCell); })) << "dual view";
    int mainHalf = -1;
    std::size_t zoomEdges = 0;
    EXPECT_TRUE(seen([&] {
        const auto s = screen();
        mainHalf = half_period(edge_columns(s, kMainRows));
        const auto z = edge_columns(s, kZoomRows);
        zoomEdges = z.size();
        return mainHalf == 100 && (half_period(z) == 250 || z.size() == 2 || z.size() == 3);
    })) << "the held frame in both windows: main half period " << mainHalf << ", zoom edges " << zoomEdges;
    press("F7");
    ASSERT_TRUE(seen([&] { return text_shown("200us", kWindowTbCell); })) << "single view again";
    EXPECT_TRUE(seen([&] { return half_period(edge_columns(screen(), kSingleRows)) == 100; })) << "the held frame";
    press("RUN_STOP");
    EXPECT_TRUE(seen([&] { return half_period(edge_columns(screen(), kSingleRows)) == 50; })) << "running: the 2 kHz square";
    triggered_square();
}

// Every option of the display pages changes what it shows: the drawing style
// and persistence cells of the status bar, the XY format, the graticule, the
// refresh-rate item.
TEST_F(HorizScreen, DisplayOptionsChangeTheScreen)
{
    triggered_square();
    press("DISPLAY");
    const testsupport::Region persistCells{65, 0, 140, 28};
    const testsupport::Region menuStrip{656, 28, 800, 480};
    auto square_edges = [&] { return edge_columns(screen(), kSingleRows).size(); };
    auto disabled_text = [&] {
        // The time-base texts are drawn in colour 162 while XY has no time base.
        const auto cell = screen_pixels(kMainTbCell);
        return std::count(cell.begin(), cell.end(), std::uint8_t{162});
    };
    ASSERT_TRUE(seen([&] { return square_edges() >= 6; })) << "vectors draw the square's edges";

    // Dots are the samples alone, at the square's two levels. The bench
    // signal's noise would spread a level's dots down a column far enough to
    // pass for an edge: the square is noiseless while the dots are counted.
    const std::string report = ask("signal 1");
    const auto noiseAt = report.find(" noise=");
    ASSERT_NE(noiseAt, std::string::npos) << report;
    const std::string noise = report.substr(noiseAt + 7, report.find(' ', noiseAt + 7) - noiseAt - 7);
    ASSERT_EQ(ask("signal 1 noise=0").rfind("ok", 0), 0U);
    press("F1");
    std::size_t dotEdges = 0;
    EXPECT_TRUE(seen([&] { return (dotEdges = square_edges()) == 0; })) << "dots draw " << dotEdges << " edges";
    press("F1");
    EXPECT_TRUE(seen([&] { return square_edges() >= 6; })) << "vectors again";
    ASSERT_EQ(ask("signal 1 noise=" + noise).rfind("ok", 0), 0U);

    const auto persist = screen_pixels(persistCells);
    press("F3");
    EXPECT_TRUE(seen([&] { return screen_pixels(persistCells) != persist; })) << "persistence time cell";
    press("F2");
    EXPECT_TRUE(seen([&] { return screen_pixels(persistCells) == persist; }));

    ASSERT_EQ(disabled_text(), 0);
    press("F4");
    EXPECT_TRUE(seen([&] { return disabled_text() > 20; })) << "XY greys the time bases";
    EXPECT_TRUE(seen([&] { return square_edges() < 6; })) << "XY draws CH2 against CH1, no square in time";
    press("F4");
    EXPECT_TRUE(seen([&] { return disabled_text() == 0 && square_edges() >= 6; })) << "back to YT";

    const auto page1 = screen_pixels(menuStrip);
    press("F6");
    EXPECT_TRUE(seen([&] { return screen_pixels(menuStrip) != page1; })) << "page 2";
    // The graticule: pixels of the wave area that are neither background nor trace.
    auto grid_pixels = [&] {
        const auto s = screen();
        int n = 0;
        if (s.empty()) return -1;
        for (int y = kSingleRows.top; y < kSingleRows.bottom; ++y)
            for (int x = kWaveLeft; x < kWaveRight; ++x) {
                const auto c = at(s, x, y);
                n += (c != 0 && c != kCh1TraceColour) ? 1 : 0;
            }
        return n;
    };
    const int dots = grid_pixels();
    press("F1");
    int lines = -1;
    EXPECT_TRUE(seen([&] {
        lines = grid_pixels();
        return lines > dots + 1000;
    })) << "grid lines " << lines << " against dots " << dots;
    press("F1");
    press("F1");
    EXPECT_TRUE(seen([&] { return std::abs(grid_pixels() - dots) < 200; })) << "back to dots";

    const auto refresh = screen_pixels(menuStrip);
    press("F4");
    std::vector<std::uint8_t> next;
    EXPECT_TRUE(seen([&] {
        next = screen_pixels(menuStrip);
        return next != refresh;
    })) << "refresh-rate item";
    press("F3");
    EXPECT_TRUE(seen([&] { return screen_pixels(menuStrip) != next; })) << "refresh-rate item back";
}

}  // namespace
