#include "opt/thread_seams.h"

#include <atomic>

#include "opt/pthread_event.h"
#include "opt/pthread_timer.h"

namespace {
// Stand-ins until the key module, the setup accessors and the rest exist.
pthread_mutex_t s_keyOnMutex = PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP;
std::atomic<int> s_busyReason{0};

int lock_key_on_mutex() { return pthread_mutex_lock(&s_keyOnMutex); }
int unlock_key_on_mutex() { return pthread_mutex_unlock(&s_keyOnMutex); }
pthread_mutex_t* key_on_mutex() { return &s_keyOnMutex; }
int zero() { return 0; }
int one() { return 1; }
void none() {}
void none_stack(MultFrames*) {}
ChsWave* no_chs() { return nullptr; }
void none_stack_ref(MultFrames**) {}
int get_busy_reason() { return s_busyReason.load(); }
void set_busy_reason(int r) { s_busyReason = r; }
// The acquisition step polls the FPGA; without one it waits a little instead of spinning.
int acq_step_idle()
{
    USleep(1000);
    return 0;
}
int store_depth_lib() { return 4000; }
int store_mem_div_num() { return 550; }

constexpr ThreadSeams kDefaults{
    .lockKeyOnMutex = lock_key_on_mutex,
    .unlockKeyOnMutex = unlock_key_on_mutex,
    .keyOnMutex = key_on_mutex,
    .scanKeyBoard = zero,
    .checkSysStateIsStop = zero,
    .checkVideoPlayIsOn = zero,
    .checkKeyBoardBelongToVideo = zero,
    .getBusyReason = get_busy_reason,
    .setBusyReason = set_busy_reason,
    .getScreenFreshId = one,
    .checkInterpolationOn = zero,
    .checkFilterValid = zero,
    .exitScopeStatus = none,
    .startVideoPlayer = none,
    .videoRoutine = nullptr,
    .checkIsSwapTrig = zero,
    .procTrigSwap = none,
    .syncSysStatueDisp = none,
    .chkAutoMdfFilterCondition = zero,
    .autoMdyFilterCorner = none,
    .showStatWinBarPro = none,
    .checkMeasureCondition = zero,
    .syncMeasureDisp = none,
    .trackCursorsJob = none,
    .calcTrigFreqShowData = none,
    .showTrigFreq = none,
    .usbDiskJob = none,
    .initKeyIDQueue = none,
    .detectPrinter = none,
    .pcPanelLockJob = none,
    .saveRunParamSetup = zero,
    .showClockTexts = none,
    .resetAutoAcqDisp = none,
    .checkIsScanAcq = zero,
    .getSwapDispChsAddr = no_chs,
    .keyCheckSwapTrigSrcChange = zero,
    .keyChkSwapTrigWavDisp = zero,
    .keyUnitSwapTrigSavChs = none,
    .checkResetPersistDone = zero,
    .restorePersist = none,
    .waveDisp = none_stack_ref,
    .savPreWaveDispMult = none_stack,
    .trigLevelAid = none_stack,
    .checkRecordOrPlayIsRunning = zero,
    .termialRecordAndPlay = none,
    .stopWaveRun = none,
    .forceFlushWaveArea = none,
    .checkSingleAcq = zero,
    .doAutoAcq = acq_step_idle,
    .doPauseModeWaveDisp = none,
    .exitSingleAcq = none,
    .stopSysForSingleAcq = none,
    .ctrlStopRunLed = none,
    .forceSyncMeasureDispInStopMode = none,
    .doAutoAcqInScan = none,
    .pcUartPoll = none,
    .cancelOtherPauseSysPth = Timer_CancelThrowAway,
    .storeGetStoreDepthLib = store_depth_lib,
    .storeGetMemDivNum = store_mem_div_num,
};

}  // namespace

ThreadSeams g_threadSeams = kDefaults;
ThreadFrameStacks g_threadStacks;

void ThreadSeams_Reset()
{
    g_threadSeams = kDefaults;
    s_busyReason = 0;
}
