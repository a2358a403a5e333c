// One tick of the key thread, one display pass and one acquisition step, driven
// directly: periodic jobs by tick count, the auto-save countdown, the video
// player hand-over, the stack exchange and the single-acquisition sequence.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "fakes/filter_opt.h"
#include "fakes/interpolate.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "init/dso_pause.h"
#include "opt/kernel_flags.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/pthread_event.h"
#include "opt/pthread_timer.h"
#include "opt/register_run_queue.h"
#include "opt/save_recall.h"
#include "opt/horiz_position.h"
#include "opt/wave_disp_event.h"
#include "support/frame_stacks.h"
#include "support/test_support.h"
#include "opt/thread_seams.h"
#include "thread_test_seams.h"

namespace {

std::vector<std::string> g_log;
std::map<std::string, int> g_calls;
int g_tick = 0;
int g_keyAtTick = -1;
std::vector<int> g_saveTicks;
bool g_savedWhilePaused = true;
int g_video = 0;

void note(const char* what)
{
    g_log.emplace_back(what);
    ++g_calls[what];
}

class KeyTick : public ::testing::Test {
protected:
    void SetUp() override
    {
        ThreadTest_ResetSeams();
        Kernel_ResetFlags();
        SetAcqState(0);
        InitQAcqState();
        Kernel_SetStepCounter(0);
        SetNewKeyOnCnt(-1);
        g_log.clear();
        g_calls.clear();
        g_tick = 0;
        g_keyAtTick = -1;
        g_saveTicks.clear();
        g_savedWhilePaused = true;
        g_video = 0;
        auto& s = g_threadSeams;
        s.scanKeyBoard = [] {
            ++g_tick;
            if (g_tick == g_keyAtTick) SetNewKeyOnCnt(1);  // what the dispatcher does for a handled key
            return 0;
        };
        s.checkIsSwapTrig = [] { return 1; };
        s.procTrigSwap = [] { note("5"); };
        s.syncSysStatueDisp = [] { note("10"); };
        s.chkAutoMdfFilterCondition = [] { return 1; };
        s.autoMdyFilterCorner = [] { note("10 filter"); };
        s.showStatWinBarPro = [] { note("25"); };
        s.checkMeasureCondition = [] { return 1; };
        s.syncMeasureDisp = [] { note("25 measure"); };
        s.trackCursorsJob = [] { note("25 cursors"); };
        s.calcTrigFreqShowData = [] { note("50"); };
        s.showTrigFreq = [] { note("50 show"); };
        s.usbDiskJob = [] { note("100"); };
        s.initKeyIDQueue = [] { note("100 keys"); };
        s.detectPrinter = [] { note("250"); };
        s.pcPanelLockJob = [] { note("500"); };
        s.saveRunParamSetup = [] {
            note("300");
            g_saveTicks.push_back(g_tick);
            if (CheckAcqState() != 1) g_savedWhilePaused = false;
            return 0;
        };
        s.showClockTexts = [] { note("3000"); };
        s.checkVideoPlayIsOn = [] { return g_video; };
    }
    void TearDown() override
    {
        Timer_Shutdown();
        ThreadSeams_Reset();
    }
    static void ticks(int n)
    {
        for (int i = 0; i < n; ++i) Kernel_KeyTick();
    }
};

TEST_F(KeyTick, OnTick3000EveryJobRunsInItsOrder)
{
    Kernel_SetStepCounter(2999);
    SetNewKeyOnCnt(0);  // the countdown is due
    ticks(1);
    const std::vector<std::string> expected{"5", "10", "10 filter", "25", "25 measure", "25 cursors", "50",
                                            "50 show", "100", "100 keys", "250", "500", "300", "3000"};
    EXPECT_EQ(g_log, expected);
    EXPECT_EQ(CheckAcqState(), 0);
    EXPECT_EQ(PauseStack_Count(), 0);
}

TEST_F(KeyTick, JobsRunByTheirDivisors)
{
    ticks(3000);
    const std::map<std::string, int> expected{
        {"5", 600}, {"10", 300}, {"10 filter", 300}, {"25", 120}, {"25 measure", 120}, {"25 cursors", 120},
        {"50", 60}, {"50 show", 60}, {"100", 30}, {"100 keys", 30}, {"250", 12}, {"500", 6}, {"3000", 1},
    };
    EXPECT_EQ(g_calls, expected);  // no key: no save
    EXPECT_EQ(Kernel_GetStepCounter(), 3000);
}

TEST_F(KeyTick, ConditionsOfTheSwapAndMeasurementJobs)
{
    g_threadSeams.checkMeasureCondition = [] { return 0; };
    g_threadSeams.chkAutoMdfFilterCondition = [] { return 0; };
    SetAcqState(1);  // paused: no channel swap
    ticks(50);
    EXPECT_EQ(g_calls.count("5"), 0u);
    EXPECT_EQ(g_calls.count("25 measure"), 0u);
    EXPECT_EQ(g_calls.count("10 filter"), 0u);
    SetAcqState(0);
    g_threadSeams.checkSysStateIsStop = [] { return 1; };
    ticks(50);
    EXPECT_EQ(g_calls.count("5"), 0u);
    g_threadSeams.checkSysStateIsStop = [] { return 0; };
    ticks(5);
    EXPECT_EQ(g_calls["5"], 1);
}

TEST_F(KeyTick, OneKeyGivesExactlyOneSaveThreeToSixSecondsLater)
{
    for (int keyTick : {1, 150, 299, 300, 301, 450, 599, 600, 1234}) {
        SCOPED_TRACE(keyTick);
        SetUp();
        g_keyAtTick = keyTick;
        ticks(keyTick + 1500);
        ASSERT_EQ(g_saveTicks.size(), 1u);
        const int afterMs = (g_saveTicks[0] - keyTick) * 10;
        EXPECT_GE(afterMs, 3000);
        EXPECT_LE(afterMs, 6000);
        EXPECT_TRUE(g_savedWhilePaused);
        EXPECT_EQ(CheckAcqState(), 0);
        EXPECT_EQ(GetNewKeyOnCnt(), -1);
    }
}

TEST_F(KeyTick, NoKeyNoSave)
{
    ticks(2000);
    EXPECT_TRUE(g_saveTicks.empty());
}

TEST_F(KeyTick, TheAutoSaveWritesTheRunSetupFileOnce)
{
    testsupport::TempRoot root;
    g_threadSeams.saveRunParamSetup = ThreadSeams_DefaultSaveRunParamSetup();
    g_keyAtTick = 120;
    int writtenAt = -1;
    for (int i = 0; i < 2000; ++i) {
        Kernel_KeyTick();
        if (writtenAt < 0 && root.exists(SAVE_RUN_SETUP_FILE)) {
            writtenAt = g_tick;
            EXPECT_EQ(root.read_file(SAVE_RUN_SETUP_FILE).size(), sizeof(DsoSetup));
            std::remove(root.host(SAVE_RUN_SETUP_FILE).c_str());  // a second write would bring it back
        }
    }
    ASSERT_GE(writtenAt, 0);
    EXPECT_GE((writtenAt - 120) * 10, 3000);
    EXPECT_LE((writtenAt - 120) * 10, 6000);
    EXPECT_FALSE(root.exists(SAVE_RUN_SETUP_FILE));
}

TEST_F(KeyTick, WithoutAKeyNoRunSetupFileIsWritten)
{
    testsupport::TempRoot root;
    g_threadSeams.saveRunParamSetup = ThreadSeams_DefaultSaveRunParamSetup();
    ticks(1500);
    EXPECT_FALSE(root.exists(SAVE_RUN_SETUP_FILE));
}

TEST_F(KeyTick, AFurtherKeyPutsTheSaveOff)
{
    g_keyAtTick = 250;
    ticks(500);
    SetNewKeyOnCnt(1);  // another key at tick 500
    const int second = g_tick;
    ticks(1500);
    ASSERT_EQ(g_saveTicks.size(), 1u);
    EXPECT_GE(g_saveTicks[0] - second, 300);
    EXPECT_LE(g_saveTicks[0] - second, 600);
}

TEST_F(KeyTick, VideoPlayerOnStopsTheCounterAndTheJobs)
{
    static int belongs = 0;
    belongs = 0;
    g_video = 1;
    g_threadSeams.checkKeyBoardBelongToVideo = [] { return belongs; };
    ticks(600);
    EXPECT_EQ(Kernel_GetStepCounter(), 0);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(g_tick, 0);  // the keyboard is not the player's: no scan
    belongs = 1;
    ticks(10);
    EXPECT_EQ(g_tick, 10);
    EXPECT_EQ(Kernel_GetStepCounter(), 0);
}

TEST_F(KeyTick, AKeyThatSwitchesThePlayerOnHandsItTheScreen)
{
    static std::vector<std::string> steps;
    steps.clear();
    auto& s = g_threadSeams;
    Kernel_SetStepCounter(2999);  // the periodic jobs of this tick must not run
    s.scanKeyBoard = [] { g_video = 1; return 1; };
    s.exitScopeStatus = [] { steps.emplace_back("exit"); };
    s.startVideoPlayer = [] {
        // The key mutex is free while the player starts.
        const int r = pthread_mutex_trylock(g_threadSeams.keyOnMutex());
        steps.emplace_back(r == 0 ? "start (keys free)" : "start (keys held)");
        if (r == 0) g_threadSeams.unlockKeyOnMutex();
    };
    s.videoRoutine = [](void*) -> void* { return nullptr; };
    PthRecord record{};
    Pth_SetRecord(&record);
    ticks(1);
    Pth_SetRecord(nullptr);
    EXPECT_EQ(steps, (std::vector<std::string>{"exit", "start (keys free)"}));
    EXPECT_NE(record.videoThread, 0u);
    EXPECT_EQ(Pth_CancelPth(record.videoThread), 0);
    EXPECT_TRUE(g_log.empty());
    ASSERT_EQ(pthread_mutex_trylock(s.keyOnMutex()), 0);
    s.unlockKeyOnMutex();
}

TEST_F(KeyTick, CounterWrapsAboveTenMillion)
{
    Kernel_SetStepCounter(10000000);
    ticks(1);
    EXPECT_EQ(Kernel_GetStepCounter(), 0);
}

TEST_F(KeyTick, ScanningOffDoesNothing)
{
    CancelScanKeyboard();
    ticks(100);
    EXPECT_EQ(g_tick, 0);
    EXPECT_EQ(Kernel_GetStepCounter(), 0);
    EnableScanKeyboard();
}

// ---- display pass ----

MultFrames g_stackA, g_stackB;
MultFrames* g_acq = nullptr;
MultFrames* g_disp = nullptr;
std::vector<int> g_drawn;  // frames on the display stack at each draw

class DispPass : public KeyTick {
protected:
    void SetUp() override
    {
        KeyTick::SetUp();
        testsupport::frame_stacks_up(g_stackA, g_stackB, g_acq, g_disp);
        g_drawn.clear();
        link_disp_wave_event(&e_wav_disp);
        e_wav_disp.waveDisp = [](const DispFrames* f) { g_drawn.push_back(f->stack->used); };
        link_horiz_position_event(&e_horiz);
        g_threadSeams.resetAutoAcqDisp = [] { note("reset"); };
    }
    void TearDown() override
    {
        g_threadStacks = {};
        link_disp_wave_event(&e_wav_disp);
        KeyTick::TearDown();
    }
    static void acquire(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            ChsWave f{};
            RequestChannelCNTBufFromMem(&f, 0);
            PushMultFrames(g_acq, &f);
        }
        EnableAutoDisp();
    }
};

