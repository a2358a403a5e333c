// Files the host tools read and write: regular files only. Each is opened
// without blocking and checked before a byte moves, so a named pipe, a device
// or a folder given by mistake (or placed in a board root) is an error
// message instead of a tool that hangs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace host {

// The whole file when it is a regular file of at most `limit` bytes; else
// nothing, with the reason in *error.
std::optional<std::vector<std::uint8_t>> read_regular_file(const std::string& path, std::size_t limit,
                                                           std::string* error = nullptr);

// Replaces the content of a regular file (made when missing); false, with the
// reason in *error, when the path is something else or a write fails.
bool write_regular_file(const std::string& path, std::span<const std::uint8_t> bytes, std::string* error = nullptr);

// A file written piece by piece that takes its name only when it is whole:
// the pieces go to a fresh temporary beside it, which commit() renames over
// the name (a link there is followed to its file, as the writer above does).
// Until then, or when it is dropped uncommitted, the name is left as it was.
class StagedFile {
public:
    StagedFile() = default;
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // False, with the reason in *error, when the name holds something other
    // than a regular file or no temporary can be made beside it.
    bool open(const std::string& path, std::string* error = nullptr);
    bool write(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
    bool commit(std::string* error = nullptr);

private:
    void drop();
    int m_fd = -1;
    std::string m_target;  // the file the name leads to
    std::string m_temp;
    std::string m_shown;   // the name as given, for messages
};

}  // namespace host
