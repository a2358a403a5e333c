// From outside the running firmware with the help.db and the language files
// the build makes: each text window comes over a still screen (a noisy trace
// stops moving) and a key closes it. HELP on the CH1 page shows the channel
// topic, F1 opens the highlighted link's topic, F4 goes back and F5 leaves
// the help; the system information and running-state windows of the utility
// pages close on a second press or another key. After the language option of
// the utility page the help is in that language.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "disp/disp_string.h"
#include "init/dso.h"
#include "support/built_languages.h"
#include "support/panel_firmware.h"
#include "support/screen_text.h"

#include "opt/language_res.h"

#ifndef DSO_HELP_DB_FILE
#define DSO_HELP_DB_FILE ""
#endif

namespace {

using testsupport::Region;
constexpr Region kWaveArea{0, 28, 656, 450};
constexpr Region kMenuStrip{656, 0, 800, 480};
constexpr auto kScreenWait = std::chrono::seconds(120);
const AreaFont kWindowFont{2, 6};

class TextWindows : public testsupport::PanelFirmwareTest {
protected:
    static void SetUpTestSuite()
    {
        start_firmware([](const testsupport::TempRoot& root) {
            std::filesystem::copy_file(DSO_HELP_DB_FILE, root.host("/help.db"));
            testsupport::built_languages_up(root);
        });
        static DsoSetup setup{};
        setup.languageId = {0, 10, 0};
        set_dso_address(&setup);
        Init_Fonts();
        init_language_res();
    }

    bool shows(const std::string& text)
    {
        const testsupport::Glyphs glyphs = testsupport::render_text(text, kWindowFont);
        return eventually(
            [&] {
                const std::vector<std::uint8_t> fb = screen();
                return !fb.empty() && testsupport::text_in_region(fb, kScreenWidth, glyphs, kWaveArea);
            },
            kScreenWait);
    }

    // The text is gone from the wave area (or never was there).
    bool leaves(const std::string& text)
    {
        const testsupport::Glyphs glyphs = testsupport::render_text(text, kWindowFont);
        return eventually(
            [&] {
                const std::vector<std::uint8_t> fb = screen();
                return !fb.empty() && !testsupport::text_in_region(fb, kScreenWidth, glyphs, kWaveArea);
            },
            kScreenWait);
    }

    // The wave area changes within the time (a noisy trace moves at every frame).
    bool moves(std::chrono::milliseconds within)
    {
        const std::vector<std::uint8_t> first = wave_area();
        const auto end = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (wave_area() != first) return true;
        }
        return false;
    }

    // The wave area, once a window has been drawn whole (two reads 100 ms
    // apart agree), stays as it is while the display thread ends a number of
    // passes, each of which would have drawn a frame that came.
    bool holds_still()
    {
        const bool settled = eventually(
            [&] {
                const std::vector<std::uint8_t> a = wave_area();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return !a.empty() && wave_area() == a;
            },
            std::chrono::seconds(30));
        if (!settled) return false;
        const std::vector<std::uint8_t> still = wave_area();
        const long long from = display_passes().done;
        if (from < 0) return false;
        constexpr long long kPasses = 10;
        bool same = true;
        const bool passed = eventually(
            [&] {
                same = wave_area() == still;
                return !same || display_passes().done >= from + kPasses;
            },
            kScreenWait);
        return passed && same;
    }

    static std::vector<std::uint8_t> region(const Region& r)
    {
        const std::vector<std::uint8_t> fb = screen();
        std::vector<std::uint8_t> out;
        if (fb.empty()) return out;
        for (int y = r.top; y < r.bottom; ++y)
            out.insert(out.end(), fb.begin() + y * kScreenWidth + r.left, fb.begin() + y * kScreenWidth + r.right);
        return out;
    }
    static std::vector<std::uint8_t> wave_area() { return region(kWaveArea); }
    // The handler of a closing key ends by drawing the page again: the strip
    // looks as it did before the window.
    bool strip_back_to(const std::vector<std::uint8_t>& before)
    {
        return eventually([&] { return region(kMenuStrip) == before; }, kScreenWait);
    }
};

