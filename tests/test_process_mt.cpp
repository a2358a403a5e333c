/*
 * Runs commands through the process layer from several threads at once, then checks the files left
 * under the temporary root and the shared history; a second test stops a running program from
 * another thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "opt/process.h"
#include "support/test_support.h"

namespace {

// Several threads (key thread, PC link, update worker) run commands at once:
// each command's files and the shared history stay whole.
TEST(ProcessThreads, CommandsFromSeveralThreadsStayApart)
{
    testsupport::TempRoot root;
    // The exact count checked at the end needs a history that starts empty.
    Process_ClearHistory();
    constexpr int kThreads = 4;
    constexpr int kRounds = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while earlier threads still run.
        threads.emplace_back([t] {
            for (int i = 0; i < kRounds; ++i) {
                std::string name = "/tmp/t" + std::to_string(t) + "_" + std::to_string(i);
                Process_Run({"echo", name}, {name + ".tmp"});
                Process_Run({"mv", name + ".tmp", name});
                Process_Run({"sync"});
                if (i % 5 == 0) Process_RunLine("ls /tmp/t" + std::to_string(t) + "_* > " + name + ".list");
                (void)Process_History();
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kRounds; ++i) {
            std::string name = "/tmp/t" + std::to_string(t) + "_" + std::to_string(i);
            EXPECT_EQ(root.read_file(name), name + "\n");
            EXPECT_FALSE(root.exists(name + ".tmp"));
        }
    auto history = Process_History();
    // Each thread adds 20 * 3 runs plus 4 listings (i = 0, 5, 10, 15), so 4 * 64 = 256 entries.
    EXPECT_EQ(history.size(), static_cast<std::size_t>(kThreads * (kRounds * 3 + kRounds / 5)));
    for (const auto& r : history) EXPECT_EQ(r.status, 0) << r.argv[0];
}

// The cancel key ends an outside program another thread waits for.
TEST(ProcessThreads, StopAllEndsARunningProgram)
{
    testsupport::TempRoot root;
    std::atomic<int> status{-2};
    std::thread worker([&] { status = Process_Run({"sleep", "30"}); });
    // -2 means no result yet. The stop is repeated since an early one may come before the program
    // has started; 4000 tries of 5 ms last at least 20 s.
    for (int tries = 0; status == -2 && tries < 4000; ++tries) {
        Process_StopAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
    // 128 plus the signal number, 15 being SIGTERM: 143.
    EXPECT_EQ(status, 128 + 15);
}

}  // namespace
