// From outside the running firmware: what a recall from a file puts on the
// screen. A CSV file recalled at another time base is drawn at the file's
// time base over the whole wave area; a waveform file's recall redraws the
// information bar with the recalled volts/div.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "disp/disp_string.h"
#include "support/panel_firmware.h"
#include "support/trace_edges.h"
#include "support/screen_text.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kCh1TraceColour = 35;
constexpr AreaFont kBarFont{2, 6};
constexpr testsupport::Region kWindowTbCell{521, 0, 656, 28};
constexpr int kTraceTop = 30, kTraceBottom = 446;
constexpr int kWaveLeft = 16, kWaveRight = 655;
// Inside the scale button of the information bar's CH1 cell.
constexpr testsupport::Region kCh1Scale{15 + 72, 453, 15 + 154, 476};

class RecallScreen : public testsupport::PanelFirmwareTest {
protected:
    static bool seen(const std::function<bool()>& done) { return eventually(done, std::chrono::seconds(60)); }
    // Columns where the CH1 trace runs vertically (an edge of the square).
    static std::vector<int> edge_columns(const std::vector<std::uint8_t>& s)
    {
        return testsupport::trace_edge_columns(s, kCh1TraceColour, {kWaveLeft, kWaveRight, kTraceTop, kTraceBottom});
    }
    // The spacing of evenly spaced edges (within 3 columns), -1 otherwise.
    static int half_period(const std::vector<int>& edges) { return testsupport::trace_half_period(edges, 3); }
    static std::string describe(const std::vector<int>& edges)
    {
        std::string out;
        for (const int e : edges) out += std::to_string(e) + " ";
        return out.empty() ? "none" : out;
    }
    bool text_shown(const std::string& text, const testsupport::Region& region)
    {
        const auto s = screen();
        return !s.empty() && testsupport::text_in_region(s, kScreenWidth, testsupport::render_text(text, kBarFont), region);
    }
};

// The 1 kHz square at the factory 200 us/div has its edges 100 columns apart.
// Exported there, the time base turned to 40 us/div and the file recalled,
// the recalled trace has its edges 100 columns apart again across the whole
// wave area, and the window time base reads 200 us.
TEST_F(RecallScreen, CsvRecalledAtAnotherTimeBaseIsDrawnAtTheFilesTimeBase)
{
    Init_Fonts();
    ASSERT_EQ(ask("signal 1 shape=square freq=1000 amp=0.1 offset=0").rfind("ok", 0), 0U);
    std::vector<int> edges;
    ASSERT_TRUE(seen([&] { return std::abs(half_period(edges = edge_columns(screen())) - 100) <= 3; }))
        << "live square at 200 us/div, edges " << describe(edges);
    std::vector<std::string> files;
    ASSERT_NO_FATAL_FAILURE(save_csv_on_disk(files));
    press("F6");  // the list closed: it holds the knobs
    ASSERT_EQ(ask("knob TIMEBASE +2 40"), "ok");  // 200 -> 80 -> 40 us/div
    ASSERT_EQ(ask("wait"), "ok");
    ASSERT_TRUE(seen([&] { return text_shown("40.0us", kWindowTbCell); })) << "the time base did not reach 40 us/div";
    press("F3");  // the CSV page and its list again
    press("F3");  // recall the file in focus
    EXPECT_TRUE(seen([&] { return text_shown("200us", kWindowTbCell); })) << "the window time base is not the file's";
    EXPECT_TRUE(seen([&] {
        edges = edge_columns(screen());
        return std::abs(half_period(edges) - 100) <= 3 && edges.size() >= 5;
    })) << "recalled edges " << describe(edges);
    press("F6");
    ASSERT_EQ(ask("media usb out").rfind("ok", 0), 0U);
    press("RUN_STOP");
}

// A waveform file saved at one CH1 volts/div and recalled at another: the
// information bar's CH1 scale reads the recalled one again.
TEST_F(RecallScreen, WaveformFileRecallRedrawsTheInformationBar)
{
    std::vector<std::uint8_t> saved;
    ASSERT_TRUE(eventually([&] { return !(saved = screen_pixels(kCh1Scale)).empty(); }));
    open_waveform_file_operations();
    // Two reads that agree: the page keys' drawing may still be going on.
    ASSERT_TRUE(eventually([&] {
        saved = screen_pixels(kCh1Scale);
        return !saved.empty() && screen_pixels(kCh1Scale) == saved;
    }));
    press("F1");  // save
    ASSERT_TRUE(eventually([&] { return s_root->exists("/param/sav/wave_sav/0.zvt"); })) << "no waveform file";
    ASSERT_EQ(ask("knob CH1_VOLT +1"), "ok");
    ASSERT_EQ(ask("wait"), "ok");
    ASSERT_TRUE(eventually([&] { return screen_pixels(kCh1Scale) != saved; })) << "the detent did not change the scale cell";
    press("F2");  // recall
    EXPECT_TRUE(eventually([&] { return screen_pixels(kCh1Scale) == saved; })) << "the CH1 scale cell still shows the detent's scale";
    press("RUN_STOP");
}

}  // namespace
