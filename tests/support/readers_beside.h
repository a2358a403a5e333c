// A writer beside readers, as a thread that stores shared words runs beside
// the threads that read them without its mutex: each reader loops on a thread
// of its own from before the writer's first round until after its last, and
// the reads that saw a value no writer stores are counted. Under
// ThreadSanitizer a plain store or load of such a word is reported.
//
// The waits are bounded: a reader that never starts fails the test, and one
// that does not stop ends the run with a message rather than hanging it (its
// thread may still be using the test's stack, so it cannot be left behind).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

namespace testsupport {

// One read of the shared words: false when it saw a value no writer stores.
using SharedRead = std::function<bool()>;

struct ReadersSaw {
    std::int64_t reads = 0;  // by all readers
    std::int64_t wrong = 0;  // reads that returned false
};

// Runs write(0) .. write(rounds - 1) on this thread once every reader has
// made one read, then lets the readers finish the read they are in.
inline ReadersSaw write_beside_readers(int rounds, const std::function<void(int round)>& write,
                                       const std::vector<SharedRead>& readers,
                                       std::chrono::seconds limit = std::chrono::seconds(60))
{
    struct Loop {
        std::atomic<bool> started{false};
        std::atomic<bool> stopped{false};
        std::int64_t reads = 0, wrong = 0;  // read once stopped
        std::thread thread;
    };
    std::atomic<bool> done{false};
    std::deque<Loop> loops(readers.size());  // a deque: the atomics never move
    for (std::size_t r = 0; r < readers.size(); ++r) {
        Loop& loop = loops[r];
        loop.thread = std::thread([&read = readers[r], &loop, &done] {
            do {
                if (!read()) ++loop.wrong;
                ++loop.reads;
                loop.started = true;
            } while (!done);
            loop.stopped = true;
        });
    }
    const auto all = [&](std::atomic<bool> Loop::*flag) {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            bool every = true;
            for (const Loop& loop : loops) every = every && (loop.*flag).load();
            if (every) return true;
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::yield();
        }
    };
    const bool started = all(&Loop::started);
    if (started) {
        for (int round = 0; round < rounds; ++round) write(round);
    } else {
        ADD_FAILURE() << "a reader made no read within " << limit.count() << " s; nothing was written";
    }
    done = true;
    if (!all(&Loop::stopped)) {
        std::fprintf(stderr, "a reader did not stop within %lld s of the writer's end\n",
                     static_cast<long long>(limit.count()));
        std::abort();
    }
    ReadersSaw saw;
    for (Loop& loop : loops) {
        loop.thread.join();
        saw.reads += loop.reads;
        saw.wrong += loop.wrong;
    }
    return saw;
}

inline ReadersSaw write_beside_reader(int rounds, const std::function<void(int round)>& write, const SharedRead& read)
{
    return write_beside_readers(rounds, write, {read});
}

}  // namespace testsupport
