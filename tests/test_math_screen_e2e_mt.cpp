// From outside the running firmware, on its screen: the MATH key and the math
// page's type option draw CH1+CH2, CH1-CH2 and CH1*CH2 of two known levels at
// the math trace's automatic scale; stepping the type back to FFT draws the
// spectrum of a 10 kHz sine with its peak at the 10 kHz column and the FFT
// readouts in the information bar. While stopped, stepping the type redraws
// the math trace of the held frame with the new operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "disp/disp_string.h"
#include "support/panel_firmware.h"
#include "support/screen_text.h"

namespace {

// The single window with the menu shown: columns 15..654, its centre row 238,
// 25 points a division drawn 50 rows apart.
constexpr int kWaveX0 = 15;
constexpr int kLeft = kWaveX0 + 8;   // past the trace markers
constexpr int kRight = kWaveX0 + 636;
constexpr int kTop = 30;
constexpr int kBottom = 446;
constexpr int kCentreRow = 238;
constexpr int kRowsPerPoint = 2;
constexpr std::chrono::seconds kSlow{30};

bool math_colour(std::uint8_t c)
{
    static constexpr std::array<std::uint8_t, 8> kMath{225, 142, 140, 136, 141, 137, 143, 138};
    return std::find(kMath.begin(), kMath.end(), c) != kMath.end();
}

class MathScreen : public testsupport::PanelFirmwareTest {
protected:
    // The mean row of the math trace's pixels over the window.
    std::optional<double> math_row()
    {
        const auto s = screen();
        if (s.empty()) return std::nullopt;
        double sum = 0;
        long n = 0;
        for (int y = kTop; y < kBottom; ++y)
            for (int x = kLeft; x < kRight; ++x)
                if (math_colour(s[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)])) {
                    sum += y;
                    ++n;
                }
        if (n < 300) return std::nullopt;  // a trace spans the window, not a marker
        return sum / static_cast<double>(n);
    }
    bool math_near(int points, double* seen)
    {
        const auto r = math_row();
        if (!r) return false;
        *seen = *r;
        return std::abs(*r - (kCentreRow - kRowsPerPoint * points)) <= 4.0;
    }
};

// CH1 at +2 divisions and CH2 at -1 division, both 1 V/div through the
// factory 10X probes: the math trace at its automatic scale.
TEST_F(MathScreen, SumDifferenceAndProductOfTwoLevelsAtTheirScale)
{
    ASSERT_EQ(ask("signal 1 shape=dc offset=0.2").rfind("ok", 0), 0U);
    ASSERT_EQ(ask("signal 2 shape=dc offset=-0.1").rfind("ok", 0), 0U);
    press("CH2");
    press("MATH");
    double seen = 0;
    // 2 V - 1 V over 2 V/div: 12 points (12.5, truncated) above the math position.
    EXPECT_TRUE(eventually([&] { return math_near(12, &seen); }, kSlow)) << "CH1+CH2 at row " << seen;
    press("F2");
    // 3 V over 2 V/div: 37 points.
    EXPECT_TRUE(eventually([&] { return math_near(37, &seen); }, kSlow)) << "CH1-CH2 at row " << seen;
    press("F2");
    EXPECT_TRUE(eventually([&] { return math_near(-37, &seen); }, kSlow)) << "CH2-CH1 at row " << seen;
    press("F2");
    // 2 V x -1 V over 1 V^2 a division: -50 points.
    EXPECT_TRUE(eventually([&] { return math_near(-50, &seen); }, kSlow)) << "CH1*CH2 at row " << seen;
}

// A firmware of its own: it starts from the factory math type.
class StoppedMathScreen : public MathScreen {};

// Stopped, the math type steps redraw the held frame's math trace with each
// new operation, and no new frame is read for it.
TEST_F(StoppedMathScreen, TypeStepsRedrawTheHeldMathTrace)
{
    ASSERT_EQ(ask("signal 1 shape=dc offset=0.2").rfind("ok", 0), 0U);
    ASSERT_EQ(ask("signal 2 shape=dc offset=-0.1").rfind("ok", 0), 0U);
    press("CH2");
    press("MATH");
    double seen = 0;
    ASSERT_TRUE(eventually([&] { return math_near(12, &seen); }, kSlow)) << "CH1+CH2 at row " << seen;
    press("RUN_STOP");
    // The held frame: no frame is read once the instrument shows it stopped.
    const long long reads = fifo_reads_once(Lamps::Stopped, kSlow);
    // The level the sources change to is never taken: the redraws use the held frame.
    ASSERT_EQ(ask("signal 1 shape=dc offset=-0.3").rfind("ok", 0), 0U);
    struct Step {
        const char* type;
        int points;
    };
    for (const Step& step : {Step{"CH1-CH2", 37}, Step{"CH2-CH1", -37}, Step{"CH1*CH2", -50}}) {
        press("F2");
        EXPECT_TRUE(eventually([&] { return math_near(step.points, &seen); }, kSlow)) << step.type << " at row " << seen;
    }
    EXPECT_EQ(fifo_reads(), reads);
}

class FftScreen : public MathScreen {
protected:
    void SetUp() override
    {
        MathScreen::SetUp();
        Init_Fonts();  // our renderer draws the texts looked for
    }
    // The column of the spectrum's highest point in the window (rows grow downward).
    std::optional<int> peak_column()
    {
        const auto s = screen();
        if (s.empty()) return std::nullopt;
        for (int y = kTop; y < kBottom; ++y)
            for (int x = kWaveX0 + 2; x < kRight; ++x)
                if (math_colour(s[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)]))
                    return x;
        return std::nullopt;
    }
    // A text in one cell of the information bar (cell i from column 15 + {0, 160, 320, 490}[i]),
    // in the bar's font or, where that is wider than the cell, the clock font.
    bool cell_shows(int left, int right, const std::string& text, AreaFont font = AreaFont{2, 6})
    {
        const auto s = screen();
        const testsupport::Glyphs g = testsupport::render_text(text, font);
        return !s.empty() && testsupport::text_in_region(s, kScreenWidth, g, {15 + left, 449, 15 + right, 480});
    }
};

TEST_F(FftScreen, TenKilohertzPeaksAtItsColumnWithTheReadouts)
{
    ASSERT_EQ(ask("signal 1 shape=sine freq=10000 amp=0.2 offset=0").rfind("ok", 0), 0U);
    press("MATH");  // the math page with CH1+CH2
    press("F1");    // one type back: FFT
    // 200 us/div: 1 MS/s, so 10 kHz is bin 10000 / (1e6 / 2048) = 20.5 of the
    // 1024 bins across 640 columns: column 12.8.
    const double expected = kWaveX0 + 20.48 / 1.6;
    std::optional<int> peak;
    EXPECT_TRUE(eventually([&] {
        peak = peak_column();
        return peak && std::abs(*peak - expected) <= 2.0;
    }, kSlow)) << "peak at column " << (peak ? *peak : -1) << ", expected " << expected;
    // The source's cell with the 10 dB/div scale; the trigger cell with the
    // frequency per division (half the sample rate over ten) and the rate.
    EXPECT_TRUE(eventually([&] { return cell_shows(0, 156, "CH1 10.0dB"); }, kSlow));
    EXPECT_TRUE(eventually([&] { return cell_shows(320, 486, "50.0KHz(1.00MS/s)", AreaFont{2, 7}); }, kSlow));
}

}  // namespace
