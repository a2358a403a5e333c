// From outside the running firmware, through the panel only: the 1 kHz square
// on CH1, the cursors placed on it with the multi-purpose knob and their
// readouts read off the screen; every measurement kind placed in a slot from
// the measure pages and its name read off the view page.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "disp/disp_string.h"
#include "disp/physical_param.h"
#include "support/built_languages.h"
#include "support/panel_firmware.h"
#include "support/readout_texts.h"
#include "support/screen_text.h"

namespace {

using testsupport::Region;
constexpr Region kMenuStrip{640, 0, 800, 449};
const AreaFont kMenuFont{2, 6};
constexpr std::uint8_t kCh1TraceColour = 35;
// The single window: screen columns 16..655; a sample of value v lies on
// buffer rows 2 (110 - v) - 1 and 2 (110 - v), and the window's buffer rows
// from 10 on are copied to the screen from row 28.
constexpr int kWaveLeft = 16, kWaveRight = 656, kWaveTop = 30, kWaveBottom = 446;
constexpr int kRowOfZero = 28 - 10 - 1 + 2 * 110;
constexpr int kCentreColumn = 15 + 320;
constexpr auto kScreenWait = std::chrono::seconds(120);

// Either row of a sample's pair gives its value.
int value_of_row(int row)
{
    const int twice = kRowOfZero - row + 1;
    return twice >= 0 ? twice / 2 : -((-twice + 1) / 2);
}

std::string time_text(std::int64_t ps)
{
    return testsupport::readout_text({UNIT_TIME, 4, 0, 4, ps});
}

std::string volts_text(std::int64_t uv)
{
    return testsupport::readout_text({UNIT_VOLTAGE, 2, 0, 3, uv});
}

class KnobScreen : public testsupport::PanelFirmwareTest {
protected:
    // The instrument's language files, so the pages show their texts.
    static void SetUpTestSuite()
    {
        start_firmware([](const testsupport::TempRoot& root) { testsupport::built_languages_up(root); });
        Init_Fonts();
    }
    void SetUp() override
    {
        PanelFirmwareTest::SetUp();
        ASSERT_EQ(ask("signal 1 shape=square freq=1000 amp=0.1 offset=0 duty=0.5 noise=0").rfind("ok", 0), 0u);
    }

