// The help of every language in the help.db the build makes: every table has
// the English topics, every character of every topic is drawn by that
// language's font, the browser in that language opens every topic from the
// index and follows each of its links to the topic the English text links;
// a language without its table shows the English help. The help builder
// refuses a broken source of any language.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "board/board_root.h"
#include "disp/disp_string.h"
#include "disp/menu_disp.h"
#include "init/dso.h"
#include "opt/help_database.h"
#include "opt/help_opt.h"
#include "opt/language_res.h"
#include "support/glyph_check.h"
#include "support/test_support.h"

#ifndef DSO_HELP_DB_FILE
#define DSO_HELP_DB_FILE ""
#define DSO_MKHELPDB ""
#define DSO_HELP_SOURCE_DIR ""
#endif

namespace {

// The source files of the languages, in language id order.
constexpr const char* kFiles[LANGUAGE_COUNT] = {"English", "Chinese", "Tridchn", "Japan",  "French",  "Russian",
                                                "German",  "Spanish", "Italian", "Korean", "Portugal"};
// The help window's font.
const AreaFont kWindowFont{2, 6};

struct Topic {
    std::string nindex, title, content, alias;
};

// Every row of one table of a help database, by id.
std::map<int, Topic> read_table(const std::string& path, const std::string& table)
{
    std::map<int, Topic> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = "select id, nindex, topic, content, alias from " + table;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        auto text = [&](int column) {
            const unsigned char* t = sqlite3_column_text(stmt, column);
            return t == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(t));
        };
        while (sqlite3_step(stmt) == SQLITE_ROW) rows[sqlite3_column_int(stmt, 0)] = {text(1), text(2), text(3), text(4)};
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

// The ids the links of a text lead to, in text order (-1: no such alias).
std::vector<int> link_targets(const std::string& content, const std::map<int, Topic>& table)
{
    std::vector<int> targets;
    for (std::size_t open = content.find('<'); open != std::string::npos; open = content.find('<', open + 1)) {
        const std::size_t close = content.find('>', open);
        const std::string key = content.substr(open + 1, close == std::string::npos ? 0 : close - open - 1);
        int id = -1;
        for (const auto& [rowId, row] : table)
            if (row.alias == key) id = rowId;
        targets.push_back(id);
    }
    return targets;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class HelpLanguages : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        board::set_root(m_root.dir());
        ASSERT_TRUE(std::filesystem::exists(DSO_HELP_DB_FILE)) << DSO_HELP_DB_FILE;
        std::filesystem::copy_file(DSO_HELP_DB_FILE, m_root.host(HELP_DB_PATH));
        m_setup.languageId = {0, 10, 0};
        set_dso_address(&m_setup);
        Init_Fonts();
        m_Language = LANGUAGE_ENGLISH;
        HelpSys_Reset();
        m_english = read_table(DSO_HELP_DB_FILE, HELP_TB_NAME[LANGUAGE_ENGLISH]);
        m_own = read_table(DSO_HELP_DB_FILE, HELP_TB_NAME[GetParam()]);
    }
    void TearDown() override
    {
        HelpSys_Reset();
        m_Language = LANGUAGE_ENGLISH;
        set_dso_address(nullptr);
    }
    const HelpDispPage& page() { return *Get_HelpInfo2Disp(); }

    // The topics the links of the topic on show lead to, each followed with
    // the browser (knob steps, a push, back) from the first link to the last.
    std::vector<int> follow_every_link()
    {
        std::vector<int> followed;
        TurnHelpContentPage(0);  // the first step loads the topic once more, on its first link
        for (int guard = 0; guard < 400; ++guard) {
            const int onPage = page().curPage, linkStart = page().linkStart, linkEnd = page().linkEnd;
            // A link starts after its "<": one at the page start is the tail
            // of a link the page break cut, followed on the page before; it
            // leads to the same topic.
            const bool tail = onPage > 0 && linkStart == 0 && linkEnd > 0;
            const bool opened = linkEnd > linkStart && Create_HelpContentPageForOneKeyword() == 0;
            if (tail) {
                EXPECT_TRUE(opened) << "the tail of a cut link on page " << onPage << " opens nothing";
                if (opened && !followed.empty()) {
                    EXPECT_EQ(page().id, followed.back()) << "the tail on page " << onPage;
                }
            } else if (opened) {
                followed.push_back(page().id);
            }
            if (opened) {
                EXPECT_EQ(Back_ToPreviousHelpPage(), 1);
                // Back shows the page it left on its first link.
                for (int k = 0; k < 40 && page().linkStart != linkStart; ++k) TurnHelpContentPage(0);
                EXPECT_EQ(page().curPage, onPage);
                EXPECT_EQ(page().linkStart, linkStart);
            }
            TurnHelpContentPage(0);
            if (page().curPage == onPage && page().linkStart == linkStart) break;  // the last link stays
        }
        return followed;
    }

