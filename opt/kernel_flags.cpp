/*
 * Holds the run flags that the threads share, plus a small handshake for the first frame after a
 * restart. The flags are atomic words, read and written without a lock. The handshake uses a mutex
 * and a condition variable: Kernel_AwaitFreshFrame arms it, and EnableAutoDisp ends it and wakes
 * the waiters.
 */
#include "opt/kernel_flags.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {
std::atomic<int> m_bAutoAcq{1};
std::atomic<int> m_bScanKeyboard{1};
std::atomic<int> m_bAutoTrig{1};
std::atomic<int> bCurrAcqTrig{0};
int m_autoDispOwn = 0;
std::atomic<int*> m_autoDispWord{&m_autoDispOwn};

// Loads the pointer on each call, so a redirected word counts from the next access on. That word
// must stay alive while it is set here.
std::atomic_ref<int> disp_word() { return std::atomic_ref<int>(*m_autoDispWord.load()); }

std::mutex m_freshLock;
std::condition_variable m_freshCv;
bool m_freshAwaited = false;
}  // namespace

void EnableAutoAcq() { m_bAutoAcq = 1; }
void CancelAutoAcq() { m_bAutoAcq = 0; }
int CheckAutoAcq() { return m_bAutoAcq.load() != 0; }
void EnableAutoDisp()
{
    // Stored before the wait is ended, so a woken thread finds the request already raised.
    disp_word().store(1);
    {
        std::lock_guard g(m_freshLock);
        if (!m_freshAwaited) return;
        m_freshAwaited = false;
    }
    m_freshCv.notify_all();
}

void Kernel_AwaitFreshFrame()
{
    std::lock_guard g(m_freshLock);
    m_freshAwaited = true;
}

bool Kernel_FreshFrameAwaited()
{
    std::lock_guard g(m_freshLock);
    return m_freshAwaited;
}

bool Kernel_WaitFreshFrame(std::chrono::microseconds slice)
{
    std::unique_lock g(m_freshLock);
    // The predicate covers spurious wake-ups and returns at once when nothing is awaited.
    return m_freshCv.wait_for(g, slice, [] { return !m_freshAwaited; });
}

void Kernel_ForgetFreshFrame()
{
    std::lock_guard g(m_freshLock);
    m_freshAwaited = false;
}
void CancelAutoDisp() { disp_word().store(0); }
int CheckAutoDisp() { return disp_word().load() != 0; }
void Kernel_SetAutoDispWord(int* word) { m_autoDispWord = word ? word : &m_autoDispOwn; }
void EnableScanKeyboard() { m_bScanKeyboard = 1; }
void CancelScanKeyboard() { m_bScanKeyboard = 0; }
int CheckScanKeyboard() { return m_bScanKeyboard.load() != 0; }
void EnableAutoTrig() { m_bAutoTrig = 1; }
void CancelAutoTrig() { m_bAutoTrig = 0; }
int CheckAutoTrig() { return m_bAutoTrig.load() != 0; }
void SetCurrAcqTrigFlag() { bCurrAcqTrig = 1; }
void ClrCurrAcqTrigFlag() { bCurrAcqTrig = 0; }
int CheckCurrAcqTrigFlag() { return bCurrAcqTrig.load() != 0; }

void Kernel_ResetFlags()
{
    m_bAutoAcq = 1;
    m_bScanKeyboard = 1;
    m_bAutoTrig = 1;
    bCurrAcqTrig = 0;
    // Clears whichever word is currently selected; the redirection itself stays.
    disp_word().store(0);
    Kernel_ForgetFreshFrame();
}
