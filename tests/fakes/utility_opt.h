// Whom the test's utility module tells.
#pragma once

namespace fake {
extern void (*g_onSearchUdisk)();  // called by Search_Udisk
}  // namespace fake
