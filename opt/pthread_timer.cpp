/*
 * Runs delayed jobs on one worker thread, with one slot per timer kind. Starting or cancelling a
 * kind changes its slot under the service lock and raises the slot's generation, and a start also
 * wakes the worker. The worker picks a due slot, drops the lock, enters a pause session, and calls
 * the job only if the generation still matches. Completion is published through the slot's
 * finished generation, which a waiting starter compares with its own. The worker is created by the
 * first start and again by the first start after a shutdown.
 */
#include "opt/pthread_timer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "init/dso_pause.h"
#include "opt/fpga_event.h"
#include "opt/pthread_event.h"

namespace {
using Clock = std::chrono::steady_clock;

// A start overwrites the slot, so each kind holds at most one pending job.
struct Slot {
    TimerJob job = nullptr;
    Clock::time_point deadline{};
    uint64_t generation = 0;  // raised by every start and cancel of the kind
    uint64_t finished = 0;    // generation of the last job that ran to its end
    uint64_t starter = 0;     // session token of a starter that waits for the job, else 0
    // Cleared before the job is called, so Timer_IsPending already gives 0 while it runs.
    bool pending = false;
};

// The lock guards every other field; wake is for the worker, done for starters waiting in
// Timer_RunAndWait.
struct Service {
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable done;
    std::array<Slot, TIMER_KIND_COUNT> slots{};
    std::thread worker;
    bool running = false;
    bool stop = false;
    uint64_t runCount = 0;

    ~Service() { shutdown(); }

    void shutdown()
    {
        std::thread t;
        {
            std::lock_guard g(lock);
            for (auto& s : slots) {
                s.pending = false;
                // Makes a job that is already due fail its generation check, and ends the wait of
                // its starter.
                ++s.generation;
            }
            stop = true;
            // Moved out so that the join happens without the lock, which loop() must retake before
            // it can see stop and return.
            t = std::move(worker);
        }
        wake.notify_all();
        if (t.joinable()) t.join();
        std::lock_guard g(lock);
        running = false;
        stop = false;
    }

    void ensure_running_locked()
    {
        if (running) return;
        running = true;
        // The caller holds the lock, so the new thread blocks at the top of loop() until the slot
        // is completely filled in.
        worker = std::thread([this] { loop(); });
    }

    void loop()
    {
        std::unique_lock g(lock);
        while (!stop) {
            int due = -1;
            Clock::time_point next = Clock::time_point::max();
            const auto now = Clock::now();
            for (int k = 0; k < TIMER_KIND_COUNT; ++k) {
                const auto& s = slots[static_cast<std::size_t>(k)];
                if (!s.pending) continue;
                // With several kinds due, the lowest number runs first; the next pass rescans and
                // finds the others.
                if (s.deadline <= now) {
                    due = k;
                    break;
                }
                if (s.deadline < next) next = s.deadline;
            }
            if (due < 0) {
                // Nothing is pending, so there is no deadline and only a notification ends the
                // sleep.
                if (next == Clock::time_point::max()) wake.wait(g);
                else wake.wait_until(g, next);
                continue;
            }
            auto& slot = slots[static_cast<std::size_t>(due)];
            // Copied under the lock, because a start may overwrite the slot once it is released.
            const uint64_t gen = slot.generation;
            const TimerJob job = slot.job;
            const uint64_t starter = slot.starter;
            slot.pending = false;
            g.unlock();
            {
                // The job may pause and continue: keep it apart from other pairs, and
                // only run it when nothing replaced or cancelled it meanwhile. A job
                // whose starter waits for it acts within the starter's session.
                PauseSession_AdoptParent(starter);
                PauseSession session;
                bool current;
                {
                    std::lock_guard check(lock);
                    current = slot.generation == gen && !stop;
                }
                if (current && job) job();
            }
            PauseSession_AdoptParent(0);
            g.lock();
            // A job that restarts its own kind moves the generation, say from 4 to 5, so run 4 is
            // not recorded as finished and its starter gets 0.
            if (slot.generation == gen) slot.finished = gen;
            ++runCount;
            done.notify_all();
        }
    }
};

Service& service()
{
    static Service s;
    return s;
}
}  // namespace

