// An English language file whose line n reads "L<n>", loaded: a text on the
// screen then tells which line of the file it came from.
#pragma once

#include <string>

#include "opt/language_res.h"
#include "support/test_support.h"

namespace testsupport {

inline void marker_language_up(const TempRoot& root, int lines)
{
    std::string file = "\xEF\xBB\xBF";
    for (int n = 1; n <= lines; ++n) file += "L" + std::to_string(n) + "\n";
    root.write_file("/OurLanguages/English.lan", file);
    init_language_res();
}

}  // namespace testsupport
