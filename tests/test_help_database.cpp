// The help database reader on small databases made here, and the help.db the
// build makes from our text sources: every page's topic is there and every
// link of every topic, the index first, leads to an existing topic.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "init/dso.h"
#include "opt/help_database.h"
#include "opt/help_opt.h"
#include "support/help_db.h"
#include "support/test_support.h"

#ifndef DSO_HELP_DB_FILE
// Most tests write a small help.db under a temporary board root, open it with open_database and
// check what the three queries return: an id by alias, one column by id, and the ids in index
// order. The queries take no handle, so they all depend on the one connection open_database made,
// and a test must write its file before opening. BuiltHelp swaps the handmade file for a copy of
// the built one and walks its links with the same queries.
#define DSO_HELP_DB_FILE ""
#endif

namespace {

using Row = testsupport::HelpRow;
using testsupport::make_help_db;

class HelpDatabase : public ::testing::Test {
protected:
    void SetUp() override { board::set_root(m_root.dir()); }
    // Runs before m_root is destroyed, so the connection is closed while its directory still
    // exists and doesn't carry over into the next test.
    void TearDown() override { close_database(); }
    testsupport::TempRoot m_root;
};

TEST_F(HelpDatabase, KeywordsAreBoundNotSpliced)
{
    make_help_db(m_root, {{1, "", "Index", "", "index"},
                     {7, "a", "Quote", "", "it's"},
                     {8, "b", "Injection", "", "x' or '1'='1"},
                     {9, "c", "Twice", "", "same"},
                     {10, "d", "Twice again", "", "same"}});
    ASSERT_EQ(open_database(), 0);
    // Pasted into the SQL text, the quote in this alias would end the string literal early; bound
    // as a value it simply matches row 7.
    EXPECT_EQ(view_id_by_alias("tb_en", "it's"), 7);
    EXPECT_EQ(view_id_by_alias("tb_en", "x' or '1'='1"), 8);
    // Spliced in, this would make the condition true for every row and return some id; as a plain
    // value it equals no alias, hence -1.
    EXPECT_EQ(view_id_by_alias("tb_en", "x' or 'a'='a"), -1);
    EXPECT_EQ(view_id_by_alias("tb_en", "same"), 10);  // the last of several
    EXPECT_EQ(view_id_by_alias("tb_en", ""), -1);
    EXPECT_EQ(view_id_by_alias("tb_en; drop table tb_en", "it's"), -1);  // not a table of the list
    // Repeated after the refused table name to show that the table is still there and the
    // connection still answers.
    EXPECT_EQ(view_id_by_alias("tb_en", "it's"), 7);
}

TEST_F(HelpDatabase, IndexOrderKeepsTheFirst500Ids)
{
    std::vector<Row> rows;
    for (int id = 1; id <= 600; ++id) {
        char key[16];
        // Id 1 gets "0600" and id 600 gets "0001"; the zero padding makes text order agree with
        // number order.
        std::snprintf(key, sizeof key, "%04d", 601 - id);  // reverse order by nindex
        rows.push_back({id, key, "t", "", "a" + std::to_string(id)});
    }
    make_help_db(m_root, rows);
    ASSERT_EQ(open_database(), 0);
    std::array<int, HELP_INDEX_MAX> ids{};
    // The count covers all 600 rows, including those whose ids are not kept.
    EXPECT_EQ(order_table(ids, "tb_en"), 600);
    EXPECT_EQ(ids[0], 600);
    // The 500th smallest key is "0500", which belongs to id 601 - 500 = 101.
    EXPECT_EQ(ids[499], 101);
    EXPECT_EQ(order_table(ids, "tb_cn"), -1);  // no such table
}

TEST_F(HelpDatabase, ColumnTextsAreCutToTheBufferAndAMissingRowLeavesItAlone)
{
    make_help_db(m_root, {{1, "", "Index", std::string(300, 'x'), "index"}});
    ASSERT_EQ(open_database(), 0);
    std::array<char, 200> out{};
    ASSERT_EQ(view_table_by_id(out, "tb_en", 1, "content"), 0);
    // 300 characters go into 200 bytes: 199 are kept and the last byte is the terminator.
    EXPECT_EQ(std::strlen(out.data()), 199u);
    // A marker that both failing calls below must leave in place.
    std::strcpy(out.data(), "kept");
    EXPECT_EQ(view_table_by_id(out, "tb_en", 2, "topic"), -1);
    // SQL can't bind a column name as a parameter, so a name that would extend the statement has
    // to be refused.
    EXPECT_EQ(view_table_by_id(out, "tb_en", 1, "topic from tb_en; --"), -1);
    EXPECT_STREQ(out.data(), "kept");
}

// A missing file is not created; a damaged one is not changed; both fail.
TEST_F(HelpDatabase, MissingOrDamagedFileFailsAndHarmsNothing)
{
    EXPECT_EQ(open_database(), -1);
    EXPECT_FALSE(m_root.exists(HELP_DB_PATH));
    EXPECT_EQ(view_id_by_alias("tb_en", "x"), -1);
    // Begins like a real SQLite header, so the first bytes alone don't give the damage away.
    const std::string junk = "SQLite format 3" + std::string(100, '\x07');
    m_root.write_file(HELP_DB_PATH, junk);
    EXPECT_EQ(open_database(), -1);
    EXPECT_EQ(m_root.read_file(HELP_DB_PATH), junk);
    std::array<int, HELP_INDEX_MAX> ids{};
    EXPECT_EQ(order_table(ids, "tb_en"), -1);
    // Nothing beside it either (no journal, lock or shared-memory file).
    for (const auto& e : std::filesystem::directory_iterator(m_root.host("/")))
        EXPECT_EQ(e.path().filename().string().rfind("help.db", 0) == 0, e.path().filename() == "help.db")
            << e.path();
}

// A help.db whose language table is a view that never ends (or makes one
// huge value): every query gives up, and the browser starts with no help as
// for a missing file.
TEST_F(HelpDatabase, EndlessOrHugeViewsFailEveryQuery)
{
    // The first view recurses with no end condition; the second has a single row holding a value
    // of a billion bytes.
    const char* const views[] = {
        "create view tb_en as with recursive r(id, nindex, topic, content, alias) as "
        "(select 1, '1', 't', 'c', 'a' union all select id + 1, nindex, topic, content, alias from r) "
        "select * from r",
        "create view tb_en as select 1 as id, '' as nindex, 'Index' as topic, "
        "zeroblob(1000000000) as content, 'index' as alias",
    };
    for (const char* view : views) {
        close_database();
        const std::string path = m_root.host(HELP_DB_PATH);
        std::filesystem::remove(path);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // Creating a view only stores its definition, so this returns at once; the cost comes when
        // it is queried.
        ASSERT_EQ(sqlite3_exec(db, view, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);

        // The file itself is a valid database, so opening succeeds and only the queries fail.
        ASSERT_EQ(open_database(), 0) << view;
        std::array<int, HELP_INDEX_MAX> ids{};
        EXPECT_EQ(order_table(ids, "tb_en"), -1) << view;
        std::array<char, 200> out{};
        EXPECT_EQ(view_table_by_id(out, "tb_en", 1, "content"), -1) << view;
        EXPECT_EQ(view_id_by_alias("tb_en", "never"), -1) << view;
        close_database();
        DsoSetup setup{};
        setup.languageId = {0, 10, 0};
        set_dso_address(&setup);
        EXPECT_NE(Init_HelpSys(), 0) << view;
        EXPECT_EQ(HelpSys_IsReady(), 0) << view;
    }
}

// The database the build makes.
class BuiltHelp : public HelpDatabase {
protected:
    void SetUp() override
    {
        // The base sets the board root first, which open_database below relies on to find the
        // copy.
        HelpDatabase::SetUp();
        ASSERT_TRUE(std::filesystem::exists(DSO_HELP_DB_FILE)) << DSO_HELP_DB_FILE;
        std::filesystem::copy_file(DSO_HELP_DB_FILE, m_root.host(HELP_DB_PATH));
        ASSERT_EQ(open_database(), 0);
    }
    std::string text(int id, const char* column)
    {
        std::string out(HELP_TEXT_SIZE, '\0');
        if (view_table_by_id(std::span<char>(out.data(), out.size()), "tb_en", id, column) != 0) return "<none>";
        // Going through c_str() stops at the first NUL; returning out itself would keep the
        // padding, and comparing with "" would never match.
        return out.c_str();
    }
};

TEST_F(BuiltHelp, EveryPageHasItsTopic)
{
    for (int menu = -1; menu <= 64; ++menu) {
        const int id = HelpSys_TopicOfMenu(menu);
        EXPECT_NE(text(id, "topic"), "<none>") << "page " << menu << " topic " << id;
        EXPECT_NE(text(id, "content"), "") << "page " << menu << " topic " << id;
    }
}

TEST_F(BuiltHelp, EveryLinkFromTheIndexOnLeadsToATopic)
{
    std::array<int, HELP_INDEX_MAX> ids{};
    const int count = order_table(ids, "tb_en");
    ASSERT_GT(count, 30);
    EXPECT_EQ(ids[0], 1) << "the index page sorts first";
    // From the index page, every topic reached through links, each once.
    std::set<int> seen{1};
    std::vector<int> todo{1};
    // Index entries are queued without being marked seen, so a linked one may be read twice; seen
    // lets each link target in once, which ends the loop.
    for (int e = 1; e < count; ++e) todo.push_back(ids[static_cast<std::size_t>(e)]);
    while (!todo.empty()) {
        const int id = todo.back();
        todo.pop_back();
        const std::string content = text(id, "content");
        ASSERT_NE(content, "<none>") << id;
        for (std::size_t open = content.find('<'); open != std::string::npos; open = content.find('<', open + 1)) {
            const std::size_t close = content.find('>', open);
            ASSERT_NE(close, std::string::npos) << id;
            // For "<Index>" at position 0, close is 6, so 5 characters from position 1 give
            // "Index".
            const std::string key = content.substr(open + 1, close - open - 1);
            const int target = view_id_by_alias("tb_en", key.c_str());
            ASSERT_GE(target, 0) << "topic " << id << " links <" << key << ">";
            if (seen.insert(target).second) todo.push_back(target);
        }
    }
    // The index page itself links every other topic.
    std::set<int> fromIndex;
    const std::string index = text(1, "content");
    for (std::size_t open = index.find('<'); open != std::string::npos; open = index.find('<', open + 1)) {
        const std::size_t close = index.find('>', open);
        fromIndex.insert(view_id_by_alias("tb_en", index.substr(open + 1, close - open - 1).c_str()));
    }
    // The ids in the set are distinct and the walk above showed that every link resolves, so count
    // - 1 of them without id 1 means no other topic is left out.
    EXPECT_EQ(static_cast<int>(fromIndex.size()), count - 1);
    EXPECT_EQ(fromIndex.count(1), 0u);
}

}  // namespace