int Timer_Start(int kind, uint32_t delayMicroseconds, TimerJob job)
{
    if (kind < 0 || kind >= TIMER_KIND_COUNT || job == nullptr) return -1;
    auto& s = service();
    {
        std::lock_guard g(s.lock);
        auto& slot = s.slots[static_cast<std::size_t>(kind)];
        slot.job = job;
        slot.deadline = Clock::now() + std::chrono::microseconds(delayMicroseconds);
        ++slot.generation;
        slot.starter = 0;  // runs in a session of its own
        slot.pending = true;
        s.ensure_running_locked();
    }
    s.wake.notify_all();
    return 0;
}

int Timer_RunAndWait(int kind, uint32_t delayMicroseconds, TimerJob job)
{
    if (kind < 0 || kind >= TIMER_KIND_COUNT || job == nullptr) return -1;
    auto& s = service();
    uint64_t gen;
    {
        std::lock_guard g(s.lock);
        auto& slot = s.slots[static_cast<std::size_t>(kind)];
        slot.job = job;
        slot.deadline = Clock::now() + std::chrono::microseconds(delayMicroseconds);
        gen = ++slot.generation;
        slot.starter = PauseSession_TokenOfSelf();
        slot.pending = true;
        s.ensure_running_locked();
    }
    s.wake.notify_all();
    // Until it ran, or something replaced or cancelled it; bounded all the same.
    const auto limit = Clock::now() + std::chrono::microseconds(delayMicroseconds) + std::chrono::seconds(5);
    std::unique_lock g(s.lock);
    auto& slot = s.slots[static_cast<std::size_t>(kind)];
    while (slot.finished != gen && slot.generation == gen && !s.stop) {
        if (Pth_StopRequested() || Clock::now() >= limit) return 0;
        // Slices of 5 ms, because cancels, restarts and stop requests do not notify done and are
        // noticed only by looking again.
        s.done.wait_until(g, std::min(limit, Clock::now() + std::chrono::milliseconds(5)));
    }
    return slot.finished == gen ? 1 : 0;
}

void Timer_Cancel(int kind)
{
    if (kind < 0 || kind >= TIMER_KIND_COUNT) return;
    auto& s = service();
    std::lock_guard g(s.lock);
    auto& slot = s.slots[static_cast<std::size_t>(kind)];
    slot.pending = false;
    ++slot.generation;
}

int Timer_IsPending(int kind)
{
    if (kind < 0 || kind >= TIMER_KIND_COUNT) return 0;
    auto& s = service();
    std::lock_guard g(s.lock);
    return s.slots[static_cast<std::size_t>(kind)].pending ? 1 : 0;
}

uint64_t Timer_RunCount()
{
    auto& s = service();
    std::lock_guard g(s.lock);
    return s.runCount;
}

void Timer_Shutdown() { service().shutdown(); }

bool Timer_TakeDisplayOrRetry(int kind, TimerJob job)
{
    if (TryLockAutoDispMutex() == 0) return true;
    constexpr uint32_t kRetryUs = 20000;
    // A job may call this because the worker released the service lock before running it.
    Timer_Start(kind, kRetryUs, job);
    return false;
}

void Timer_CancelThrowAway()
{
    Timer_Cancel(TIMER_THROW_DELAY);
    Timer_Cancel(TIMER_THROW_SWAP);
}

void DoDelayThrowWave()
{
    e_fpga.Fpga_ClrFifo();
    SetFpgaTrigFreqCntTimer(0);
    ContinueSysAcq();
}

void DoSwapTrigThrowWave()
{
    e_fpga.Fpga_ClrFifo();
    ContinueSysAcq();
}

int Pth_DelayThrowWave() { return Timer_RunAndWait(TIMER_THROW_DELAY, 10000, DoDelayThrowWave); }
int Pth_SwapTrigThrowWave() { return Timer_RunAndWait(TIMER_THROW_SWAP, 500000, DoSwapTrigThrowWave); }
