/*
 * Prints the failed condition, flushes every output stream by hand because _Exit need not, and
 * ends the process.
 */
#include "board/board_check.h"

#include <cstdio>
#include <cstdlib>

namespace board {

void board_fatal_stop(const char* text, const char* file, int line, const char* func)
{
    std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, func, text);
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

}  // namespace board
