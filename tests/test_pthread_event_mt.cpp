// Thread wrappers: cooperative stop and join, the key-mutex trap, locks released
// by a stopping thread, deadline timers, and pause sessions across threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "init/dso.h"
#include "init/dso_pause.h"
#include "opt/fpga_event.h"
#include "opt/kernel_event.h"
#include "opt/kernel_flags.h"
#include "opt/key_event.h"
#include "opt/key_panel_buttons.h"
#include "opt/mult_frames_manage.h"
#include "opt/pthread_event.h"
#include "opt/pc_uart.h"
#include "opt/pthread_timer.h"
#include "support/thread_state.h"

namespace {

std::atomic<int> g_loops{0};

void* sleepy_loop(void*)
{
    while (!Pth_StopRequested()) {
        ++g_loops;
        USleep(60u * 1000000u);  // a stop request wakes it
    }
    return nullptr;
}

class Threads : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::thread_state_up();
        e_kernel = KernelEvent{};
        e_pc_uart.poll = nop;
        link_fpga_event(&e_fpga);
        Kernel_ResetFlags();
        SetAcqState(0);
        InitQAcqState();
    }
    void TearDown() override
    {
        Timer_Shutdown();
    }
};

TEST_F(Threads, AStopRequestEndsASleepingThreadAndTheJoinReturns)
{
    g_loops = 0;
    pthread_t t = CreatPthread(sleepy_loop);
    ASSERT_NE(t, 0u);
    while (g_loops.load() == 0) std::this_thread::yield();  // asleep for a minute now
    EXPECT_EQ(Pth_CancelPth(t), 0);
    EXPECT_EQ(g_loops.load(), 1);
    EXPECT_EQ(Pth_CancelPth(t), ESRCH);  // already joined: nothing to do
    EXPECT_EQ(Pth_CancelPth(0), 0);
}

TEST_F(Threads, AnEndedDetachedThreadIsLeftAlone)
{
    static std::atomic<bool> done{false};
    done = false;
    pthread_t t = CreatPthreadByDetached([](void*) -> void* {
        done = true;
        return nullptr;
    });
    ASSERT_NE(t, 0u);
    while (!done) std::this_thread::yield();
    while (Pth_LiveCount() > 0) std::this_thread::yield();
    EXPECT_EQ(Pth_CancelPthByDetached(t), 0);
    EXPECT_EQ(Pth_CancelPth(t), ESRCH);
}

TEST_F(Threads, JoiningTheKeyThreadWhileHoldingTheKeyMutexDoesNotHang)
{
    static std::atomic<int> scans{0};
    scans = 0;
    e_kernel.scanKeyBoard = [](int, int) { ++scans; return 0; };
    pthread_t key = CreatPthread(pth_scan_keyboard);
    ASSERT_NE(key, 0u);
    while (scans.load() < 2) std::this_thread::yield();
    // The joiner holds the key mutex, so the key thread waits for it at its next tick.
    ASSERT_EQ(LockKeyOnMutex(), 0);
    EXPECT_EQ(Pth_CancelPth(key), 0);
    EXPECT_EQ(UnlockKeyOnMutex(), 0);
}

TEST_F(Threads, AThreadAskedToStopReleasesTheLocksItHolds)
{
    static std::atomic<bool> holding{false};
    holding = false;
    pthread_t t = CreatPthread([](void*) -> void* {
        while (!Pth_StopRequested()) {
            LockAutoDispMutex();
            holding = true;
            USleep(60u * 1000000u);
            UnlockAutoDispMutex();
        }
        return nullptr;
    });
    while (!holding) std::this_thread::yield();
    EXPECT_EQ(Pth_CancelPth(t), 0);
    ASSERT_EQ(TryLockAutoDispMutex(), 0);
    UnlockAutoDispMutex();
}

TEST_F(Threads, AStoppedPcLinkThreadNeverLeavesTheFrameStackMutexHeld)
{
    static std::atomic<int> polls{0};
    polls = 0;
    // A poll that returns with the frame-stack mutex still held (a transfer cut short).
    e_pc_uart.poll = [] {
        if (!MultRam_MutexHeldBySelf()) LockMultRamMutex();
        ++polls;
    };
    pthread_t pc = CreatPthread(pth_pc_uart);
    while (polls.load() < 1) std::this_thread::yield();
    EXPECT_EQ(UnlockMultRamMutex(), EPERM);  // not ours to release
    EXPECT_EQ(Pth_CancelPth(pc), 0);
    EXPECT_EQ(LockMultRamMutex(), 0);
    EXPECT_EQ(UnlockMultRamMutex(), 0);
}