    testsupport::TempRoot m_root;
    DsoSetup m_setup{};
    std::map<int, Topic> m_english, m_own;
};

TEST_P(HelpLanguages, TheTableHasEveryEnglishTopicWithItsOwnTexts)
{
    ASSERT_GT(m_english.size(), 30u);
    ASSERT_EQ(m_own.size(), m_english.size()) << kFiles[GetParam()];
    for (const auto& [id, english] : m_english) {
        ASSERT_TRUE(m_own.count(id)) << kFiles[GetParam()] << " has no topic " << id;
        const Topic& own = m_own.at(id);
        EXPECT_EQ(link_targets(own.content, m_own), link_targets(english.content, m_english)) << "topic " << id;
        EXPECT_EQ(own.nindex.empty(), id == 1) << "topic " << id;  // the index row sorts first
        if (GetParam() != LANGUAGE_ENGLISH) {
            EXPECT_NE(own.content, english.content) << kFiles[GetParam()] << " topic " << id << " is not translated";
        }
    }
}

TEST_P(HelpLanguages, EveryCharacterOfEveryTopicHasAGlyphInTheLanguagesFont)
{
    m_Language = GetParam();
    ASSERT_FALSE(m_own.empty());
    for (const auto& [id, topic] : m_own) {
        EXPECT_EQ(testsupport::missing_glyphs(topic.title, kWindowFont), "") << kFiles[GetParam()] << " " << id << " title";
        EXPECT_EQ(testsupport::missing_glyphs(topic.nindex, kWindowFont), "") << kFiles[GetParam()] << " " << id << " index line";
        const std::vector<std::string> lines = lines_of(topic.content);
        for (std::size_t n = 0; n < lines.size(); ++n)
            EXPECT_EQ(testsupport::missing_glyphs(lines[n], kWindowFont), "")
                << kFiles[GetParam()] << " topic " << id << " line " << n + 1 << ": " << lines[n];
    }
}

TEST_P(HelpLanguages, TheBrowserOpensEveryTopicFromTheIndexAndFollowsItsLinks)
{
    // Started in the language: the index is in that language's order.
    m_setup.languageId.value = GetParam();
    ASSERT_EQ(Init_HelpSys(), 0);
    ASSERT_EQ(HelpSys_Language(), GetParam());
    std::array<int, HELP_INDEX_MAX> order{};
    const int entries = HelpSys_IndexIds(&order);
    ASSERT_EQ(entries, static_cast<int>(m_english.size()));
    for (int entry = 2; entry <= entries; ++entry) {
        const int id = order[static_cast<std::size_t>(entry - 1)];
        SCOPED_TRACE(std::string(kFiles[GetParam()]) + " topic " + std::to_string(id));
        BackToInitHelpSysState();
        Create_HelpIndexPage();
        for (int k = 0; k < entries && page().id != entry; ++k) TurnHelpIndexPage(0);
        ASSERT_EQ(page().mode, 0);
        ASSERT_EQ(page().id, entry);
        // The line on show is the topic's index line in this language.
        const std::vector<std::string> shown = lines_of(page().body);
        ASSERT_LE(page().highLine, static_cast<int>(shown.size()));
        EXPECT_EQ(shown[static_cast<std::size_t>(page().highLine - 1)], m_own.at(id).nindex);
        Create_HelpContentPageForOneIndex();
        ASSERT_EQ(page().mode, 1);
        ASSERT_EQ(page().id, id);
        EXPECT_EQ(std::string(page().title), m_own.at(id).title);
        EXPECT_GT(page().pageCount, 0);
        EXPECT_EQ(follow_every_link(), link_targets(m_english.at(id).content, m_english));
    }
}