TEST_F(DispPass, StacksAreExchangedByParityAndOnlyTheNewestFrameIsKept)
{
    acquire(3);
    const int16_t* newest = g_stackB.frames[CHS_CH1][2].samples;
    Kernel_DispPass();  // parity matches the start assignment: nothing exchanged
    EXPECT_EQ(g_disp, &g_stackA);
    EXPECT_EQ(g_drawn, std::vector<int>{0});
    EXPECT_EQ(CheckAutoDisp(), 0);
    EnableAutoDisp();
    Kernel_DispPass();
    EXPECT_EQ(g_disp, &g_stackB);
    EXPECT_EQ(g_acq, &g_stackA);
    EXPECT_EQ(g_drawn, (std::vector<int>{0, 3}));
    EXPECT_EQ(g_stackB.used, 1);
    EXPECT_EQ(g_stackB.frames[CHS_CH1][0].samples, newest);
    EXPECT_EQ(Kernel_GetDispHeldChs()->ch[CHS_CH1].samples, newest);
    EXPECT_EQ(GetMemPoolValidCnt(), 10);
    acquire(2);
    Kernel_DispPass();  // the held frame goes back, the two new ones are drawn
    EXPECT_EQ(g_disp, &g_stackA);
    EXPECT_EQ(g_drawn.back(), 2);
    EXPECT_EQ(GetMemPoolValidCnt(), 10);
    PopAndReturnAllBuf(&g_stackA);
    EXPECT_EQ(GetMemPoolValidCnt(), 11);
}

