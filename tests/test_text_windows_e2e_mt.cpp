// From outside the running firmware with the help.db and the language files
// the build makes: each text window comes over a still screen (a noisy trace
// stops moving) and a key closes it. HELP on the CH1 page shows the channel
// topic, F1 opens the highlighted link's topic, F4 goes back and F5 leaves
// the help; the system information and running-state windows of the utility
// pages close on a second press or another key.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "disp/disp_string.h"
#include "init/dso.h"
#include "support/panel_firmware.h"
#include "support/screen_text.h"

#include "opt/language_res.h"

#ifndef DSO_HELP_DB_FILE
#define DSO_HELP_DB_FILE ""
#endif
#ifndef DSO_LANG_BUILD_DIR
#define DSO_LANG_BUILD_DIR ""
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
        s_root = new testsupport::TempRoot();
        board::set_root(s_root->dir());
        std::filesystem::copy_file(DSO_HELP_DB_FILE, s_root->host("/help.db"));
        const std::string folder = s_root->host("/OurLanguages");
        std::filesystem::create_directories(folder);
        for (const auto& e : std::filesystem::directory_iterator(DSO_LANG_BUILD_DIR))
            std::filesystem::copy_file(e.path(), folder + "/" + e.path().filename().string());
        s_firmware = new testsupport::FirmwareProcess(s_root->dir());
        static DsoSetup setup{};
        setup.languageId = {0, 10, 0};
        set_dso_address(&setup);
        Init_Fonts();
        init_language_res();
    }

    void press(const char* key)
    {
        ASSERT_EQ(ask(std::string("key ") + key), "ok") << key;
        ASSERT_EQ(ask("wait 60000"), "ok") << key;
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
    // The handler of a closing key ends by drawing the page again: the next
    // key goes in once the strip looks as it did before the window.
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
    EXPECT_FALSE(moves(std::chrono::milliseconds(1500))) << "frames were drawn under the help";
    press("F1");  // the first link of the topic
    EXPECT_TRUE(shows("Probe Check")) << "the link's topic never came";
    press("F4");
    EXPECT_TRUE(shows("CH1 and CH2 Menus")) << "back never returned";
    EXPECT_FALSE(moves(std::chrono::milliseconds(1500))) << "frames were drawn under the help";
    press("F5");
    EXPECT_TRUE(moves(std::chrono::seconds(30))) << "acquisition never came back after the help";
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
    EXPECT_FALSE(moves(std::chrono::milliseconds(1500))) << "frames were drawn under the window";
    press("F1");  // the second press closes it
    EXPECT_TRUE(strip_back_to(page10)) << "the page was never drawn again";
    EXPECT_TRUE(moves(std::chrono::seconds(30))) << "acquisition never came back";

    press("UTILITY");  // the second page
    press("F5");
    EXPECT_TRUE(shows(GetMenuItemUnitStr(LANGUAGE_ENGLISH, 42, 4, 0))) << "no running-state window";
    EXPECT_FALSE(moves(std::chrono::milliseconds(1500))) << "frames were drawn under the window";
    press("CH1");  // another key closes it
    EXPECT_TRUE(moves(std::chrono::seconds(30))) << "acquisition never came back";
}

}  // namespace
