/*
 * Reports a failed internal check on stderr and ends the process without returning.
 */
#include "opt/module_table.h"

#include <cstdio>
#include <cstdlib>

void Dso_FatalStop(const char* text, const char* file, int line, const char* func)
{
    std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, func, text);
    // Flushes all output streams first, since _Exit need not do so.
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}
