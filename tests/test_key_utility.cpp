// The language option of the second utility page, driven through the scope
// dispatcher of a firmware started once in this process with every language
// file made by the build: each press loads the next language present, and the
// page is drawn again in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "disp/disp_string.h"
#include "disp/menu_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/kernel_key.h"
#include "opt/key_event.h"
#include "opt/language_res.h"
#include "support/built_languages.h"
#include "support/key_page_fixture.h"
#include "support/screen_text.h"
#include "support/started_firmware.h"
#include "support/test_support.h"

namespace {

std::string g_languages;  // the root's language folder

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new testsupport::StartedFirmware([](const testsupport::TempRoot& root) {
    g_languages = root.host("/OurLanguages");
    testsupport::built_languages_up(root);
}));

constexpr const char* kFiles[LANGUAGE_COUNT] = {"English", "Chinese", "Tridchn", "Japan",  "French",  "Russian",
                                                "German",  "Spanish", "Italian", "Korean", "Portugal"};
constexpr testsupport::Region kMenuStrip{MENU_STRIP_X, 0, MENU_STRIP_X + MENU_STRIP_WIDTH, SCREEN_HEIGHT};

class LanguageOption : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(testsupport::StartedFirmware::s_exit, 0);
        m_setup = *get_dso_address();
        DsoSetup& d = *get_dso_address();
        testsupport::plain_screen(d);
        // UTILITY twice from another page: the second utility page.
        d.menuId.value = MENU_ID_CH1;
        keys_handler_scope(KEY_UTILITY);
        keys_handler_scope(KEY_UTILITY);
        ASSERT_EQ(d.menuId.value, MENU_ID_UTILITY_PAGE2);
    }
    void TearDown() override
    {
        for (const char* name : kFiles) {
            const std::string file = g_languages + "/" + name + ".lan";
            if (!std::filesystem::exists(file))
                std::filesystem::copy_file(testsupport::built_language_dir() / (std::string(name) + ".lan"), file);
        }
        *get_dso_address() = m_setup;
        changeLanguageRes(GetSelectLan(m_setup.languageId.value, 1));
        m_Language = m_setup.languageId.value;
    }

    static bool on_screen(const char* text, AreaFont font)
    {
        const std::uint8_t* fb = e_show.fbAddr;
        const std::vector<std::uint8_t> screen(fb, fb + SCREEN_WIDTH * SCREEN_HEIGHT);
        return testsupport::text_in_region(screen, SCREEN_WIDTH, testsupport::render_text(text, font), kMenuStrip);
    }

    // The page on show is the second utility page in `language`: its title,
    // the captions of its first three items and the language's own name.
    void expect_page_in(int language)
    {
        const DsoSetup& d = *get_dso_address();
        EXPECT_EQ(m_Language, language);
        EXPECT_EQ(d.languageId.value, language) << "the setup keeps the choice";
        EXPECT_EQ(curlan.value, GetSelectLan(language, 1));
        const MenuListParam& list = *Get_WholeMenuListParam();
        ASSERT_EQ(list.menuId, MENU_ID_UTILITY_PAGE2);
        EXPECT_STREQ(list.headText, GetMenuListHeadStr(language, MENU_ID_UTILITY_PAGE2));
        EXPECT_STREQ(list.items[1].options[0].text, GetLanguageStr(language, 0));
        EXPECT_TRUE(on_screen(list.headText, list.headFont)) << kFiles[language] << " title";
        for (int k = 0; k < 3; ++k)
        {
            const MenuItemParam& item = list.items[static_cast<std::size_t>(k)];
            EXPECT_TRUE(on_screen(item.topic, item.topicFont)) << kFiles[language] << " caption " << k;
        }
        EXPECT_TRUE(on_screen(GetLanguageStr(language, 0), list.items[1].optionFont)) << kFiles[language] << " name";
    }

    DsoSetup m_setup{};
};

// F2 walks the ring of every language in file order and comes back to the first.
TEST_F(LanguageOption, EachPressShowsThePageInTheNextLanguage)
{
    ASSERT_EQ(m_Language, LANGUAGE_ENGLISH);
    const AreaFont title = Get_WholeMenuListParam()->headFont;
    ASSERT_TRUE(on_screen("Utility", title));
    for (int step = 1; step <= LANGUAGE_COUNT; ++step) {
        keys_handler_scope(KEY_F2);
        expect_page_in(step % LANGUAGE_COUNT);
        if (step == 1) {
            EXPECT_FALSE(on_screen("Utility", title)) << "the English title is drawn over";
        }
    }
}

// With only the English and Chinese files present the option alternates
// between the two; the ring follows the files present at the press.
TEST_F(LanguageOption, TheRingRunsOverTheFilesPresent)
{
    for (int id = LANGUAGE_TRIDCHN; id < LANGUAGE_COUNT; ++id)
        std::filesystem::remove(g_languages + "/" + kFiles[id] + ".lan");
    for (int expected : {LANGUAGE_CHINESE, LANGUAGE_ENGLISH, LANGUAGE_CHINESE}) {
        keys_handler_scope(KEY_F2);
        expect_page_in(expected);
    }
    // The file of the language in use gone and Korean's back: the ring starts
    // from the first file present.
    std::filesystem::remove(g_languages + "/Chinese.lan");
    std::filesystem::copy_file(testsupport::built_language_dir() / "Korean.lan", g_languages + "/Korean.lan");
    keys_handler_scope(KEY_F2);
    expect_page_in(LANGUAGE_KOREAN);
    keys_handler_scope(KEY_F2);
    expect_page_in(LANGUAGE_ENGLISH);
}

}  // namespace
