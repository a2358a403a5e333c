#include "opt/kernel_physical.h"

#include <cstddef>

#include "init/dso.h"
#include "init/dso_group.h"

std::int64_t SyncPhyChVoltBase(int ch)
{
    const int c = ch == 1 ? 1 : 0;
    const std::int64_t value = Dso_GetChVbVal(c, nullptr);
    get_dso_group_address()->physical.entry[static_cast<std::size_t>(39 + c)].value = value;
    return value;
}

int KernelCalRateAndDelay() { return (CheckChWaveShow(0) && CheckChWaveShow(1)) ? 0 : -1; }
