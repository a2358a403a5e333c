#include "opt/pthread_event.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

#include "init/dso_group.h"
#include "init/dso_pause.h"
#include "init/dso.h"
#include "opt/filter_opt.h"
#include "opt/interpolate.h"
#include "opt/kernel_flags.h"
#include "opt/mult_frames_manage.h"
#include "opt/register_run_queue.h"
#include "opt/wave_disp_event.h"
#include "opt/thread_seams.h"

int pauseSysFlag = 0;

namespace {
// ---- threads created through the wrappers ----
struct ThreadCtl {
    PthRoutine routine = nullptr;
    bool detached = false;
    uint64_t parentSession = 0;
    std::mutex m;
    std::condition_variable cv;
    std::atomic<bool> stop{false};
    std::atomic<bool> joining{false};
};

std::mutex m_registryLock;
std::map<pthread_t, std::shared_ptr<ThreadCtl>> m_registry;
std::atomic<int> m_live{0};
thread_local ThreadCtl* t_self = nullptr;

void* trampoline(void* arg)
{
    // The registry holds the block until the thread is joined (or, detached, ends).
    std::shared_ptr<ThreadCtl> ctl = *static_cast<std::shared_ptr<ThreadCtl>*>(arg);
    delete static_cast<std::shared_ptr<ThreadCtl>*>(arg);
    t_self = ctl.get();
    PauseSession_AdoptParent(ctl->parentSession);
    ctl->routine(nullptr);
    t_self = nullptr;
    if (ctl->detached) {
        std::lock_guard g(m_registryLock);
        m_registry.erase(pthread_self());
    }
    m_live.fetch_sub(1);
    return nullptr;
}

pthread_t create(PthRoutine routine, bool detached)
{
    if (!routine) return 0;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setscope(&attr, PTHREAD_SCOPE_SYSTEM);
    if (detached) pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    auto ctl = std::make_shared<ThreadCtl>();
    ctl->routine = routine;
    ctl->detached = detached;
    ctl->parentSession = PauseSession_TokenOfSelf();
    auto* arg = new std::shared_ptr<ThreadCtl>(ctl);
    pthread_t handle = 0;
    int rc;
    {
        // Registered before the new thread can look itself up or end.
        std::lock_guard g(m_registryLock);
        m_live.fetch_add(1);
        rc = pthread_create(&handle, &attr, trampoline, arg);
        if (rc == 0) m_registry[handle] = ctl;
        else m_live.fetch_sub(1);
    }
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete arg;
        handle = 0;
    }
    USleep(10000);
    if (rc != 0) std::fprintf(stderr, "create pthread error!!!!\n: %s\n", std::strerror(rc));
    return handle;
}

std::shared_ptr<ThreadCtl> find(pthread_t thread)
{
    std::lock_guard g(m_registryLock);
    auto it = m_registry.find(thread);
    return it == m_registry.end() ? nullptr : it->second;
}

void request_stop(ThreadCtl& ctl)
{
    {
        std::lock_guard g(ctl.m);
        ctl.stop = true;
    }
    ctl.cv.notify_all();
}

// ---- the thread module's mutexes ----
pthread_mutex_t m_mutexPthAutoDisp = PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP;
pthread_mutex_t m_mutexPthAutoAcq = PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP;
pthread_mutex_t m_mutexPthAutoUpdate = PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP;
std::atomic<pthread_t> m_dispOwner{0};

// ---- key thread state ----
std::atomic<int> s_step_counter{0};
std::atomic<int> m_newKeyOnCnt{-1};
constexpr int STEP_COUNTER_WRAP = 10000000;

// ---- display thread state ----
int s_mult_flag = 0;   // pass parity, 0 or 1
ChsWave s_tmpChs{};    // the newest frame, held for redraws
ChsWave s_swapChs{};   // the alternate-trigger frame holder
std::atomic<int> s_dispInterval{25000};

// The exchange stacks: the wave cable's, unless a test set its own.
ThreadFrameStacks stacks()
{
    if (g_threadStacks.acqStack) return g_threadStacks;
    WaveCable* cable = get_wave_cable_address();
    return {&cable->stackA, &cable->stackB, &cable->acqStack, &cable->dispStack};
}

