#include "opt/key_horiz_knob.h"

#include <cstdint>

#include "init/dso.h"
#include "init/startup_trace.h"

namespace {
int m_tmpWinTb = FACTORY_TIME_BASE_ID;
}  // namespace

void GetFineTbCtrlRatio(float* ratio)
{
    if (ratio == nullptr) return;
    const int fine = Dso_GetFineTbId();
    if (fine == 0) {
        *ratio = 1.0f;
        return;
    }
    const int tb = Dso_GetWindowTBID();
    const std::int64_t coarse = GetTimeBaseVal(tb, 0);
    const std::int64_t current = GetTimeBaseVal(tb, fine);
    *ratio = current > 0 ? static_cast<float>(coarse) / static_cast<float>(current) : 1.0f;
}

void Acq_SyncEqualAcq()
{
    Startup_RecordLeast("Acq_SyncEqualAcq");
}

void SavTmpWinTb()
{
    m_tmpWinTb = get_dso_address()->horizWinTb.value;
}

int GetTmpWinTb()
{
    return m_tmpWinTb;
}
