// From outside the running firmware, through the panel only: on a model with
// equivalent time, the acquire menu's type at the fastest time base frees the
// board's sample clock and the screen shows a 100 MHz sine built from the
// repeated frames: one period every 100 columns (10 ns at 4 ns a division of
// 40 columns), smooth along the whole wave area.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "disp/disp_string.h"
#include "support/board_tdc.h"
#include "support/panel_firmware.h"
#include "support/screen_text.h"

namespace {

constexpr std::uint8_t kCh1TraceColour = 35;
constexpr std::uint8_t kCh2TraceColour = 250;
constexpr int kWaveLeft = 16, kWaveRight = 655;
constexpr int kTop = 30, kBottom = 446;
constexpr int kRegClock = 1;
constexpr int kFreeClock = 0x0020;
constexpr double kTwoPi = 6.283185307179586;
constexpr AreaFont kBarFont{2, 6};
constexpr testsupport::Region kWindowTbCell{521, 0, 656, 28};

class EqualTimeScreen : public testsupport::PanelFirmwareTest {
protected:
    // A model with equivalent time.
    static void SetUpTestSuite()
    {
        start_firmware([](const testsupport::TempRoot& root) {
            root.write_file("/kvx4813r", "");
            // A new instrument's TDC tables place each frame in the clock.
            testsupport::write_board_tdc_tables(root);
        });
        Init_Fonts();  // our renderer draws the texts looked for
    }
    static bool seen(const std::function<bool()>& done) { return eventually(done, std::chrono::seconds(60)); }
    bool window_time_base_shown(const std::string& text)
    {
        const auto s = screen();
        return !s.empty() &&
               testsupport::text_in_region(s, kScreenWidth, testsupport::render_text(text, kBarFont), kWindowTbCell);
    }
    // Past the fastest time base (2 ns) from any start, then back `back`
    // steps; the status bar then shows `text`.
    void time_base_from_fastest(int back, const std::string& text)
    {
        turn("TIMEBASE", 20);
        turn("TIMEBASE", -back);
        ASSERT_TRUE(seen([&] { return window_time_base_shown(text); })) << "the window time base is not " << text;
    }
    bool free_clock()
    {
        const auto w = writes(kRegClock);
        return !w.empty() && (w.back() & kFreeClock) != 0;
    }

    // The trace's row in each column of the wave area (the middle of its
    // ink), -1 where a column has none.
    static std::vector<double> trace_rows(const std::vector<std::uint8_t>& s, std::uint8_t colour = kCh1TraceColour)
    {
        std::vector<double> rows;
        for (int x = kWaveLeft; x < kWaveRight; ++x) {
            int lo = -1, hi = -1;
            for (int y = kTop; y < kBottom; ++y)
                if (s[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)] == colour) {
                    if (lo < 0) lo = y;
                    hi = y;
                }
            rows.push_back(lo < 0 ? -1.0 : (lo + hi) / 2.0);
        }
        return rows;
    }
    struct Sine {
        double period = 0;    // columns between rising crossings, on average
        double spread = 1e9;  // largest difference of one crossing interval from that
        double amplitude = 0;
        double worst = 1e9;   // largest distance of a column from the fitted sine
        double phase = 0;     // of the fitted sine at the first column
    };
    // Every column has the trace, but for at most two at each end.
    static Sine fit(std::vector<double> rows)
    {
        Sine out;
        for (int k = 0; k < 2 && !rows.empty() && rows.back() < 0; ++k) rows.pop_back();
        for (int k = 0; k < 2 && !rows.empty() && rows.front() < 0; ++k) rows.erase(rows.begin());
        if (rows.empty() || std::count(rows.begin(), rows.end(), -1.0) > 0) return out;
        const double mid = (*std::min_element(rows.begin(), rows.end()) + *std::max_element(rows.begin(), rows.end())) / 2;
        std::vector<double> ups;  // rising on the screen: rows decreasing through mid
        for (std::size_t x = 1; x < rows.size(); ++x)
            if (rows[x - 1] > mid && rows[x] <= mid) ups.push_back(x - 1 + (rows[x - 1] - mid) / (rows[x - 1] - rows[x]));
        if (ups.size() < 3) return out;
        out.period = (ups.back() - ups.front()) / static_cast<double>(ups.size() - 1);
        out.spread = 0;
        for (std::size_t i = 1; i < ups.size(); ++i) out.spread = std::max(out.spread, std::abs(ups[i] - ups[i - 1] - out.period));
        double c = 0, s = 0, m = 0;
        const auto n = static_cast<double>(rows.size());
        for (double r : rows) m += r;
        m /= n;
        for (std::size_t x = 0; x < rows.size(); ++x) {
            c += (rows[x] - m) * std::cos(kTwoPi * x / out.period);
            s += (rows[x] - m) * std::sin(kTwoPi * x / out.period);
        }
        out.amplitude = 2 * std::hypot(c, s) / n;
        const double phase = std::atan2(c, s);
        out.phase = phase;
        out.worst = 0;
        for (std::size_t x = 0; x < rows.size(); ++x)
            out.worst = std::max(out.worst, std::abs(rows[x] - (m + out.amplitude * std::sin(kTwoPi * x / out.period + phase))));
        return out;
    }
};