TEST_F(DispPass, WithoutARequestNothingIsDrawnAndTheStacksStay)
{
    acquire(2);
    CancelAutoDisp();
    Kernel_DispPass();
    EXPECT_TRUE(g_drawn.empty());
    EXPECT_EQ(g_acq, &g_stackB);
    EXPECT_EQ(g_stackB.used, 2);
    PopAndReturnAllBuf(&g_stackB);
}

TEST_F(DispPass, APendingJobRunsInsteadOfADraw)
{
    acquire(1);
    LoginAvgLoginQueue([](int) { note("avg job"); TryPauseSysAcq(); TryContinueSysAcq(); return 0; });
    Kernel_DispPass();
    EXPECT_EQ(g_log, (std::vector<std::string>{"avg job", "reset"}));
    EXPECT_TRUE(g_drawn.empty());
    EXPECT_EQ(CheckAutoDisp(), 0);
    EXPECT_EQ(CheckAvgLoginQueueEmpty(), 1);
    EXPECT_EQ(CheckAcqState(), 0);
    PopAndReturnAllBuf(&g_stackB);
}

TEST_F(DispPass, RollFramesAreNotReturned)
{
    g_threadSeams.checkIsScanAcq = [] { return 1; };
    acquire(2);
    Kernel_DispPass();
    EnableAutoDisp();
    Kernel_DispPass();
    EXPECT_EQ(g_stackB.used, 2);
    EXPECT_EQ(GetMemPoolValidCnt(), 9);
    EXPECT_EQ(CheckChsIsEmpty(Kernel_GetDispHeldChs()), 1);
    PopAndReturnAllBuf(&g_stackB);
}