    // In turns of at most 40 detents, each played well within the wait's
    // limit.
    void turn(int detents)
    {
        while (detents != 0) {
            const int n = std::clamp(detents, -40, 40);
            ASSERT_EQ(ask(std::string("knob MULTI ") + (n > 0 ? "+" : "") + std::to_string(n)), "ok");
            ASSERT_EQ(ask("wait 60000"), "ok");
            detents -= n;
        }
    }
    // The readout boxes of the cursor item: the first cursor's and the second's.
    static constexpr Region kFirstBox{696, 282, 792, 312};
    static constexpr Region kSecondBox{696, 330, 792, 360};
    // Which of the candidate texts the box shows (its index), or -1.
    int shown_in(const Region& box, const std::vector<std::string>& candidates)
    {
        int found = -1;
        eventually(
            [&] {
                const auto fb = screen();
                if (fb.empty()) return false;
                for (std::size_t i = 0; i < candidates.size(); ++i)
                    if (testsupport::text_in_region(fb, kScreenWidth, testsupport::render_text(candidates[i], kMenuFont), box)) {
                        found = static_cast<int>(i);
                        return true;
                    }
                return false;
            },
            std::chrono::seconds(30));
        return found;
    }
    // Turns the knob from where the box's readout puts the cursor to the
    // target, one position a detent. `step` is what one right detent adds to
    // the position.
    void settle(const Region& box, const std::vector<std::string>& texts, int lowest, int target, int step)
    {
        const int from = shown_in(box, texts);
        ASSERT_GE(from, 0) << "the cursor readout is not on the screen";
        turn((target - lowest - from) * step);
        const auto glyphs = testsupport::render_text(texts[static_cast<std::size_t>(target - lowest)], kMenuFont);
        if (eventually([&] {
                const auto fb = screen();
                return !fb.empty() && testsupport::text_in_region(fb, kScreenWidth, glyphs, box);
            }))
            return;
        const int now = shown_in(box, texts);
        ADD_FAILURE() << "the cursor went from " << lowest + from << " to "
                      << (now < 0 ? std::string("no readout") : std::to_string(lowest + now)) << ", not " << target;
    }
    bool shown(const std::vector<std::string>& texts)
    {
        std::vector<testsupport::Glyphs> glyphs;
        for (const std::string& t : texts) glyphs.push_back(testsupport::render_text(t, kMenuFont));
        return eventually(
            [&] {
                const auto fb = screen();
                if (fb.empty()) return false;
                return std::all_of(glyphs.begin(), glyphs.end(), [&](const testsupport::Glyphs& g) {
                    return testsupport::text_in_region(fb, kScreenWidth, g, kMenuStrip);
                });
            },
            kScreenWait);
    }
    // The rows of the square's two levels: the rows with the most trace ink
    // above and below the trace's middle.
    static bool square_levels(const std::vector<std::uint8_t>& s, int& high, int& low)
    {
        std::vector<int> ink(kWaveBottom, 0);
        for (int y = kWaveTop; y < kWaveBottom; ++y)
            for (int x = kWaveLeft; x < kWaveRight; ++x) ink[static_cast<std::size_t>(y)] += at(s, x, y) == kCh1TraceColour;
        const auto busiest = [&](int from, int to) {
            int best = from;
            for (int y = from; y < to; ++y)
                if (ink[static_cast<std::size_t>(y)] > ink[static_cast<std::size_t>(best)]) best = y;
            return ink[static_cast<std::size_t>(best)] > 100 ? best : -1;
        };
        high = busiest(kWaveTop, kRowOfZero);
        low = busiest(kRowOfZero + 2, kWaveBottom);
        return high > 0 && low > 0;
    }
    // Rising edges of the square: columns where the trace runs from the low
    // level (left of it) to the high level (right of it).
    static std::vector<int> rising_edges(const std::vector<std::uint8_t>& s, int high, int low)
    {
        auto level_at = [&](int x, int row) { return at(s, x, row) == kCh1TraceColour || at(s, x, row + 1) == kCh1TraceColour; };
        std::vector<int> edges;
        int last = -10;
        for (int x = kWaveLeft + 3; x < kWaveRight - 3; ++x) {
            int run = 0;
            for (int y = high + 2; y < low; ++y) run += at(s, x, y) == kCh1TraceColour;
            if (run < (low - high) / 2) continue;
            if (x - last > 2 && level_at(x - 3, low) && level_at(x + 3, high)) edges.push_back(x);
            last = x;
        }
        return edges;
    }
};

// The voltage cursors moved onto the square's two levels read those levels
// and their difference: 0.1 V peak at the input is 1 V with the factory 10x
// probe, 25 points at 1 V/div; one display point is 40 mV. Then the time
// cursors moved onto two neighbouring rising edges read the period and its
// reciprocal.
TEST_F(KnobScreen, CursorsOnTheSquareReadItsLevelsAndPeriod)
{
    int high = -1, low = -1;
    std::vector<int> edges;
    ASSERT_TRUE(eventually(
        [&] {
            const auto s = screen();
            if (s.empty() || !square_levels(s, high, low)) return false;
            edges = rising_edges(s, high, low);
            return edges.size() >= 2;
        },
        kScreenWait))
        << "no square with two rising edges on the screen";
    const int vHigh = value_of_row(high), vLow = value_of_row(low);
    std::cout << "square levels at " << vHigh << " and " << vLow << " points\n";

    press("CURSOR");
    press("F1");  // time cursors
    press("F1");  // voltage cursors, the first one on the knob
    // A right detent raises a voltage cursor one point (40 mV).
    std::vector<std::string> volts;
    for (int y = -104; y <= 104; ++y) volts.push_back(volts_text(y * 40000));
    settle(kFirstBox, volts, -104, vHigh, 1);
    press("F4");  // the second cursor
    settle(kSecondBox, volts, -104, vLow, 1);
    EXPECT_TRUE(shown({volts_text(vHigh * 40000), volts_text(vLow * 40000), volts_text((vHigh - vLow) * 40000)}))
        << "V1 " << volts_text(vHigh * 40000) << ", V2 " << volts_text(vLow * 40000) << " and dV not on the screen";
    // Within one display point of the signal's own levels.
    EXPECT_LE(std::abs(vHigh * 40000 - 1000000), 40000);
    EXPECT_LE(std::abs(vLow * 40000 + 1000000), 40000);
    EXPECT_LE(std::abs((vHigh - vLow) * 40000 - 2000000), 40000);

    // The pair of rising edges nearest the middle of the window.
    std::size_t first = 0;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i)
        if (std::abs(edges[i] - kCentreColumn) < std::abs(edges[first] - kCentreColumn)) first = i;
    const int e1 = edges[first], e2 = edges[first + 1];
    std::cout << "rising edges at columns " << e1 << " and " << e2 << "\n";
    press("F1");  // tracking
    press("F1");  // off
    press("F1");  // time cursors; the knob still moves the second one
    press("F4");  // both
    press("F4");  // the first
    // Cursor positions are thousandths of a column from the middle,
    // positive to the left; a right detent moves a cursor one column right,
    // and the readout is the time of that position at 200 us/div (5 us a
    // column).
    std::vector<std::string> times;
    for (int k = -320; k <= 320; ++k) times.push_back(time_text(static_cast<std::int64_t>(k) * 5'000'000));
    settle(kFirstBox, times, -320, kCentreColumn - e1, -1);
    press("F4");
    settle(kSecondBox, times, -320, kCentreColumn - e2, -1);
    const bool period = shown({"1.000ms", "1.00KHz"});
    EXPECT_TRUE(period) << "dt 1.000ms and 1/dt 1.00KHz not on the screen";
    if (!period) {
        const auto fb = screen();
        if (const char* dump = std::getenv("KNOB_FB_DUMP")) {
            std::ofstream(dump, std::ios::binary).write(reinterpret_cast<const char*>(fb.data()), static_cast<std::streamsize>(fb.size()));
        }
        for (std::int64_t ps = -5'000'000'000; ps <= 5'000'000'000; ps += 5'000'000)
            if (testsupport::text_in_region(fb, kScreenWidth, testsupport::render_text(time_text(ps), kMenuFont), kMenuStrip))
                std::cout << "on the screen: " << time_text(ps) << "\n";
        for (std::int64_t mhz = 900'000; mhz <= 1'100'000; mhz += 1'000) {
            const std::string text = testsupport::readout_text({UNIT_FREQUENCY, 1, 0, 3, mhz});
            if (testsupport::text_in_region(fb, kScreenWidth, testsupport::render_text(text, kMenuFont), kMenuStrip))
                std::cout << "on the screen: " << text << "\n";
        }
        for (const char* t : {"1/dt", "dt", "?"})
            if (testsupport::text_in_region(fb, kScreenWidth, testsupport::render_text(t, kMenuFont), kMenuStrip))
                std::cout << "on the screen: " << t << "\n";
    }
}

