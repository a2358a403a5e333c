// The display road's frame stacks: the pool sized by the store-depth profile
// in use and the wave cable's two exchange stacks (50 frames each, the display
// stack A, the acquisition stack B), with the run queues they start from.
#pragma once

#include "init/dso_group.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/pthread_event.h"
#include "opt/register_run_queue.h"
#include "opt/store_depth.h"

namespace testsupport {

inline void frame_stacks_up()
{
    link_memory_manage(&e_mem);
    link_mult_frames_ram_manage(&e_multram);
    Store_Init();
    Init_MemoryManage();
    init_wave_cable(&dso_group.cable);
    Kernel_ResetDispState();
    Init_ScanSwapModeQueue();
    Init_AvgLoginQueue();
}

}  // namespace testsupport
