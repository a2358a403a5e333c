// The state the thread loops read, set to a running instrument with nothing
// optional on, so each thread test states only what it varies: running with no
// measurement due, no video player, no alternate trigger, no busy reason, the
// 4K store-depth profile, no run-setup save (its table slot left empty), the
// group record's pointers set.
#pragma once

#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/module_table.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"

namespace testsupport {

inline void thread_state_up()
{
    set_dso_address(&dso_group.setup);
    init_dso_group(&dso_group);
    DsoSetup& d = dso_group.setup;
    d.runState.value = RUN_STATE_ARMED;
    d.videoPlayOn = 0;
    d.swapTrig = 0;
    d.busyReason.value = BUSY_NONE;
    d.screenFreshId.value = 1;
    d.acqStoreDepth.value = STORE_DEPTH_4K;
    Store_Init();
    e_save_recall.saveRunParam = nop;
}

}  // namespace testsupport
