// From outside the running firmware, through the panel only: an instrument
// that holds its picture (stopped, or waiting for a single trigger that does
// not come) shows what its settings say about the frame it holds. Channel and
// MATH keys take their traces off and draw them back, leaving FFT through a
// channel key gives the traces and the information bar of YT again, the dual
// view from the horizontal page and XY draw the held frame in their layout.
// After the stop the sources change to flat levels, so a trace that keeps its
// square or sine is the held frame and not a new one; the FIFO count shows
// that no frame was read meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "disp/disp_string.h"
#include "support/built_icons.h"
#include "support/built_languages.h"
#include "support/panel_firmware.h"
#include "support/screen_text.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kCh1Colour = 35;
constexpr std::uint8_t kCh2Colour = 250;
constexpr std::uint8_t kXyColour = 225;
constexpr std::uint8_t kMathMarkerColour = 231;
bool math_colour(std::uint8_t c)
{
    static constexpr std::array<std::uint8_t, 8> kMath{225, 142, 140, 136, 141, 137, 143, 138};
    return std::find(kMath.begin(), kMath.end(), c) != kMath.end();
}

// Rows of the single view and of the dual view's windows; columns clear of the
// trace markers at the left edge and the trigger marker at the right.
struct Band {
    int top, bottom;
};
constexpr Band kSingleRows{30, 446};
constexpr Band kMainRows{30, 167};
constexpr Band kZoomRows{200, 446};
constexpr int kLeft = 40;
constexpr int kRight = 630;
// The trace markers' column and the information bar under the wave area.
constexpr testsupport::Region kMarkers{0, 30, 15, 446};
constexpr testsupport::Region kInfoBar{0, 449, 656, 480};
// The horizontal page's Window radio (Main / Zoom) on the menu strip.
constexpr testsupport::Region kWindowRadio{660, 50, 800, 112};

// The pixels of a trace in a band and the rows between its highest and lowest.
struct Trace {
    int pixels = 0;
    int height = 0;
};

enum class Hold { Stopped, SingleArmed };

class HeldPicture : public testsupport::PanelFirmwareTest {
protected:
    // The model that offers everything, with the build's icons (the trace
    // markers) and language files (the page texts).
    static void SetUpTestSuite()
    {
        start_firmware([](const testsupport::TempRoot& root) {
            root.write_file("/kvx2718r", "");
            testsupport::built_icons_up(root);
            testsupport::built_languages_up(root);
        });
        Init_Fonts();  // our renderer draws the texts looked for
    }
    // Under ThreadSanitizer the firmware runs about ten times slower.
    static bool seen(const std::function<bool()>& done) { return eventually(done, 60s); }

