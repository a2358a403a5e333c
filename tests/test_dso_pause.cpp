// Pause and continue: nesting through the stack, plain operations inside pairs,
// busy reasons, the flags they change and the throw-away timers a pause stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "init/dso.h"
#include "init/dso_group.h"
#include "init/dso_pause.h"
#include "opt/kernel_flags.h"
#include "opt/pthread_timer.h"
#include "support/thread_state.h"

namespace {

// The busy reason of the setup record, which the pause protocol reads and writes.
int& g_busy = dso_group.setup.busyReason.value;

class Pause : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::thread_state_up();
        g_busy = 0;
        Kernel_ResetFlags();
        SetAcqState(0);
        InitQAcqState();
    }
    void TearDown() override
    {
        Timer_Shutdown();
        SetAcqState(0);
        InitQAcqState();
    }
    static void run(char op)
    {
        switch (op) {
        case 'p': TryPauseSysAcq(); break;
        case 'c': TryContinueSysAcq(); break;
        case 'P': PauseSysAcq(); break;
        case 'C': ContinueSysAcq(); break;
        default: FAIL() << "unknown op " << op;
        }
    }
};

struct Sequence {
    const char* name;
    int startState;
    const char* ops;     // p try-pause, c try-continue, P pause, C continue
    const char* states;  // the acquisition state after each op
    int finalCount;      // entries left on the stack
};

const Sequence kSequences[] = {
    {"nested pair: only the outer pair acts", 0, "ppcc", "1110", 0},
    {"three levels", 0, "pppccc", "111110", 0},
    {"already paused: a pair changes nothing", 1, "pc", "11", 0},
    {"plain continue inside a pair", 0, "pCc", "100", 0},
    {"plain pause inside a pair stays paused", 0, "pPcc", "1111", 0},
    {"until a later plain continue", 0, "pPcC", "1110", 0},
    {"unmatched continue never resumes", 1, "c", "1", 0},
    {"pause without its continue stays paused", 0, "ppc", "111", 1},
    {"plain pause then continue", 0, "PC", "10", 0},
};

TEST_F(Pause, Sequences)
{
    for (const auto& seq : kSequences) {
        SCOPED_TRACE(seq.name);
        SetAcqState(seq.startState);
        InitQAcqState();
        const std::string ops = seq.ops;
        for (std::size_t i = 0; i < ops.size(); ++i) {
            run(ops[i]);
            EXPECT_EQ(CheckAcqState(), seq.states[i] - '0') << "after op " << i << " '" << ops[i] << "'";
        }
        EXPECT_EQ(PauseStack_Count(), seq.finalCount);
    }
}

TEST_F(Pause, FlagsFollowTheOuterPair)
{
    EnableAutoDisp();
    TryPauseSysAcq();
    EXPECT_EQ(CheckAutoAcq(), 0);
    EXPECT_EQ(CheckAutoDisp(), 0);
    EnableAutoDisp();  // an inner level does not touch them again
    TryPauseSysAcq();
    TryContinueSysAcq();
    EXPECT_EQ(CheckAutoDisp(), 1);
    EXPECT_EQ(CheckAutoAcq(), 0);
    TryContinueSysAcq();
    EXPECT_EQ(CheckAutoAcq(), 1);
    // The display request is left for the next acquired frame.
    EXPECT_EQ(CheckAutoDisp(), 1);
}

TEST_F(Pause, BusyReasons)
{
    struct Case {
        int before;
        int during;
    };
    const Case cases[] = {{0, 5}, {1, 1}, {2, 2}, {3, 5}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 5}, {-1, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        g_busy = c.before;
        TryPauseSysAcq();
        EXPECT_EQ(g_busy, c.during);
        TryContinueSysAcq();
        EXPECT_EQ(g_busy, 0);
    }
}

TEST_F(Pause, StackKeepsOneHundredAndItsBottom)
{
    for (int i = 0; i < 101; ++i) TryPauseSysAcq();
    EXPECT_EQ(PauseStack_Count(), 100);
    EXPECT_EQ(CheckQAcqStateFull(), 1);
    EXPECT_EQ(PauseStack_Entry(0), 0);
    EXPECT_EQ(PauseStack_Entry(99), 1);
    EXPECT_EQ(PauseStack_Entry(100), -1);
    for (int i = 0; i < 99; ++i) TryContinueSysAcq();
    EXPECT_EQ(CheckAcqState(), 1);
    TryContinueSysAcq();
    EXPECT_EQ(CheckAcqState(), 0);
    EXPECT_EQ(CheckQAcqStateEmpty(), 1);
    EXPECT_EQ(PopQAcqState(), 1);
}

int g_thrown = 0;

TEST_F(Pause, APauseStopsThePendingThrowAway)
{
    g_thrown = 0;
    ASSERT_EQ(Timer_Start(TIMER_THROW_DELAY, 60u * 1000000u, [] { ++g_thrown; }), 0);
    ASSERT_EQ(Timer_Start(TIMER_THROW_SWAP, 60u * 1000000u, [] { ++g_thrown; }), 0);
    ASSERT_EQ(Timer_Start(TIMER_MSG_5S, 60u * 1000000u, [] {}), 0);
    TryPauseSysAcq();
    EXPECT_EQ(Timer_IsPending(TIMER_THROW_DELAY), 0);
    EXPECT_EQ(Timer_IsPending(TIMER_THROW_SWAP), 0);
    EXPECT_EQ(Timer_IsPending(TIMER_MSG_5S), 1);  // other timers are not the pause's business
    TryContinueSysAcq();
    EXPECT_EQ(g_thrown, 0);
}

TEST_F(Pause, ScanKeyFlag)
{
    PauseScanKey();
    EXPECT_EQ(CheckScanKeyboard(), 0);
    ContinueScanKey();
    EXPECT_EQ(CheckScanKeyboard(), 1);
}

}  // namespace
