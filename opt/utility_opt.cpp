#include "opt/utility_opt.h"

#include <cstdio>
#include <cstring>

#include "board/board_root.h"
#include "init/dso.h"
#include "init/startup_trace.h"
#include "opt/device_event.h"

void Init_Utility()
{
    Startup_RecordLeast("Init_Utility");
}

int Search_SdCard()
{
    Startup_RecordLeast("Search_SdCard");
    return 0;
}

// The newer kernel lists a USB disk's partitions ("sda1") in
// "/proc/partitions"; the older one leaves a marker file.
int Search_Udisk()
{
    bool present = false;
    if (CheckLinuxKernelIs26304() != 0) {
        std::FILE* f = board::fopen("/proc/partitions", "rb");
        if (f == nullptr) return 0;
        char line[50];
        while (!present && std::fgets(line, sizeof line, f) != nullptr) present = std::strstr(line, "sd") != nullptr;
        std::fclose(f);
    } else {
        present = board::exists("/usr/udisk-flag");
    }
    get_dso_address()->usbDiskOn.value = present ? 1 : 0;
    return present ? 1 : 0;
}