TEST_F(DispPass, AStopRequestEndsARecordingFirst)
{
    auto& s = g_threadSeams;
    s.checkRecordOrPlayIsRunning = [] { return 1; };
    s.termialRecordAndPlay = [] { note("end recording"); };
    s.stopWaveRun = [] { note("stop"); };
    s.forceFlushWaveArea = [] { note("redraw"); };
    pauseSysFlag = 1;
    Kernel_DispPass();
    EXPECT_EQ(g_log, (std::vector<std::string>{"end recording", "stop", "redraw"}));
    EXPECT_EQ(pauseSysFlag, 0);
}

TEST_F(DispPass, AlternateTriggerJoinsTheDisplaySetWithoutLosingBuffers)
{
    static ChsWave dispSet{};
    static int changed = 1;
    changed = 1;
    RequestChannelCNTBufFromMem(&dispSet, 2);
    auto& s = g_threadSeams;
    s.getSwapDispChsAddr = [] { return &dispSet; };
    s.keyCheckSwapTrigSrcChange = [] { return changed; };
    s.keyChkSwapTrigWavDisp = [] { return 1; };
    s.keyUnitSwapTrigSavChs = [] { note("unit"); };
    acquire(1);
    Kernel_DispPass();  // channel changed: the newest frame is updated and a copy pushed
    EXPECT_EQ(g_stackB.used, 2);
    EXPECT_EQ(g_calls["unit"], 1);
    changed = 0;
    for (int i = 0; i < 10; ++i) {
        EnableAutoDisp();
        Kernel_DispPass();
    }
    EXPECT_EQ(MultRam_FindDoubleUse(1, 1, g_disp), 0);
    PopAndReturnAllBuf(&g_stackA);
    PopAndReturnAllBuf(&g_stackB);
    ReturnChannelCNTBuffToMem(&dispSet);
    EXPECT_EQ(GetMemPoolValidCnt(), 11);
}

