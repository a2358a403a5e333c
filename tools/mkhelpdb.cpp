// Makes the help database from the help text sources.
//   mkhelpdb <out.db> <table>=<source.txt> [<table>=<source.txt> ...]
// Each table is one language (tb_en, tb_cn, ...). A source is a list of
// topics; a topic starts with a head line
//   == <id> | <alias> | <index line> | <title>
// followed by its text. Lines of a paragraph are joined with spaces; an empty
// line ends a paragraph; a line starting with "- " stays a line of its own.
// Lines starting with ";" are comments. A link is a keyword between "<" and
// ">": it must be the alias of a topic of the same source. Topic 1 is the
// index page; its index line must sort first (it is left empty). Repeated ids
// or aliases, a missing topic 1, unknown links and invalid UTF-8 are refused,
// and nothing is written then. The first table is the reference language:
// every other one has the same topic ids, and each of its topics links the
// same topics in the same order (only the texts are translated).
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// One topic of a source. The id is the same in every language, while alias, index line, title and
// content belong to one language; line is where its head line stood, so that checks made after
// reading can still point into the source.
struct Topic {
    int id = 0;
    std::string alias, nindex, title, content;
    int line = 0;
};

// The result is false in every case, so a caller can report and give up in one statement.
bool fail(const std::string& where, const std::string& why)
{
    std::cerr << "mkhelpdb: " << where << ": " << why << "\n";
    return false;
}

// The carriage return counts as blank here, so a source with CR LF line ends reads the same as one
// with LF.
std::string trim(const std::string& s)
{
    const auto a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    const auto b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

bool valid_utf8(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // n is the number of continuation bytes the lead byte asks for, told by its top bits: 0xE4
        // shifted right by 4 is 14, so two more must follow. A continuation byte in lead position,
        // or 0xF8 and above, gives -1.
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // The last byte of the sequence has index i + n and must lie inside the string, so a
        // character cut off at the end of a line is refused. The test for -1 has to come first
        // because the cast would turn it into a huge number.
        if (n < 0 || i + static_cast<std::size_t>(n) >= s.size()) return false;
        for (int k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) >> 6) != 2) return false;
        i += static_cast<std::size_t>(n) + 1;
    }
    return true;
}

// Appends the topics in source order and stops at the first error. Only the form of single lines
// is judged here; what needs the whole list, such as repeats and links, is left to check().
bool read_source(const std::string& path, std::vector<Topic>& topics)
{
    std::ifstream in(path);
    if (!in) return fail(path, "cannot read");
    std::string line;
    int number = 0;
    // Points into the vector, whose elements may move when it grows. That is why it is set anew
    // right after each push_back.
    Topic* cur = nullptr;
    std::string paragraph;
    // Moves the collected paragraph into the current topic. The line break goes between paragraphs
    // only, so content neither starts nor ends with one, and several empty lines in a row count as
    // one.
    auto end_paragraph = [&] {
        if (cur == nullptr || paragraph.empty()) return;
        if (!cur->content.empty()) cur->content += "\n";
        cur->content += paragraph;
        paragraph.clear();
    };
    while (std::getline(in, line)) {
        ++number;
        const std::string where = path + ":" + std::to_string(number);
        if (!valid_utf8(line)) return fail(where, "invalid UTF-8");
        // Skipped before the paragraph logic, so a comment in the middle of a paragraph does not
        // split it.
        if (!line.empty() && line[0] == ';') continue;
        if (line.rfind("==", 0) == 0) {
            // The last paragraph still belongs to the topic before, so it must be stored before
            // cur moves on.
            end_paragraph();
            std::vector<std::string> fields;
            std::string rest = line.substr(2);
            // Cuts at each bar and leaves the last field in rest: " 7 | trig | Trigger | Trigger
            // menu" gives three fields in the loop and "Trigger menu" after it. A bar inside a
            // title makes a fifth field and is refused.
            for (std::size_t bar; (bar = rest.find('|')) != std::string::npos; rest = rest.substr(bar + 1))
                fields.push_back(trim(rest.substr(0, bar)));
            fields.push_back(trim(rest));
            if (fields.size() != 4) return fail(where, "a head line has id | alias | index line | title");
            Topic t;
            try {
                std::size_t used = 0;
                t.id = std::stoi(fields[0], &used);
                // stoi stops quietly at the first character that is no digit: "12a" gives 12 with
                // used at 2 of 3. Throwing here sends that case to the same message as an empty or
                // too large number.
                if (used != fields[0].size()) throw std::invalid_argument("id");
            } catch (const std::exception&) {
                return fail(where, "the id is not a number");
            }
            t.alias = fields[1];
            t.nindex = fields[2];
            t.title = fields[3];
            t.line = number;
            if (t.alias.empty() || t.title.empty()) return fail(where, "alias and title must not be empty");
            if (t.id != 1 && t.nindex.empty()) return fail(where, "only topic 1 has no index line");
            topics.push_back(t);
            cur = &topics.back();
            continue;
        }
        const std::string text = trim(line);
        if (cur == nullptr) {
            if (!text.empty()) return fail(where, "text before the first topic");
            continue;
        }
        if (text.empty()) {
            end_paragraph();
        } else if (text.rfind("- ", 0) == 0) {
            // The first call closes the paragraph above the item, the second stores the item at
            // once, so that the next text line starts a new paragraph instead of being joined to
            // it.
            end_paragraph();
            paragraph = text;
            end_paragraph();
        } else {
            if (!paragraph.empty()) paragraph += " ";
            paragraph += text;
        }
    }
    end_paragraph();
    return true;
}

