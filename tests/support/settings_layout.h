// The settings-transfer layout the build ships (data/protocol.inf): the text
// a board root's /protocol.inf holds, and each item's place in the settings
// the PC link reads and writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/firmware_process.h"
#include "support/test_support.h"

namespace testsupport {

inline std::string shipped_settings_layout()
{
    std::ifstream in(source_dir() + "/data/protocol.inf");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The shipped layout as the root's /protocol.inf, as a new instrument holds
// it; returns the text written.
inline std::string settings_layout_up(const TempRoot& root)
{
    std::string layout = shipped_settings_layout();
    root.write_file("/protocol.inf", layout);
    return layout;
}

struct LayoutItem {
    int offset = 0;
    int size = 0;
};

// Each item ("[TRIG-TYPE]4") between [START] and [END], at the sum of the
// sizes before it.
inline std::map<std::string, LayoutItem> settings_layout_items(const std::string& text)
{
    std::map<std::string, LayoutItem> items;
    std::istringstream in(text);
    std::string line;
    bool inside = false;
    int offset = 0;
    while (std::getline(in, line)) {
        if (line.rfind("[START]", 0) == 0) {
            inside = true;
            continue;
        }
        if (line.rfind("[END]", 0) == 0) break;
        if (!inside || line.empty() || line[0] != '[') continue;
        const auto close = line.find(']');
        const int size = std::stoi(line.substr(close + 1));
        items[line.substr(1, close - 1)] = {offset, size};
        offset += size;
    }
    return items;
}

// Byte offset and size of an item of the shipped layout ("TRIG-TYPE"); a
// failure of the test and {0, 0} for a key it does not hold.
inline std::pair<int, int> shipped_layout_item(const std::string& key)
{
    static const auto items = settings_layout_items(shipped_settings_layout());
    const auto it = items.find(key);
    if (it != items.end()) return {it->second.offset, it->second.size};
    ADD_FAILURE() << key << " is not in the layout";
    return {0, 0};
}

// The 32-bit word at byte `at` of a record (the settings the PC reads, a
// setup image); 0 where the record ends before it.
inline std::int32_t item32(const std::vector<std::uint8_t>& record, int at)
{
    std::int32_t v = 0;
    if (at >= 0 && record.size() >= static_cast<std::size_t>(at) + sizeof v)
        std::memcpy(&v, record.data() + at, sizeof v);
    return v;
}

}  // namespace testsupport
