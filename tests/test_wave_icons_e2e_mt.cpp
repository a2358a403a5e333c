// From outside the running firmware, through the panel only: the trigger-level
// arrow stands at the level's row and follows the knob, the trigger line shows
// for 5 seconds after a level change, the trigger-time pointer stands over the
// trigger column, the time cursors' lines stand at their columns, and the
// screen comes back pixel for pixel when each goes; in the dual view and on a
// panel mounted upside down as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/sim_eeprom_image.h"
#include "support/built_icons.h"
#include "support/panel_firmware.h"

namespace {

using Screen = std::vector<std::uint8_t>;
constexpr int kWidth = 800;
constexpr int kHeight = 480;
// Under ThreadSanitizer the firmware runs about ten times slower.
constexpr auto kScreenWait = std::chrono::seconds(120);

using Icon = testsupport::BuiltIcon;
using testsupport::read_built_icon;

// Where a working-buffer pixel of a window lands on the screen: each window's
// origin, turned round on a panel mounted upside down.
struct Place {
    int originX, originY, firstRow;
};
constexpr Place kSingle{15, 28, 10};
constexpr Place kWinB{15, 198, 10};
constexpr Place kWinA{15, 44, 11};

struct Mapper {
    bool rotated = false;
    int sx(const Place& p, int c) const { return rotated ? kWidth - 1 - p.originX - c : p.originX + c; }
    int sy(const Place& p, int r) const
    {
        const int y = p.originY + r - p.firstRow;
        return rotated ? kHeight - 1 - y : y;
    }
};

std::uint8_t px(const Screen& s, int x, int y) { return s[static_cast<std::size_t>(y * kWidth + x)]; }

// The icon drawn with its top-left buffer pixel at (c, r) of the window.
bool icon_at(const Screen& s, const Mapper& m, const Place& p, const Icon& icon, int c, int r)
{
    for (int y = 0; y < icon.height; ++y)
        for (int x = 0; x < icon.width; ++x) {
            const std::uint8_t v = icon.pixels[static_cast<std::size_t>(y * icon.width + x)];
            if (v == 255) continue;
            if (px(s, m.sx(p, c + x), m.sy(p, r + y)) != v) return false;
        }
    return true;
}

// The dashed trigger line of the window's buffer row: pixels 0..7 and 12 of
// every 17 in colour 30, the gaps black.
bool trig_line_at(const Screen& s, const Mapper& m, const Place& p, int row, int xlen)
{
    for (int c = 0; c < xlen - 20; ++c) {
        const int phase = c % 17;
        const std::uint8_t want = (phase <= 7 || phase == 12) ? 30 : 0;
        if (px(s, m.sx(p, c), m.sy(p, row)) != want) return false;
    }
    return true;
}

// A dashed cursor column of colour 135 at buffer column c: rows 0..9 of every 18.
bool cursor_column_at(const Screen& s, const Mapper& m, const Place& p, int c, int top, int rows)
{
    for (int r = 0; r < rows; ++r) {
        const bool dash = r % 18 <= 9;
        if (dash != (px(s, m.sx(p, c), m.sy(p, top + r)) == 135)) return false;
    }
    return true;
}

// Where two screens differ inside a window's buffer rows: the count of pixels
// and the box around them ("" when none does).
std::string differences(const Screen& a, const Screen& b, const Mapper& m, const Place& p, int firstRow, int lastRow,
                        int xlen)
{
    int n = 0, c0 = 1 << 20, c1 = -1, r0 = 1 << 20, r1 = -1;
    for (int r = firstRow; r <= lastRow; ++r)
        for (int c = 0; c < xlen; ++c) {
            if (px(a, m.sx(p, c), m.sy(p, r)) == px(b, m.sx(p, c), m.sy(p, r))) continue;
            ++n;
            c0 = std::min(c0, c), c1 = std::max(c1, c), r0 = std::min(r0, r), r1 = std::max(r1, r);
        }
    if (n == 0) return "";
    return std::to_string(n) + " pixels differ in columns " + std::to_string(c0) + ".." + std::to_string(c1) +
           ", rows " + std::to_string(r0) + ".." + std::to_string(r1);
}

// With ICON_FB_DUMP=<folder> a failing check leaves its screen there (see fb2png --fb).
void dump(const Screen& s, const std::string& name)
{
    const char* dir = std::getenv("ICON_FB_DUMP");
    if (dir == nullptr || s.empty()) return;
    std::ofstream(std::string(dir) + "/" + name + ".raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size()));
}

class IconScreen : public testsupport::PanelFirmwareTest {
protected:
    static void start(bool rotated)
    {
        start_firmware([rotated](const testsupport::TempRoot& root) {
            ASSERT_NO_FATAL_FAILURE(testsupport::built_icons_up(root));
            root.write_file("/kvx4813r", "");  // a model with the dual window
            if (rotated) {
                host::SimEepromIdentity id;
                id.serial = "QB0815";
                ASSERT_TRUE(host::sim_eeprom_set_item(id, "lcd", "1"));
                const std::vector<std::uint8_t> image = host::sim_eeprom_image(id);
                std::filesystem::create_directories(root.host("/sim"));
                std::ofstream(root.host("/sim/eeprom.bin"), std::ios::binary)
                    .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
            }
        });
    }
    static void SetUpTestSuite() { start(false); }

    void SetUp() override
    {
        PanelFirmwareTest::SetUp();
        // A steady level: every frame draws the same pixels.
        ASSERT_EQ(ask("signal 1 shape=dc offset=0 amp=0 noise=0").rfind("ok", 0), 0u);
        arrow1 = read_built_icon("CH1_VertTrg.ico");
        ASSERT_GT(arrow1.width, 0);
    }

    // One detent one point: the panel plays each detent once the key scan
    // has read the one before, so the knob is not accelerated.
    void turn(const std::string& knob, int detents)
    {
        ASSERT_EQ(ask("knob " + knob + " " + (detents > 0 ? "+" : "") + std::to_string(detents)), "ok");
        ASSERT_EQ(ask("wait 60000"), "ok");
    }
    // A screen that stayed the same for 6 s: every 5-second overlay and
    // message of an earlier step is gone.
    Screen steady()
    {
        Screen held;
        auto since = std::chrono::steady_clock::now();
        eventually(
            [&] {
                Screen s = screen();
                if (s.empty()) return false;
                const auto now = std::chrono::steady_clock::now();
                if (s != held) {
                    held = std::move(s);
                    since = now;
                    return false;
                }
                return now - since >= std::chrono::seconds(6);
            },
            kScreenWait);
        return held;
    }
    // Waits until the screen satisfies the check; the screen it did.
    std::optional<Screen> until(const std::function<bool(const Screen&)>& check,
                                std::chrono::milliseconds limit = kScreenWait)
    {
        Screen hit;
        if (!eventually(
                [&] {
                    Screen s = screen();
                    if (s.empty() || !check(s)) return false;
                    hit = std::move(s);
                    return true;
                },
                limit))
            return std::nullopt;
        return hit;
    }

    Mapper map{};
    Icon arrow1;
    static constexpr int kXLen = 641;  // the menu is shown
    // The single window's arrow: at the right edge, its middle on the level's row.
    static int arrow_top(int level, int height) { return (110 - level) * 2 - (height >> 1); }

    void arrow_follows_the_level_and_the_line_shows_for_5s();
};

// The level whose arrow the single window shows at its right edge, if any.
std::optional<int> arrow_level(const Screen& s, const Mapper& m, const Icon& arrow, int xlen)
{
    for (int v = -100; v <= 100; ++v)
        if (icon_at(s, m, kSingle, arrow, xlen - arrow.width, (110 - v) * 2 - (arrow.height >> 1))) return v;
    return std::nullopt;
}

void IconScreen::arrow_follows_the_level_and_the_line_shows_for_5s()
{
    const int x = kXLen - arrow1.width;
    // At start the level is 0: the arrow's middle on the window's middle row.
    ASSERT_TRUE(until([&](const Screen& s) { return icon_at(s, map, kSingle, arrow1, x, arrow_top(0, arrow1.height)); }))
        << "no CH1 trigger arrow at the middle row";
    const Screen before = steady();
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(trig_line_at(before, map, kSingle, 220, kXLen)) << "no trigger line before the level changes";

    // Twelve points up: the arrow there and the dashed line on its row.
    turn("TRIG_LEVEL", 12);
    std::optional<int> level;
    const auto moved = until([&](const Screen& s) {
        level = arrow_level(s, map, arrow1, kXLen);
        return level == 12 && trig_line_at(s, map, kSingle, (110 - 12) * 2, kXLen);
    });
    if (!moved) dump(screen(), "level");
    ASSERT_TRUE(moved) << "no arrow at level 12 with the dashed line on its row; the arrow is at "
                       << (level ? std::to_string(*level) : std::string("no level"));
    const auto shownAt = std::chrono::steady_clock::now();
    EXPECT_FALSE(icon_at(*moved, map, kSingle, arrow1, x, arrow_top(0, arrow1.height))) << "the old arrow is gone";
    // The line goes 5 s after the last change, and only then.
    const auto gone = until(
        [&](const Screen& s) {
            const auto v = arrow_level(s, map, arrow1, kXLen);
            return v && !trig_line_at(s, map, kSingle, (110 - *v) * 2, kXLen);
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(gone) << "the trigger line never went";
    EXPECT_GE(std::chrono::steady_clock::now() - shownAt, std::chrono::seconds(4));

    // Back to level 0: the turn shows the line again, and once it went the
    // settled screen is the picture from before.
    turn("TRIG_LEVEL", -12);
    ASSERT_TRUE(until([&](const Screen& s) { return (level = arrow_level(s, map, arrow1, kXLen)) == 0; }))
        << "the level did not come back to 0; the arrow is at " << (level ? std::to_string(*level) : std::string("no level"));
    ASSERT_TRUE(until([&](const Screen& s) { return !trig_line_at(s, map, kSingle, 220, kXLen); }, std::chrono::seconds(60)))
        << "the trigger line at level 0 never went";
    const Screen after = steady();
    ASSERT_EQ(arrow_level(after, map, arrow1, kXLen), std::optional<int>(0)) << "the settled arrow is not at 0";
    EXPECT_EQ(differences(after, before, map, kSingle, 10, 430, kXLen), "")
        << "the wave area is not back to the picture before the level change";
    if (!differences(after, before, map, kSingle, 10, 430, kXLen).empty()) {
        dump(before, "before");
        dump(after, "after");
    }
}

TEST_F(IconScreen, TriggerArrowFollowsTheLevelAndTheLineShowsForFiveSeconds)
{
    arrow_follows_the_level_and_the_line_shows_for_5s();
}

// The pointer hangs over the trigger column: the middle column at the factory
// position; the horizontal knob moves it, the knob's push brings it back.
TEST_F(IconScreen, TriggerTimePointerStandsOverTheTriggerColumn)
{
    const Icon pointer = read_built_icon("SmoothBlockShow.ico");
    const Icon plate = read_built_icon("SmoothBlock.ico");
    ASSERT_GT(pointer.width, 0);
    const int c = 320 - (pointer.width >> 1);
    const int y = plate.height + 10;
    ASSERT_TRUE(until([&](const Screen& s) { return icon_at(s, map, kSingle, pointer, c, y); }))
        << "no trigger-time pointer over column 320";
    const Screen before = steady();
    turn("HORIZ_POS", 3);
    int at = -1;
    const auto moved = until([&](const Screen& s) {
        at = -1;
        for (int x = 0; x + pointer.width <= kXLen && at < 0; ++x)
            if (icon_at(s, map, kSingle, pointer, x, y)) at = x;
        return at >= 0 && at != c;
    });
    EXPECT_TRUE(moved) << "the pointer did not move along its row";
    press("HORIZ_POS_PUSH");  // the trigger back to the middle
    ASSERT_TRUE(until([&](const Screen& s) { return icon_at(s, map, kSingle, pointer, c, y); }));
    const Screen after = steady();
    // The plate reads the same time again and the pointer's other place is clean.
    EXPECT_EQ(differences(after, before, map, kSingle, 10, 60, kXLen), "");
}

TEST_F(IconScreen, TimeCursorLinesStandAtTheirColumnsAndGoWithoutTrace)
{
    const Icon mark = read_built_icon("HoriS.ico");
    ASSERT_TRUE(until([&](const Screen& s) { return !trig_line_at(s, map, kSingle, 220, kXLen); }));
    const Screen before = steady();
    press("CURSOR");
    press("F1");  // time cursors
    // Factory positions 75 columns either side of the middle, each line under its mark.
    const int top = 11 + mark.height;
    const auto on = until([&](const Screen& s) {
        return cursor_column_at(s, map, kSingle, 320 - 75, top, 200) && cursor_column_at(s, map, kSingle, 320 + 75, top, 200);
    });
    ASSERT_TRUE(on) << "no dashed time-cursor lines at columns 245 and 395";
    EXPECT_TRUE(icon_at(*on, map, kSingle, mark, 245 - (mark.width >> 1), 11)) << "the first cursor's mark";
    press("F1");  // voltage cursors
    press("F1");  // tracking
    press("F1");  // off
    ASSERT_TRUE(until([&](const Screen& s) { return !cursor_column_at(s, map, kSingle, 245, top, 200); }));
    const Screen after = steady();
    EXPECT_EQ(differences(after, before, map, kSingle, 10, 430, kXLen), "") << "the cursors left pixels behind";
}

TEST_F(IconScreen, DualViewDrawsTheArrowInBothWindows)
{
    const int x = kXLen - arrow1.width;
    // The level now, from the single window's arrow (an earlier test may have set it to 50 %).
    int level = 1000;
    ASSERT_TRUE(until([&](const Screen& s) {
        for (int v = -100; v <= 100; ++v)
            if (icon_at(s, map, kSingle, arrow1, x, arrow_top(v, arrow1.height))) return level = v, true;
        return false;
    })) << "no trigger arrow in the single window";
    // The windows' outline is drawn over the last column.
    for (int y = 0; y < arrow1.height; ++y) arrow1.pixels[static_cast<std::size_t>(y * arrow1.width + arrow1.width - 1)] = 255;
    press("HORIZ");
    press("F1");  // the dual view
    // Window A at half scale around row 145 / 2, window B at unit scale around row 135.
    const auto top_a = [&](int v) { return ((145 - v) >> 1) - (arrow1.height >> 1); };
    const auto top_b = [&](int v) { return 135 - v - (arrow1.height >> 1); };
    const auto both = until([&](const Screen& s) {
        return icon_at(s, map, kWinA, arrow1, x, top_a(level)) && icon_at(s, map, kWinB, arrow1, x, top_b(level));
    });
    EXPECT_TRUE(both) << "the arrow is not in both windows of the dual view";
    if (!both) dump(screen(), "dual");
    // Ten points up, in both windows.
    turn("TRIG_LEVEL", 10);
    const auto follow = until([&](const Screen& s) {
        return icon_at(s, map, kWinB, arrow1, x, top_b(level + 10)) && icon_at(s, map, kWinA, arrow1, x, top_a(level + 10));
    });
    EXPECT_TRUE(follow) << "the arrows did not follow the level together to " << level + 10;
    press("F7");  // back to the single view
    arrow1 = read_built_icon("CH1_VertTrg.ico");
    EXPECT_TRUE(until([&](const Screen& s) { return arrow_level(s, map, arrow1, kXLen).has_value(); }));
}

// The same on a panel mounted upside down: the copy turns the wave area round.
class RotatedIconScreen : public IconScreen {
protected:
    static void SetUpTestSuite() { start(true); }
    void SetUp() override
    {
        IconScreen::SetUp();
        map.rotated = true;
    }
};

TEST_F(RotatedIconScreen, TriggerArrowFollowsTheLevelAndTheLineShowsForFiveSeconds)
{
    arrow_follows_the_level_and_the_line_shows_for_5s();
}

}  // namespace