TEST_F(TextWindows, HelpOnTheChannelPageFollowsALinkAndGoesBack)
{
    ASSERT_EQ(ask("signal 1 shape=noise amp=0.5 offset=0 noise=0.5").rfind("ok", 0), 0u);
    // CH2's page first: on CH1's own page (the factory page) its key would
    // switch the trace off.
    press("CH2");
    press("CH1");
    ASSERT_TRUE(moves(std::chrono::seconds(30))) << "the trace never moved";
    press("HELP");
    EXPECT_TRUE(shows("CH1 and CH2 Menus")) << "the channel topic never came";
    EXPECT_TRUE(holds_still()) << "frames were drawn under the help";
    press("F1");  // the first link of the topic
    // The channel topic names the link too: its title goes, the link's comes.
    EXPECT_TRUE(leaves("CH1 and CH2 Menus")) << "the channel topic stayed";
    EXPECT_TRUE(shows("Probe Check")) << "the link's topic never came";
    press("F4");
    EXPECT_TRUE(shows("CH1 and CH2 Menus")) << "back never returned";
    EXPECT_TRUE(holds_still()) << "frames were drawn under the help";
    press("F5");
    EXPECT_TRUE(moves(std::chrono::seconds(30))) << "acquisition never came back after the help";
}

// Stopped, no new frame draws over the help: leaving it redraws the held frame.
TEST_F(TextWindows, LeavingHelpWhileStoppedClearsItsWindow)
{
    press("CH2");
    press("CH1");
    press("RUN_STOP");
    press("HELP");
    ASSERT_TRUE(shows("CH1 and CH2 Menus")) << "the channel topic never came";
    press("F5");
    EXPECT_TRUE(leaves("CH1 and CH2 Menus")) << "the help window stayed on the stopped screen";
    press("RUN_STOP");
}

// Whenever no frame comes (the Normal sweep with no trigger, a single
// acquisition armed), a window closed leaves nothing of itself over the held
// trace: no colour it brought stays in the wave area.
TEST_F(TextWindows, WindowsClosedWhileNoFrameComesLeaveNothingBehind)
{
    struct Wait {
        const char* name;
        std::vector<const char*> enter, leave;
    };
    struct Window {
        const char* name;
        std::vector<const char*> open, close;
    };
    const Wait waits[] = {
        {"normal sweep without a trigger", {"TRIG", "F4"}, {"TRIG", "F4"}},
        {"single acquisition armed", {"SINGLE"}, {"RUN_STOP"}},
    };
    const Window windows[] = {
        {"help", {"HELP"}, {"F5"}},
        {"system information", {"UTILITY", "F1"}, {"F1"}},
    };
    using Colours = std::array<bool, 256>;
    auto colours = [](const std::vector<std::uint8_t>& pixels) {
        Colours c{};
        for (const std::uint8_t p : pixels) c[p] = true;
        return c;
    };
    auto count_of = [](const std::vector<std::uint8_t>& pixels, const Colours& c) {
        int n = 0;
        for (const std::uint8_t p : pixels) n += c[p] ? 1 : 0;
        return n;
    };
    for (const Wait& w : waits)
        for (const Window& win : windows) {
            SCOPED_TRACE(std::string(w.name) + ", " + win.name);
            press("CH2");
            press("CH1");
            ASSERT_EQ(ask("signal 1 shape=square freq=1000 amp=0.1 offset=0 noise=0.003").rfind("ok", 0), 0u);
            ASSERT_TRUE(moves(std::chrono::seconds(30))) << "the trace never moved";
            // A level the signal never reaches after this.
            for (const char* k : w.enter) press(k);
            ASSERT_EQ(ask("signal 1 shape=dc offset=0.2").rfind("ok", 0), 0u);
            ASSERT_TRUE(holds_still()) << "frames still come";
            const Colours before = colours(wave_area());
            for (const char* k : win.open) press(k);
            Colours brought{};
            ASSERT_TRUE(eventually([&] {
                const auto now = wave_area();
                const Colours c = colours(now);
                for (std::size_t i = 0; i < c.size(); ++i) brought[i] = c[i] && !before[i];
                return count_of(now, brought) > 5000;
            })) << "the window never came";
            for (const char* k : win.close) press(k);
            int left = 0;
            EXPECT_TRUE(eventually([&] { return (left = count_of(wave_area(), brought)) == 0; }))
                << left << " pixels of the window stay over the held trace";
            for (const char* k : w.leave) press(k);
        }
}

