// A fresh board root for one fuzz process, made once before the first input.
// It lies in memory (/dev/shm) when the host has it, so rewriting a file per
// input costs no disk work, and it is removed again when the process ends.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "board/board_root.h"

namespace fuzzroot {

inline std::string& made_root()
{
    static std::string dir;
    return dir;
}

inline void remove_root()
{
    std::error_code ignored;
    if (!made_root().empty()) std::filesystem::remove_all(made_root(), ignored);
}

// Sets the board root to a new folder named after the target; aborts when
// none can be made, since every input would then test nothing.
inline void make_root(const char* target)
{
    std::error_code ec;
    const bool in_memory = std::filesystem::is_directory("/dev/shm", ec);
    std::string templ = std::string(in_memory ? "/dev/shm" : "/tmp") + "/" + target + "-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) {
        std::perror("fuzz root");
        abort();
    }
    made_root() = templ;
    board::set_root(templ);
    std::atexit(remove_root);
    // The folders every board root has, so the roads that write command
    // output or setups there are reached rather than refused.
    for (const char* dir : {"/dev/misc", "/dev/usb", "/param/sav", "/mnt/udisk", "/mnt/sd", "/tmp", "/proc", "/sim"}) {
        std::filesystem::create_directories(board::path(dir), ec);
        if (ec) {
            std::perror("fuzz root folder");
            abort();
        }
    }
}

}  // namespace fuzzroot
