// One tick of the key thread, one display pass and one acquisition step, driven
// directly: periodic jobs by tick count, the auto-save countdown, the video
// player hand-over, the stack exchange and the single-acquisition sequence.
//
// Each job is watched where it shows: a table slot it calls, a fake module
// file it calls (fakes/), or the state it changes (a probe, read at the next
// watched call, so the order of the jobs is kept).
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "disp/show_unwavearea_lcd_event.h"
#include "fakes/filter_opt.h"
#include "fakes/interpolate.h"
#include "fakes/kernel_pause_disp.h"
#include "fakes/key_mult_knob_adjust.h"
#include "fakes/key_save_recall_menu.h"
#include "fakes/key_swap_trig.h"
#include "fakes/key_video_menu.h"
#include "fakes/printer.h"
#include "fakes/store_depth.h"
#include "fakes/utility_opt.h"
#include "fakes/video_play.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "init/dso_pause.h"
#include "opt/fpga_event.h"
#include "opt/kernel_acq.h"
#include "opt/horiz_position.h"
#include "opt/wave_soft_event.h"
#include "opt/kernel_event.h"
#include "opt/kernel_flags.h"
#include "opt/kernel_run_param.h"
#include "opt/key_event.h"
#include "opt/key_panel_buttons.h"
#include "opt/measure_wave.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/pc_uart.h"
#include "opt/pthread_event.h"
#include "opt/pthread_timer.h"
#include "opt/register_run_queue.h"
#include "opt/save_recall.h"
#include "opt/wave_acq_event.h"
#include "opt/wave_disp_event.h"
#include "support/frame_stacks.h"
#include "support/test_support.h"
#include "support/thread_state.h"

namespace {

std::vector<std::string> g_log;
std::map<std::string, int> g_calls;
int g_tick = 0;
int g_keyAtTick = -1;
std::vector<int> g_saveTicks;
bool g_savedWhilePaused = true;

void note(const char* what)
{
    g_log.emplace_back(what);
    ++g_calls[what];
}

// A job that changes state without a call of its own to watch: armed at the
// start of each tick, it is noted when its change is seen.
struct Probe {
    const char* name;
    std::function<void()> arm;
    std::function<bool()> changed;
    bool pending = false;
};
std::vector<Probe> g_probes;

void arm_probes()
{
    for (Probe& p : g_probes) {
        p.arm();
        p.pending = true;
    }
}
void flush_probes()
{
    for (Probe& p : g_probes)
        if (p.pending && p.changed()) {
            p.pending = false;
            note(p.name);
        }
}
// A watched call: what changed before it is noted first.
void seen(const char* what)
{
    flush_probes();
    note(what);
}
// A watched call made more than once by one job.
void seen_once(const char* what)
{
    flush_probes();
    if (g_log.empty() || g_log.back() != what) note(what);
}

DsoSetup& setup() { return dso_group.setup; }

class KeyTick : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::thread_state_up();
        Kernel_ResetFlags();
        SetAcqState(0);
        InitQAcqState();
        Kernel_SetStepCounter(0);
        SetNewKeyOnCnt(-1);
        ClrSingleAcqFlag();
        requst_keyboard(0);
        Dso_SetVideoPlayOnOff(0);
        g_log.clear();
        g_calls.clear();
        g_tick = 0;
        g_keyAtTick = -1;
        g_saveTicks.clear();
        g_savedWhilePaused = true;
        e_show = ShowUnwaveAreaEvent{};
        e_kernel = KernelEvent{};
        link_fpga_event(&e_fpga);
        link_wave_soft_event(&e_wav_soft);  // with its horizontal sub-table
        init_dso_group(&dso_group);
        link_pc_uart_event(&e_pc_uart);  // the panel release tells the PC
        Init_MeasureWave();

        // What every job needs to run: alternate trigger on, the filter on,
        // the measurement page and the menu shown, tracking cursors on CH1.
        DsoSetup& d = setup();
        d.swapTrig = 1;
        d.trigMode.value = 0;  // auto sweep: the run-state rule gives "auto", measurements are due
        d.menuId.value = MENU_ID_MEASURE_VIEW;
        d.dispMenu.value = 1;
        d.mulWin.value = 0;
        d.cursorType.value = 3;
        d.cursorSrc.value = 0;
        d.ch[0].disp.value = 1;
        fake::g_filterOn = 1;

