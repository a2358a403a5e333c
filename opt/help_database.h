// The help database: one SQLite table per language in "help.db" of the
// working directory, opened read-only once at start-up. Topics are read by id
// and column, the index order by the `nindex` column, and a topic by the
// keyword its links use (the `alias` column).
#pragma once

#include <cstddef>
#include <span>

inline constexpr int HELP_INDEX_MAX = 500;
inline constexpr int HELP_LANGUAGE_COUNT = 11;
// Table names by language id; the only table names the queries take.
inline constexpr const char* HELP_TB_NAME[HELP_LANGUAGE_COUNT] = {
    "tb_en", "tb_cn", "tb_tri", "tb_jap", "tb_fre", "tb_rus", "tb_ger", "tb_spa", "tb_ita", "tb_kor", "tb_por"};
inline constexpr const char* HELP_DB_PATH = "/help.db";

// 0, or -1 (no file, not a database: nothing is left open, nothing created).
int open_database();
int close_database();
// The ids in index order, at most ids.size() (and 500) of them; the number of
// rows, or -1 when the query fails or finds nothing. Null or unknown table: -1.
int order_table(std::span<int> ids, const char* table);
// Copies the text of `column` (one of "topic", "content", "nindex", "alias")
// of topic `id` into out, cut to out.size() - 1 bytes and ended by a zero;
// 0, or -1 (out left unchanged) when the query fails or finds no row.
int view_table_by_id(std::span<char> out, const char* table, int id, const char* column);
// The id of the topic whose alias is `keyword` (the last of several), or -1;
// an empty keyword does not reach the database.
int view_id_by_alias(const char* table, const char* keyword);