TEST_F(Threads, UnlockingAMutexNotHeldFails)
{
    EXPECT_EQ(UnlockAutoDispMutex(), EPERM);
    EXPECT_EQ(UnlockPthMutexMem(), EPERM);
    EXPECT_EQ(UnlockPthreadMutex(nullptr), EINVAL);
}

// ---- timers ----

std::atomic<int> g_a{0}, g_b{0}, g_inSession{0};

void wait_runs(uint64_t n)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Timer_RunCount() < n && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(Timer_RunCount(), n) << "the timer thread never ran the job";
}

TEST_F(Threads, ANewerTimerOfAKindReplacesTheOlder)
{
    g_a = 0;
    g_b = 0;
    // The older one falls due while the session is held, and is replaced before it can run.
    ASSERT_EQ(PauseSession_Enter(), 1);
    ASSERT_EQ(Timer_Start(TIMER_MSG_5S, 1000, [] { ++g_a; }), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(Timer_Start(TIMER_MSG_5S, 1000, [] { ++g_b; }), 0);
    PauseSession_Leave();
    while (g_b.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(Timer_IsPending(TIMER_MSG_5S), 0);
    EXPECT_EQ(g_a.load(), 0);
    EXPECT_EQ(g_b.load(), 1);
}

TEST_F(Threads, ACancelledTimerDoesNotRunAndJobsRunInsideAPauseSession)
{
    g_a = 0;
    g_inSession = -1;
    // Holding the session keeps the due job waiting, so the cancel lands before it runs.
    ASSERT_EQ(PauseSession_Enter(), 1);
    ASSERT_EQ(Timer_Start(TIMER_SLOPE_CURSOR_5S, 1000, [] { ++g_a; }), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Timer_Cancel(TIMER_SLOPE_CURSOR_5S);
    PauseSession_Leave();
    ASSERT_EQ(Timer_Start(TIMER_SWAP_CH1_LINE_5S, 10000, [] { g_inSession = PauseSession_HeldBySelf(); }), 0);
    while (g_inSession.load() < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(g_a.load(), 0);
    EXPECT_EQ(g_inSession.load(), 1);
    EXPECT_EQ(Timer_Start(TIMER_KIND_COUNT, 1, [] {}), -1);
    EXPECT_EQ(Timer_Start(TIMER_MSG_5S, 1, nullptr), -1);
}

TEST_F(Threads, AThrowAwayThatFellDueDuringAPausePairDoesNotResume)
{
    // The throw-away job continues acquisition; a pause that starts before the job
    // runs must win, even when the job's deadline has already passed.
    const uint64_t runs = Timer_RunCount();
    ASSERT_EQ(PauseSession_Enter(), 1);
    ASSERT_EQ(Timer_Start(TIMER_THROW_DELAY, 1, [] { ContinueSysAcq(); }), 0);
    // Due and taken by the timer thread, which now waits for the session (on a
    // loaded machine that can take longer than the delay).
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Timer_IsPending(TIMER_THROW_DELAY) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(Timer_IsPending(TIMER_THROW_DELAY), 0) << "the timer thread never took the job";
    TryPauseSysAcq();  // cancels the throw-away
    EXPECT_EQ(CheckAcqState(), 1);
    PauseSession_Leave();  // the timer thread gets the session and finds its job cancelled
    wait_runs(runs + 1);
    EXPECT_EQ(CheckAcqState(), 1);
    TryContinueSysAcq();
    EXPECT_EQ(CheckAcqState(), 0);
}

std::atomic<int> g_fifoClears{0};

// The trigger-frequency counter's gate in the FPGA's write shadow.
std::uint32_t gate_in_shadow()
{
    return e_fpga.shadow[FPGA_WR_FREQ_GATE_LOW] | (std::uint32_t{e_fpga.shadow[FPGA_WR_FREQ_GATE_LOW + 1]} << 16);
}

TEST_F(Threads, AThrowAwayStartedInsideASessionRunsAndResumes)
{
    g_fifoClears = 0;
    e_fpga.Fpga_ClrFifo = [] { ++g_fifoClears; };
    SetFpgaTrigFreqCntTimer(2);  // gate id 2: a quarter of the base gate
    PauseSession session;  // as a key handler: the starter holds the session and waits
    PauseSysAcq();
    EXPECT_EQ(Pth_DelayThrowWave(), 1);
    EXPECT_EQ(g_fifoClears.load(), 1);
    EXPECT_EQ(gate_in_shadow(), FPGA_FREQ_GATE_BASE) << "gate id 0";
    EXPECT_EQ(CheckAcqState(), 0);
}

std::atomic<int> g_redrawn{0}, g_redrawnHeld{0};

void redraw_job()
{
    if (!Timer_TakeDisplayOrRetry(TIMER_TRIG_LINE_5S, redraw_job)) return;
    g_redrawnHeld = pthread_mutex_lock(Pth_AutoDispMutex()) == EDEADLK;  // error-checking: ours
    UnlockAutoDispMutex();
    ++g_redrawn;  // last: the test reads g_redrawnHeld once it sees the count
}

TEST_F(Threads, ARedrawJobNeverMakesTheTimerThreadWaitForTheDisplay)
{
    g_redrawn = 0;
    g_redrawnHeld = 0;
    g_fifoClears = 0;
    e_fpga.Fpga_ClrFifo = [] { ++g_fifoClears; };
    // As a key handler: the display held, then a setting change waits for its throw-away.
    ASSERT_EQ(LockAutoDispMutex(), 0);
    const uint64_t runs = Timer_RunCount();
    ASSERT_EQ(Timer_Start(TIMER_TRIG_LINE_5S, 1, redraw_job), 0);
    wait_runs(runs + 1);  // fell due while the display was held: put off
    {
        PauseSession session;
        PauseSysAcq();
        EXPECT_EQ(Pth_DelayThrowWave(), 1) << "the throw-away waited behind a job that waited for the display";
        EXPECT_EQ(g_fifoClears.load(), 1);
        EXPECT_EQ(g_redrawn.load(), 0);
    }
    UnlockAutoDispMutex();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (g_redrawn.load() == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(g_redrawn.load(), 1) << "the put-off redraw never ran";
    EXPECT_EQ(g_redrawnHeld.load(), 1);
}

TEST_F(Threads, ASingleFrameWaitsForTheDisplayWithoutHoldingTheSession)
{
    static std::atomic<int> taken{0}, drawn{0};
    taken = 0;
    drawn = 0;
    e_kernel.doAutoAcq = [](int, int) {
        ++taken;
        return 1;
    };
    e_kernel.doPauseModeWaveDisp = [](int a, int) {
        ++drawn;
        return a;
    };
    SetSingleAcqFlag();
    ASSERT_EQ(LockAutoDispMutex(), 0);  // as a PC request or a key handler holds it
    std::thread acquisition([] { Kernel_AcqStep(); });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (taken.load() == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(drawn.load(), 0) << "drawn while the display was held";
    // The key thread takes the session before the display: it must not find
    // the session held by a step that waits for the display.
    EXPECT_EQ(PauseSession_TryEnter(), 1) << "the session was held while waiting for the display";
    PauseSession_Leave();
    UnlockAutoDispMutex();
    acquisition.join();
    EXPECT_EQ(drawn.load(), 1);
    EXPECT_EQ(CheckSingleAcq(), 0);
}

TEST_F(Threads, APauseFromAnotherThreadCancelsAWaitingThrowAway)
{
    static std::atomic<int> result{-1};
    result = -1;
    e_fpga.Fpga_ClrFifo = [] {};
    pthread_t starter = CreatPthread([](void*) -> void* {
        PauseSysAcq();
        result = Timer_RunAndWait(TIMER_THROW_SWAP, 60u * 1000000u, DoSwapTrigThrowWave);
        return nullptr;
    });
    while (!Timer_IsPending(TIMER_THROW_SWAP)) std::this_thread::yield();
    PauseSysAcq();  // every real pause drops the pending throw-aways
    while (result.load() < 0) std::this_thread::yield();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(Pth_CancelPth(starter), 0);
    EXPECT_EQ(CheckAcqState(), 1);  // no late resume
    ContinueSysAcq();
}

// ---- pause sessions ----

std::atomic<int> g_inside{0};
std::atomic<int> g_overlap{0};

void* pairs_loop(void*)
{
    for (int i = 0; i < 200 && !Pth_StopRequested(); ++i) {
        PauseSession session;
        if (!session.entered()) break;  // asked to stop while waiting for it
        if (g_inside.fetch_add(1) != 0) ++g_overlap;
        TryPauseSysAcq();
        TryPauseSysAcq();
        if (CheckAcqState() != 1) ++g_overlap;
        TryContinueSysAcq();
        if (CheckAcqState() != 1) ++g_overlap;  // the outer level still holds
        TryContinueSysAcq();
        g_inside.fetch_sub(1);
    }
    return nullptr;
}

TEST_F(Threads, PairsOfDifferentThreadsDoNotInterleave)
{
    g_inside = 0;
    g_overlap = 0;
    pthread_t a = CreatPthread(pairs_loop);
    pthread_t b = CreatPthread(pairs_loop);
    pthread_t c = CreatPthread(pairs_loop);
    EXPECT_EQ(Pth_CancelPth(a), 0);
    EXPECT_EQ(Pth_CancelPth(b), 0);
    EXPECT_EQ(Pth_CancelPth(c), 0);
    EXPECT_EQ(g_overlap.load(), 0);
    EXPECT_EQ(CheckAcqState(), 0);
    EXPECT_EQ(PauseStack_Count(), 0);
}

TEST_F(Threads, AWorkerOfTheSessionHolderActsInsideItsSession)
{
    static std::atomic<bool> workerDone{false};
    workerDone = false;
    PauseSession session;
    ASSERT_TRUE(session.entered());
    TryPauseSysAcq();
    pthread_t worker = CreatPthread([](void*) -> void* {
        PauseSession inner;  // would wait for ever if the worker were an outsider
        TryPauseSysAcq();
        TryContinueSysAcq();
        workerDone = inner.entered();
        return nullptr;
    });
    EXPECT_EQ(Pth_CancelPth(worker), 0);
    EXPECT_TRUE(workerDone.load());
    TryContinueSysAcq();
    EXPECT_EQ(CheckAcqState(), 0);
}

TEST_F(Threads, AnOutsiderWaitingForTheSessionGivesUpWhenAskedToStop)
{
    static std::atomic<int> entered{-1};
    entered = -1;
    PauseSession session;
    EXPECT_EQ(CreatPthreadByDetached(nullptr), 0u);
    pthread_t t = 0;
    {
        // Created by a thread that does not hold the session.
        std::thread creator([&t] {
            t = CreatPthread([](void*) -> void* {
                entered = PauseSession_Enter();
                if (entered) PauseSession_Leave();
                return nullptr;
            });
        });
        creator.join();
    }
    ASSERT_NE(t, 0u);
    EXPECT_EQ(Pth_CancelPth(t), 0);
    EXPECT_EQ(entered.load(), 0);
}

}  // namespace

namespace {
std::atomic<int> g_wakes{0};

// Waits for run-state changes with a bound far beyond the test's checks, as
// the acquisition thread does while stopped.
void* run_state_waiter(void*)
{
    while (!Pth_StopRequested()) {
        const std::uint64_t seen = Pth_RunStateChanges();
        ++g_wakes;
        Pth_WaitRunStateChange(seen, 60u * 1000000u);
    }
    return nullptr;
}
}  // namespace

// A run-state change wakes the waiting thread at once, a change made between
// its look at the count and its wait is not lost, and a stop request ends
// the wait so that the join returns.
TEST_F(Threads, RunStateChangesAndStopRequestsEndTheAcquisitionWait)
{
    g_wakes = 0;
    pthread_t t = CreatPthread(run_state_waiter);
    ASSERT_NE(t, 0u);
    const auto bounded = [](auto done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    };
    ASSERT_TRUE(bounded([] { return g_wakes.load() >= 1; }));
    for (int i = 2; i <= 30; ++i) {
        // Each setter that changes the run state notifies.
        if (i % 3 == 0) SetAcqState(i % 2);
        else if (i % 3 == 1) RunSys();
        else StopSys();
        ASSERT_TRUE(bounded([i] { return g_wakes.load() >= i; })) << "change " << i << " was lost";
    }
    EXPECT_EQ(Pth_StopAndJoin(t, 20000), 0);
    SetAcqState(0);
}