    static Trace trace(const std::vector<std::uint8_t>& s, const std::function<bool(std::uint8_t)>& is, Band b)
    {
        Trace t;
        if (s.empty()) return t;
        int top = b.bottom, bottom = -1;
        for (int y = b.top; y < b.bottom; ++y)
            for (int x = kLeft; x < kRight; ++x)
                if (is(s[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)])) {
                    ++t.pixels;
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        t.height = bottom < 0 ? 0 : bottom - top;
        return t;
    }
    static Trace ch1(const std::vector<std::uint8_t>& s, Band b = kSingleRows)
    {
        return trace(s, [](std::uint8_t c) { return c == kCh1Colour; }, b);
    }
    static Trace ch2(const std::vector<std::uint8_t>& s, Band b = kSingleRows)
    {
        return trace(s, [](std::uint8_t c) { return c == kCh2Colour; }, b);
    }
    static Trace math(const std::vector<std::uint8_t>& s) { return trace(s, math_colour, kSingleRows); }
    static Trace xy(const std::vector<std::uint8_t>& s)
    {
        return trace(s, [](std::uint8_t c) { return c == kXyColour; }, kSingleRows);
    }
    // The held square (one division each side, 100 rows) and the held sine
    // (two divisions each side); the flat levels of a new frame are a few rows.
    static bool held_ch1(const Trace& t) { return t.pixels >= 200 && t.height >= 80; }
    static bool held_ch2(const Trace& t) { return t.pixels >= 200 && t.height >= 150; }
    // CH1 + CH2 at the automatic 2 V/div: a division and a half each side.
    static bool held_math(const Trace& t) { return t.pixels >= 300 && t.height >= 60; }
    static int math_marker_pixels(const std::vector<std::uint8_t>& s)
    {
        int n = 0;
        if (s.empty()) return -1;
        for (int y = kMarkers.top; y < kMarkers.bottom; ++y)
            for (int x = kMarkers.left; x < kMarkers.right; ++x)
                n += s[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)] == kMathMarkerColour ? 1 : 0;
        return n;
    }

    void signal(const std::string& settings) { ASSERT_EQ(ask("signal " + settings).rfind("ok", 0), 0U) << settings; }

    // CH1 a 1 kHz square and CH2 a 2 kHz sine drawn, the CH2 page on show;
    // then the picture held as asked and the sources made flat levels (CH1,
    // the trigger source, below the trigger level, so a single never fires).
    // Returns the FIFO count, which stays while the picture is held.
    long long hold_two_channels(Hold how)
    {
        signal("1 shape=square freq=1000 amp=0.1 offset=0");
        signal("2 shape=sine freq=2000 amp=0.2 offset=0");
        press("CH2");  // on (CH1 is on from the factory), with its page
        EXPECT_TRUE(seen([&] {
            const auto s = screen();
            return held_ch1(ch1(s)) && held_ch2(ch2(s));
        })) << "CH1 square and CH2 sine never drawn";
        press("RUN_STOP");
        const long long reads = fifo_reads_once(Lamps::Stopped);
        signal("1 shape=dc offset=-0.3");
        signal("2 shape=dc offset=0.3");
        if (how == Hold::Stopped) return reads;
        press("SINGLE");
        // Armed: the FIFO is polled for a frame that does not come.
        return fifo_reads_once(Lamps::Running);
    }

    // CH2 off and on again, then MATH on and off again, each seen at once.
    void channel_and_math_keys(Hold how)
    {
        const long long reads = hold_two_channels(how);
        ASSERT_TRUE(seen([&] {
            const auto s = screen();
            return held_ch1(ch1(s)) && held_ch2(ch2(s));
        })) << "the held traces";

        press("CH2");  // on its page: off
        EXPECT_TRUE(seen([&] { return ch2(screen()).pixels == 0; })) << "CH2 off leaves its trace: " << ch2(screen()).pixels;
        EXPECT_TRUE(held_ch1(ch1(screen()))) << "CH1 went with CH2";
        press("CH2");
        EXPECT_TRUE(seen([&] { return held_ch2(ch2(screen())); })) << "CH2 on does not draw its held trace";

        press("MATH");  // on, with its page
        EXPECT_TRUE(seen([&] {
            const auto s = screen();
            return held_math(math(s)) && math_marker_pixels(s) > 0;
        })) << "MATH on: trace " << math(screen()).pixels << " pixels, marker " << math_marker_pixels(screen());
        press("MATH");
        EXPECT_TRUE(seen([&] {
            const auto s = screen();
            return math(s).pixels == 0 && math_marker_pixels(s) == 0;
        })) << "MATH off: trace " << math(screen()).pixels << " pixels, marker " << math_marker_pixels(screen());
        EXPECT_TRUE(held_ch1(ch1(screen())) && held_ch2(ch2(screen()))) << "the channels went with MATH";
        EXPECT_EQ(fifo_reads(), reads) << "a frame was read";
    }
};

// Each with a firmware of its own: the state a test leaves is the next one's start.
class ChannelKeysStopped : public HeldPicture {};
class ChannelKeysSingleArmed : public HeldPicture {};
class LeavingFftStopped : public HeldPicture {};

TEST_F(ChannelKeysStopped, TakeTheirTracesOffTheHeldPictureAndDrawThemBack)
{
    channel_and_math_keys(Hold::Stopped);
}

TEST_F(ChannelKeysSingleArmed, TakeTheirTracesOffTheHeldPictureAndDrawThemBack)
{
    channel_and_math_keys(Hold::SingleArmed);
}

// FFT on through the math page and left again through CH1: the held channels
// are drawn again and the information bar is the one of YT from before, the
// spectrum's span readout gone with it.
TEST_F(LeavingFftStopped, ChannelKeyBringsBackTheTracesAndTheYtInformationBar)
{
    const long long reads = hold_two_channels(Hold::Stopped);
    // Channel cells, trigger cell and the span's place; the frequency cell
    // beside them may still take the last reading of the flat sources.
    const testsupport::Region bar{kInfoBar.left, kInfoBar.top, 505, kInfoBar.bottom};
    std::vector<std::uint8_t> ytBar;
    ASSERT_TRUE(seen([&] {
        const auto a = screen_pixels(bar);
        std::this_thread::sleep_for(200ms);
        ytBar = screen_pixels(bar);
        return !ytBar.empty() && a == ytBar;
    }));
    press("MATH");
    press("F1");  // one type back: FFT
    ASSERT_TRUE(seen([&] {
        const auto s = screen();
        return math(s).pixels >= 300 && ch1(s).pixels == 0 && ch2(s).pixels == 0 && screen_pixels(bar) != ytBar;
    })) << "no spectrum of the held frame with its readouts";

    press("CH1");  // CH1 is on: FFT is left for YT
    EXPECT_TRUE(seen([&] {
        const auto s = screen();
        return held_ch1(ch1(s)) && held_ch2(ch2(s)) && math(s).pixels == 0;
    })) << "after FFT: CH1 " << ch1(screen()).pixels << ", CH2 " << ch2(screen()).pixels << ", math "
        << math(screen()).pixels << " pixels";
    EXPECT_TRUE(seen([&] { return screen_pixels(bar) == ytBar; })) << "the information bar is not the one of YT";
    EXPECT_EQ(fifo_reads(), reads) << "a frame was read";
}

