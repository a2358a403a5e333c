// From outside the running firmware, on its screen: a 50 MHz sine at 4 ns/div
// drawn with its true period and its rising edge at the trigger column (the
// frames are filtered and interpolated); Invert On mirrors the CH1 trace
// about its position; average 16 calms a noisy sine.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "init/dso.h"
#include "opt/data_event.h"
#include "opt/save_recall.h"
#include "support/board_tdc.h"
#include "support/panel_firmware.h"
#include "support/trace_edges.h"

namespace {

// The single window's columns and rows on the screen (origin 15, 28; 640
// columns with the menu shown), inside the trace markers at the left edge.
constexpr int kWaveX0 = 15;
constexpr int kLeft = kWaveX0 + 8;
constexpr int kRight = kWaveX0 + 632;
constexpr int kTop = 30;
constexpr int kBottom = 446;
constexpr int kTriggerColumn = kWaveX0 + 320;
constexpr int kColumnsPerDiv = 40;
// Under the thread sanitizer and a full test run the screen follows slowly.
constexpr std::chrono::seconds kSlow{30};

// The CH1 trace and its peak-detect envelope colours.
constexpr std::array<std::uint8_t, 5> kCh1Colours{35, 28, 113, 21, 115};
bool ch1_colour(std::uint8_t c) { return std::find(kCh1Colours.begin(), kCh1Colours.end(), c) != kCh1Colours.end(); }

class Screen : public testsupport::PanelFirmwareTest {
protected:
    // The mean row of CH1's pixels in each column (none where the column has none).
    std::vector<std::optional<double>> ch1_rows()
    {
        const auto s = screen();
        std::vector<std::optional<double>> rows(kScreenWidth);
        if (s.empty()) return rows;
        for (int x = kLeft; x < kRight; ++x) {
            double sum = 0;
            int n = 0;
            for (int y = kTop; y < kBottom; ++y)
                if (ch1_colour(s[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)])) {
                    sum += y;
                    ++n;
                }
            if (n > 0) rows[static_cast<std::size_t>(x)] = sum / n;
        }
        return rows;
    }
    // Highest and lowest CH1 row in the columns [x0, x1).
    std::optional<testsupport::TraceRows> ch1_extent(int x0 = kLeft, int x1 = kRight)
    {
        return testsupport::trace_rows(screen(), kCh1Colours, {x0, x1, kTop, kBottom});
    }
    // The CH1 page with CH1 on: CH2's page first, so CH1's key opens its page
    // instead of switching the trace off.
    void show_ch1_page()
    {
        press("CH2");
        press("CH1");
        ASSERT_TRUE(eventually([&] { return ch1_extent().has_value(); }, kSlow)) << "no CH1 trace";
    }
};

// The firmware starts from a run setup at 4 ns/div (the time/div the user left it at).
class FastSine : public Screen {
protected:
    static void SetUpTestSuite()
    {
        start_firmware([](const testsupport::TempRoot& root) {
            static DsoSetup img{};
            set_dso_address(&img);
            link_data_event(&e_data);
            RecallDefaultSetup_1();
            img.horizTb.value = 1;
            img.horizWinTb.value = 1;
            root.write_file(SAVE_RUN_SETUP_FILE, std::string(reinterpret_cast<const char*>(&img), sizeof img));
            // A new instrument's TDC tables put the trigger on its column.
            testsupport::write_board_tdc_tables(root);
        });
    }
};

// Rising crossings of the trace's mid row, left to right (rows grow downward).
std::vector<double> rising_crossings(const std::vector<std::optional<double>>& rows)
{
    double lo = 1e9, hi = -1e9;
    for (const auto& r : rows)
        if (r) {
            lo = std::min(lo, *r);
            hi = std::max(hi, *r);
        }
    std::vector<double> out;
    if (hi - lo < 20) return out;
    const double mid = (lo + hi) / 2;
    for (int x = kLeft + 1; x < kRight; ++x) {
        const auto& a = rows[static_cast<std::size_t>(x - 1)];
        const auto& b = rows[static_cast<std::size_t>(x)];
        if (a && b && *a > mid && *b <= mid) out.push_back(x - 1 + (*a - mid) / (*a - *b));
    }
    return out;
}