// Alternate trigger: the frame of the channel in turn joins the display set's copy
// of the other one. Runs under the frame-stack mutex.
void swap_trig_step(MultFrames* acq)
{
    auto& s = g_threadSeams;
    ChsWave* pDispSwapChs = s.getSwapDispChsAddr();
    if (!pDispSwapChs) return;
    if (s.keyCheckSwapTrigSrcChange()) {
        ChsWave local{};
        RequestChannelCNTBufFromMem(&local, 2);
        PopMultFrames(acq, &s_swapChs);
        WaveChsMemCpy(&s_swapChs, pDispSwapChs);
        PushMultFrames(acq, &s_swapChs);
        WaveChsMemCpy(&local, pDispSwapChs);
        PushMultFrames(acq, &local);
        s.keyUnitSwapTrigSavChs();
    } else if (s.keyChkSwapTrigWavDisp()) {
        // The earlier pointers of s_swapChs belong to the stack it was pushed on.
        RequestChannelCNTBufFromMem(&s_swapChs, 2);
        WaveChsMemCpy(&s_swapChs, pDispSwapChs);
        PushMultFrames(acq, &s_swapChs);
    }
    s_swapChs = ChsWave{};  // never an owner between passes
}

void periodic_jobs(int step)
{
    auto& s = g_threadSeams;
    if (step % 5 == 0 && CheckAcqState() == 0 && !s.checkSysStateIsStop() && s.checkIsSwapTrig()) {
        TryPauseSysAcq();
        s.procTrigSwap();
        TryContinueSysAcq();
    }
    if (step % 10 == 0) {
        s.syncSysStatueDisp();
        if (s.chkAutoMdfFilterCondition()) s.autoMdyFilterCorner();
    }
    if (step % 25 == 0) {
        s.showStatWinBarPro();
        if (s.checkMeasureCondition()) s.syncMeasureDisp();
        s.trackCursorsJob();
    }
    if (step % 50 == 0) {
        s.calcTrigFreqShowData();
        s.showTrigFreq();
    }
    if (step % 100 == 0) {
        s.usbDiskJob();
        s.initKeyIDQueue();
    }
    if (step % 250 == 0) s.detectPrinter();
    if (step % 500 == 0) s.pcPanelLockJob();
    if (step % 300 == 0) {
        const int n = m_newKeyOnCnt.load();
        if (n > 0) {
            m_newKeyOnCnt = n - 1;
        } else if (n == 0) {
            m_newKeyOnCnt = -1;
            TryPauseSysAcq();
            s.saveRunParamSetup();
            TryContinueSysAcq();
        }
    }
    if (step % 3000 == 0) s.showClockTexts();
}

// One tick with the key mutex held; false when the key mutex was given up early.
bool key_tick_locked()
{
    auto& s = g_threadSeams;
    if (!CheckScanKeyboard()) return true;
    if (s.checkVideoPlayIsOn()) {
        if (s.checkKeyBoardBelongToVideo()) s.scanKeyBoard();
        return true;
    }
    int step = s_step_counter.load() + 1;
    s_step_counter = step;
    {
        PauseSession session;
        if (!session.entered() && Pth_StopRequested()) return true;
        s.scanKeyBoard();
    }
    if (s.checkVideoPlayIsOn()) {
        // The key switched the video player on: it takes the screen and the keys.
        s.exitScopeStatus();
        s.unlockKeyOnMutex();
        USleep(100000);
        s.startVideoPlayer();
        if (s.videoRoutine) Pth_GetRecord()->videoThread = CreatPthread(s.videoRoutine);
        USleep(100000);
        return false;
    }
    {
        PauseSession session;
        if (!session.entered() && Pth_StopRequested()) return true;
        periodic_jobs(step);
    }
    if (s_step_counter.load() > STEP_COUNTER_WRAP) s_step_counter = 0;
    return true;
}

std::atomic<PthRecord*> m_record{&dso_group.pth};
}  // namespace

// ---- wrappers ----
pthread_t CreatPthread(PthRoutine routine) { return create(routine, false); }
pthread_t CreatPthreadByDetached(PthRoutine routine) { return create(routine, true); }
int LockPthreadMutex(pthread_mutex_t* mutex) { return mutex ? pthread_mutex_lock(mutex) : EINVAL; }
int UnlockPthreadMutex(pthread_mutex_t* mutex) { return mutex ? pthread_mutex_unlock(mutex) : EINVAL; }

