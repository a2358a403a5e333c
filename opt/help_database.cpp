#include "opt/help_database.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board_root.h"

namespace {

sqlite3* m_db = nullptr;

// Each query may run this many groups of virtual-machine steps; the help
// queries need a few thousand steps, a view that never ends is stopped.
constexpr int kStepsPerCheck = 1000;
constexpr int kChecksPerQuery = 2000;
// No text of the help is near this long; a view making huge values fails.
constexpr int kLongestValue = 1 << 20;
int m_checksLeft = 0;

int query_over_budget(void*)
{
    return --m_checksLeft < 0 ? 1 : 0;
}

// Every query starts with its full budget.
void arm_query_budget()
{
    m_checksLeft = kChecksPerQuery;
}

// Only the names of the language list reach the query text.
bool known_table(const char* table)
{
    if (table == nullptr) return false;
    for (const char* name : HELP_TB_NAME)
        if (std::strcmp(name, table) == 0) return true;
    return false;
}

bool known_column(const char* column)
{
    if (column == nullptr) return false;
    for (const char* name : {"id", "nindex", "topic", "content", "alias"})
        if (std::strcmp(name, column) == 0) return true;
    return false;
}

// A table-returning query; rows without the header row, or -1.
struct Table {
    char** cells = nullptr;
    int rows = 0;
    int columns = 0;
    ~Table()
    {
        if (cells != nullptr) sqlite3_free_table(cells);
    }
    int query(const std::string& sql)
    {
        if (m_db == nullptr) return -1;
        char* error = nullptr;
        arm_query_budget();
        const int rc = sqlite3_get_table(m_db, sql.c_str(), &cells, &rows, &columns, &error);
        if (error != nullptr) sqlite3_free(error);
        if (rc != SQLITE_OK) return -1;
        return rows;
    }
    // Cell of data row r (from 0), column c; null for an SQL NULL.
    const char* cell(int r, int c) const { return cells[(r + 1) * columns + c]; }
};

// A file path as the path part of a URI.
std::string uri_path(const std::string& path)
{
    std::string out;
    for (const char c : path) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '%' || c == '?' || c == '#' || u < 0x21 || u >= 0x7F) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

int open_database()
{
    if (m_db != nullptr) return 0;
    // A regular file only, checked without waiting: SQLite would wait for
    // ever opening a pipe put in its place.
    const int fd = board::open_file(HELP_DB_PATH);
    if (fd < 0) return -1;
    ::close(fd);
    // Read-only, never created, and immutable: no lock, journal or shared-
    // memory file is made beside it, whatever its header says.
    const std::string uri = "file:" + uri_path(board::path(HELP_DB_PATH)) + "?immutable=1";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    sqlite3_progress_handler(db, kStepsPerCheck, query_over_budget, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kLongestValue);
    // Opening reads nothing yet: a file that is no database fails here.
    arm_query_budget();
    if (sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    m_db = db;
    return 0;
}

int close_database()
{
    if (m_db == nullptr) return 0;
    const int rc = sqlite3_close(m_db);
    m_db = nullptr;
    return rc == SQLITE_OK ? 0 : -1;
}

int order_table(std::span<int> ids, const char* table)
{
    if (!known_table(table)) return -1;
    Table t;
    if (t.query(std::string("select id from ") + table + " order by nindex") <= 0 || t.columns < 1) return -1;
    const std::size_t cap = ids.size() < static_cast<std::size_t>(HELP_INDEX_MAX) ? ids.size() : HELP_INDEX_MAX;
    for (int r = 0; r < t.rows && static_cast<std::size_t>(r) < cap; ++r) {
        const char* v = t.cell(r, 0);
        ids[static_cast<std::size_t>(r)] = v != nullptr ? static_cast<int>(std::strtol(v, nullptr, 10)) : -1;
    }
    return t.rows;
}

int view_table_by_id(std::span<char> out, const char* table, int id, const char* column)
{
    if (out.empty() || !known_table(table) || !known_column(column)) return -1;
    Table t;
    char sql[128];
    std::snprintf(sql, sizeof sql, "select %s from %s where id='%d'", column, table, id);
    if (t.query(sql) <= 0 || t.columns < 1) return -1;
    const char* v = t.cell(0, 0);
    if (v == nullptr) v = "";
    const std::size_t n = std::min(std::strlen(v), out.size() - 1);
    std::memcpy(out.data(), v, n);
    out[n] = '\0';
    return 0;
}

int view_id_by_alias(const char* table, const char* keyword)
{
    if (keyword == nullptr || keyword[0] == '\0') return -1;
    if (m_db == nullptr || !known_table(table)) return -1;
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = std::string("select id from ") + table + " where alias = ?1";
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return -1;
    }
    int id = -1;
    if (sqlite3_bind_text(stmt, 1, keyword, -1, SQLITE_TRANSIENT) == SQLITE_OK) {
        arm_query_budget();
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) id = sqlite3_column_int(stmt, 0);
        if (rc != SQLITE_DONE) id = -1;
    }
    sqlite3_finalize(stmt);
    return id;
}
