// What the firmware update tests make their packages in: a work folder of
// the test's own with a private gpg home, gone with the gpg agent it started
// once the test ends; and the counters of the instrument's /sys.inf.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "support/test_support.h"

namespace testsupport {

// `s` in single quotes, for a shell command line (no quote inside).
inline std::string shell_quoted(const std::string& s) { return "'" + s + "'"; }

class PackageWorkDir {
public:
    PackageWorkDir()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "dso-pkg-XXXXXX").string();
        if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_path = templ;
        std::filesystem::create_directories(gnupg());
        std::filesystem::permissions(gnupg(), std::filesystem::perms::owner_all);
    }
    ~PackageWorkDir()
    {
        // The agent gpg started for the encryption (this home's only).
        std::system(("gpgconf --homedir " + shell_quoted(gnupg()) + " --kill gpg-agent 2>/dev/null").c_str());
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    PackageWorkDir(const PackageWorkDir&) = delete;
    PackageWorkDir& operator=(const PackageWorkDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string gnupg() const { return m_path + "/gnupg"; }

private:
    std::string m_path;
};

// The number after `tag` ("[update time]") in the root's /sys.inf; -1 without one.
inline int sys_inf_counter(const TempRoot& root, const std::string& tag)
{
    std::ifstream in(root.host("/sys.inf"));
    for (std::string line; std::getline(in, line);)
        if (line.rfind(tag, 0) == 0) return std::stoi(line.substr(tag.size()));
    return -1;
}

}  // namespace testsupport
