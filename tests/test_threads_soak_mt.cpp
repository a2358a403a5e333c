// Soak: the key, display, acquisition and PC-link threads run together with
// random keys, frame traffic, pool rebuilds at new store depths, timers, and a
// worker that stops and re-creates the acquisition thread. At the end every pool
// buffer is free again and nothing was used twice or after a rebuild.
//
// Runs about 3 s; set DSO_SOAK_SECONDS for a longer run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

#include "init/dso.h"
#include "init/dso_pause.h"
#include "init/dso_group.h"
#include "opt/fpga_event.h"
#include "opt/kernel_event.h"
#include "opt/kernel_flags.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/pc_uart.h"
#include "opt/pthread_event.h"
#include "opt/pthread_timer.h"
#include "opt/register_run_queue.h"
#include "opt/store_depth.h"
#include "opt/horiz_position.h"
#include "opt/wave_disp_event.h"
#include "support/thread_state.h"

namespace {

// The store depths the rebuilds pick from: 4K, 20K, 40K and 512K profiles.
constexpr int kDepthIds[] = {STORE_DEPTH_4K, STORE_DEPTH_20K, STORE_DEPTH_40K, STORE_DEPTH_512K};

// The wave cable's exchange stacks, which the display thread swaps.
MultFrames& g_stackA = dso_group.cable.stackA;
MultFrames& g_stackB = dso_group.cable.stackB;
MultFrames*& g_acq = dso_group.cable.acqStack;
MultFrames*& g_disp = dso_group.cable.dispStack;
PthRecord g_record{};

std::atomic<long> g_keys{0}, g_frames{0}, g_drawn{0}, g_rebuilds{0}, g_workers{0}, g_faults{0}, g_polls{0};

std::mutex g_rngLock;
std::mt19937 g_rng(12345);
int rnd(int n)
{
    std::lock_guard g(g_rngLock);
    return static_cast<int>(g_rng() % static_cast<unsigned>(n));
}

// Every buffer a consumer sees must be on loan and hold the pattern its frame got.
void check_frame(const ChsWave& f)
{
    for (int c = 0; c < CHS_COUNT; ++c) {
        const ChWave& w = f.ch[static_cast<std::size_t>(c)];
        if (!w.samples) continue;
        if (!Mem_IsLent(w.samples)) ++g_faults;
        const int depth = GetSingleMemSize();
        if (w.samples[0] != static_cast<int16_t>(w.start) || w.samples[depth - 1] != static_cast<int16_t>(w.start))
            ++g_faults;
    }
}

void check_stack(MultFrames* s)
{
    if (MultRam_FindDoubleUse(1, 1, s)) ++g_faults;
    for (int k = 0; k < s->used; ++k) {
        ChsWave f{};
        for (int c = 0; c < CHS_COUNT; ++c)
            f.ch[static_cast<std::size_t>(c)] = s->frames[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)];
        check_frame(f);
    }
}

// The pool laid out for the present record length, the two stacks emptied
// over it and handed out as at start-up: A shown, B acquired into.
void stacks_over_a_new_pool()
{
    Init_MemoryManage();
    InitMultFramesManage(&g_stackA, Mem_GetSingleFrameWaveCnt());
    InitMultFramesManage(&g_stackB, Mem_GetSingleFrameWaveCnt());
    g_disp = &g_stackA;
    g_acq = &g_stackB;
    Kernel_ResetDispState();
}

// The acquisition re-initialisation at a new depth: frames back, pool rebuilt, stacks reset.
void rebuild_at(int depthIndex)
{
    TryPauseSysAcq();
    LockMultRamMutex();
    PopAndReturnAllBuf(&g_stackA);
    PopAndReturnAllBuf(&g_stackB);
    dso_group.setup.acqStoreDepth.value = kDepthIds[depthIndex];
    Store_Init();
    stacks_over_a_new_pool();
    UnlockMultRamMutex();
    ++g_rebuilds;
    TryContinueSysAcq();
}

void* worker(void*)
{
    // A long operation's worker: pauses within its starter's session and borrows buffers.
    TryPauseSysAcq();
    ChsWave local{};
    RequestChannelCNTBufFromMem(&local, 2);
    USleep(200);
    ReturnChannelCNTBuffToMem(&local);
    TryContinueSysAcq();
    ++g_workers;
    return nullptr;
}