// Two passes are needed: a link may lead to a topic further down, so all aliases must be known
// before the first link is looked up.
bool check(const std::string& path, const std::vector<Topic>& topics)
{
    std::set<int> ids;
    std::map<std::string, int> aliases;
    bool index = false;
    for (const Topic& t : topics) {
        const std::string where = path + ":" + std::to_string(t.line);
        if (!ids.insert(t.id).second) return fail(where, "topic " + std::to_string(t.id) + " repeated");
        if (!aliases.emplace(t.alias, t.id).second) return fail(where, "alias \"" + t.alias + "\" repeated");
        if (t.id == 1) index = true;
        if (t.content.size() >= 40000) return fail(where, "text longer than 39999 bytes");
    }
    if (!index) return fail(path, "no topic 1 (the index page)");
    for (const Topic& t : topics) {
        const std::string where = path + ":" + std::to_string(t.line);
        // Links are searched in the joined text, so a link broken over two source lines is seen
        // with a space at the break. The key must equal the alias exactly, blanks included.
        // link_targets() scans in the same way and relies on this check.
        for (std::size_t open = t.content.find('<'); open != std::string::npos;
             open = t.content.find('<', open + 1)) {
            const std::size_t close = t.content.find('>', open);
            if (close == std::string::npos) return fail(where, "a \"<\" without its \">\"");
            const std::string key = t.content.substr(open + 1, close - open - 1);
            if (aliases.count(key) == 0) return fail(where, "link <" + key + "> names no topic");
        }
    }
    return true;
}

// The ids a topic's links lead to, in text order (check() has passed).
std::vector<int> link_targets(const Topic& topic, const std::vector<Topic>& topics)
{
    std::map<std::string, int> ids;
    for (const Topic& t : topics) ids.emplace(t.alias, t.id);
    std::vector<int> targets;
    for (std::size_t open = topic.content.find('<'); open != std::string::npos;
         open = topic.content.find('<', open + 1)) {
        const std::size_t close = topic.content.find('>', open);
        // at() throws for an unknown alias, hence the need for check() to have passed on this
        // list.
        targets.push_back(ids.at(topic.content.substr(open + 1, close - open - 1)));
    }
    return targets;
}

// Topics are paired by id, so their order in the source does not matter. Links are compared by the
// ids they lead to, not by their words, which leaves each language free to have its own aliases.
bool same_topics(const std::string& path, const std::vector<Topic>& topics, const std::vector<Topic>& reference)
{
    std::map<int, const Topic*> own;
    for (const Topic& t : topics) own.emplace(t.id, &t);
    for (const Topic& r : reference) {
        const auto it = own.find(r.id);
        if (it == own.end()) return fail(path, "no topic " + std::to_string(r.id) + " of the first language");
        if (link_targets(*it->second, topics) != link_targets(r, reference))
            return fail(path + ":" + std::to_string(it->second->line),
                        "topic " + std::to_string(r.id) + " links other topics than in the first language");
        // Crossing off each matched topic leaves in own just those the first language does not
        // have.
        own.erase(it);
    }
    if (!own.empty())
        return fail(path + ":" + std::to_string(own.begin()->second->line),
                    "topic " + std::to_string(own.begin()->first) + " is not in the first language");
    return true;
}

