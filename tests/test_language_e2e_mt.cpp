// From outside the running firmware, with every language file made by the
// build in its root: UTILITY twice shows the second utility page, and each F2
// there draws the whole page again in the next language, read off the screen
// with our own font renderer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "disp/disp_string.h"
#include "disp/menu_disp.h"
#include "init/dso.h"
#include "opt/language_res.h"
#include "support/built_languages.h"
#include "support/panel_firmware.h"
#include "support/screen_text.h"

namespace {

using testsupport::Region;
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 480;
constexpr Region kMenuStrip{MENU_STRIP_X, 0, MENU_STRIP_X + MENU_STRIP_WIDTH, kScreenHeight};
// Under ThreadSanitizer the firmware runs about ten times slower.
constexpr auto kScreenWait = std::chrono::seconds(120);
constexpr const char* kFiles[LANGUAGE_COUNT] = {"English", "Chinese", "Tridchn", "Japan",  "French",  "Russian",
                                                "German",  "Spanish", "Italian", "Korean", "Portugal"};
const AreaFont kTitleFont{1, 5};
const AreaFont kItemFont{2, 6};

class LanguageScreen : public testsupport::PanelFirmwareTest {
protected:
    static void SetUpTestSuite()
    {
        // The language files go into the root before the firmware starts.
        start_firmware([](const testsupport::TempRoot& root) { testsupport::built_languages_up(root); });
        // This process reads the same files, for the texts to look for, and
        // draws them with the language's fonts.
        static DsoSetup setup{};
        setup.languageId = {LANGUAGE_ENGLISH, LANGUAGE_COUNT - 1, 0};
        set_dso_address(&setup);
        Init_Fonts();
        init_language_res();
    }

    // From any other page UTILITY shows the first utility page, then the second.
    void show_utility_page2()
    {
        press("CH1");
        press("UTILITY");
        press("UTILITY");
    }

    // The texts the second utility page shows in `language`.
    static std::vector<std::pair<std::string, AreaFont>> page_texts(int language)
    {
        changeLanguageRes(GetSelectLan(language, 1));
        m_Language = language;
        const int page = MENU_ID_UTILITY_PAGE2;
        std::vector<std::pair<std::string, AreaFont>> texts = {
            {GetMenuListHeadStr(language, page), kTitleFont},
            {GetMenuItemTopicStr(language, page, 0), kItemFont},  // sound, a radio item
            {GetMenuItemTopicStr(language, page, 1), kItemFont},  // language
            {GetLanguageStr(language, 0), kItemFont},             // its own name on the language button
            {GetMenuItemTopicStr(language, page, 2), kItemFont},  // colour scheme
            {GetSysSkinStr(language, 0), kItemFont},              // the factory scheme's name
        };
        for (int k = 3; k < 6; ++k) texts.emplace_back(GetMenuItemUnitStr(language, page, k, 0), kItemFont);  // buttons
        return texts;
    }

    // Waits until every text is in the menu strip; the ones never seen.
    std::string missing_from_screen(const std::vector<std::pair<std::string, AreaFont>>& texts)
    {
        std::vector<testsupport::Glyphs> glyphs;
        for (const auto& [text, font] : texts) glyphs.push_back(testsupport::render_text(text, font));
        std::string missing;
        eventually(
            [&] {
                const std::vector<std::uint8_t> fb = screen();
                missing.clear();
                for (std::size_t i = 0; i < texts.size(); ++i)
                    if (fb.empty() || !testsupport::text_in_region(fb, kScreenWidth, glyphs[i], kMenuStrip))
                        missing += "\"" + texts[i].first + "\" ";
                return missing.empty();
            },
            kScreenWait);
        return missing;
    }
};

TEST_F(LanguageScreen, LanguageOptionRedrawsThePageInEachLanguage)
{
    show_utility_page2();
    EXPECT_EQ(missing_from_screen(page_texts(LANGUAGE_ENGLISH)), "") << "English";
    for (int step = 1; step <= LANGUAGE_COUNT; ++step) {
        const int language = step % LANGUAGE_COUNT;
        press("F2");
        EXPECT_EQ(missing_from_screen(page_texts(language)), "") << kFiles[language];
    }
}

// What was on the screen before is drawn over: after F2 no English caption of
// the page is left.
TEST_F(LanguageScreen, NoTextOfTheFormerLanguageStays)
{
    show_utility_page2();
    const auto english = page_texts(LANGUAGE_ENGLISH);
    ASSERT_EQ(missing_from_screen(english), "");
    press("F2");
    ASSERT_EQ(missing_from_screen(page_texts(LANGUAGE_CHINESE)), "");
    m_Language = LANGUAGE_ENGLISH;
    const std::vector<std::uint8_t> fb = screen();
    for (const auto& [text, font] : english) {
        if (text.find_first_not_of("0123456789/") == std::string::npos) continue;  // "2/3" reads the same in both
        EXPECT_FALSE(testsupport::text_in_region(fb, kScreenWidth, testsupport::render_text(text, font), kMenuStrip))
            << "\"" << text << "\" still on the screen";
    }
}

}  // namespace