// F1 of the horizontal page opens the dual view with the held frame in both
// windows, as F7 does; F7 back to the single view keeps it, and the page's
// Window radio reads Main there even when the dual view had the zoom window
// chosen.
class DualView : public HeldPicture {
protected:
    void zoom_and_back(Hold how)
    {
        const long long reads = hold_two_channels(how);
        press("HORIZ");
        // The Window radio as it reads Main, in the single view.
        std::vector<std::uint8_t> mainChosen;
        ASSERT_TRUE(seen([&] { return !(mainChosen = screen_pixels(kWindowRadio)).empty(); }));
        press("F1");
        // The square and the sine are about 26 and 50 rows high in the main
        // window, 76 and 100 in the zoom window; a flat level a few rows.
        auto in_both = [&] {
            const auto s = screen();
            const Trace m1 = ch1(s, kMainRows), m2 = ch2(s, kMainRows), z1 = ch1(s, kZoomRows), z2 = ch2(s, kZoomRows);
            return m1.pixels >= 100 && m1.height >= 15 && m2.pixels >= 100 && m2.height >= 30 && z1.pixels >= 100 &&
                   z1.height >= 40 && z2.pixels >= 100 && z2.height >= 60;
        };
        EXPECT_TRUE(seen(in_both)) << "the dual view lost the held frame: CH1 " << ch1(screen(), kMainRows).height << " and "
                                   << ch1(screen(), kZoomRows).height << " rows, CH2 " << ch2(screen(), kMainRows).height
                                   << " and " << ch2(screen(), kZoomRows).height << " rows";
        // F1 again chooses the zoom window for the knobs: the Window radio reads Zoom.
        press("F1");
        EXPECT_TRUE(seen([&] { return screen_pixels(kWindowRadio) != mainChosen; })) << "the radio still reads Main";
        press("F7");
        EXPECT_TRUE(seen([&] {
            const auto s = screen();
            return held_ch1(ch1(s)) && held_ch2(ch2(s));
        })) << "back in the single view the held frame is gone";
        EXPECT_TRUE(seen([&] { return screen_pixels(kWindowRadio) == mainChosen; }))
            << "the single view's radio does not read Main";
        EXPECT_EQ(fifo_reads(), reads) << "a frame was read";
    }
};
class DualViewStopped : public DualView {};
class DualViewSingleArmed : public DualView {};
TEST_F(DualViewStopped, HorizontalPageZoomKeepsTheHeldFrame) { zoom_and_back(Hold::Stopped); }
TEST_F(DualViewSingleArmed, HorizontalPageZoomKeepsTheHeldFrame) { zoom_and_back(Hold::SingleArmed); }

// XY on draws the held frame as X-Y (the square's two levels as two upright
// strokes of the sine); XY off draws its YT traces again.
class Xy : public HeldPicture {
protected:
    void xy_on_and_off(Hold how)
    {
        const long long reads = hold_two_channels(how);
        press("DISPLAY");
        press("F4");
        EXPECT_TRUE(seen([&] {
            const auto s = screen();
            const Trace t = xy(s);
            return t.pixels >= 200 && t.height >= 150 && ch1(s).pixels == 0 && ch2(s).pixels == 0;
        })) << "XY on: " << xy(screen()).pixels << " X-Y pixels over " << xy(screen()).height << " rows";
        press("F4");
        EXPECT_TRUE(seen([&] {
            const auto s = screen();
            return held_ch1(ch1(s)) && held_ch2(ch2(s)) && xy(s).pixels == 0;
        })) << "XY off: CH1 " << ch1(screen()).pixels << ", CH2 " << ch2(screen()).pixels << " pixels";
        EXPECT_EQ(fifo_reads(), reads) << "a frame was read";
    }
};
class XyStopped : public Xy {};
class XySingleArmed : public Xy {};
TEST_F(XyStopped, XyOnAndOffDrawTheHeldFrame) { xy_on_and_off(Hold::Stopped); }
TEST_F(XySingleArmed, XyOnAndOffDrawTheHeldFrame) { xy_on_and_off(Hold::SingleArmed); }

