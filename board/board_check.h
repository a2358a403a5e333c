// Internal checks of the simulated board: a broken one prints the failed
// condition and ends the process with a failure status.
#pragma once

namespace board {

[[noreturn]] void board_fatal_stop(const char* text, const char* file, int line, const char* func);

}  // namespace board

#define BOARD_CHECK(cond)                                                        \
    do {                                                                         \
        if (!(cond)) ::board::board_fatal_stop(#cond, __FILE__, __LINE__, __func__); \
    } while (0)