TEST_F(TextWindows, UtilityWindowsPauseAndCloseOnAKey)
{
    ASSERT_EQ(ask("signal 1 shape=noise amp=0.5 offset=0 noise=0.5").rfind("ok", 0), 0u);
    // CH2's page first: on CH1's own page (the factory page) its key would
    // switch the trace off.
    press("CH2");
    press("CH1");
    press("UTILITY");  // the first utility page
    ASSERT_TRUE(moves(std::chrono::seconds(30))) << "the trace never moved";
    const std::vector<std::uint8_t> page10 = region(kMenuStrip);
    press("F1");
    EXPECT_TRUE(shows(GetSysParamTextStr(LANGUAGE_ENGLISH, 0))) << "no system information window";
    EXPECT_TRUE(holds_still()) << "frames were drawn under the window";
    press("F1");  // the second press closes it
    EXPECT_TRUE(strip_back_to(page10)) << "the page was never drawn again";
    EXPECT_TRUE(moves(std::chrono::seconds(30))) << "acquisition never came back";

    press("UTILITY");  // the second page
    press("F5");
    EXPECT_TRUE(shows(GetMenuItemUnitStr(LANGUAGE_ENGLISH, 42, 4, 0))) << "no running-state window";
    EXPECT_TRUE(holds_still()) << "frames were drawn under the window";
    press("CH1");  // another key closes it
    EXPECT_TRUE(moves(std::chrono::seconds(30))) << "acquisition never came back";
}

// The help is in the language the second utility page sets: HELP on the CH1
// page shows the channel topic in that language, drawn with its fonts, and F1
// follows the translated link to the probe-check topic.
TEST_F(TextWindows, HelpFollowsTheLanguageOfTheUtilityPage)
{
    struct Step {
        int presses;  // of the language option, each to the next language
        int language;
        const char* channelTitle;
        const char* probeTitle;
    };
    const Step steps[] = {
        {1, LANGUAGE_CHINESE, "CH1\u548CCH2\u83DC\u5355", "\u63A2\u5934\u68C0\u67E5"},
        {4, LANGUAGE_RUSSIAN, "\u041C\u0435\u043D\u044E CH1 \u0438 CH2", "\u0422\u0435\u0441\u0442 \u0449\u0443\u043F\u0430"},
        {1, LANGUAGE_GERMAN, "Men\u00FCs CH1 und CH2", "Tastkopftest"},
    };
    int language = LANGUAGE_ENGLISH;
    press("CH2");
    for (const Step& s : steps) {
        SCOPED_TRACE(s.channelTitle);
        press("UTILITY");
        press("UTILITY");  // the second page, with the language option
        for (int k = 0; k < s.presses; ++k) press("F2");
        language += s.presses;
        ASSERT_EQ(language, s.language);
        // CH2's page first: on CH1's own page its key would switch the trace off.
        press("CH2");
        press("CH1");
        press("HELP");
        m_Language = s.language;  // the texts to look for, drawn with that language's fonts
        EXPECT_TRUE(shows(s.channelTitle)) << "the channel topic never came in the language";
        press("F1");
        EXPECT_TRUE(leaves(s.channelTitle)) << "the channel topic stayed in the language";
        EXPECT_TRUE(shows(s.probeTitle)) << "the link's topic never came in the language";
        m_Language = LANGUAGE_ENGLISH;
        press("F5");
    }
    // Round to English again for whatever runs next on this firmware.
    press("UTILITY");
    press("UTILITY");
    for (; language < LANGUAGE_COUNT; ++language) press("F2");
    press("CH2");
    press("CH1");
    press("HELP");
    EXPECT_TRUE(shows("CH1 and CH2 Menus")) << "English never came back";
    press("F5");
}

}  // namespace
