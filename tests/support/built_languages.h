// The language files the build made (its lang/OurLanguages folder, beside
// the folder of the test programs), copied into a test's root.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace testsupport {

inline std::filesystem::path built_language_dir()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "lang" / "OurLanguages";
}

// The named files ("English.lan", ...), or every one when none is named, in
// the root's language folder.
inline void built_languages_up(const TempRoot& root, std::initializer_list<const char*> names = {})
{
    namespace fs = std::filesystem;
    const fs::path built = built_language_dir();
    ASSERT_TRUE(fs::exists(built / "English.lan")) << built;
    fs::create_directories(root.host("/OurLanguages"));
    std::vector<std::string> files(names.begin(), names.end());
    if (files.empty())
        for (const auto& e : fs::directory_iterator(built)) files.push_back(e.path().filename().string());
    for (const std::string& name : files) {
        ASSERT_TRUE(fs::exists(built / name)) << name;
        fs::copy_file(built / name, root.host("/OurLanguages/" + name));
    }
}

}  // namespace testsupport
