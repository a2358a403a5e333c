// An English language file whose line n reads "L<n>", loaded: a text on the
// screen then tells which line of the file it came from.
#pragma once

#include <string>

#include "opt/language_res.h"
#include "support/test_support.h"

namespace testsupport {

// The file alone, for a test that loads the languages itself.
inline void marker_language_file(const TempRoot& root, int lines = LANGUAGE_MENU_LINES + LANGUAGE_OTHER_LINES)
{
    std::string file = "\xEF\xBB\xBF";
    for (int n = 1; n <= lines; ++n) file += "L" + std::to_string(n) + "\n";
    root.write_file("/OurLanguages/English.lan", file);
}

inline void marker_language_up(const TempRoot& root, int lines = LANGUAGE_MENU_LINES + LANGUAGE_OTHER_LINES)
{
    marker_language_file(root, lines);
    init_language_res();
}

}  // namespace testsupport