TEST_F(EqualTimeScreen, BuildsAHundredMegahertzSineFromRepeatedFrames)
{
    ASSERT_EQ(ask("signal 1 shape=sine freq=100000000 amp=0.15 offset=0").rfind("ok", 0), 0U);
    press("ACQ");
    press("F1");  // acquisition type: equivalent time
    // 4 ns a division, the fastest with equivalent time for one channel.
    ASSERT_NO_FATAL_FAILURE(time_base_from_fastest(1, "4.00ns"));
    EXPECT_TRUE(seen([&] { return free_clock(); })) << "the sample clock is not freed";
    Sine got;
    EXPECT_TRUE(seen([&] {
        got = fit(trace_rows(screen()));
        return std::abs(got.period - 100.0) < 1.5 && got.spread < 3.0 && got.amplitude > 30.0 &&
               got.worst < 0.08 * got.amplitude + 3.0;
    })) << "period " << got.period << " (spread " << got.spread << "), amplitude " << got.amplitude
        << ", farthest column " << got.worst;

    // Stopped, a redraw (volts/div and back) shows the last frame alone,
    // where the built trace was to within half a sample (5 columns) and the
    // TDC step.
    const Sine running = got;
    press("RUN_STOP");
    turn("CH1_VOLT", 1);
    turn("CH1_VOLT", -1);
    Sine held;
    EXPECT_TRUE(seen([&] {
        held = fit(trace_rows(screen()));
        return std::abs(held.period - 100.0) < 1.5 && std::abs(held.amplitude - running.amplitude) < 10.0 &&
               std::abs(std::remainder(held.phase - running.phase, kTwoPi)) * 100.0 / kTwoPi <= 6.5;
    })) << "held: period " << held.period << ", amplitude " << held.amplitude << ", "
        << std::remainder(held.phase - running.phase, kTwoPi) * 100.0 / kTwoPi << " columns from the built trace";
    press("RUN_STOP");

    // Back to real time: the clock keeps its place to the trigger again.
    press("F1");
    EXPECT_TRUE(seen([&] { return !free_clock(); })) << "the sample clock stays free";
}

// Both channels at 8 ns a division: each trace is a 100 MHz sine of 50
// columns, built from frames of the two-channel format.
TEST_F(EqualTimeScreen, BuildsBothChannelsAtTheirFastestTimeBase)
{
    // CH2 above CH1, apart from it on the screen.
    ASSERT_EQ(ask("signal 1 shape=sine freq=100000000 amp=0.1 offset=0").rfind("ok", 0), 0U);
    ASSERT_EQ(ask("signal 2 shape=sine freq=100000000 amp=0.1 offset=0.25").rfind("ok", 0), 0U);
    press("CH2");  // shows CH2
    press("ACQ");
    press("F1");
    ASSERT_NO_FATAL_FAILURE(time_base_from_fastest(2, "8.00ns"));
    EXPECT_TRUE(seen([&] { return free_clock(); })) << "the sample clock is not freed";
    Sine one, two;
    EXPECT_TRUE(seen([&] {
        const auto s = screen();
        one = fit(trace_rows(s, kCh1TraceColour));
        two = fit(trace_rows(s, kCh2TraceColour));
        auto good = [](const Sine& g) {
            return std::abs(g.period - 50.0) < 1.0 && g.spread < 3.0 && g.amplitude > 30.0 && g.worst < 0.1 * g.amplitude + 3.0;
        };
        return good(one) && good(two);
    })) << "CH1: period " << one.period << ", amplitude " << one.amplitude << ", farthest column " << one.worst
        << "; CH2: period " << two.period << ", amplitude " << two.amplitude << ", farthest column " << two.worst;
    press("F1");
}

}  // namespace
