// Makes the language files from keyed text sources.
//   mklang <keys.txt> <out.lan> <language id> <source.txt> [<English.txt> <shared.txt>]
// The key list fixes the order; it must follow the menu tables (page title,
// then per item its caption and options) and then the other tables. Each
// source line is "key = text". The English source has every key. Another
// language's source has every key too, except those of the shared list (texts
// that read the same in every language, such as "CH1" or "X10"), which take
// the English text unless the source gives its own. Unknown or repeated keys,
// texts over their slot, texts with line breaks and invalid UTF-8 are refused.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "opt/language_res.h"

namespace {

bool fail(const std::string& where, const std::string& why)
{
    std::cerr << "mklang: " << where << ": " << why << "\n";
    return false;
}

const char* const m_tableKeys[LAN_OTHER_TABLE_COUNT] = {
    "words", "msg", "upd1", "upd2", "upd3", "upd4", "upd5", "chk1", "chk2", "chk3", "chk4", "chk5", "probe", "clrmark",
    "sysinfo", "date", "other", "setup", "autoset", "upderr", "rtc", "datehelp", "skin", "lang", "menudisp",
    "sysinfo2", "passfail", "keycap"};

// The key list's own shape: pages 1..63 in order, each "pNN.title" then
// items "pNN.iK" numbered from 0 with options "pNN.iK.oJ" numbered from 0,
// 1008 menu texts; then the other tables with their counts. That the pages
// hold the menu tables' counts is checked by the language tests.
bool check_keys(const std::vector<std::string>& keys)
{
    std::size_t i = 0;
    for (int menu = 1; menu < LANGUAGE_MENU_PAGES; ++menu) {
        char page[8];
        std::snprintf(page, sizeof page, "p%02d", menu);
        if (i >= keys.size() || keys[i] != std::string(page) + ".title") return fail("key list", "no title of page " + std::to_string(menu) + " at key " + std::to_string(i + 1));
        ++i;
        for (int item = 0; i < keys.size() && keys[i] == std::string(page) + ".i" + std::to_string(item); ++item) {
            const std::string it = keys[i++];
            for (int option = 0; i < keys.size() && keys[i] == it + ".o" + std::to_string(option); ++option) ++i;
        }
    }
    if (i != static_cast<std::size_t>(LANGUAGE_MENU_LINES)) return fail("key list", "menu part of " + std::to_string(i) + " texts, or a key out of order at " + std::to_string(i + 1));
    for (int t = 0; t < LAN_OTHER_TABLE_COUNT; ++t)
        for (int k = 0; k < LANGUAGE_OTHER_COUNTS[static_cast<std::size_t>(t)]; ++k, ++i)
            if (i >= keys.size() || keys[i] != std::string(m_tableKeys[t]) + "." + std::to_string(k))
                return fail("key list", "key " + std::to_string(i + 1) + " should be " + m_tableKeys[t] + "." + std::to_string(k));
    if (i != keys.size()) return fail("key list", "keys beyond the last table");
    return true;
}

bool valid_utf8(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// key -> text; a value may be quoted ("...") to keep outer spaces.
bool read_source(const std::string& path, const std::map<std::string, bool>& known, std::map<std::string, std::string>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(path, "cannot be read");
    std::string line;
    int n = 0;
    bool ok = true;
    while (std::getline(in, line)) {
        ++n;
        const std::string where = path + ":" + std::to_string(n);
        if (!line.empty() && line.back() == '\r') ok = fail(where, "carriage return");
        const std::string t = trim(line);
        if (t.empty() || t[0] == ';') continue;
        const auto eq = t.find('=');
        if (eq == std::string::npos) { ok = fail(where, "no '='"); continue; }
        const std::string key = trim(t.substr(0, eq));
        std::string text = trim(t.substr(eq + 1));
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"' && text != "\"\"") text = text.substr(1, text.size() - 2);
        if (!known.count(key)) { ok = fail(where, "unknown key " + key); continue; }
        if (out.count(key)) { ok = fail(where, "repeated key " + key); continue; }
        if (!valid_utf8(text)) { ok = fail(where, "invalid UTF-8"); continue; }
        out[key] = text;
    }
    return ok;
}

// One key per line; ';' starts a comment line.
bool read_shared(const std::string& path, const std::map<std::string, bool>& known, std::map<std::string, bool>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(path, "cannot be read");
    bool ok = true;
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        ++n;
        const std::string key = trim(line);
        if (key.empty() || key[0] == ';') continue;
        const std::string where = path + ":" + std::to_string(n);
        if (!known.count(key)) { ok = fail(where, "unknown key " + key); continue; }
        if (out.count(key)) { ok = fail(where, "repeated key " + key); continue; }
        out[key] = true;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 7) {
        std::cerr << "usage: mklang <keys.txt> <out.lan> <language id> <source.txt> [<English.txt> <shared.txt>]\n";
        return 2;
    }
    char* end = nullptr;
    const long language = std::strtol(argv[3], &end, 10);
    if (end == argv[3] || *end != '\0' || language < 0 || language >= LANGUAGE_COUNT)
        return fail(argv[3], "not a language id"), 1;
    std::ifstream list(argv[1]);
    if (!list) return fail(argv[1], "cannot be read"), 1;
    std::vector<std::string> keys;
    for (std::string line; std::getline(list, line);)
        if (!trim(line).empty()) keys.push_back(trim(line));
    if (!check_keys(keys)) return 1;

    std::map<std::string, bool> known;
    for (const std::string& k : keys) known[k] = true;
    std::map<std::string, std::string> texts, fallback;
    std::map<std::string, bool> shared;
    bool ok = read_source(argv[4], known, texts);
    if (argc == 7) {
        ok = read_source(argv[5], known, fallback) && ok;
        ok = read_shared(argv[6], known, shared) && ok;
    }
    if (!ok) return 1;

    std::string out = "\xEF\xBB\xBF";
    const bool comments = language == LANGUAGE_ENGLISH || language == LANGUAGE_CHINESE;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string& key = keys[i];
        const std::string* found = nullptr;
        if (auto t = texts.find(key); t != texts.end()) found = &t->second;
        else if (auto f = fallback.find(key); f != fallback.end() && shared.count(key)) found = &f->second;
        if (found == nullptr) return fail(argv[4], "no text for " + key + (shared.count(key) ? "" : " (not a shared key)")), 1;
        std::string text = *found;
        const bool menu = i < static_cast<std::size_t>(LANGUAGE_MENU_LINES);
        const std::size_t cap = (menu ? LANGUAGE_MENU_SLOT : LANGUAGE_OTHER_SLOT) - 1;
        if (text.size() > cap) return fail(argv[4], key + " is " + std::to_string(text.size()) + " bytes, over " + std::to_string(cap)), 1;
        if (menu && text == "\"\"") return fail(argv[4], key + ": a menu text cannot be the quote pair"), 1;
        if (!menu && text.empty()) text = "\"\"";
        // The key as the comment line keeps a text starting with '#' a text.
        if (comments) out += "# " + key + "\n";
        out += text + "\n";
    }
    std::FILE* f = std::fopen(argv[2], "wb");
    if (f == nullptr) return fail(argv[2], "cannot be written"), 1;
    const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    if (std::fclose(f) != 0 || !written) return fail(argv[2], "write failed"), 1;
    return 0;
}
