// The horizontal pages, the display's second page and the two help pages as
// the build's language files make them: in every language each key is
// captioned with its own function, in the words the language uses for that
// function on other pages, and no two keys of a page read alike (the help
// index's page keys each say which way they turn).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "disp/menu_disp.h"
#include "opt/language_res.h"
#include "support/menu_screen.h"

namespace {

constexpr int kCaption = -1;

struct Label {
    int item;
    int option;  // kCaption: the item's caption
};

class KeyCaptions : public testsupport::MenuScreenTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(testsupport::built_languages_up(root));  // every language
        screen_up(LANGUAGE_ENGLISH);
    }

    // The text the built page holds for the label.
    static std::string text(Label l)
    {
        const MenuItemParam& it = item(l.item);
        const char* t = l.option == kCaption ? it.topic : it.options[static_cast<std::size_t>(l.option)].text;
        return t != nullptr ? t : "";
    }
};

struct PageLabels {
    int page;
    std::vector<Label> labels;
    std::vector<std::string> english;
};

// What each key of the five pages says in English, the reference of meaning.
const std::vector<PageLabels> kPages = {
    {MENU_ID_HORIZ, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}, {1, 3}},
     {"Main", "Zoom", "Next Right", "Next Left", "Set/Clear", "Clear All"}},
    {MENU_ID_HORIZ_PAGE2,
     {{0, kCaption}, {1, kCaption}, {1, 0}, {2, kCaption}, {2, 0}, {2, 1}, {3, kCaption}, {3, 0}, {3, 1}},
     {"Holdoff", "Auto Play", "Start", "Fine TB", "Off", "On", "Position Step", "Fine", "1 Div"}},
    {MENU_ID_DISPLAY_PAGE2,
     {{0, kCaption}, {0, 0}, {0, 1}, {0, 2}, {1, kCaption}, {2, kCaption}, {2, 0}, {3, kCaption}},
     {"Grid Type", "Dots", "Lines", "Axes", "Grid Bright", "Refresh", "Auto", "Brightness"}},
    {MENU_ID_HELP_INDEX, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, {"Open", "Prev Page", "Next Page", "Back", "Exit"}},
    {MENU_ID_HELP_TOPIC, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, {"Open", "Index", "About", "Back", "Exit"}},
};

// A key's function as another page of the same language words it.
struct SameFunction {
    int page;
    Label label;
    int otherPage;
    Label other;
};

const std::vector<SameFunction> kSameFunctions = {
    {MENU_ID_HORIZ_PAGE2, {0, kCaption}, MENU_ID_HOLDOFF, {0, kCaption}},          // hold-off
    {MENU_ID_HORIZ_PAGE2, {0, 0}, MENU_ID_HOLDOFF, {0, 0}},                        // set
    {MENU_ID_HORIZ_PAGE2, {1, 0}, MENU_ID_PASS_FAIL_PAGE1, {2, 0}},                // start
    {MENU_ID_HORIZ_PAGE2, {2, 0}, MENU_ID_CH1, {1, 0}},                            // off
    {MENU_ID_HORIZ_PAGE2, {2, 1}, MENU_ID_CH1, {1, 1}},                            // on
    {MENU_ID_HORIZ_PAGE2, {3, 0}, MENU_ID_CH1, {2, 1}},                            // fine
    {MENU_ID_DISPLAY_PAGE2, {0, 0}, MENU_ID_DISPLAY, {0, 1}},                      // dots
    {MENU_ID_DISPLAY_PAGE2, {2, 0}, MENU_ID_TRIG_EDGE, {3, 0}},                    // auto
    {MENU_ID_DISPLAY, {1, 0}, MENU_ID_TRIG_EDGE, {3, 0}},  // the persistence's auto
    {MENU_ID_HELP_INDEX, {0, 0}, MENU_ID_HELP_TOPIC, {0, 0}},  // open
    {MENU_ID_HELP_INDEX, {3, 0}, MENU_ID_SAVE_RECALL_SETUP, {3, 0}},  // back
    {MENU_ID_HELP_TOPIC, {3, 0}, MENU_ID_SAVE_RECALL_SETUP, {3, 0}},
    {MENU_ID_HELP_INDEX, {4, 0}, MENU_ID_VIDEO, {2, 0}},  // exit
    {MENU_ID_HELP_TOPIC, {4, 0}, MENU_ID_VIDEO, {2, 0}},
};

TEST_F(KeyCaptions, EnglishKeysSayWhatTheyDo)
{
    for (const PageLabels& p : kPages) {
        build(p.page);
        for (std::size_t i = 0; i < p.labels.size(); ++i)
            EXPECT_EQ(text(p.labels[i]), p.english[i]) << "page " << p.page << " item " << p.labels[i].item;
    }
}

TEST_F(KeyCaptions, EveryLanguageCaptionsEachKeyWithItsOwnFunction)
{
    for (int language = LANGUAGE_ENGLISH; language < LANGUAGE_COUNT; ++language) {
        language_up(language);
        for (const SameFunction& f : kSameFunctions) {
            build(f.otherPage);
            const std::string expected = text(f.other);
            build(f.page);
            EXPECT_EQ(text(f.label), expected)
                << "language " << language << " page " << f.page << " item " << f.label.item << " option "
                << f.label.option << " against page " << f.otherPage;
        }
        // Different keys, and different options of a key, read differently.
        for (const PageLabels& p : kPages) {
            build(p.page);
            std::set<std::string> seen;
            for (const Label& l : p.labels) {
                const std::string t = text(l);
                EXPECT_FALSE(t.empty()) << "language " << language << " page " << p.page << " item " << l.item;
                EXPECT_TRUE(seen.insert(t).second)
                    << "language " << language << " page " << p.page << " item " << l.item << ": \"" << t
                    << "\" twice";
            }
        }
    }
}

}  // namespace