int USleep(unsigned int microseconds)
{
    if (ThreadCtl* self = t_self) {
        std::unique_lock g(self->m);
        self->cv.wait_for(g, std::chrono::microseconds(microseconds), [self] { return self->stop.load(); });
        return 0;
    }
    timespec ts{static_cast<time_t>(microseconds / 1000000u), static_cast<long>(microseconds % 1000000u) * 1000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
    return 0;
}

int Pth_CancelPth(pthread_t thread)
{
    if (thread == 0) return 0;
    if (pthread_equal(thread, pthread_self())) return EDEADLK;
    auto ctl = find(thread);
    if (!ctl || ctl->detached) {
        if (ctl) request_stop(*ctl);
        return ESRCH;  // ended, detached or never ours: nothing to join
    }
    if (ctl->joining.exchange(true)) return EINVAL;  // someone else is joining it
    request_stop(*ctl);
    const int rc = pthread_join(thread, nullptr);
    std::lock_guard g(m_registryLock);
    m_registry.erase(thread);
    return rc;
}

int Pth_CancelPthByDetached(pthread_t thread)
{
    if (auto ctl = find(thread)) request_stop(*ctl);
    USleep(10);
    return 0;
}

void Pth_RequestStop(pthread_t thread)
{
    if (auto ctl = find(thread)) request_stop(*ctl);
}

int Pth_StopRequested()
{
    const ThreadCtl* self = t_self;
    return self && self->stop.load() ? 1 : 0;
}

int Pth_LockUnlessStopped(pthread_mutex_t* mutex)
{
    if (!mutex) return EINVAL;
    if (!t_self) return pthread_mutex_lock(mutex);
    for (;;) {
        if (Pth_StopRequested()) return ECANCELED;
        timespec until{};
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_nsec += 2000000;
        if (until.tv_nsec >= 1000000000) {
            until.tv_nsec -= 1000000000;
            until.tv_sec += 1;
        }
        const int rc = pthread_mutex_timedlock(mutex, &until);
        if (rc != ETIMEDOUT) return rc;
    }
}

int Pth_LiveCount() { return m_live.load(); }

PthRecord* Pth_GetRecord() { return m_record.load(); }
void Pth_SetRecord(PthRecord* record) { m_record = record ? record : &dso_group.pth; }

// ---- mutexes ----
void Pthread_Init()
{
    // The mutexes are statically initialised (error-checking), so a lock before
    // this call is already safe; nothing is re-created while it may be in use.
}
int LockAutoDispMutex()
{
    const int r = pthread_mutex_lock(&m_mutexPthAutoDisp);
    if (r == 0) m_dispOwner = pthread_self();
    return r;
}

int UnlockAutoDispMutex()
{
    // Only its holder releases it.
    if (!pthread_equal(m_dispOwner.load(), pthread_self())) return EPERM;
    m_dispOwner = 0;
    return pthread_mutex_unlock(&m_mutexPthAutoDisp);
}
int LockAutoAcqMutex() { return pthread_mutex_lock(&m_mutexPthAutoAcq); }
int UnlockAutoAcqMutex() { return pthread_mutex_unlock(&m_mutexPthAutoAcq); }
int LockAutoUpdateMutex() { return pthread_mutex_lock(&m_mutexPthAutoUpdate); }
int UnlockAutoUpdateMutex() { return pthread_mutex_unlock(&m_mutexPthAutoUpdate); }
pthread_mutex_t* Pth_AutoDispMutex() { return &m_mutexPthAutoDisp; }

// ---- key thread ----
int GetNewKeyOnCnt() { return m_newKeyOnCnt.load(); }
void DecNewKeyOnCnt() { m_newKeyOnCnt.fetch_sub(1); }
void SetNewKeyOnCnt(int n) { m_newKeyOnCnt = n; }
int Kernel_GetStepCounter() { return s_step_counter.load(); }
void Kernel_SetStepCounter(int n) { s_step_counter = n; }

void Kernel_KeyTick()
{
    auto& s = g_threadSeams;
    if (Pth_LockUnlessStopped(s.keyOnMutex()) != 0) return;
    if (key_tick_locked()) s.unlockKeyOnMutex();
}

void* pth_scan_keyboard(void*)
{
    while (!Pth_StopRequested()) {
        USleep(10000);
        if (Pth_StopRequested()) break;
        Kernel_KeyTick();
    }
    return nullptr;
}

// ---- display thread ----
int Sync_AutoDispInterval()
{
    int us;
    switch (Dso_GetScreenFreshID()) {
    case 0:
        us = CheckFilterValid(Dso_GetWindowTBID()) ? 45000 : (CheckInterpolateOn() ? 30000 : 25000);
        break;
    case 1: us = 25000; break;
    case 2: us = 15000; break;
    case 3: us = 12000; break;
    default: us = 15000; break;
    }
    s_dispInterval = us;
    return us;
}

int Sync_GetAutoDispInterval() { return s_dispInterval.load(); }

ChsWave* Kernel_GetDispHeldChs() { return &s_tmpChs; }

void Kernel_ResetDispState()
{
    s_mult_flag = 0;
    s_tmpChs = ChsWave{};
    s_swapChs = ChsWave{};
}

void Kernel_DispPass()
{
    auto& s = g_threadSeams;
    // Jobs pause and continue: their session is taken before the display mutex,
    // the order the key thread uses (key mutex, session, display mutex).
    const bool jobsWaiting = CheckAutoDisp() && (CheckScanSwapModeQueueEmpty() == 0 || CheckAvgLoginQueueEmpty() == 0);
    const bool inSession = jobsWaiting && PauseSession_Enter();
    {
        if (Pth_LockUnlessStopped(&m_mutexPthAutoDisp) != 0) {
            if (inSession) PauseSession_Leave();
            return;
        }
        m_dispOwner = pthread_self();
        if (CheckAutoDisp() && inSession) {
            bool ran = false;
            if (CheckScanSwapModeQueueEmpty() == 0) {
                DoScanSwapModeQueue();
                Init_ScanSwapModeQueue();
                s.resetAutoAcqDisp();
                ran = true;
            }
            if (CheckAvgLoginQueueEmpty() == 0) {
                DoAvgLoginQueue();
                Init_AvgLoginQueue();
                s.resetAutoAcqDisp();
                ran = true;
            }
            if (ran) CancelAutoDisp();
        }
        if (inSession) PauseSession_Leave();

        if (MultRam_LockUnlessStopped() != 0) {
            UnlockAutoDispMutex();
            return;
        }
        const ThreadFrameStacks st = stacks();
        if (CheckAutoDisp() && st.stackA && st.stackB && st.acqStack && st.dispStack && *st.acqStack && *st.dispStack) {
            MultFrames** acq = st.acqStack;
            MultFrames** dsp = st.dispStack;
            const bool scan = s.checkIsScanAcq() != 0;
            if (s.checkIsSwapTrig()) swap_trig_step(*acq);
            if (!scan) PopAndReturnAllBuf(*dsp);
            else s_tmpChs = ChsWave{};
            s_mult_flag ^= 1;
            if (s_mult_flag) {
                *dsp = st.stackA;
                *acq = st.stackB;
            } else {
                *dsp = st.stackB;
                *acq = st.stackA;
            }
            if (s.checkResetPersistDone()) s.restorePersist();
            WDisp_ThreadPass(dsp);
            if (!scan) {
                PopMultFrames(*dsp, &s_tmpChs);
                PopAndReturnAllBuf(*dsp);
                PushMultFrames(*dsp, &s_tmpChs);
            }
            s.savPreWaveDispMult(*dsp);
            CancelAutoDisp();
            s.trigLevelAid(*dsp);
        }
        UnlockMultRamMutex();
        UnlockAutoDispMutex();
    }
    if (pauseSysFlag == 1) {
        if (s.checkRecordOrPlayIsRunning()) s.termialRecordAndPlay();
        s.stopWaveRun();
        s.forceFlushWaveArea();
        pauseSysFlag = 0;
    }
}

void* pth_do_disp(void*)
{
    s_tmpChs = ChsWave{};
    Sync_AutoDispInterval();
    while (!Pth_StopRequested()) {
        USleep(static_cast<unsigned int>(Sync_GetAutoDispInterval()));
        if (Pth_StopRequested()) break;
        Kernel_DispPass();
    }
    return nullptr;
}

// ---- acquisition thread ----
void Kernel_AcqStep()
{
    auto& s = g_threadSeams;
    if (CheckAcqState() == 1 || s.checkSysStateIsStop()) {
        USleep(100);
    } else if (s.checkSingleAcq()) {
        {
            PauseSession session;
            if (!session.entered() && Pth_StopRequested()) return;
            if (s.doAutoAcq()) {
                s.doPauseModeWaveDisp();
                s.exitSingleAcq();
                s.stopSysForSingleAcq();
            }
        }
        USleep(1000);
        s.ctrlStopRunLed();
        s.forceSyncMeasureDispInStopMode();
    } else if (s.checkIsScanAcq()) {
        USleep(20000);
        if (!Pth_StopRequested()) s.doAutoAcqInScan();
    } else {
        s.doAutoAcq();
    }
}

void* pth_auto_acq(void*)
{
    while (!Pth_StopRequested()) Kernel_AcqStep();
    // A step that stopped half-way never leaves the frame-stack mutex behind.
    if (MultRam_MutexHeldBySelf()) UnlockMultRamMutex();
    return nullptr;
}

// ---- PC-link thread ----
void* pth_pc_uart(void*)
{
    while (!Pth_StopRequested()) {
        USleep(1000);
        if (Pth_StopRequested()) break;
        g_threadSeams.pcUartPoll();
    }
    // The clean-up of a stopped link: never leave the frame-stack mutex held.
    if (MultRam_MutexHeldBySelf()) UnlockMultRamMutex();
    return nullptr;
}
