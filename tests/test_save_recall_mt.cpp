/*
 * Three threads save the same setup record at the same time, one through the running-setup save
 * and two through numbered saves. Afterwards each target file must equal the record byte for byte,
 * and no temporary file may be left.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "init/dso.h"
#include "opt/i2c.h"
#include "opt/kvx_type.h"
#include "opt/save_recall.h"
#include "support/test_support.h"

namespace {

// The auto-save of the key thread and a menu save share one temporary file:
// saves from two threads must each move a whole image into place.
TEST(SaveRecallThreads, ConcurrentSavesEachMoveAWholeImage)
{
    testsupport::TempRoot root;
    DsoSetup record{};
    set_dso_address(&record);
    Kvx_SetTypeStr(nullptr);
    link_save_recall_event(&e_save_recall);
    RecallDefaultSetup();
    // The expected bytes are copied before any thread runs, so the files are compared with the
    // record as it stood then.
    const std::string image(reinterpret_cast<const char*>(&record), sizeof record);

    constexpr int kRounds = 25;
    std::atomic<int> failures{0};
    auto saver = [&](int number) {
        for (int i = 0; i < kRounds; ++i) {
            // A negative number picks the running-setup save; 1 and 2 are the numbered files
            // ending in .1 and .2.
            const int r = number < 0 ? SaveRunParamSetup() : SaveSysSetup(number);
            if (r != SAVE_OK) failures.fetch_add(1);
        }
    };
    std::vector<std::thread> threads;
    threads.emplace_back(saver, -1);
    threads.emplace_back(saver, 1);
    threads.emplace_back(saver, 2);
    for (auto& t : threads) t.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(root.read_file(SAVE_RUN_SETUP_FILE), image);
    EXPECT_EQ(root.read_file("/param/sav/set7qm_100302.1"), image);
    EXPECT_EQ(root.read_file("/param/sav/set7qm_100302.2"), image);
    for (const char* f : {SAVE_RUN_SETUP_FILE, "/param/sav/set7qm_100302.1", "/param/sav/set7qm_100302.2"})
        EXPECT_FALSE(root.exists(Save_TempFileFor(f))) << f;
}

}  // namespace
