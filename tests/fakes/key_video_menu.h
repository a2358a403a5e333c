// Whom the test's video menu tells.
#pragma once

namespace fake {
extern void (*g_onExitScopeStatus)();  // called by ExitScopeStatus
}  // namespace fake