TEST_F(FastSine, FiftyMegahertzShowsItsPeriodWithTheRisingEdgeAtTheTrigger)
{
    ASSERT_EQ(ask("signal 1 shape=sine freq=50e6 amp=0.15 offset=0").rfind("ok", 0), 0U);
    // 20 ns a period at 4 ns/div: five divisions of 40 columns.
    const double period = 5.0 * kColumnsPerDiv;
    std::vector<double> rising;
    const bool seen = eventually([&] {
        rising = rising_crossings(ch1_rows());
        if (rising.size() < 2) return false;
        for (std::size_t i = 1; i < rising.size(); ++i)
            if (std::abs(rising[i] - rising[i - 1] - period) > 6) return false;
        double nearest = 1e9;
        for (double x : rising) nearest = std::min(nearest, std::abs(x - kTriggerColumn));
        return nearest <= 6;
    }, std::chrono::seconds(20));
    std::string got;
    for (double x : rising) got += std::to_string(static_cast<int>(std::lround(x))) + " ";
    EXPECT_TRUE(seen) << "rising crossings at columns " << got << "(period " << period << ", trigger column "
                      << kTriggerColumn << ")";
}

class FactoryScreen : public Screen {};

// CH1 page F5 inverts the trace: with the position moved up, a square that
// lies wholly above 0 V is drawn below the position instead, as far as it was above.
TEST_F(FactoryScreen, InvertOnMirrorsTheTraceAboutItsPosition)
{
    ASSERT_EQ(ask("signal 1 shape=square freq=1000 amp=0.05 offset=0.05").rfind("ok", 0), 0U);
    ASSERT_NO_FATAL_FAILURE(show_ch1_page());
    ASSERT_EQ(ask("knob CH1_POS +20"), "ok");  // 20 points up
    ASSERT_EQ(ask("wait"), "ok");
    // The position row: where the trace sits at ground coupling (F1 steps DC, AC, ground).
    press("F1");
    press("F1");
    std::optional<testsupport::TraceRows> flat;
    ASSERT_TRUE(eventually([&] {
        flat = ch1_extent();
        return flat && flat->bottom - flat->top <= 3;
    }, kSlow)) << "no flat trace at ground coupling";
    const double pos = (flat->top + flat->bottom) / 2.0;
    press("F1");  // DC
    std::optional<testsupport::TraceRows> upright;
    ASSERT_TRUE(eventually([&] {
        upright = ch1_extent();
        return upright && upright->bottom - upright->top >= 20 && upright->bottom <= pos + 3;
    }, kSlow)) << "the square is not drawn above its position " << pos;
    press("F5");  // invert on
    std::optional<testsupport::TraceRows> inverted;
    EXPECT_TRUE(eventually([&] {
        inverted = ch1_extent();
        return inverted && std::abs((2 * pos - upright->bottom) - inverted->top) <= 3 &&
               std::abs((2 * pos - upright->top) - inverted->bottom) <= 3;
    }, kSlow)) << "upright rows " << upright->top << ".." << upright->bottom << ", inverted "
        << (inverted ? inverted->top : -1) << ".." << (inverted ? inverted->bottom : -1) << ", position " << pos;
    press("F5");  // invert off
    EXPECT_TRUE(eventually([&] {
        const auto e = ch1_extent();
        return e && std::abs(e->top - upright->top) <= 3 && std::abs(e->bottom - upright->bottom) <= 3;
    }, kSlow)) << "invert off does not bring the trace back";
    ASSERT_EQ(ask("knob CH1_POS -20"), "ok");
}

// ACQUIRE, F2 twice (sample, peak detect, average) at the factory 16
// averages: one column of a noisy sine spreads far less over the frames.
TEST_F(FactoryScreen, AverageOf16CalmsANoisySine)
{
    ASSERT_EQ(ask("signal 1 shape=sine freq=1000 amp=0.1 offset=0 noise=0.05").rfind("ok", 0), 0U);
    // The spread of one column's CH1 pixels over the screens of many frames.
    const auto spread = [&] {
        const int x = kTriggerColumn + 100;  // a slope of the sine
        int top = kBottom, bottom = -1;
        for (int i = 0; i < 25; ++i) {
            if (const auto e = ch1_extent(x, x + 1)) {
                top = std::min(top, e->top);
                bottom = std::max(bottom, e->bottom);
            }
            EXPECT_TRUE(next_frame_drawn()) << "no new frame drawn";
        }
        return bottom - top;
    };
    ASSERT_NO_FATAL_FAILURE(show_ch1_page());
    press("ACQ");
    const int noisy = spread();
    press("F2");  // peak detect
    press("F2");  // average
    EXPECT_GT(noisy, 12) << "the noise is not visible in sample mode (" << noisy << " rows)";
    // The average calms the trace once its 16 frames are in, which takes a
    // while on a slow machine.
    int averaged = -1;
    EXPECT_TRUE(eventually([&] { return (averaged = spread()) * 2 < noisy; }, std::chrono::seconds(60)))
        << "average 16 spread " << averaged << " rows against " << noisy << " in sample mode";
    press("F2");  // back to sample
}

}  // namespace
