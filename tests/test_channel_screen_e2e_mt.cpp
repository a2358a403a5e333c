// From outside the running firmware: CH1 volts/div detents, the CH1 page's
// coupling option and CH2 switched on, seen where a user sees them, in the
// trace on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <vector>

#include "support/panel_firmware.h"
#include "support/trace_edges.h"

namespace {

// Inside the wave area, clear of the trace markers at its left edge and of
// the information bar's texts below it.
constexpr int kWaveLeft = 40;
constexpr int kWaveRight = 630;
constexpr int kWaveTop = 30;
constexpr int kWaveBottom = 440;
// The first option box of the menu strip (the CH1 page's coupling).
constexpr int kItem0Left = 660;
constexpr int kItem0Right = 800;
constexpr int kItem0Top = 40;
constexpr int kItem0Bottom = 120;
constexpr std::uint8_t kCh1TraceColour = 35;
constexpr std::uint8_t kCh2TraceColour = 250;
// CH2's key LED in the panel's LED byte.
constexpr int kLedCh2 = 0x40;

class ChannelScreen : public testsupport::PanelFirmwareTest {
protected:
    // Rows between the CH1 trace's highest and lowest pixel; none without a trace.
    std::optional<int> ch1_trace_height()
    {
        const auto r = testsupport::trace_rows(screen(), kCh1TraceColour, {kWaveLeft, kWaveRight, kWaveTop, kWaveBottom});
        if (!r) return std::nullopt;
        return r->height();
    }
    static int pixels_of(const std::vector<std::uint8_t>& s, std::uint8_t colour)
    {
        int n = 0;
        if (s.empty()) return -1;
        for (int y = kWaveTop; y < kWaveBottom; ++y)
            for (int x = kWaveLeft; x < kWaveRight; ++x) n += at(s, x, y) == colour ? 1 : 0;
        return n;
    }
    // The board's display probe: passes begun, done, done when the last
    // key's handler ended, and keys handled; -1 when it does not answer.
    struct Passes {
        long long begun = -1, done = -1, key = -1, keys = -1;
    };
    Passes passes()
    {
        Passes p;
        const std::string reply = ask("display");
        if (reply.rfind("ok ", 0) != 0) return p;
        std::istringstream in(reply.substr(3));
        in >> p.begun >> p.done >> p.key >> p.keys;
        return p;
    }
    std::vector<std::uint8_t> coupling_item()
    {
        const auto s = screen();
        std::vector<std::uint8_t> box;
        if (s.empty()) return box;
        for (int y = kItem0Top; y < kItem0Bottom; ++y)
            for (int x = kItem0Left; x < kItem0Right; ++x) box.push_back(at(s, x, y));
        return box;
    }
};

// A 0.1 V peak-to-peak square at the input is one division high at the
// factory 1 V/div with the 10X probe; one detent moves to the next range of
// the 1-2-5 sequence, so the drawn square doubles or halves, and turning back
// restores it.
TEST_F(ChannelScreen, VoltsPerDivDetentRedrawsTheTraceAtTheNewScale)
{
    ASSERT_EQ(ask("signal 1 shape=square freq=1000 amp=0.05 offset=0").rfind("ok", 0), 0U);
    // Two screens one after the other agree: a screen read while a pass copies
    // its rows can hold the start-up square's lower rows under the new one's.
    int before = 0;
    ASSERT_TRUE(eventually([&] {
        const auto a = ch1_trace_height();
        const auto b = ch1_trace_height();
        if (!a || !b || *a < 20 || *a > 120 || std::abs(*a - *b) > 2) return false;
        before = *b;
        return true;
    })) << "no CH1 square about one division high on the screen: " << ch1_trace_height().value_or(-1);

    ASSERT_EQ(ask("knob CH1_VOLT -1"), "ok");
    ASSERT_EQ(ask("wait"), "ok");
    double ratio = 0;
    EXPECT_TRUE(eventually([&] {
        const auto h = ch1_trace_height();
        if (!h) return false;
        ratio = static_cast<double>(*h) / before;
        return (ratio > 1.8 && ratio < 2.2) || (ratio > 0.4 && ratio < 0.6);
    })) << "the trace was not redrawn at the next range (height ratio " << ratio << ")";

    ASSERT_EQ(ask("knob CH1_VOLT +1"), "ok");
    ASSERT_EQ(ask("wait"), "ok");
    EXPECT_TRUE(eventually([&] {
        const auto h = ch1_trace_height();
        return h && *h > before * 0.9 && *h < before * 1.1;
    })) << "turning back did not restore the trace height";
}

// F1 on the CH1 page steps the coupling DC, AC, ground: the option box is
// redrawn with the new choice and at ground the trace is a flat line.
TEST_F(ChannelScreen, GroundCouplingFromTheChannelPageFlattensTheTrace)
{
    ASSERT_EQ(ask("signal 1 shape=square freq=1000 amp=0.05 offset=0").rfind("ok", 0), 0U);
    press("CH2");  // another page first, so CH1 opens its page
    press("CH1");
    ASSERT_TRUE(eventually([&] {
        const auto h = ch1_trace_height();
        return h && *h >= 20;
    })) << "no CH1 square on the screen";
    std::vector<std::uint8_t> dcItem;
    ASSERT_TRUE(eventually([&] {
        dcItem = coupling_item();
        return !dcItem.empty();
    }));

    press("F1");  // AC
    std::vector<std::uint8_t> acItem;
    EXPECT_TRUE(eventually([&] {
        acItem = coupling_item();
        return !acItem.empty() && acItem != dcItem;
    })) << "the coupling option was not redrawn after F1";
    press("F1");  // ground
    EXPECT_TRUE(eventually([&] {
        const auto h = ch1_trace_height();
        return h && *h <= 4;
    })) << "at ground coupling the CH1 trace is not flat";
    EXPECT_TRUE(eventually([&] { return coupling_item() != acItem; })) << "the coupling option was not redrawn for ground";

    press("F1");  // back to DC
    EXPECT_TRUE(eventually([&] {
        const auto h = ch1_trace_height();
        return h && *h >= 20;
    })) << "back at DC coupling the square is not drawn again";
}

// A key that switches CH2 on: the first display pass after its handler draws
// CH2's trace. CH1 (the trigger source) has no edges, so the auto trigger's
// frames come slower than the display's passes: a pass that drew whatever
// frame was in hand would draw none with CH2. The test watches the probe from
// the click on, and reads the screen between the first and the second pass
// after the key (the counts unchanged around the read and no pass under
// way); a try that missed that gap (the test was late) is made again.
TEST_F(ChannelScreen, TheFirstDisplayPassAfterCh2OnDrawsItsTrace)
{
    ASSERT_EQ(ask("signal 1 shape=dc offset=0").rfind("ok", 0), 0U);
    ASSERT_EQ(ask("signal 2 shape=square freq=1000 amp=0.1 offset=0").rfind("ok", 0), 0U);
    ASSERT_GE(passes().keys, 0) << "the firmware has no display probe: " << ask("display");
    // From CH2 on its page, CH2 switches off; from another page, CH2 on. Its
    // key's LED tells whether it is on: its trace may come late.
    press("CH1");
    const auto lit = leds();
    ASSERT_FALSE(lit.empty()) << "no key LEDs";
    if ((lit.back() & kLedCh2) != 0) {
        press("CH2");
        press("CH2");
        press("CH1");
    }
    std::vector<int> seen;  // CH2 pixels after the first pass, one per caught try
    for (int attempt = 0; attempt < 12 && seen.size() < 3; ++attempt) {
        ASSERT_TRUE(eventually([&] { return pixels_of(screen(), kCh2TraceColour) == 0; }))
            << "CH2 stays on the screen after it was switched off: " << pixels_of(screen(), kCh2TraceColour) << " pixels";
        const long long keysBefore = passes().keys;
        ASSERT_EQ(ask("key CH2 click"), "ok");  // on, and its page
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        long long key = -1;
        while (std::chrono::steady_clock::now() < limit) {
            const Passes a = passes();
            if (a.keys <= keysBefore) continue;
            if (key < 0) key = a.key;
            if (a.done > key + 1) break;  // missed: the second pass has begun
            if (a.begun != key + 1 || a.done != key + 1) continue;
            const auto s = screen();
            const Passes b = passes();
            if (b.begun == key + 1 && b.done == key + 1) {
                seen.push_back(pixels_of(s, kCh2TraceColour));
                break;
            }
        }
        ASSERT_GE(key, 0) << "the CH2 key was not handled: " << ask("display");
        ASSERT_EQ(ask("wait"), "ok");
        press("CH2");  // off again (on its page)
        press("CH1");
    }
    ASSERT_FALSE(seen.empty()) << "no try caught the screen between the first and second pass after the key";
    for (int n : seen)
        EXPECT_GT(n, 300) << "CH2 pixels after the first pass after the key, over the tries caught: "
                          << ::testing::PrintToString(seen);
}

}  // namespace