        e_kernel.scanKeyBoard = [](int, int) {
            ++g_tick;
            arm_probes();
            // The window bar is drawn when the horizontal window changed.
            setup().winBarChange = 1;
            HorizDispWin scratch{};
            Horiz_HorizCalculate(nullptr, &scratch);
            if (g_tick == g_keyAtTick) SetNewKeyOnCnt(1);  // what the dispatcher does for a handled key
            return 0;
        };
        fake::g_onProcTrigSwap = [] { seen("5"); };
        e_show.status.showAcqStatus = [] { seen("10"); };
        fake::g_onGetMaxCornerFreq = [] { seen_once("10 filter"); };
        e_show.status.showWindowBar = [] { seen("25"); };
        e_show.menu.entry[MENU_ID_MEASURE_VIEW].build = [] { seen("25 measure"); };
        fake::g_onAdjustXCursorVal = [](int, DataItem* x, DataItem*) {
            if (x == &setup().waveArea.trackCursorX1) seen("25 cursors");
        };
        e_show.measure.showTrigFreq = [] { seen("50 show"); };
        fake::g_onSearchUdisk = [] { seen("100"); };
        fake::g_onDetectPrinter = [] { seen("250"); };
        e_save_recall.saveRunParam = [] {
            seen("300");
            g_saveTicks.push_back(g_tick);
            if (CheckAcqState() != 1) g_savedWhilePaused = false;
            return 0;
        };
        e_show.measure.showProbe = [] { seen("3000"); };
        g_probes = {
            // The trigger frequency: a frame still to be thrown away is counted off.
            {"50", [] { KeyEvent_SetDelayThrowWaveCnt(1); }, [] { return KeyEvent_GetDelayThrowWaveCnt() == 0; }},
            // The key history is emptied.
            {"100 keys", [] { PushKeyIDQueue(7); }, [] { return CheckKeyIDQueueEmpty() == 1; }},
            // The PC panel lock is counted down.
            {"500", [] { if (CheckPcIsLock() == 0) ChangePcIsCon(1); }, [] { return CheckPcIsLock() == 0; }},
        };
    }
    void TearDown() override
    {
        Timer_Shutdown();
        g_probes.clear();
        fake::g_onProcTrigSwap = nullptr;
        fake::g_onGetMaxCornerFreq = nullptr;
        fake::g_onAdjustXCursorVal = nullptr;
        fake::g_onSearchUdisk = nullptr;
        fake::g_onDetectPrinter = nullptr;
        fake::g_onExitScopeStatus = nullptr;
        fake::g_onStartVideoPlay = nullptr;
        fake::g_onStopWaveRun = nullptr;
        fake::g_onForceFlushWaveArea = nullptr;
        fake::g_filterOn = 0;
        e_show = ShowUnwaveAreaEvent{};
        e_kernel = KernelEvent{};
        e_save_recall.saveRunParam = nop;
        while (CheckPcIsLock()) ChangePcIsCon(0);
        ClrSingleAcqFlag();
        requst_keyboard(0);
        Dso_SetVideoPlayOnOff(0);
        setup().swapTrig = 0;
        setup().acqScan.value = 0;
    }
    static void ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            Kernel_KeyTick();
            flush_probes();
        }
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
    SetSingleAcqFlag();  // waiting for a single trigger: the run-state rule gives "ready", no measurement due
    fake::g_filterOn = 0;  // the automatic filter corner's condition fails
    SetAcqState(1);  // paused: no channel swap
    ticks(50);
    EXPECT_EQ(g_calls.count("5"), 0u);
    EXPECT_EQ(g_calls.count("25 measure"), 0u);
    EXPECT_EQ(g_calls.count("10 filter"), 0u);
    SetAcqState(0);
    setup().runState.value = RUN_STATE_STOP;
    ticks(50);
    EXPECT_EQ(g_calls.count("5"), 0u);
    setup().runState.value = RUN_STATE_ARMED;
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
    e_save_recall.saveRunParam = SaveRunParamSetup;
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
    e_save_recall.saveRunParam = SaveRunParamSetup;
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
    Dso_SetVideoPlayOnOff(1);
    requst_keyboard(0);  // the keyboard is the scope's
    ticks(600);
    EXPECT_EQ(Kernel_GetStepCounter(), 0);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(g_tick, 0);  // the keyboard is not the player's: no scan
    requst_keyboard(2);  // now the player's
    ticks(10);
    EXPECT_EQ(g_tick, 10);
    EXPECT_EQ(Kernel_GetStepCounter(), 0);
}

