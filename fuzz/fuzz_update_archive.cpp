// Fuzzes the reading of an update package's plain archives: the member
// checks on any bytes, and the unpacking of what they let through into a work
// folder of a fuzz root. A total given stays within its bound, an archive the
// checks refuse is refused by the unpacking too, and nothing it writes lands
// beside the work folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "board/board_root.h"
#include "fuzz/fuzz_root.h"
#include "opt/file_opt.h"
#include "opt/update_archive.h"
#include "opt/utility_opt_update.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool made = [] {
        fuzzroot::make_root("fuzz_update_archive");
        return true;
    }();
    (void)made;
    constexpr std::uint64_t kLimit = 1 << 20;
    const auto bytes = std::as_bytes(std::span(data, size));
    const std::int64_t total = Update_CheckArchive(bytes, kLimit);
    if (total < -1 || total > static_cast<std::int64_t>(kLimit)) __builtin_trap();

    board::remove_tree("/tmp/work");
    board::remove_tree("/tmp/beside");
    std::filesystem::create_directories(board::path("/tmp/work"));
    if (!File_WriteNew("/tmp/in.tar", bytes)) return 0;
    const int unpacked = Update_UnpackArchive("/tmp/in.tar", "/tmp/work/", kLimit);
    if (unpacked == 0 && total < 0) __builtin_trap();
    if (board::exists("/tmp/beside")) __builtin_trap();
    return 0;
}
