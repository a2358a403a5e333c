// From outside the running firmware, through the panel: the dual view's bar
// says which key leaves the dual view (F7, which has no item on any page),
// whichever key opened it (F7 or the horizontal page's F1), on every page and
// whether the instrument runs, is stopped or waits armed for a single trigger;
// back in the single view the caption is gone. In English and in Chinese,
// the language reached by the utility page's language key.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "disp/disp_string.h"
#include "init/dso.h"
#include "opt/language_res.h"
#include "support/built_languages.h"
#include "support/panel_firmware.h"
#include "support/screen_text.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Region;

// The caption's cell in the dual view's bar between the two windows, and the
// rows about that bar, which in the single view are wave area.
constexpr Region kCaptionCell{295, 169, 485, 198};
constexpr Region kBarRows{15, 160, 656, 210};
const AreaFont kBarFont{2, 6};

enum class RunState { Running, Stopped, SingleArmed };
const char* name_of(RunState r) { return r == RunState::Running ? "running" : r == RunState::Stopped ? "stopped" : "single armed"; }

// A firmware of its own for each case, which starts in English: the model
// with the dual view, with English and Chinese only, so the language key
// steps from one to the other.
class CaptionScreen : public testsupport::PanelFirmwareTest {
protected:
    static void SetUpTestSuite() {}
    void SetUp() override
    {
        start_firmware([](const testsupport::TempRoot& root) {
            root.write_file("/kvx2718r", "");
            testsupport::built_languages_up(root, {"English.lan", "Chinese.lan"});
        });
        // This process reads the same files for the text to look for and
        // draws it with the language's fonts.
        static DsoSetup setup{};
        setup.languageId = {LANGUAGE_ENGLISH, LANGUAGE_COUNT - 1, 0};
        set_dso_address(&setup);
        Init_Fonts();
        init_language_res();
        testsupport::PanelFirmwareTest::SetUp();
    }
    void TearDown() override
    {
        testsupport::PanelFirmwareTest::TearDown();
        client.close();
        TearDownTestSuite();
    }
    // Under ThreadSanitizer the firmware runs about ten times slower.
    static bool seen(const std::function<bool()>& done) { return eventually(done, 120s); }

    // The caption looked for, in this language.
    void look_for(int language)
    {
        changeLanguageRes(GetSelectLan(language, 1));
        m_Language = language;
        m_caption = GetKeyCaptionStr(language, 0);
        ASSERT_FALSE(m_caption.empty());
        m_glyphs = testsupport::render_text(m_caption, kBarFont);
    }
    bool caption_shown() const
    {
        const auto s = screen();
        return !s.empty() && testsupport::text_in_region(s, kScreenWidth, m_glyphs, kCaptionCell);
    }
    bool caption_gone() const
    {
        const auto s = screen();
        return !s.empty() && !testsupport::text_in_region(s, kScreenWidth, m_glyphs, kBarRows);
    }
    void signal(const std::string& settings) { ASSERT_EQ(ask("signal " + settings).rfind("ok", 0), 0U) << settings; }
    // From English to Chinese through the utility page's language key.
    void to_chinese()
    {
        press("UTILITY");
        press("UTILITY");
        press("F2");  // the next language present
    }

    std::string m_caption;
    testsupport::Glyphs m_glyphs;
};

class DualViewCaption : public CaptionScreen, public ::testing::WithParamInterface<std::tuple<int, RunState>> {
protected:
    void SetUp() override
    {
        CaptionScreen::SetUp();
        look_for(std::get<0>(GetParam()));
    }
    // The language of the case chosen, a sine on CH1, then the run state.
    void start(RunState run)
    {
        if (std::get<0>(GetParam()) == LANGUAGE_CHINESE) to_chinese();
        signal("1 shape=sine freq=1000 amp=1 offset=0");
        if (run == RunState::Stopped) press("RUN_STOP");
        if (run == RunState::SingleArmed) {
            // CH1, the trigger source, stays below the trigger level: the single never fires.
            signal("1 shape=dc offset=-0.3");
            press("SINGLE");
        }
    }
};

TEST_P(DualViewCaption, TheBarCaptionsF7WhileTheDualViewIsOn)
{
    const RunState run = std::get<1>(GetParam());
    start(run);
    const std::string where = std::string(name_of(run)) + ", \"" + m_caption + "\"";
    ASSERT_TRUE(seen([&] { return caption_gone(); })) << where << ": shown in the single view";

    press("F7");
    EXPECT_TRUE(seen([&] { return caption_shown(); })) << where << ": not shown after F7 opened the dual view";
    press("TRIG");  // another page: the bar is not the page's
    EXPECT_TRUE(seen([&] { return caption_shown(); })) << where << ": gone with the trigger page";
    press("F7");
    EXPECT_TRUE(seen([&] { return caption_gone(); })) << where << ": still shown after F7 left the dual view";

    press("HORIZ");
    press("F1");  // the horizontal page's Window item opens the dual view too
    EXPECT_TRUE(seen([&] { return caption_shown(); })) << where << ": not shown after HORIZ F1 opened the dual view";
    press("F7");
    EXPECT_TRUE(seen([&] { return caption_gone(); })) << where << ": still shown after F7 left the dual view";
}

// The language changed on the utility page while the dual view is on: the
// bar's caption follows at once.
TEST_F(CaptionScreen, TheCaptionFollowsALanguageChangeInTheDualView)
{
    press("F7");
    look_for(LANGUAGE_ENGLISH);
    ASSERT_TRUE(seen([&] { return caption_shown(); })) << "\"" << m_caption << "\" not shown";
    to_chinese();
    look_for(LANGUAGE_CHINESE);
    EXPECT_TRUE(seen([&] { return caption_shown(); })) << "\"" << m_caption << "\" not shown after the language change";
}

INSTANTIATE_TEST_SUITE_P(
    InTwoLanguages, DualViewCaption,
    ::testing::Combine(::testing::Values(LANGUAGE_ENGLISH, LANGUAGE_CHINESE),
                       ::testing::Values(RunState::Running, RunState::Stopped, RunState::SingleArmed)),
    [](const ::testing::TestParamInfo<std::tuple<int, RunState>>& info) {
        const RunState r = std::get<1>(info.param);
        return std::string(std::get<0>(info.param) == LANGUAGE_ENGLISH ? "English" : "Chinese") +
               (r == RunState::Running ? "Running" : r == RunState::Stopped ? "Stopped" : "SingleArmed");
    });

}  // namespace