TEST_F(KeyTick, AKeyThatSwitchesThePlayerOnHandsItTheScreen)
{
    static std::vector<std::string> steps;
    steps.clear();
    Kernel_SetStepCounter(2999);  // the periodic jobs of this tick must not run
    e_kernel.scanKeyBoard = [](int, int) { Dso_SetVideoPlayOnOff(1); return 1; };
    fake::g_onExitScopeStatus = [] { steps.emplace_back("exit"); };
    fake::g_onStartVideoPlay = [] {
        // The key mutex is free while the player starts.
        const int r = pthread_mutex_trylock(Key_OnMutex());
        steps.emplace_back(r == 0 ? "start (keys free)" : "start (keys held)");
        if (r == 0) UnlockKeyOnMutex();
    };
    PthRecord record{};
    Pth_SetRecord(&record);
    ticks(1);
    Pth_SetRecord(nullptr);
    EXPECT_EQ(steps, (std::vector<std::string>{"exit", "start (keys free)"}));
    EXPECT_NE(record.videoThread, 0u);
    EXPECT_EQ(Pth_CancelPth(record.videoThread), 0);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(CheckKeyBoardBelongToVideo(), 1);
    ASSERT_EQ(pthread_mutex_trylock(Key_OnMutex()), 0);
    UnlockKeyOnMutex();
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

// The wave cable's exchange stacks, which the display pass swaps.
MultFrames& g_stackA = dso_group.cable.stackA;
MultFrames& g_stackB = dso_group.cable.stackB;
MultFrames*& g_acq = dso_group.cable.acqStack;
MultFrames*& g_disp = dso_group.cable.dispStack;
std::vector<int> g_drawn;  // frames on the display stack at each draw

class DispPass : public KeyTick {
protected:
    void SetUp() override
    {
        KeyTick::SetUp();
        fake::g_memDivNum = 11;  // a pool of 11 buffers of 4000 samples
        testsupport::frame_stacks_up();
        g_drawn.clear();
        link_disp_wave_event(&e_wav_disp);
        e_wav_disp.waveDisp = [](const DispFrames* f) { g_drawn.push_back(f->stack->used); };
        // The frame drop after a queued job restarts the FPGA's frame (twice).
        e_fpga.Fpga_ClrFifo = [] { seen_once("reset"); };
    }
    void TearDown() override
    {
        fake::g_memDivNum = 550;
        fake::g_swapDispChs = nullptr;
        fake::g_swapTrigSrcChange = 0;
        fake::g_swapTrigWavDisp = 0;
        fake::g_onUnitSwapTrigSavChs = nullptr;
        SetStartRecordFlag(0);
        SetStartPlayFlag(0);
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
    Init_AcqInScan();  // roll acquisition with its fixed buffers
    const int free = GetMemPoolValidCnt();
    acquire(2);
    Kernel_DispPass();
    EnableAutoDisp();
    Kernel_DispPass();
    EXPECT_EQ(g_stackB.used, 2);
    EXPECT_EQ(GetMemPoolValidCnt(), free - 2);
    EXPECT_EQ(CheckChsIsEmpty(Kernel_GetDispHeldChs()), 1);
    PopAndReturnAllBuf(&g_stackB);
    Init_AcqInUnScan();
}

TEST_F(DispPass, AStopRequestEndsARecordingFirst)
{
    SetStartRecordFlag(1);  // a recording runs
    g_probes = {{"end recording", [] {}, [] { return Rec_CheckIsRecording() == 0; }}};
    arm_probes();
    fake::g_onStopWaveRun = [] { seen("stop"); };
    fake::g_onForceFlushWaveArea = [] { seen("redraw"); };
    pauseSysFlag = 1;
    Kernel_DispPass();
    EXPECT_EQ(g_log, (std::vector<std::string>{"end recording", "stop", "redraw"}));
    EXPECT_EQ(pauseSysFlag, 0);
}

TEST_F(DispPass, AlternateTriggerJoinsTheDisplaySetWithoutLosingBuffers)
{
    static ChsWave dispSet{};
    RequestChannelCNTBufFromMem(&dispSet, 2);
    fake::g_swapDispChs = &dispSet;
    fake::g_swapTrigSrcChange = 1;
    fake::g_swapTrigWavDisp = 1;
    fake::g_onUnitSwapTrigSavChs = [] { note("unit"); };
    acquire(1);
    Kernel_DispPass();  // channel changed: the newest frame is updated and a copy pushed
    EXPECT_EQ(g_stackB.used, 2);
    EXPECT_EQ(g_calls["unit"], 1);
    fake::g_swapTrigSrcChange = 0;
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
    static int produced = 1;
    static int ledAtStep = 0;
    produced = 1;
    Ctrl_KeyboardLED(LED_STOP, 0);
    Ctrl_KeyboardLED(LED_RUN, 0);
    SetSingleAcqFlag();
    e_kernel.doAutoAcq = [](int, int) {
        arm_probes();
        seen("acquire");
        return produced;
    };
    e_kernel.doPauseModeWaveDisp = [](int a, int) {
        // Drawn like every wave pass, with the display mutex held: a screen
        // snapshot must not copy the frame buffer meanwhile.
        const int held = pthread_mutex_lock(Pth_AutoDispMutex());  // error-checking: EDEADLK when ours
        if (held == 0) pthread_mutex_unlock(Pth_AutoDispMutex());
        seen(held == EDEADLK ? "redraw" : "redraw without the display mutex");
        return a;
    };
    g_probes = {
        {"exit single", [] {}, [] { return CheckSingleAcq() == 0; }},
        {"stopped", [] {}, [] { return setup().runState.value == RUN_STATE_SINGLE_DONE; }},
        {"led", [] { ledAtStep = Key_GetLedByte(); }, [] { return Key_GetLedByte() != ledAtStep; }},
    };
    // The stop-mode measurement refresh redraws the measurement page.
    e_show.menu.entry[MENU_ID_MEASURE_VIEW].build = [] { seen("measure"); };
    Kernel_AcqStep();
    EXPECT_EQ(g_log, (std::vector<std::string>{"acquire", "redraw", "exit single", "stopped", "led", "measure"}));
    g_log.clear();
    produced = 0;
    setup().runState.value = RUN_STATE_ARMED;  // running, a single acquisition pending again
    SetSingleAcqFlag();
    Kernel_AcqStep();
    EXPECT_EQ(g_log, (std::vector<std::string>{"acquire", "led", "measure"}));
}

TEST_F(KeyTick, AcquisitionStepByMode)
{
    testsupport::frame_stacks_up();
    link_acq_wave_event(&e_acq);
    e_acq.pScan = &setup().acqScan.value;  // the readout follows the roll switch
    e_kernel.doAutoAcq = [](int, int) {
        note("normal");
        return 0;
    };
    // The roll step starts by emptying the acquisition stack (its frames share fixed buffers).
    e_multram.ResetMultFrames = [](MultFrames* stack) {
        note("roll");
        return ResetMultFrames(stack);
    };
    Kernel_AcqStep();
    SetAcqState(1);
    Kernel_AcqStep();
    SetAcqState(0);
    setup().runState.value = RUN_STATE_STOP;
    Kernel_AcqStep();
    setup().runState.value = RUN_STATE_ARMED;
    setup().acqScan.value = 1;  // roll acquisition on, with its fixed buffers
    Init_AcqInScan();
    Kernel_AcqStep();
    EXPECT_EQ(g_log, (std::vector<std::string>{"normal", "roll"}));
    link_mult_frames_ram_manage(&e_multram);
    Init_AcqInUnScan();
}

}  // namespace
