// The firmware process and the programs it starts end together: a stop
// signal (SIGTERM, SIGINT, SIGHUP) is taken by a thread of its own, which
// ends the outside programs (the video player keeps running on its own
// otherwise) and then lets the signal end the process as it always did.
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

#include "board/board.h"
#include "board/host_shell.h"

namespace board {
namespace {

// How long the programs get to end after SIGTERM, and again after SIGKILL.
constexpr auto kProgramsEndLimit = std::chrono::seconds(3);
// How often the signal thread looks at its stop request.
constexpr long kStopCheckNs = 100'000'000;

sigset_t stop_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, sig);
    return set;
}

class StopSignals {
public:
    ~StopSignals() { release(); }

    void take()
    {
        if (m_thread.joinable()) return;
        const sigset_t set = stop_set();
        // Blocked here, so in every thread started after: only sigtimedwait
        // below takes them. Programs start with an empty mask.
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        m_thread = std::thread([this] { run(); });
    }
    void release()
    {
        if (!m_thread.joinable()) return;
        m_stop = true;
        m_thread.join();
    }

private:
    void run()
    {
        const sigset_t set = stop_set();
        const timespec slice{0, kStopCheckNs};
        while (!m_stop.load()) {
            siginfo_t info{};
            const int sig = ::sigtimedwait(&set, &info, &slice);
            if (sig < 0) continue;  // EAGAIN (time up) or EINTR
            shell::end_programs(std::chrono::duration_cast<std::chrono::milliseconds>(kProgramsEndLimit));
            // The signal's own action ends the process, with the status it
            // always had.
            ::signal(sig, SIG_DFL);
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, sig);
            pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
            ::raise(sig);
            return;
        }
    }

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

StopSignals m_stopSignals;

}  // namespace

void board_end_programs_on_stop_signals() { m_stopSignals.take(); }

}  // namespace board
