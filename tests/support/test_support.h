// Shared test fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace testsupport {

// A fresh board root for one test: created empty with the folders a new
// instrument has, made the process's board root, removed afterwards.
class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::string& dir() const { return m_dir; }
    // Host path of a firmware path inside this root.
    std::string host(std::string_view firmware_path) const;
    void write_file(std::string_view firmware_path, std::string_view content) const;
    std::string read_file(std::string_view firmware_path) const;
    bool exists(std::string_view firmware_path) const;

private:
    std::string m_dir;
};

// The bytes this process has read through read calls so far (its I/O
// accounting, "rchar"); 0 when the kernel does not tell.
std::uint64_t bytes_read_so_far();

// A file of `size` bytes that takes no room (a hole throughout).
void make_sparse_file(const std::string& host_path, std::uint64_t size);

}  // namespace testsupport
