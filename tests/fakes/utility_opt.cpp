// The utility module for tests that watch the USB-disk look-up: linked in place
// of opt/utility_opt.cpp (tests/fakes/README.md).
#include "fakes/utility_opt.h"

#include "opt/utility_opt.h"

namespace fake {
void (*g_onSearchUdisk)() = nullptr;
}  // namespace fake

void Init_Utility() {}
int Search_SdCard() { return 0; }
int Search_Udisk()
{
    if (fake::g_onSearchUdisk) fake::g_onSearchUdisk();
    return 0;
}
void Utility_ResetMedia() {}
