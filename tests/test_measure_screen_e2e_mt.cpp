// From outside the running firmware: a 1 kHz square on CH1, the MEASURE key
// pressed on the panel, and the measurement texts read off the screen. The
// texts are found by drawing each candidate with our own font renderer into a
// scratch buffer and looking for exactly those glyph pixels in the menu strip
// of the frame buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "disp/disp_string.h"
#include "disp/physical_param.h"
#include "support/panel_firmware.h"
#include "support/readout_texts.h"
#include "support/screen_text.h"
#include "support/trace_edges.h"

namespace {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 480;
using testsupport::Region;
// The menu strip: the measurement page's eight value boxes are in it.
constexpr Region kMenuStrip{640, 0, kScreenWidth, 449};
// Cell 2 of the information bar: the trigger readout; cell 3: the trigger frequency.
constexpr Region kTriggerCell{15 + 320, 449, 15 + 486, kScreenHeight};
constexpr Region kTriggerFreqCell{15 + 490, 449, 15 + 636, kScreenHeight};
const AreaFont kMenuFont{2, 6};
// Under ThreadSanitizer the firmware runs about ten times slower.
constexpr auto kScreenWait = std::chrono::seconds(120);

testsupport::Glyphs render(const std::string& text) { return testsupport::render_text(text, kMenuFont); }

using testsupport::readout_texts;

std::vector<std::string> percents(double low, double high)
{
    std::vector<std::string> out;
    for (double v = low; v <= high + 1e-9; v += 0.1) {
        char text[PHYSICAL_TEXT_SIZE] = {};
        show_physicalparam3(v + 0.05, text, "%", 3);
        if (out.empty() || out.back() != text) out.emplace_back(text);
    }
    return out;
}

class MeasureScreen : public testsupport::PanelScreenTest {
protected:
    // Waits until one of the candidates is on the screen; the one found, or "".
    static std::string wait_for_one_of(const std::vector<std::string>& candidates, const Region& region = kMenuStrip)
    {
        return first_shown(candidates, region, kScreenWait, kMenuFont);
    }
};

// Start-up enters the stored display format, which draws the trigger cell:
// the trigger source of the factory setup, CH1.
TEST_F(MeasureScreen, TriggerCellShowsItsSourceAfterStartUp)
{
    EXPECT_EQ(wait_for_one_of({"CH1"}, kTriggerCell), "CH1") << "the trigger cell is blank";
}

// The key thread's periodic job counts the trigger frequency and redraws its
// cell: six digits of the 1 kHz square's frequency.
TEST_F(MeasureScreen, TriggerFrequencyCellReadsTheSquaresFrequency)
{
    ASSERT_EQ(ask("signal 1 shape=square freq=1000 amp=0.1 offset=0 duty=0.5 noise=0").rfind("ok", 0), 0u);
    const std::string freq =
        wait_for_one_of(readout_texts(UNIT_FREQUENCY, 6, 999'800, 1'000'200, 10), kTriggerFreqCell);
    EXPECT_FALSE(freq.empty()) << "no trigger frequency near 1.00000KHz in the information bar";
}

// The factory slots show frequency (slot 0), period (slot 1) and peak-to-peak
// (slot 3) of CH1; slot 1, the selected one, is then turned into the positive
// duty on the set page (ten steps forward from period) and read again.
TEST_F(MeasureScreen, SquareReadingsOnTheMeasurementPage)
{
    // The factory probe is 10x: 0.1 V peak at the input reads 1 V peak, two
    // divisions at the factory 1.00V/div.
    ASSERT_EQ(ask("signal 1 shape=square freq=1000 amp=0.1 offset=0 duty=0.5 noise=0").rfind("ok", 0), 0u);
    // The renderer must know the texts before the screen is asked.
    ASSERT_GT(render("1.000ms").width, 0) << "no font in the test process";

    press("MEASURE");
    // Period in ps (4 digits), frequency in mHz (4 digits), peak-to-peak in
    // uV (3 digits): 0.2 % either side for the times, one sample point of
    // 1 V/div (40 mV) for the level.
    const std::string period = wait_for_one_of(readout_texts(UNIT_TIME, 4, 998'000'000, 1'002'000'000, 100'000));
    EXPECT_FALSE(period.empty()) << "no period near 1.000ms on the screen";
    const std::string freq = wait_for_one_of(readout_texts(UNIT_FREQUENCY, 4, 998'000, 1'002'000, 100));
    EXPECT_FALSE(freq.empty()) << "no frequency near 1.000KHz on the screen";
    const std::string pkpk = wait_for_one_of(readout_texts(UNIT_VOLTAGE, 3, 1'960'000, 2'040'000, 10'000));
    EXPECT_FALSE(pkpk.empty()) << "no peak-to-peak near 2.00V on the screen";
    std::cout << "period " << period << ", frequency " << freq << ", peak-to-peak " << pkpk << "\n";

    press("F6");  // the set page, slot 1 selected
    for (int i = 0; i < 10; ++i) press("F4");
    press("F6");  // back to the view
    const std::string duty = wait_for_one_of(percents(49.0, 51.0));
    EXPECT_FALSE(duty.empty()) << "no duty near 50.0% on the screen";
    std::cout << "duty " << duty << "\n";
}

}  // namespace

namespace {

constexpr int kLedStop = 0x08;
constexpr int kLedRun = 0x04;
constexpr std::uint8_t kCh1TraceColour = 35;
// The wave area left of the menu strip, the rows of the single view.
constexpr testsupport::TraceArea kWaveArea{16, 640, 30, 446};

// The spacing of the CH1 square's edges on the screen, -1 when they are not
// evenly spaced within 2 columns.
int edge_spacing(const std::vector<std::uint8_t>& screen)
{
    return testsupport::trace_half_period(testsupport::trace_edge_columns(screen, kCh1TraceColour, kWaveArea), 2);
}
bool spaced(int spacing, int columns) { return std::abs(spacing - columns) <= 2; }

// SINGLE on the measurement page: the acquisition thread takes one frame,
// draws it, stops, recomputes the measurements of that frame and redraws the
// page; RUN/STOP runs again. The frame is taken from a stopped instrument
// whose screen and page still show the signal before it, so only a new frame
// draws the new square's edges, and only a page redrawn from it reads that
// frame's frequency.
TEST_F(MeasureScreen, SingleAcquisitionStopsWithTheReadingsOfItsFrame)
{
    ASSERT_EQ(ask("signal 1 shape=square freq=1000 amp=0.1 offset=0 duty=0.5 noise=0").rfind("ok", 0), 0u);
    press("MEASURE");
    ASSERT_FALSE(wait_for_one_of(readout_texts(UNIT_FREQUENCY, 4, 998'000, 1'002'000, 100)).empty());
    press("RUN_STOP");
    ASSERT_TRUE(eventually(
        [&] {
            const auto l = leds();
            return !l.empty() && (l.back() & kLedStop) != 0 && (l.back() & kLedRun) == 0;
        },
        kScreenWait))
        << "RUN/STOP did not stop";
    // 200 us/div: the 1 kHz square's edges are 100 columns apart, the 2 kHz one's 50.
    int spacing = -1;
    ASSERT_TRUE(eventually([&] { return spaced(spacing = edge_spacing(screen()), 100); }, kScreenWait))
        << "the stopped screen does not show the 1 kHz square; edge spacing " << spacing;
    ASSERT_EQ(ask("signal 1 shape=square freq=2000 amp=0.1 offset=0 duty=0.5 noise=0").rfind("ok", 0), 0u);
    press("SINGLE");
    EXPECT_TRUE(eventually([&] { return spaced(spacing = edge_spacing(screen()), 50); }, kScreenWait))
        << "no single frame of the 2 kHz square drawn; edge spacing " << spacing;
    EXPECT_FALSE(wait_for_one_of(readout_texts(UNIT_FREQUENCY, 4, 1'996'000, 2'004'000, 100)).empty())
        << "the page does not read the single frame's 2 kHz";
    press("RUN_STOP");
    EXPECT_TRUE(eventually(
        [&] {
            const auto l = leds();
            return !l.empty() && (l.back() & kLedRun) != 0;
        },
        kScreenWait));
}

}  // namespace
