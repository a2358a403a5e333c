// The message ids follow the language key file: the n-th enumerator of MsgId
// is key msg.n, and the English text its line quotes is that key's text, so
// an id inserted, dropped or moved in either place shows here by name.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "disp/msg_disp.h"
#include "opt/language_res.h"

namespace {

const std::string kTop = DSO_SOURCE_DIR;

std::vector<std::string> lines_of(const std::string& path)
{
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string trimmed(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// The message keys in the key file's order.
std::vector<std::string> message_keys()
{
    std::vector<std::string> keys;
    for (const auto& line : lines_of(kTop + "/data/lang/keys.txt"))
        if (trimmed(line).rfind("msg.", 0) == 0) keys.push_back(trimmed(line));
    return keys;
}

// key -> text of the English source; a quoted text keeps its outer spaces.
std::map<std::string, std::string> english_texts()
{
    std::map<std::string, std::string> texts;
    for (const auto& line : lines_of(kTop + "/data/lang/English.txt")) {
        const auto eq = line.find('=');
        if (eq == std::string::npos || trimmed(line).rfind(';', 0) == 0) continue;
        std::string text = trimmed(line.substr(eq + 1));
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
        texts[trimmed(line.substr(0, eq))] = text;
    }
    return texts;
}

struct Enumerator {
    std::string name;
    std::string text;  // the text its line quotes
};

// The enumerators of MsgId before MSG_TEXT_COUNT, as the header writes them.
std::vector<Enumerator> header_enumerators()
{
    const auto lines = lines_of(kTop + "/disp/msg_disp.h");
    const std::regex entry(R"re(^\s*(MSG_\w+),\s*// "(.*)"\s*$)re");
    std::vector<Enumerator> out;
    bool inside = false;
    for (const auto& line : lines) {
        if (!inside) {
            inside = line.rfind("enum MsgId", 0) == 0;
            continue;
        }
        if (trimmed(line) == "MSG_TEXT_COUNT") return out;
        std::smatch m;
        if (std::regex_match(line, m, entry))
            out.push_back({m[1], m[2]});
        else
            ADD_FAILURE() << "not an id with its quoted text and no value of its own: " << line;
    }
    ADD_FAILURE() << "no MsgId ending in MSG_TEXT_COUNT in disp/msg_disp.h";
    return out;
}

TEST(MessageIds, FollowTheKeyFileOneNamePerText)
{
    const auto keys = message_keys();
    const auto texts = english_texts();
    const auto ids = header_enumerators();
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(MSG_TEXT_COUNT));
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(MSG_TEXT_COUNT));
    EXPECT_EQ(MSG_TEXT_COUNT, LANGUAGE_OTHER_COUNTS[LAN_MSG_TEXT]);
    for (std::size_t n = 0; n < keys.size(); ++n) {
        EXPECT_EQ(keys[n], "msg." + std::to_string(n)) << "the key file's message keys are out of order";
        const auto text = texts.find(keys[n]);
        ASSERT_NE(text, texts.end()) << keys[n] << " has no English text";
        EXPECT_EQ(ids[n].text, text->second) << ids[n].name << " is id " << n << " (" << keys[n] << ")";
    }
}

}  // namespace
