// Per-frame costs of the pool and the frame stacks: both must stay constant-time
// stack operations (no allocation per frame).
#include <benchmark/benchmark.h>

#include "init/dso.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/store_depth.h"

namespace {

void setup_pool()
{
    // The 4K profile: 550 buffers of 4000 points.
    get_dso_address()->acqStoreDepth.value = STORE_DEPTH_4K;
    Store_Init();
    Init_MemoryManage();
}

void BM_BorrowAndReturnTwoChannels(benchmark::State& state)
{
    setup_pool();
    for (auto _ : state) {
        ChsWave set{};
        RequestChannelCNTBufFromMem(&set, 2);
        benchmark::DoNotOptimize(set);
        ReturnChannelCNTBuffToMem(&set);
    }
}
BENCHMARK(BM_BorrowAndReturnTwoChannels);

void BM_PushPopFrameUnderTheStackMutex(benchmark::State& state)
{
    setup_pool();
    static MultFrames stack;
    InitMultFramesManage(&stack, 50);
    for (auto _ : state) {
        ChsWave set{};
        RequestChannelCNTBufFromMem(&set, 2);
        LockMultRamMutex();
        PushMultFrames(&stack, &set);
        PopMultFrameAndReturnBuf(&stack);
        UnlockMultRamMutex();
    }
}
BENCHMARK(BM_PushPopFrameUnderTheStackMutex);

}  // namespace