// The done-check of the held picture: stopped with both channels and math,
// a walk through the keys and knobs, the screen matching the settings after
// each step and no frame read on the way.
class KeyWalkStopped : public HeldPicture {
protected:
    // What the wave area shows (none: something covers it).
    enum Shows : unsigned { Ch1 = 1, Ch2 = 2, Math = 4, Spectrum = 8, Xy = 16, Dual = 32 };
    static bool matches(const std::vector<std::uint8_t>& s, unsigned shows)
    {
        if (s.empty()) return false;
        if ((shows & Xy) != 0) {
            const Trace t = xy(s);
            return t.pixels >= 200 && t.height >= 150 && ch1(s).pixels == 0 && ch2(s).pixels == 0;
        }
        if ((shows & Spectrum) != 0) return math(s).pixels >= 300 && ch1(s).pixels == 0 && ch2(s).pixels == 0;
        if ((shows & Dual) != 0) {
            const Trace m1 = ch1(s, kMainRows), m2 = ch2(s, kMainRows), z1 = ch1(s, kZoomRows), z2 = ch2(s, kZoomRows);
            return m1.height >= 15 && m2.height >= 30 && z1.height >= 40 && z2.height >= 60;
        }
        const bool one = (shows & Ch1) != 0 ? held_ch1(ch1(s)) : ch1(s).pixels == 0;
        const bool two = (shows & Ch2) != 0 ? held_ch2(ch2(s)) : ch2(s).pixels == 0;
        const bool m = (shows & Math) != 0 ? held_math(math(s)) : math(s).pixels == 0;
        return one && two && m;
    }
};

TEST_F(KeyWalkStopped, EveryStepShowsWhatTheSettingsSay)
{
    const long long reads = hold_two_channels(Hold::Stopped);
    press("MATH");
    constexpr unsigned kAll = Ch1 | Ch2 | Math;
    struct Step {
        const char* request;
        unsigned shows;
    };
    const Step walk[] = {
        {"key CH1", kAll},  // its page
        {"key CH1", Ch2 | Math},
        {"key CH1", kAll},
        {"key CH2", kAll},
        {"key CH2", Ch1 | Math},
        {"key CH2", kAll},
        {"key MATH", kAll},
        {"key MATH", Ch1 | Ch2},
        {"key MATH", kAll},
        {"key TRIG", kAll},
        {"key ACQ", kAll},
        {"key MEASURE", kAll},
        {"key CURSOR", kAll},
        {"key UTILITY", kAll},
        {"key SAVE_RECALL", kAll},
        {"key DISPLAY", kAll},
        {"key F4", Xy},
        {"key F4", kAll},
        {"key HORIZ", kAll},
        {"key F1", Dual},
        {"key F7", kAll},
        {"knob CH1_POS +5", kAll},
        {"knob CH1_POS -5", kAll},
        {"knob CH1_VOLT +1", kAll},
        {"knob CH1_VOLT -1", kAll},
        {"knob TIMEBASE +1", kAll},
        {"knob TIMEBASE -1", kAll},
        {"key HELP", 0},  // help: its prompt is over the wave area
        {"key F5", kAll},  // Exit
        {"key MATH", kAll},
        {"key F1", Spectrum},  // one type back: FFT
        {"key CH1", Ch1 | Ch2},  // FFT left for YT, the math trace with it
        {"key MATH", Spectrum},  // the math type is FFT now
        {"key CH2", Ch1 | Ch2},
    };
    int n = 0;
    for (const Step& step : walk) {
        ++n;
        const std::string request = step.request;
        // Knob detents 40 ms apart, each read before the next.
        ASSERT_EQ(ask(request.rfind("key ", 0) == 0 ? request + " click" : request + " 40"), "ok") << request;
        ASSERT_EQ(ask("wait"), "ok");
        if (step.shows == 0) continue;
        EXPECT_TRUE(seen([&] { return matches(screen(), step.shows); }))
            << "step " << n << " (" << request << "): CH1 " << ch1(screen()).pixels << "/" << ch1(screen()).height
            << ", CH2 " << ch2(screen()).pixels << "/" << ch2(screen()).height << ", math " << math(screen()).pixels
            << "/" << math(screen()).height << " pixels/rows";
    }
    EXPECT_EQ(fifo_reads(), reads) << "a frame was read";
}

}  // namespace