// Each menu page's help is its topic in the language on show; with no table of
// its own a language shows the English help, drawn with its own fonts.
TEST_P(HelpLanguages, EachPageShowsItsTopicInTheLanguageOrElseInEnglish)
{
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(m_root.host(HELP_DB_PATH).c_str(), &db), SQLITE_OK);
        const std::string drop = std::string("drop table ") + HELP_TB_NAME[LANGUAGE_KOREAN];
        EXPECT_EQ(sqlite3_exec(db, drop.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    ASSERT_EQ(Init_HelpSys(), 0);
    m_Language = GetParam();
    const bool own = GetParam() != LANGUAGE_KOREAN;
    EXPECT_EQ(HelpSys_Language(), own ? GetParam() : LANGUAGE_ENGLISH);
    const std::map<int, Topic>& shown = own ? m_own : m_english;
    for (int menu = 0; menu < MENU_COUNT; ++menu) {
        BackToInitHelpSysState();
        Create_HelpContentPageForOneMenu(menu);
        const int id = HelpSys_TopicOfMenu(menu);
        ASSERT_EQ(page().id, id) << "page " << menu;
        EXPECT_EQ(std::string(page().title), shown.at(id).title) << "page " << menu;
        EXPECT_GT(page().pageCount, 0) << "page " << menu;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, HelpLanguages, ::testing::Range(0, LANGUAGE_COUNT),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(kFiles[info.param]); });

// The help builder on the English source and one other language's source
// made of the real one with one change: its exit status, and the database
// written only when it succeeds.
class HelpBuilder : public ::testing::TestWithParam<int> {
protected:
    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    int build(const std::string& source)
    {
        const std::string src = m_root.dir() + "/source.txt", out = m_root.dir() + "/help.db";
        std::filesystem::remove(out);
        std::ofstream(src, std::ios::binary) << source;
        const std::string english = std::string("tb_en=") + DSO_HELP_SOURCE_DIR + "/English.txt";
        const std::string own = std::string(HELP_TB_NAME[GetParam()]) + "=" + src;
        const char* argv[] = {DSO_MKHELPDB, out.c_str(), english.c_str(), own.c_str(), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, DSO_MKHELPDB, nullptr, nullptr, const_cast<char* const*>(argv), nullptr) != 0) return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        EXPECT_EQ(std::filesystem::exists(out), code == 0) << "a database only when the build succeeds";
        return code;
    }
    testsupport::TempRoot m_root;
};

// The alias of a topic in a source: the second field of its head line.
std::string alias_in(const std::string& source, int id)
{
    const std::string head = "== " + std::to_string(id) + " |";
    const std::size_t at = source.find("\n" + head);
    if (at == std::string::npos) return "";
    const std::size_t from = at + 1 + head.size();
    const std::size_t bar = source.find('|', from);
    std::string alias = source.substr(from, bar - from);
    alias.erase(0, alias.find_first_not_of(' '));
    alias.erase(alias.find_last_not_of(' ') + 1);
    return alias;
}

TEST_P(HelpBuilder, RefusesABrokenSourceOfTheLanguage)
{
    const std::string real = read(std::string(DSO_HELP_SOURCE_DIR) + "/" + kFiles[GetParam()] + ".txt");
    ASSERT_FALSE(real.empty());
    const std::string indexAlias = alias_in(real, 1), channelAlias = alias_in(real, 5);
    ASSERT_FALSE(indexAlias.empty());
    ASSERT_FALSE(channelAlias.empty());
    // The channel topic's first link, pointed at the index page instead.
    std::string relinked = real;
    const std::size_t channel = relinked.find("\n== 5 |");
    const std::size_t open = relinked.find('<', channel), close = relinked.find('>', open);
    relinked.replace(open + 1, close - open - 1, indexAlias);
    // The index page under another id, with an index line of its own.
    std::string noIndex = real;
    const std::size_t head = noIndex.find("\n== 1 |") + 1;
    noIndex.replace(head, noIndex.find('\n', head) - head, "== 998 | " + indexAlias + " | zz | Index");
    struct Case {
        const char* what;
        std::string source;
        int status;
    };
    const Case cases[] = {
        {"the source as it is", real, 0},
        {"a repeated id", real + "\n== 5 | another | another | another\ntext\n", 1},
        {"a repeated alias", real + "\n== 999 | " + channelAlias + " | z | z\ntext\n", 1},
        {"no index row", noIndex, 1},
        {"a link to no topic", real + "\n<no such topic>\n", 1},
        {"invalid UTF-8", real + "\n\xC3\n", 1},
        {"a topic English does not have", real + "\n== 999 | extra | z | z\ntext\n", 1},
        {"a link to another topic than in English", relinked, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(build(c.source), c.status) << kFiles[GetParam()] << ": " << c.what;
}

INSTANTIATE_TEST_SUITE_P(EveryOtherLanguage, HelpBuilder, ::testing::Range(1, LANGUAGE_COUNT),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(kFiles[info.param]); });

}  // namespace
