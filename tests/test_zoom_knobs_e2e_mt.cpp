// From outside the running firmware, through the panel only: with the zoom
// window of the dual view selected, the time/div knob steps the zoom time base
// and the horizontal knob moves the zoom frame. Neither is a PC setting, so the
// screen is what shows them; the zoom limit is told only for the turn it stops.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "disp/disp_string.h"
#include "support/built_languages.h"
#include "support/panel_firmware.h"
#include "support/screen_text.h"

namespace {

using testsupport::Region;
constexpr AreaFont kFont{2, 6};
// The zoom bar's time base, the trigger-time box, the zoom window's trace rows
// above the message box, and the message box.
constexpr Region kZoomTbCell{15, 169, 175, 198};
constexpr Region kTrigTimeCell{515, 0, 651, 28};
constexpr Region kZoomTrace{16, 200, 656, 410};
constexpr Region kMessageCell{16, 410, 656, 449};
constexpr const char* kZoomLimit = "Zoom time base at its limit";

class ZoomKnobs : public testsupport::PanelFirmwareTest {
protected:
    // A model with the dual view, its messages in English.
    static void SetUpTestSuite()
    {
        start_firmware([](const testsupport::TempRoot& root) {
            root.write_file("/kvx4813r", "");
            testsupport::built_languages_up(root, {"English.lan"});
        });
        Init_Fonts();  // our renderer draws the texts looked for
    }
    void SetUp() override
    {
        PanelFirmwareTest::SetUp();
        ASSERT_EQ(ask("signal 1 shape=square freq=1000 amp=0.1 offset=0").rfind("ok", 0), 0U);
    }
    // Under ThreadSanitizer the firmware runs about ten times slower.
    static bool seen(const std::function<bool()>& done) { return eventually(done, std::chrono::seconds(60)); }
    static bool shown(const std::string& text, const Region& region)
    {
        const auto s = screen();
        return !s.empty() && testsupport::text_in_region(s, kScreenWidth, testsupport::render_text(text, kFont), region);
    }
    // The factory setup in the dual view (main 200 us, zoom 80 us), the zoom window selected.
    void zoom_selected()
    {
        press("DEFAULT");
        press("F7");
        ASSERT_TRUE(seen([] { return shown("80.0us", kZoomTbCell); })) << "no dual view";
        press("TIMEBASE_PUSH");
    }
};

TEST_F(ZoomKnobs, ZoomTimeBaseTellsItsLimitOnlyForTheTurnItStops)
{
    zoom_selected();
    turn("TIMEBASE", 1);  // away from the main time base
    ASSERT_TRUE(seen([] { return shown("40.0us", kZoomTbCell); })) << "the zoom time base did not step";
    // The handler drew its message box before the zoom bar.
    EXPECT_FALSE(shown(kZoomLimit, kMessageCell)) << "a limit told for a turn that stepped";
    turn("TIMEBASE", -1);
    ASSERT_TRUE(seen([] { return shown("80.0us", kZoomTbCell); }));
    EXPECT_FALSE(shown(kZoomLimit, kMessageCell)) << "a limit told for a turn that stepped";
    turn("TIMEBASE", -1);  // one step from the main time base: the limit
    EXPECT_TRUE(seen([] { return shown(kZoomLimit, kMessageCell); })) << "the limit the turn met is not told";
    EXPECT_TRUE(shown("80.0us", kZoomTbCell)) << "the zoom passed its limit";
}

// Stopped, so the held frame stands still: a detent moves the zoom window
// over the record and the opposite detent brings the same picture back; the
// trigger position stays.
TEST_F(ZoomKnobs, HorizontalKnobMovesTheZoomFrameNotTheTrigger)
{
    zoom_selected();
    press("RUN_STOP");
    fifo_reads_once(Lamps::Stopped);
    // The held frame drawn whole: two looks apart agree.
    std::vector<std::uint8_t> before;
    ASSERT_TRUE(seen([&] {
        const auto a = screen_pixels(kZoomTrace);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        before = screen_pixels(kZoomTrace);
        return !before.empty() && a == before;
    })) << "the stopped zoom window never stood still";
    const auto trigTime = screen_pixels(kTrigTimeCell);
    turn("HORIZ_POS", 1);
    EXPECT_TRUE(seen([&] { return screen_pixels(kZoomTrace) != before; })) << "the zoom window did not move";
    EXPECT_EQ(screen_pixels(kTrigTimeCell), trigTime) << "the trigger position moved";
    turn("HORIZ_POS", -1);
    EXPECT_TRUE(seen([&] { return screen_pixels(kZoomTrace) == before; })) << "the zoom window did not come back";
    press("RUN_STOP");
}

}  // namespace
