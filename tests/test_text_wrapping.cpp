// Window and help texts drawn into a buffer of the test's own: lines break at
// blanks in every script (accented Latin, Cyrillic, Hangul), so every word is
// drawn whole; Chinese text without blanks still breaks between characters,
// and a word longer than the line is cut. A help page keeps its highlighted
// link on the link's own characters across the breaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "disp/disp_string.h"
#include "init/dso.h"
#include "opt/language_res.h"
#include "support/screen_text.h"

namespace {

using testsupport::Region;

constexpr int kWidth = 400, kHeight = 400;
constexpr AreaFont kWindowFont{2, 6};

class TextWrapping : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_dso_address(&m_setup);
        Init_Fonts();
    }
    void TearDown() override { m_Language = LANGUAGE_ENGLISH; }

    // The text drawn in lines of at most `width` pixels; the lines' count.
    int draw(const std::string& text, int width)
    {
        DispArea area{pixels.data(), kWidth, kHeight, 0, 0, pixels.size()};
        DispPosition pos{0, 0};
        Draw_MultiString(text.c_str(), &area, kWindowFont, 1, &pos, width, 0);
        TextSize one{};
        Get_StrLineXYLen("A", kWindowFont, &one);
        return one.height > 0 ? pos.y / one.height : 0;
    }
    bool drawn_whole(const std::string& word, AreaFont font = kWindowFont) const
    {
        return testsupport::text_in_region(pixels, kWidth, testsupport::render_text(word, font),
                                           Region{0, 0, kWidth, kHeight});
    }

    DsoSetup m_setup{};
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kWidth * kHeight, 0);
};

std::vector<std::string> words_of(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

TEST_F(TextWrapping, WindowLinesBreakAtBlanksInEveryScript)
{
    struct Case {
        int language;
        std::string text;
    };
    const std::vector<Case> cases = {
        {LANGUAGE_GERMAN, "Bitte drücken Sie die Taste für den nächsten Schritt oder zum Abbrechen"},
        {LANGUAGE_FRENCH, "Sélectionnez l'élément à modifier puis appuyez sur la touche suivante"},
        {LANGUAGE_RUSSIAN, "Нажмите кнопку, чтобы задать значение уровня запуска"},
        {LANGUAGE_KOREAN, "노브를 돌려 값을 바꾸고 확인 버튼을 누르세요 그러면 설정이 저장됩니다"},
        {LANGUAGE_ENGLISH, "Press the next language key to confirm the choice or any other key"},
    };
    for (const Case& c : cases) {
        m_Language = c.language;
        std::fill(pixels.begin(), pixels.end(), 0);
        EXPECT_GT(draw(c.text, 170), 2) << c.text;
        for (const std::string& word : words_of(c.text))
            EXPECT_TRUE(drawn_whole(word)) << "language " << c.language << ": \"" << word << "\" is cut";
    }
}

TEST_F(TextWrapping, ChineseWithoutBlanksAndOverlongWordsStillBreak)
{
    m_Language = LANGUAGE_CHINESE;
    const std::string chinese = "按下多功能旋钮确认选择或者按其他键取消当前的操作并返回上一级菜单";
    const int lines = draw(chinese, 120);
    EXPECT_GT(lines, 3);
    // Every character is drawn: the halves of the text are found on the lines.
    EXPECT_TRUE(drawn_whole("按下"));
    EXPECT_TRUE(drawn_whole("菜单"));
    m_Language = LANGUAGE_GERMAN;
    std::fill(pixels.begin(), pixels.end(), 0);
    EXPECT_GT(draw("Ein Datenübertragungsgeschwindigkeitsbegrenzer hier", 120), 2);
    EXPECT_TRUE(drawn_whole("Ein"));
    EXPECT_TRUE(drawn_whole("hier"));
}

// A help text split into pages and drawn line by line: every word whole, every
// page starting at a word, and the link drawn highlighted on its own letters.
TEST_F(TextWrapping, HelpPagesBreakAtBlanksAndKeepTheLinkInPlace)
{
    m_Language = LANGUAGE_ENGLISH;
    const AreaFont font{1, 5};
    const std::string text =
        "Turn the knob to choose a topic and push it to open the page, or press the next language key to "
        "confirm the choice that the utility page shows; see <Language> for the list";
    const int width = 260, height = 90;
    std::vector<std::string> pages;
    for (std::size_t from = 0; from < text.size();) {
        const int n = Cal_OnePageString(text.c_str() + from, font, width, height, 2);
        ASSERT_GT(n, 0);
        pages.push_back(text.substr(from, static_cast<std::size_t>(n)));
        from += static_cast<std::size_t>(n);
        if (from < text.size()) {
            EXPECT_TRUE(text[from - 1] == ' ' || text[from] == ' ') << "page ends inside a word at " << from;
        }
    }
    ASSERT_GT(pages.size(), 1u);
    const std::string& last = pages.back();
    const std::size_t link = last.find("Language");
    ASSERT_NE(link, std::string::npos);
    DispArea area{pixels.data(), kWidth, kHeight, 0, 0, pixels.size()};
    for (const std::string& page : pages) {
        std::fill(pixels.begin(), pixels.end(), 0);
        DispPosition pos{0, 0};
        HelpHighlight none{-1, -1};
        Draw_HelpContentPage(page.c_str(), &area, font, 1, &pos, width, 2, &none);
        for (const std::string& word : words_of(page)) {
            if (word.find('<') != std::string::npos || word.find('>') != std::string::npos) continue;
            EXPECT_TRUE(drawn_whole(word, font)) << "\"" << word << "\" is cut";
        }
    }
    // Where the link's word is drawn, and where its highlight (background
    // 233) lies when the last page is drawn with it.
    const auto glyphs = testsupport::render_text("Language", font);
    const auto at = testsupport::text_spot(pixels, kWidth, glyphs, Region{0, 0, kWidth, kHeight});
    ASSERT_TRUE(at.has_value());
    std::fill(pixels.begin(), pixels.end(), 0);
    DispPosition pos{0, 0};
    HelpHighlight highlight{static_cast<int>(link), static_cast<int>(link + 8)};
    Draw_HelpContentPage(last.c_str(), &area, font, 1, &pos, width, 2, &highlight);
    int left = kWidth, right = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (pixels[static_cast<std::size_t>(y * kWidth + x)] == 233) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, left) << "no highlight drawn";
    TextSize letter{};
    Get_StrLineXYLen("L", font, &letter);
    EXPECT_LE(left, at->x);
    EXPECT_GT(left + letter.width, at->x) << "the highlight starts " << at->x - left << " pixels before the link";
    EXPECT_GE(right, at->x + glyphs.width - 1) << "the highlight ends before the link's last letter";
}

}  // namespace
