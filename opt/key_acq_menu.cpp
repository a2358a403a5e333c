#include "opt/key_acq_menu.h"

#include <atomic>

#include "init/dso.h"

namespace {

std::atomic<int> acq_sps_type_disp{0};

constexpr int kAverageMode = 2;

bool long_record_blocked_by_traces()
{
    return CheckChWaveShow(DSO_CH_MATH) != 0 || (CheckChWaveShow(DSO_CH1) != 0 && CheckChWaveShow(DSO_CH2) != 0) ||
           CheckIsModeXY() != 0;
}

}  // namespace

int get_acq_sps_type_disp() { return acq_sps_type_disp.load(); }
void set_acq_sps_type_disp(int type) { acq_sps_type_disp.store(type); }

int check_avg_times_valid_bydepth(int depthId, int avgId)
{
    switch (depthId) {
    case 0: return 1;
    case 1: return avgId <= 3 ? 1 : 0;
    case 2: return avgId <= 2 ? 1 : 0;
    default: return 0;
    }
}

int check_store_depth_512K_valid() { return Dso_GetAcqMode() == kAverageMode ? 0 : 1; }

int check_store_depth_1M_valid()
{
    if (long_record_blocked_by_traces() || Dso_GetWindowTBID() == 15) return 0;
    return Dso_GetAcqMode() == kAverageMode ? 0 : 1;
}

int check_store_depth_2M_valid()
{
    if (long_record_blocked_by_traces() || Dso_GetWindowTBID() == 16) return 0;
    if (get_dso_address()->acqStoreDepth.max <= 4) return 0;
    return Dso_GetAcqMode() == kAverageMode ? 0 : 1;
}