// Every measurement kind, placed in a slot with the knob on the set page,
// shows its name in that slot on the view page.
TEST_F(KnobScreen, EveryMeasurementKindShowsItsNameInItsSlot)
{
    static const std::array<const char*, 33> kNames = {
        "Off",       "Frequency", "Period",    "Mean",     "Pk-Pk",     "RMS",      "Min",       "Max",
        "Rise Time", "Fall Time", "+Width",    "-Width",   "+Duty",     "-Duty",    "Base",      "Top",
        "Middle",    "Amplitude", "Cyc Mean",  "Cyc RMS",  "ROVShoot",  "FOVShoot", "RPREShoot", "FPREShoot",
        "BWidth",    "FRR",       "FRF",       "FFR",      "FFF",       "LRR",      "LRF",       "LFR",
        "LFF"};
    press("MEASURE");
    turn(1);  // the knob moves the selection from the factory slot 1 to slot 2 (Mean)
    const Region slot{656, 28 + 2 * 52, 800, 28 + 3 * 52};
    // The kind the slot shows: the longest name found first, so "Cyc Mean" is
    // not taken for "Mean".
    std::vector<std::size_t> byLength;
    for (std::size_t k = 1; k < kNames.size(); ++k) byLength.push_back(k);
    std::stable_sort(byLength.begin(), byLength.end(),
                     [](std::size_t a, std::size_t b) { return std::strlen(kNames[a]) > std::strlen(kNames[b]); });
    std::vector<testsupport::Glyphs> glyphs;
    for (const char* n : kNames) glyphs.push_back(testsupport::render_text(n, kMenuFont));
    auto shown_kind = [&]() -> int {
        const auto s = screen();
        for (std::size_t k : byLength)
            if (testsupport::text_in_region(s, kScreenWidth, glyphs[k], slot)) return static_cast<int>(k);
        return -1;
    };
    // One detent a step goes to the next kind: once round, from Mean back to
    // it. An empty slot (Off) shows no kind; the step after it starts there.
    constexpr int kMean = 3;
    for (int step = 1; step <= 33; ++step) {
        press("MULTI_PUSH");  // the set page
        turn(1);              // the next kind
        press("F6");          // back to the view
        const int expected = (kMean + step) % 33;
        if (expected == 0) continue;
        int now = -1;
        ASSERT_TRUE(eventually([&] { return (now = shown_kind()) == expected; }))
            << "after " << step << " detents the slot shows " << (now < 0 ? "no kind" : kNames[static_cast<std::size_t>(now)])
            << ", not " << kNames[static_cast<std::size_t>(expected)];
    }
}

}  // namespace
