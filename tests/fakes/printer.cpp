// The printer module for tests that watch the printer look-up: linked in place
// of opt/printer.cpp (tests/fakes/README.md).
#include "fakes/printer.h"

#include "opt/printer.h"

namespace fake {
void (*g_onDetectPrinter)() = nullptr;
}  // namespace fake

int detect_printer()
{
    if (fake::g_onDetectPrinter) fake::g_onDetectPrinter();
    return 0;
}