bool exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK) return true;
    fail("sqlite", error != nullptr ? error : "error");
    // SQLite allocates the message, so it has to be given back with its own free function, after
    // it was printed.
    sqlite3_free(error);
    return false;
}

bool write_table(sqlite3* db, const std::string& table, const std::vector<Topic>& topics)
{
    // A table name cannot be a bound parameter, so it is put into the SQL text. main() lets only a
    // to z and the underscore through.
    const std::string create = "create table " + table +
                               " (id integer primary key, nindex text not null, topic text not null,"
                               " content text not null, alias text not null)";
    if (!exec(db, create.c_str())) return false;
    sqlite3_stmt* stmt = nullptr;
    const std::string insert = "insert into " + table + " (id, nindex, topic, content, alias) values (?1, ?2, ?3, ?4, ?5)";
    if (sqlite3_prepare_v2(db, insert.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return fail("sqlite", sqlite3_errmsg(db));
    bool ok = true;
    // One prepared statement serves all rows, with its five values bound again for each.
    for (const Topic& t : topics) {
        sqlite3_bind_int(stmt, 1, t.id);
        // -1 makes SQLite take the length up to the closing zero, and SQLITE_TRANSIENT makes it
        // keep its own copy of the text.
        sqlite3_bind_text(stmt, 2, t.nindex.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, t.title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 4, t.content.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 5, t.alias.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            ok = fail("sqlite", sqlite3_errmsg(db));
            break;
        }
        // A statement that has been stepped must be reset before new values can be bound.
        sqlite3_reset(stmt);
    }
    // Also reached after a failed row: sqlite3_close() refuses to close a connection that still
    // has an open statement.
    sqlite3_finalize(stmt);
    return ok;
}

}  // namespace

// Returns 2 for a wrong command line and 1 when a source is refused or the database cannot be
// made. All sources are read and checked before the output is touched.
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: mkhelpdb <out.db> <table>=<source.txt>...\n";
        return 2;
    }
    const std::string out = argv[1];
    std::vector<std::pair<std::string, std::vector<Topic>>> tables;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto eq = arg.find('=');
        // The comma drops the result of fail() and returns 2, so the message and the exit code fit
        // in one statement.
        if (eq == std::string::npos || eq == 0) return fail(arg, "expected <table>=<source>"), 2;
        const std::string name = arg.substr(0, eq);
        for (char c : name)
            if (!(c == '_' || (c >= 'a' && c <= 'z'))) return fail(name, "table names are lower-case letters and _"), 2;
        std::vector<Topic> topics;
        const std::string path = arg.substr(eq + 1);
        if (!read_source(path, topics) || !check(path, topics)) return 1;
        // The first table has nothing to be compared with; it becomes the reference for all later
        // ones.
        if (!tables.empty() && !same_topics(path, topics, tables.front().second)) return 1;
        for (const auto& t : tables)
            if (t.first == name) return fail(name, "table given twice"), 2;
        tables.emplace_back(name, std::move(topics));
    }
    // Written aside and moved into place whole.
    const std::string part = out + ".part";
    // A part file left by a run that was cut short may already hold the tables, and "create table"
    // would then fail.
    std::filesystem::remove(part);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(part.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        fail(part, "cannot create");
        // SQLite usually hands out a handle even when opening fails, and it must be closed too.
        sqlite3_close(db);
        return 1;
    }
    bool ok = exec(db, "begin");
    // After the first failure the && skips the remaining tables and the commit.
    for (const auto& [name, topics] : tables) ok = ok && write_table(db, name, topics);
    ok = ok && exec(db, "commit");
    // Closing comes before the file is removed or renamed, and it rolls back a transaction that
    // was not committed.
    sqlite3_close(db);
    if (!ok) {
        std::filesystem::remove(part);
        return 1;
    }
    std::filesystem::rename(part, out);
    return 0;
}
