/*
 * Builds the table of function pointers through which the threads reach other modules. Small
 * wrappers give the setup, FPGA and kernel calls the plain signatures the slots need; functions
 * that do nothing or answer 0 fill slots with no work behind them. The constant kDefaults holds
 * that set, g_threadSeams is the writable copy that callers go through, and ThreadSeams_Reset
 * copies the constant over it again.
 */
#include "opt/thread_seams.h"

#include <array>
#include <atomic>

#include "init/dso.h"
#include "opt/fpga_event.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_event.h"
#include "opt/pthread_event.h"
#include "opt/pthread_timer.h"
#include "opt/save_recall.h"

namespace {
// Stand-ins until the key module, the setup accessors and the rest exist.
pthread_mutex_t s_keyOnMutex = PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP;

// The mutex is of the error-checking kind: a second lock by its holder returns EDEADLK instead of
// blocking, and an unlock by another thread returns EPERM. Both wrappers pass that result on.
int lock_key_on_mutex() { return pthread_mutex_lock(&s_keyOnMutex); }
int unlock_key_on_mutex() { return pthread_mutex_unlock(&s_keyOnMutex); }
pthread_mutex_t* key_on_mutex() { return &s_keyOnMutex; }
int zero() { return 0; }
void none() {}
void none_stack(MultFrames*) {}
ChsWave* no_chs() { return nullptr; }
// Words of the setup record shared by all threads: read and written whole.
int get_busy_reason() { return std::atomic_ref<int32_t>(get_dso_address()->busyReason.value).load(); }
void set_busy_reason(int r) { std::atomic_ref<int32_t>(get_dso_address()->busyReason.value).store(r); }
int check_sys_state_is_stop() { return CheckSysStateIsStop(); }
int check_video_play_is_on() { return Dso_CheckVideoPlayIsOn(); }
int check_is_swap_trig() { return Dso_CheckIsSwapTrig(); }
int check_measure_condition() { return Dso_CheckMeasureCondition(); }
void stop_sys_for_single_acq() { StopSysForSingleAcq(); }
int save_run_param_setup() { return SaveRunParamSetup(); }
void clear_fifo() { e_fpga.Fpga_ClrFifo(); }
void no_gate(int) {}
// One key scan and its dispatch: slot 2 of the kernel table.
int scan_key_board() { return e_kernel.scanKeyBoard(0, 0); }
// The stop-mode redraw: slot 1 of the kernel table.
void pause_mode_wave_disp() { e_kernel.doPauseModeWaveDisp(0, 0); }
// The pool's record points and buffers by store-depth id: the depth profile's
// values, valid before the profile is first loaded (the pool may be built first).
constexpr std::array<int, STORE_DEPTH_CNT> kDepthPoints{4000, 20000, 40000, 400000, 800000, 2000000};
// Read with the same id as the table above, so both need the same order: id 0 gives 550 buffers of
// 4000 points, id 5 gives 11 of 2000000.
constexpr std::array<int, STORE_DEPTH_CNT> kDepthBuffers{550, 200, 150, 15, 11, 11};
// The checked id is used as an array index without a further test, so it has to lie in
// 0..STORE_DEPTH_CNT - 1.
int depth_id() { return Dso_CheckedStoreDepthId(Dso_GetStoreDepthID()); }
int store_depth_lib() { return kDepthPoints[static_cast<std::size_t>(depth_id())]; }
int store_mem_div_num() { return kDepthBuffers[static_cast<std::size_t>(depth_id())]; }

// Designated initializers must follow the member order of ThreadSeams, and a slot left out here
// would be null, so a new slot needs an entry at its own place.
constexpr ThreadSeams kDefaults{
    .lockKeyOnMutex = lock_key_on_mutex,
    .unlockKeyOnMutex = unlock_key_on_mutex,
    .keyOnMutex = key_on_mutex,
    .scanKeyBoard = scan_key_board,
    .checkSysStateIsStop = check_sys_state_is_stop,
    .checkVideoPlayIsOn = check_video_play_is_on,
    .checkKeyBoardBelongToVideo = zero,
    .getBusyReason = get_busy_reason,
    .setBusyReason = set_busy_reason,
    .exitScopeStatus = none,
    .startVideoPlayer = none,
    .videoRoutine = nullptr,
    .checkIsSwapTrig = check_is_swap_trig,
    .procTrigSwap = none,
    .syncSysStatueDisp = none,
    .chkAutoMdfFilterCondition = zero,
    .autoMdyFilterCorner = none,
    .showStatWinBarPro = none,
    .checkMeasureCondition = check_measure_condition,
    .syncMeasureDisp = none,
    .trackCursorsJob = none,
    .calcTrigFreqShowData = none,
    .showTrigFreq = none,
    .usbDiskJob = none,
    .initKeyIDQueue = none,
    .detectPrinter = none,
    .pcPanelLockJob = none,
    .saveRunParamSetup = save_run_param_setup,
    .showClockTexts = none,
    .resetAutoAcqDisp = none,
    .checkIsScanAcq = zero,
    .getSwapDispChsAddr = no_chs,
    .keyCheckSwapTrigSrcChange = zero,
    .keyChkSwapTrigWavDisp = zero,
    .keyUnitSwapTrigSavChs = none,
    .checkResetPersistDone = zero,
    .restorePersist = none,
    .savPreWaveDispMult = none_stack,
    .trigLevelAid = none_stack,
    .checkRecordOrPlayIsRunning = zero,
    .termialRecordAndPlay = none,
    .stopWaveRun = none,
    .forceFlushWaveArea = none,
    .checkSingleAcq = zero,
    .doAutoAcq = Kernel_AcqPoll,
    .doPauseModeWaveDisp = pause_mode_wave_disp,
    .exitSingleAcq = none,
    .stopSysForSingleAcq = stop_sys_for_single_acq,
    .ctrlStopRunLed = none,
    .forceSyncMeasureDispInStopMode = none,
    .doAutoAcqInScan = DoAutoAcqInScan,
    .pcUartPoll = none,
    .cancelOtherPauseSysPth = Timer_CancelThrowAway,
    .clearFifo = clear_fifo,
    .setTrigFreqCntTimer = no_gate,
    .storeGetStoreDepthLib = store_depth_lib,
    .storeGetMemDivNum = store_mem_div_num,
};

}  // namespace

ThreadSeams g_threadSeams = kDefaults;
ThreadFrameStacks g_threadStacks;

// A plain struct copy without a lock: call it while no other thread is going through the slots.
// g_threadStacks is left as it is.
void ThreadSeams_Reset() { g_threadSeams = kDefaults; }

// Taken from kDefaults, not g_threadSeams, so it gives the default even while the slot holds a
// replacement.
int (*ThreadSeams_DefaultSaveRunParamSetup())() { return kDefaults.saveRunParamSetup; }