int key_scan()
{
    const int key = rnd(170);  // 0 = none, 129.. = releases
    if (key == 0 || key > 165) return 0;
    ++g_keys;
    TryPauseSysAcq();
    LockAutoDispMutex();
    switch (rnd(40)) {
    case 0:
        rebuild_at(rnd(4));
        break;
    case 1:
        LoginAvgLoginQueue([](int) { TryPauseSysAcq(); TryContinueSysAcq(); return 0; });
        break;
    case 2:
        LoginScanSwapModeQueue([](int) { return 0; });
        break;
    case 3:
        Timer_Start(TIMER_MSG_5S, 2000, [] { TryPauseSysAcq(); TryContinueSysAcq(); });
        break;
    case 4:
        // A setting change that throws the next frames away and then continues.
        PauseSysAcq();
        if (rnd(2)) Pth_DelayThrowWave();  // waits for it, as the setting handlers do
        else Timer_Start(TIMER_THROW_DELAY, 3000, DoDelayThrowWave);
        break;
    case 5: {
        // Automatic setup's pattern: stop the acquisition thread, run a worker, re-create it.
        PauseSysAcq();
        Pth_CancelPth(g_record.acqThread);
        g_record.acqThread = 0;
        pthread_t w = CreatPthread(worker);
        Pth_CancelPth(w);
        ContinueSysAcq();
        g_record.acqThread = CreatPthread(pth_auto_acq);
        break;
    }
    default:
        break;
    }
    UnlockAutoDispMutex();
    TryContinueSysAcq();
    SetNewKeyOnCnt(1);
    return key;
}

int acq_step()
{
    if (LockMultRamMutex() != 0) return 0;
    if (!CheckAutoAcq() || CheckAcqState() != 0 || !g_acq) {
        UnlockMultRamMutex();
        USleep(100);
        return 0;
    }
    if (g_acq->used >= g_acq->capacity) {
        UnlockMultRamMutex();
        USleep(500);
        return 0;
    }
    ChsWave f{};
    RequestChannelCNTBufFromMem(&f, rnd(3));
    const int depth = GetSingleMemSize();
    const int16_t mark = static_cast<int16_t>(rnd(1000));
    for (auto& c : f.ch) {
        c.start = mark;
        if (c.samples) c.samples[0] = c.samples[depth - 1] = mark;
    }
    PushMultFrames(g_acq, &f);
    EnableAutoDisp();
    UnlockMultRamMutex();
    ++g_frames;
    USleep(200);
    return 1;
}

void pc_poll()
{
    // The window accessor: pop the newest displayed frame, read it, push it back.
    ++g_polls;
    if (LockMultRamMutex() != 0) return;
    if (g_disp) {
        ChsWave f{};
        if (PopMultFrames(g_disp, &f)) {
            check_frame(f);
            PushMultFrames(g_disp, &f);
        }
    }
    UnlockMultRamMutex();
}

TEST(ThreadsSoak, FourThreadsWithKeysFramesAndDepthChanges)
{
    testsupport::thread_state_up();
    Kernel_ResetFlags();
    SetAcqState(0);
    InitQAcqState();
    Init_ScanSwapModeQueue();
    Init_AvgLoginQueue();
    e_kernel.scanKeyBoard = [](int, int) { return key_scan(); };
    e_kernel.doAutoAcq = [](int, int) { return acq_step(); };
    e_pc_uart.poll = pc_poll;
    link_fpga_event(&e_fpga);  // the frame drops after a queued job restart the FPGA frame
    get_dso_address()->screenFreshId.value = 3;  // 12 ms display passes
    link_disp_wave_event(&e_wav_disp);
    e_wav_disp.waveDisp = [](const DispFrames* f) {
        check_stack(f->stack);
        g_drawn += f->stack->used;
    };
    link_horiz_position_event(&e_horiz);
    link_memory_manage(&e_mem);
    link_mult_frames_ram_manage(&e_multram);
    stacks_over_a_new_pool();
    Pth_SetRecord(&g_record);

    double seconds = 3.0;
    if (const char* env = std::getenv("DSO_SOAK_SECONDS")) seconds = std::atof(env);

    // The key thread last: from then on only it replaces the acquisition thread's handle.
    g_record.acqThread = CreatPthread(pth_auto_acq);
    g_record.dispThread = CreatPthread(pth_do_disp);
    g_record.pcThread = CreatPthread(pth_pc_uart);
    g_record.keyThread = CreatPthread(pth_scan_keyboard);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));

    // Stop the key thread first: it is the one that re-creates the acquisition thread.
    EXPECT_EQ(Pth_CancelPth(g_record.keyThread), 0);
    EXPECT_EQ(Pth_CancelPth(g_record.pcThread), 0);
    EXPECT_EQ(Pth_CancelPth(g_record.dispThread), 0);
    EXPECT_EQ(Pth_CancelPth(g_record.acqThread), 0);
    Timer_Shutdown();
    EXPECT_EQ(Pth_LiveCount(), 0);

    LockMultRamMutex();
    PopAndReturnAllBuf(&g_stackA);
    PopAndReturnAllBuf(&g_stackB);
    UnlockMultRamMutex();
    EXPECT_EQ(GetMemPoolValidCnt(), GetMemPoolTotalCnt());
    EXPECT_EQ(g_faults.load(), 0);
    EXPECT_GT(g_keys.load(), 0);
    EXPECT_GT(g_frames.load(), 0);
    EXPECT_GT(g_polls.load(), 0);
    std::printf("keys %ld frames %ld drawn %ld rebuilds %ld workers %ld\n", g_keys.load(), g_frames.load(),
                g_drawn.load(), g_rebuilds.load(), g_workers.load());

    Pth_SetRecord(nullptr);
    get_dso_address()->screenFreshId.value = 0;
    e_kernel = KernelEvent{};
    e_pc_uart.poll = nop;
}

}  // namespace
