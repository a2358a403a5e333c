// The display road's two frame stacks, 50 frames each, swapped between the
// acquisition and the display thread, with the memory tables and run queues
// they start from; the test owns the stacks and the two thread pointers.
#pragma once

#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/pthread_event.h"
#include "opt/register_run_queue.h"
#include "opt/thread_seams.h"

namespace testsupport {

inline void frame_stacks_up(MultFrames& stackA, MultFrames& stackB, MultFrames*& acq, MultFrames*& disp)
{
    g_threadSeams.storeGetStoreDepthLib = [] { return 4000; };
    g_threadSeams.storeGetMemDivNum = [] { return 11; };
    link_memory_manage(&e_mem);
    link_mult_frames_ram_manage(&e_multram);
    Init_MemoryManage();
    InitMultFramesManage(&stackA, 50);
    InitMultFramesManage(&stackB, 50);
    disp = &stackA;
    acq = &stackB;
    g_threadStacks = {&stackA, &stackB, &acq, &disp};
    Kernel_ResetDispState();
    Init_ScanSwapModeQueue();
    Init_AvgLoginQueue();
}

}  // namespace testsupport
