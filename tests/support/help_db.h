// A help database of the test's own making in a root: table tb_en with the
// rows given, as the help module reads it.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "opt/help_database.h"
#include "support/test_support.h"

namespace testsupport {

struct HelpRow {
    int id;
    std::string nindex, topic, content, alias;
};

// A help.db in the root with table tb_en of these rows.
inline void make_help_db(const TempRoot& root, const std::vector<HelpRow>& rows)
{
    const std::string path = root.host(HELP_DB_PATH);
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "create table tb_en (id integer, nindex text, topic text, content text, alias text)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "insert into tb_en values (?1, ?2, ?3, ?4, ?5)", -1, &stmt, nullptr), SQLITE_OK);
    for (const HelpRow& r : rows) {
        sqlite3_bind_int(stmt, 1, r.id);
        sqlite3_bind_text(stmt, 2, r.nindex.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, r.topic.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 4, r.content.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 5, r.alias.c_str(), -1, SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

}  // namespace testsupport
