/*
 * Gives a test a throwaway directory as board root and file helpers that take firmware paths. The
 * constructor must finish first, since the helpers map paths through the board module, not m_dir.
 */
#include "support/test_support.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "board/board_root.h"

namespace testsupport {

TempRoot::TempRoot()
{
    std::string templ = (std::filesystem::temp_directory_path() / "dso-root-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so templ then holds the real directory name.
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_dir = templ;
    for (const char* sub : {"dev/misc", "dev/usb", "param/sav", "mnt/udisk", "mnt/sd", "tmp", "proc", "sim"})
        std::filesystem::create_directories(std::filesystem::path(m_dir) / sub);
    board::set_root(m_dir);
}

TempRoot::~TempRoot()
{
    // With an error code a failed removal is ignored; a throw from a destructor would end the
    // process.
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

std::string TempRoot::host(std::string_view fw) const
{
    return board::lexical_path(fw);
}

void TempRoot::write_file(std::string_view fw, std::string_view content) const
{
    auto p = std::filesystem::path(host(fw));
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string TempRoot::read_file(std::string_view fw) const
{
    // A missing file reads as an empty string, like an empty one; exists() tells them apart.
    std::ifstream f(host(fw), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool TempRoot::exists(std::string_view fw) const
{
    return std::filesystem::exists(host(fw));
}

std::uint64_t bytes_read_so_far()
{
    std::ifstream in("/proc/self/io");
    // For "rchar: 123", substr(6) leaves " 123", and stoull skips the blank.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("rchar:", 0) == 0) return std::stoull(line.substr(6));
    return 0;
}

void make_sparse_file(const std::string& host_path, std::uint64_t size)
{
    std::ofstream(host_path, std::ios::binary).close();
    std::filesystem::resize_file(host_path, size);
}

}  // namespace testsupport
