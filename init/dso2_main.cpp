#include <cstdio>

#include "board/board_root.h"

// Start-up. The board root comes from DSO_ROOT (the instrument's "/").
int dso2_main(int, char**)
{
    if (!board::set_root_from_env()) {
        std::fprintf(stderr, "DSO_ROOT is not set: give the board root directory\n");
        return 2;
    }
    return 0;
}
