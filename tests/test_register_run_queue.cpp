// One-slot job queues: the newest job wins, the empty word, jobs that post again.
#include <gtest/gtest.h>

#include <vector>

#include "opt/register_run_queue.h"

namespace {

// Each job appends a number to g_ran, so a test can read back which jobs ran, in what order and
// with what argument. The parameterised tests put the same checks to three queues through a table
// of function pointers; the plain tests call the queue functions directly. Queues and g_ran
// outlive a test, so each test starts by resetting the ones it uses.
std::vector<int> g_ran;
int job_a(int arg) { g_ran.push_back(10 + arg); return 0; }
int job_b(int arg) { g_ran.push_back(20 + arg); return 0; }
// Posts to the average queue whichever queue runs it, so it only suits tests that run that one.
int job_reposts(int) {
    g_ran.push_back(30);
    PushRegisterRun(RunQueue_AvgLogin(), job_b);
    return 0;
}

struct QueueOps {
    const char* name;
    int (*login)(RunQueueJob);
    int (*run)();
    int (*isEmpty)();
    int (*init)();
};

const QueueOps kQueues[] = {
    {"scan/swap", LoginScanSwapModeQueue, DoScanSwapModeQueue, CheckScanSwapModeQueueEmpty, Init_ScanSwapModeQueue},
    {"average", LoginAvgLoginQueue, DoAvgLoginQueue, CheckAvgLoginQueueEmpty, Init_AvgLoginQueue},
    {"autoset", LoginAutoSetQueue, DoAutoSetQueue, CheckAutoSetQueueEmpty, Init_AutoSetQueue},
};

class Queues : public ::testing::TestWithParam<QueueOps> {
protected:
    void SetUp() override
    {
        g_ran.clear();
        GetParam().init();
    }
};

TEST_P(Queues, NewestJobWins)
{
    const auto& q = GetParam();
    EXPECT_EQ(q.login(job_a), 1);
    EXPECT_EQ(q.login(job_b), 1);
    q.run();
    EXPECT_EQ(g_ran, std::vector<int>{21});  // called with the argument 1
}

TEST_P(Queues, EmptyWordFollowsPostsAndTakes)
{
    const auto& q = GetParam();
    EXPECT_EQ(q.isEmpty(), 1);
    q.run();
    EXPECT_TRUE(g_ran.empty());
    EXPECT_EQ(q.isEmpty(), 1);
    q.login(job_a);
    EXPECT_EQ(q.isEmpty(), 0);
    q.run();
    EXPECT_EQ(q.isEmpty(), 1);
    EXPECT_EQ(g_ran, std::vector<int>{11});
    // The first run took the job out of the slot, so this one must add nothing.
    q.run();
    EXPECT_EQ(g_ran.size(), 1u);
}

TEST_P(Queues, InitDropsAPendingJob)
{
    const auto& q = GetParam();
    q.login(job_a);
    q.init();
    EXPECT_EQ(q.isEmpty(), 1);
    q.run();
    EXPECT_TRUE(g_ran.empty());
}

// Named by index because test names cannot hold the slash in "scan/swap".
INSTANTIATE_TEST_SUITE_P(AllThree, Queues, ::testing::ValuesIn(kQueues),
                         [](const auto& info) { return std::to_string(info.index); });

TEST(RunQueue, OrgRefusesWhenFullAndTheQueuesAreSeparate)
{
    Init_AvgLoginQueue();
    Init_ScanSwapModeQueue();
    g_ran.clear();
    EXPECT_EQ(PushRegisterRun_Org(RunQueue_AvgLogin(), job_a), 1);
    // Unlike the login functions, this push leaves the waiting job_a in place, hence 11 and not 21
    // below.
    EXPECT_EQ(PushRegisterRun_Org(RunQueue_AvgLogin(), job_b), 0);
    DoScanSwapModeQueue();
    EXPECT_TRUE(g_ran.empty());
    DoAvgLoginQueue();
    EXPECT_EQ(g_ran, std::vector<int>{11});
}

TEST(RunQueue, AJobThatPostsAgainHasItsJobRunInTheSameCall)
{
    Init_AvgLoginQueue();
    g_ran.clear();
    LoginAvgLoginQueue(job_reposts);
    // The 2 matches job_reposts plus the job_b it posted while running.
    EXPECT_EQ(DoAvgLoginQueue(), 2);
    EXPECT_EQ(g_ran, (std::vector<int>{30, 21}));
    EXPECT_EQ(CheckAvgLoginQueueEmpty(), 1);
}

}  // namespace
