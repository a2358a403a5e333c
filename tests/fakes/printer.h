// Whom the test's printer module tells.
#pragma once

namespace fake {
extern void (*g_onDetectPrinter)();  // called by detect_printer
}  // namespace fake
