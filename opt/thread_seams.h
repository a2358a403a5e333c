// Seams: what the threads, the pause protocol and the pool call that belongs to
// modules not built yet. Each slot defaults to a harmless stand-in; tests set
// slots; the later modules replace the defaults (ThreadSeams_Reset restores them).
#pragma once

#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"

struct ThreadSeams {
    // Key module: the key mutex (first of the lock order) and one key scan + dispatch.
    int (*lockKeyOnMutex)();
    int (*unlockKeyOnMutex)();
    pthread_mutex_t* (*keyOnMutex)();      // the mutex itself, for stop-aware waits
    int (*scanKeyBoard)();                 // the scanned key id (0 = none)

    // Setup accessors and run state.
    int (*checkSysStateIsStop)();
    int (*checkVideoPlayIsOn)();
    int (*checkKeyBoardBelongToVideo)();
    int (*getBusyReason)();
    void (*setBusyReason)(int reason);

    // Video player hand-over (key thread step 6); videoRoutine null: no player thread.
    void (*exitScopeStatus)();
    void (*startVideoPlayer)();
    void* (*videoRoutine)(void*);

    // Periodic jobs of the key thread.
    int (*checkIsSwapTrig)();
    void (*procTrigSwap)();
    void (*syncSysStatueDisp)();
    int (*chkAutoMdfFilterCondition)();
    void (*autoMdyFilterCorner)();
    void (*showStatWinBarPro)();
    int (*checkMeasureCondition)();
    void (*syncMeasureDisp)();
    void (*trackCursorsJob)();
    void (*calcTrigFreqShowData)();
    void (*showTrigFreq)();
    void (*usbDiskJob)();                  // Search_Udisk, status field, CSV list refresh
    void (*initKeyIDQueue)();
    void (*detectPrinter)();
    void (*pcPanelLockJob)();              // CheckPcIsLock / ChangePcIsCon / CtrlKeyboardKey
    int (*saveRunParamSetup)();
    void (*showClockTexts)();              // Measure_ShowTime, Zoom_ShowRtcTime

    // Display thread.
    void (*resetAutoAcqDisp)();
    int (*checkIsScanAcq)();
    ChsWave* (*getSwapDispChsAddr)();      // the alternate-trigger display set (or null)
    int (*keyCheckSwapTrigSrcChange)();
    int (*keyChkSwapTrigWavDisp)();
    void (*keyUnitSwapTrigSavChs)();
    int (*checkResetPersistDone)();
    void (*restorePersist)();
    void (*savPreWaveDispMult)(MultFrames* dispStack);
    void (*trigLevelAid)(MultFrames* dispStack);
    int (*checkRecordOrPlayIsRunning)();
    void (*termialRecordAndPlay)();
    void (*stopWaveRun)();
    void (*forceFlushWaveArea)();

    // Acquisition thread.
    int (*checkSingleAcq)();
    int (*doAutoAcq)();                    // 1 when a frame was produced
    void (*doPauseModeWaveDisp)();
    void (*exitSingleAcq)();
    void (*stopSysForSingleAcq)();
    void (*ctrlStopRunLed)();
    void (*forceSyncMeasureDispInStopMode)();
    void (*doAutoAcqInScan)();

    // PC link: one poll.
    void (*pcUartPoll)();

    // Pause protocol: stop the pending frame throw-aways.
    void (*cancelOtherPauseSysPth)();
    // FPGA: FIFO clear and the trigger-frequency counter gate (throw-away jobs).
    void (*clearFifo)();
    void (*setTrigFreqCntTimer)(int gateId);

    // Store-depth profile: record points and pool buffers.
    int (*storeGetStoreDepthLib)();
    int (*storeGetMemDivNum)();
};

extern ThreadSeams g_threadSeams;
void ThreadSeams_Reset();
// The default of the auto-save slot (the setup module's run-setup save).
int (*ThreadSeams_DefaultSaveRunParamSetup())();

// Frame stacks for the display pass in place of the wave cable's (tests); with
// acqStack null the wave cable's stacks are used.
struct ThreadFrameStacks {
    MultFrames* stackA = nullptr;
    MultFrames* stackB = nullptr;
    MultFrames** acqStack = nullptr;
    MultFrames** dispStack = nullptr;
};
extern ThreadFrameStacks g_threadStacks;
