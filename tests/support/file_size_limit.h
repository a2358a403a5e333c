// Runs a step with the process's file size capped, as on a full medium: a
// write past the cap fails (SIGXFSZ ignored meanwhile). The cap and the
// signal's handler are put back afterwards. False when the cap could not be set.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <functional>

namespace testsupport {

inline bool with_file_size_limit(rlim_t bytes, const std::function<void()>& step)
{
    rlimit saved{};
    if (getrlimit(RLIMIT_FSIZE, &saved) != 0) return false;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) {
        std::signal(SIGXFSZ, oldHandler);
        return false;
    }
    step();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    return true;
}

}  // namespace testsupport
