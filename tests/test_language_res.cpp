/*
 * Tests how the language files are turned into the texts the getters return. A test writes small
 * .lan files under a temporary root, loads them with init_language_res and reads texts back by
 * language, menu, item and option. The loader takes its wanted language from the setup record the
 * fixture registers, so the files and the language have to be in place before the load. Numbered
 * files make a text name the line it came from, which exposes any shift in the order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "disp/menu_disp.h"
#include "init/dso.h"
#include "opt/language_res.h"
#include "support/test_support.h"

namespace {

// The loader gives only empty texts for a file that does not begin with these three bytes, so a
// test that expects text has to put them first.
const std::string BOM = "\xEF\xBB\xBF";

// Line n (1-based, after the mark) holds "L<n>".
std::string numbered(int lines, int first = 1)
{
    std::string s;
    for (int n = first; n < first + lines; ++n) s += "L" + std::to_string(n) + "\n";
    return s;
}

std::string marker(int line) { return "L" + std::to_string(line); }

class LanguageRes : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&m_record, 0, sizeof m_record);
        set_dso_address(&m_record);
        set_language(LANGUAGE_ENGLISH);
    }
    // Changes the setup record only; the loaded texts follow at the next init_language_res.
    void set_language(int id)
    {
        m_record.languageId.value = id;
        m_record.languageId.max = 10;
    }
    // The content goes in as given, so the caller adds the mark or leaves it out on purpose.
    void write_lan(const char* name, const std::string& content) const
    {
        m_root.write_file(std::string("/OurLanguages/") + name + ".lan", content);
    }

    testsupport::TempRoot m_root;
    DsoSetup m_record{};
};

TEST_F(LanguageRes, NumberedFilePutsEveryMenuTextAndMessageAtItsLine)
{
    write_lan("English", BOM + numbered(LANGUAGE_MENU_LINES + LANGUAGE_OTHER_LINES));
    init_language_res();

    // Walks the menu part in file order: a menu's title, then for each item its caption followed
    // by its options. Menu 1 opens the file; index 0 has no lines.
    int line = 1;
    for (int menu = 1; menu < MENU_COUNT; ++menu) {
        EXPECT_EQ(std::string(GetMenuListHeadStr(0, menu)), marker(line++)) << menu;
        for (int item = 0; item < m_aiMenuItemCnts[static_cast<std::size_t>(menu)]; ++item) {
            EXPECT_EQ(std::string(GetMenuItemTopicStr(0, menu, item)), marker(line++)) << menu << "/" << item;
            for (int option = 0; option < m_aiMenuUnitCnts[static_cast<std::size_t>(menu)][static_cast<std::size_t>(item)]; ++option)
                EXPECT_EQ(std::string(GetMenuItemUnitStr(0, menu, item, option)), marker(line++)) << menu << "/" << item << "/" << option;
        }
    }
    // The counter already stands one past the last line read.
    EXPECT_EQ(line - 1, LANGUAGE_MENU_LINES);
    // Fixed points of the order: the channel page has 20 lines, so CH2 starts at 21.
    EXPECT_EQ(std::string(GetMenuItemUnitStr(0, 1, 0, 2)), "L5");
    EXPECT_EQ(std::string(GetMenuListHeadStr(0, 2)), "L21");
    EXPECT_EQ(std::string(GetOtherWordsStr(0, 0)), "L1009");
    for (int id = 0; id < 121; ++id) EXPECT_EQ(std::string(GetMsgTextStr(0, id)), marker(1029 + id)) << id;
    EXPECT_EQ(std::string(GetUpdateStartWinStr(0, 0)), "L1150");
    EXPECT_EQ(std::string(GetSysParamTextStr(0, 0)), "L1184");
    // Entry 1 is a block: six lines, L1185 to L1190, joined into one string with their newlines
    // kept.
    std::string labels;
    for (int i = 1; i <= 6; ++i) labels += marker(1184 + i) + "\n";
    EXPECT_EQ(std::string(GetSysParamTextStr(0, 1)), labels);
    EXPECT_EQ(std::string(GetLanguageStr(0, 0)), marker(1233 - 4 - 1 - 1));
    EXPECT_EQ(std::string(GetPassFailStr(0, 3)), "L1233");
    // Beyond a table or for another language: empty, never null.
    EXPECT_STREQ(GetMsgTextStr(0, 121), "");
    EXPECT_STREQ(GetMenuListHeadStr(1, 1), "");
    EXPECT_STREQ(GetMenuItemUnitStr(0, 1, 0, 40), "");
}

TEST_F(LanguageRes, CommentLinesOnlyForEnglishAndChinese)
{
    const std::string content = BOM + "#note\nTitle\n#one\n#two\nCaption\n";
    write_lan("English", content);
    write_lan("French", content);
    init_language_res();
    EXPECT_STREQ(GetMenuListHeadStr(0, 1), "Title");
    EXPECT_STREQ(GetMenuItemTopicStr(0, 1, 0), "#two");  // a second comment in a row is the text
    EXPECT_STREQ(GetMenuItemUnitStr(0, 1, 0, 0), "Caption");
    EXPECT_STREQ(GetMenuItemUnitStr(0, 1, 0, 1), "");    // short file: the rest is empty

    // The argument is a position among the files present, English 0 and French 1, while the result
    // is the language id.
    EXPECT_EQ(changeLanguageRes(1), LANGUAGE_FRENCH);
    EXPECT_STREQ(GetMenuListHeadStr(4, 1), "#note");
    EXPECT_STREQ(GetMenuItemTopicStr(4, 1, 0), "Title");
    EXPECT_STREQ(GetMenuListHeadStr(0, 1), "");  // only the loaded language is held
}

TEST_F(LanguageRes, CapsQuotesAndCarriageReturn)
{
    std::string content = BOM + std::string(60, 'a') + "\n\"\"\nx\r\n";
    // the rest of the menu part, then one over-long message after the twenty words
    content += numbered(LANGUAGE_MENU_LINES - 3) + numbered(20) + std::string(500, 'm') + "\n\"\"\n";
    // Three lines plus LANGUAGE_MENU_LINES - 3 fill the menu part exactly, so after the twenty
    // words the 500 letters land on message 0.
    write_lan("English", content);
    init_language_res();
    EXPECT_EQ(std::string(GetMenuListHeadStr(0, 1)), std::string(49, 'a'));
    EXPECT_STREQ(GetMenuItemTopicStr(0, 1, 0), "\"\"");  // the cut part does not spill into the next text
    // Only the newline ends a line; the carriage return stays in the text.
    EXPECT_STREQ(GetMenuItemUnitStr(0, 1, 0, 0), "x\r");
    EXPECT_STREQ(GetMenuItemUnitStr(0, 1, 0, 1), "L1");
    EXPECT_EQ(std::string(GetMsgTextStr(0, 0)), std::string(399, 'm'));
    // Two quotes stand for an empty message, though the menu caption above keeps them as text.
    EXPECT_STREQ(GetMsgTextStr(0, 1), "");
}

TEST_F(LanguageRes, CutNeverSplitsACharacter)
{
    // 24 two-byte characters are 48 bytes; a 25th would end at byte 50.
    std::string title;
    for (int i = 0; i < 25; ++i) title += "\xC3\xA4";
    write_lan("English", BOM + title + "\n");
    init_language_res();
    // A plain cut at 49 bytes would leave the first half of the 25th character.
    EXPECT_EQ(std::strlen(GetMenuListHeadStr(0, 1)), 48u);
}

TEST_F(LanguageRes, FileWithoutMarkOrNoFilesGivesEmptyTexts)
{
    init_language_res();  // no directory at all
    EXPECT_EQ(curlan.max, -1);
    ASSERT_NE(*GetMenuListHeadStrPointer(0, 1), nullptr);  // slots exist even without a file
    EXPECT_STREQ(GetMenuListHeadStr(0, 1), "");
    EXPECT_STREQ(GetSysParamTextStr(0, 1), "");

    write_lan("English", numbered(1233));
    init_language_res();
    // The unmarked file still counts as present, so the highest position is 0 although its texts
    // are empty.
    EXPECT_EQ(curlan.max, 0);
    EXPECT_STREQ(GetMenuListHeadStr(0, 1), "");
    EXPECT_STREQ(GetPassFailStr(0, 3), "");
}

TEST_F(LanguageRes, ChoiceAmongPresentFiles)
{
    write_lan("German", BOM + "Kanal 1\n");
    write_lan("Korean", BOM + "K\n");
    m_root.write_file("/OurLanguages/english.lan", BOM);  // names match exactly
    init_language_res();
    EXPECT_EQ(curlan.max, 1);
    EXPECT_EQ(curlan.value, 0);
    EXPECT_EQ(GetSelectLan(0, 0), LANGUAGE_GERMAN);
    EXPECT_EQ(GetSelectLan(1, 0), LANGUAGE_KOREAN);
    // Zero is also the answer for a position or language that is not there, so it does not prove a
    // match.
    EXPECT_EQ(GetSelectLan(2, 0), 0);
    EXPECT_EQ(GetSelectLan(LANGUAGE_KOREAN, 1), 1);
    EXPECT_EQ(GetSelectLan(LANGUAGE_ENGLISH, 1), 0);
    EXPECT_EQ(m_Language, LANGUAGE_GERMAN);
    EXPECT_EQ(m_record.languageId.value, LANGUAGE_GERMAN);  // the setup follows the fallback
    EXPECT_STREQ(GetMenuListHeadStr(LANGUAGE_GERMAN, 1), "Kanal 1");

    set_language(LANGUAGE_KOREAN);
    init_language_res();
    EXPECT_EQ(curlan.value, 1);
    EXPECT_STREQ(GetMenuListHeadStr(LANGUAGE_KOREAN, 1), "K");
}

TEST_F(LanguageRes, BrandPrefersRussianOnlyWhenTheSetupLanguageIsAbsent)
{
    m_root.write_file("/logotype.dis", "OLUV_X1\n");
    write_lan("English", BOM + "E\n");
    write_lan("Russian", BOM + "R\n");
    set_language(LANGUAGE_GERMAN);
    init_language_res();
    // German has no file. Position 0 would be English, but the logotype file turns the fallback to
    // Russian at position 1.
    EXPECT_EQ(m_Language, LANGUAGE_RUSSIAN);
    EXPECT_EQ(curlan.value, 1);

    set_language(LANGUAGE_ENGLISH);
    init_language_res();
    EXPECT_EQ(m_Language, LANGUAGE_ENGLISH);
    EXPECT_STREQ(GetMenuListHeadStr(0, 1), "E");
}

}  // namespace
