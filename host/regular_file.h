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

}  // namespace host