TEST_F(DispPass, WithoutStacksOfItsOwnThePassUsesTheWaveCable)
{
    g_threadStacks = {};
    WaveCable* cable = get_wave_cable_address();
    init_wave_cable(cable);
    ChsWave f{};
    RequestChannelCNTBufFromMem(&f, 0);
    PushMultFrames(cable->acqStack, &f);
    EnableAutoDisp();
    Kernel_DispPass();
    EnableAutoDisp();
    Kernel_DispPass();
    EXPECT_EQ(cable->dispStack, &cable->stackB);
    EXPECT_EQ(g_drawn, (std::vector<int>{0, 1}));
    PopAndReturnAllBuf(cable->dispStack);
    init_wave_cable(cable);
    EXPECT_EQ(GetMemPoolValidCnt(), 11);
}

struct IntervalCase {
    int freshId;
    int filter;
    int interp;
    int us;
};

TEST_F(DispPass, RefreshIntervalBySetting)
{
    const IntervalCase cases[] = {
        {0, 1, 0, 45000}, {0, 1, 1, 45000}, {0, 0, 1, 30000}, {0, 0, 0, 25000},
        {1, 0, 0, 25000}, {2, 0, 0, 15000}, {3, 0, 0, 12000}, {4, 0, 0, 15000}, {-1, 0, 0, 15000},
    };
    for (const auto& c : cases) {
        get_dso_address()->screenFreshId.value = c.freshId;
        fake::g_filterValid = c.filter;
        fake::g_interpolateOn = c.interp;
        EXPECT_EQ(Sync_AutoDispInterval(), c.us);
        EXPECT_EQ(Sync_GetAutoDispInterval(), c.us);
    }
    get_dso_address()->screenFreshId.value = 0;
    fake::g_filterValid = 0;
    fake::g_interpolateOn = 0;
}

// ---- acquisition step ----

TEST_F(KeyTick, SingleAcquisitionSequence)
{
    auto& s = g_threadSeams;
    static int produced = 1;
    produced = 1;
    s.checkSingleAcq = [] { return 1; };
    s.doAutoAcq = [] { note("acquire"); return produced; };
    s.doPauseModeWaveDisp = [] { note("redraw"); };
    s.exitSingleAcq = [] { note("exit single"); };
    s.stopSysForSingleAcq = [] { note("stopped"); };
    s.ctrlStopRunLed = [] { note("led"); };
    s.forceSyncMeasureDispInStopMode = [] { note("measure"); };
    Kernel_AcqStep();
    EXPECT_EQ(g_log, (std::vector<std::string>{"acquire", "redraw", "exit single", "stopped", "led", "measure"}));
    g_log.clear();
    produced = 0;
    Kernel_AcqStep();
    EXPECT_EQ(g_log, (std::vector<std::string>{"acquire", "led", "measure"}));
}

TEST_F(KeyTick, AcquisitionStepByMode)
{
    auto& s = g_threadSeams;
    s.doAutoAcq = [] { note("normal"); return 0; };
    s.doAutoAcqInScan = [] { note("roll"); };
    Kernel_AcqStep();
    SetAcqState(1);
    Kernel_AcqStep();
    SetAcqState(0);
    s.checkSysStateIsStop = [] { return 1; };
    Kernel_AcqStep();
    s.checkSysStateIsStop = [] { return 0; };
    s.checkIsScanAcq = [] { return 1; };
    Kernel_AcqStep();
    EXPECT_EQ(g_log, (std::vector<std::string>{"normal", "roll"}));
}

}  // namespace
