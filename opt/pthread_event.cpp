#include "opt/pthread_event.h"

#include <algorithm>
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
#include "disp/measure_disp.h"
#include "disp/menu_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/stat_disp.h"
#include "disp/text_info.h"
#include "init/dso.h"
#include "opt/filter_opt.h"
#include "opt/fpga_event.h"
#include "opt/interpolate.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_event.h"
#include "opt/kernel_flags.h"
#include "opt/kernel_measure_sync.h"
#include "opt/kernel_pause_disp.h"
#include "opt/kernel_recall.h"
#include "opt/kernel_run_param.h"
#include "opt/key_disp_mode.h"
#include "opt/key_event.h"
#include "opt/key_led.h"
#include "opt/key_mult_knob_adjust.h"
#include "opt/key_panel_buttons.h"
#include "opt/key_save_recall_menu.h"
#include "opt/key_swap_trig.h"
#include "opt/key_video_menu.h"
#include "opt/mult_frames_manage.h"
#include "opt/pc_uart.h"
#include "opt/printer.h"
#include "opt/register_run_queue.h"
#include "opt/save_recall.h"
#include "opt/signal_analysis.h"
#include "opt/transform_module.h"
#include "opt/utility_opt.h"
#include "opt/video_play.h"
#include "opt/wave_disp_event.h"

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

std::mutex m_runStateLock;
std::condition_variable m_runStateCv;
std::atomic<std::uint64_t> m_runStateChanges{0};

void request_stop(ThreadCtl& ctl)
{
    {
        std::lock_guard g(ctl.m);
        ctl.stop = true;
    }
    ctl.cv.notify_all();
    // A thread waiting for a run-state change sees its stop request too.
    { std::lock_guard g(m_runStateLock); }
    m_runStateCv.notify_all();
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
// Display passes begun and done (a pass holds the display mutex between the
// two), the passes done when the last panel key's handler let it go, and the
// panel keys handled.
std::atomic<std::uint64_t> s_passesBegun{0}, s_passesDone{0}, s_keyPass{0}, s_keys{0};
// How long a pass waits for the first frame after a restart of the frames:
// past the auto trigger's frame at the slow end of the usual time bases.
constexpr auto FRESH_FRAME_WAIT_LIMIT = std::chrono::milliseconds(150);

// Alternate trigger: the frame of the channel in turn joins the display set's copy
// of the other one. Runs under the frame-stack mutex.
void swap_trig_step(MultFrames* acq)
{
    ChsWave* pDispSwapChs = GetSwapDispCHSAddr();
    if (!pDispSwapChs) return;
    if (Key_CheckSwapTrigSrcChange()) {
        ChsWave local{};
        RequestChannelCNTBufFromMem(&local, 2);
        // The newest frame into the display set: each trace of the set is
        // replaced by the newest frame's trace where it has one.
        PopMultFrames(acq, &s_swapChs);
        WaveChsMemCpy(pDispSwapChs, &s_swapChs);
        PushMultFrames(acq, &s_swapChs);
        WaveChsMemCpy(&local, pDispSwapChs);
        MultRam_PushOrGiveBack(acq, &local);
        Key_UnitSwapTrigSavChs();
    } else if (Key_ChkSwapTrigWavDisp()) {
        // The earlier pointers of s_swapChs belong to the stack it was pushed on.
        RequestChannelCNTBufFromMem(&s_swapChs, 2);
        WaveChsMemCpy(&s_swapChs, pDispSwapChs);
        MultRam_PushOrGiveBack(acq, &s_swapChs);
    }
    s_swapChs = ChsWave{};  // never an owner between passes
}

// Tracking cursors follow their trace while it is shown.
void track_cursor_job()
{
    DsoSetup* d = get_dso_address();
    const int src = Dso_LoadWord(d->cursorSrc.value);
    if (Dso_LoadWord(d->cursorType.value) != 3 || src < 0 || src > 2 || !CheckChWaveShow(src)) return;
    AdjustXCursorVal_XY(3, &d->waveArea.trackCursorX1, &d->waveArea.trackCursorY1);
    AdjustXCursorVal_XY(3, &d->waveArea.trackCursorX2, &d->waveArea.trackCursorY2);
    if (Dso_LoadWord(d->menuId.value) == MENU_ID_CURSOR && Dso_CheckIsMenuOn()) e_show.menu.entry[MENU_ID_CURSOR].item[2]();
}

void usb_disk_job()
{
    Search_Udisk();  // keeps DsoSetup.usbDiskOn, which the status field shows
    Stat_ShowUDisk();
    if (CheckIsTextWindowOn() && GetWinTextId() == 13 && Dso_CheckUSBIsCon() == 0) SyncCSVFileListDis();
    InitKeyIDQueue();
}

void periodic_jobs(int step)
{
    if (step % 5 == 0 && CheckAcqState() == 0 && !CheckSysStateIsStop() && Dso_CheckIsSwapTrig()) {
        TryPauseSysAcq();
        ProcTrigSwap();
        TryContinueSysAcq();
    }
    if (step % 10 == 0) {
        Kernel_SyncSysStatueDisp();
        if (Kernel_ChkAutoMdfFilterCondition()) Kernel_AutoMdyFilterCorner();
    }
    if (step % 25 == 0) {
        ShowStatWinBarPro();
        if (Dso_CheckMeasureCondition()) Kernel_SyncMeasureDisp();
        track_cursor_job();
    }
    if (step % 50 == 0) {
        Kernel_CalcTrigFreqShowData();
        e_show.measure.showTrigFreq();
    }
    if (step % 100 == 0) usb_disk_job();
    if (step % 250 == 0) detect_printer();
    if (step % 500 == 0) PcUart_PanelLockJob();
    if (step % 300 == 0) {
        const int n = m_newKeyOnCnt.load();
        if (n > 0) {
            m_newKeyOnCnt = n - 1;
        } else if (n == 0) {
            m_newKeyOnCnt = -1;
            TryPauseSysAcq();
            e_save_recall.saveRunParam();
            TryContinueSysAcq();
        }
    }
    if (step % 3000 == 0) {
        Measure_ShowTime();
        Zoom_ShowRtcTime();
    }
}

// The key switched the video player on: it takes the screen and the keys.
void hand_over_to_video_player()
{
    ExitScopeStatus();
    UnlockKeyOnMutex();
    USleep(100000);
    requst_keyboard(2);
    if (start_video_play() != 0) {
        // The screen stays at 8 bits: the scope takes it back.
        requst_keyboard(0);
        Dso_SetVideoPlayOnOff(0);
        EnterScopeStatus();
        return;
    }
    for (int pic : {0, 2, 7, 9, 5, 17}) DrawVideoCtlPic(pic);
    const int volume = Dso_LoadWord(get_dso_address()->videoVoice.value);
    video_play_change_voice(volume, 0);
    DrawVideoCtlPic(10 + volume);
    Pth_GetRecord()->videoThread = CreatPthread(pth_play_video);
    USleep(100000);
}

// One tick with the key mutex held; false when the key mutex was given up early.
bool key_tick_locked()
{
    if (!CheckScanKeyboard()) return true;
    if (Dso_CheckVideoPlayIsOn()) {
        if (CheckKeyBoardBelongToVideo()) e_kernel.scanKeyBoard(0, 0);
        return true;
    }
    int step = s_step_counter.load() + 1;
    s_step_counter = step;
    {
        PauseSession session;
        if (!session.entered() && Pth_StopRequested()) return true;
        e_kernel.scanKeyBoard(0, 0);
    }
    if (Dso_CheckVideoPlayIsOn()) {
        hand_over_to_video_player();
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

// The extremes of the trigger channel's trace as this pass drew it, for the
// 50 % level key: the key takes the middle of what is on screen, not of a
// signal that has since changed.
void trig_level_aid()
{
    const int src = GetTrigSrc();
    if (src != 0 && src != 1) return;
    if (!CheckChWaveShow(src)) return;  // a hidden trace leaves its old extremes
    int high = 0, low = 0;
    GetExtremeValFromDisp(&high, &low, src);
    if (high < low) return;  // nothing drawn yet
    InitExtremeQueue();
    PushToExtremeQueue(ExtremePair{low, high});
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

void Pth_NotifyRunState()
{
    m_runStateChanges.fetch_add(1);
    { std::lock_guard g(m_runStateLock); }
    m_runStateCv.notify_all();
}

std::uint64_t Pth_RunStateChanges() { return m_runStateChanges.load(); }

void Pth_WaitRunStateChange(std::uint64_t seen, unsigned int microseconds)
{
    std::unique_lock g(m_runStateLock);
    m_runStateCv.wait_for(g, std::chrono::microseconds(microseconds),
                          [seen] { return m_runStateChanges.load() != seen || Pth_StopRequested() != 0; });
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

int Pth_StopAndJoin(pthread_t thread, int timeoutMs)
{
    if (thread == 0) return 0;
    if (pthread_equal(thread, pthread_self())) return EDEADLK;
    auto ctl = find(thread);
    if (!ctl || ctl->detached) {
        if (ctl) request_stop(*ctl);
        return ESRCH;
    }
    if (ctl->joining.exchange(true)) return EINVAL;
    request_stop(*ctl);
    timespec limit{};
    clock_gettime(CLOCK_REALTIME, &limit);
    const long long ns = limit.tv_nsec + static_cast<long long>(std::max(timeoutMs, 0)) * 1000000LL;
    limit.tv_sec += static_cast<time_t>(ns / 1000000000LL);
    limit.tv_nsec = static_cast<long>(ns % 1000000000LL);
    const int rc = pthread_timedjoin_np(thread, nullptr, &limit);
    if (rc == ETIMEDOUT) {
        // Still on its way out: a later call may join it.
        ctl->joining = false;
        return rc;
    }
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

namespace {

// The result of a lock of the display mutex: a caller that took it is its holder.
int disp_lock_result(int r)
{
    if (r == 0) m_dispOwner = pthread_self();
    return r;
}

}  // namespace

int LockAutoDispMutex() { return disp_lock_result(pthread_mutex_lock(&m_mutexPthAutoDisp)); }
int LockAutoDispMutexUnlessStopped() { return disp_lock_result(Pth_LockUnlessStopped(&m_mutexPthAutoDisp)); }
int TryLockAutoDispMutex() { return disp_lock_result(pthread_mutex_trylock(&m_mutexPthAutoDisp)); }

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
    if (Pth_LockUnlessStopped(Key_OnMutex()) != 0) return;
    if (key_tick_locked()) UnlockKeyOnMutex();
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

namespace {

// After a key restarted the frames the pass waits (bounded, once) for the
// first frame of the new settings, so that the first pass after the key draws
// it rather than nothing; not while stopped or in the scan display.
void wait_fresh_frame()
{
    if (!Kernel_FreshFrameAwaited()) return;
    const auto limit = std::chrono::steady_clock::now() + FRESH_FRAME_WAIT_LIMIT;
    while (!CheckSysStateIsStop() && !Kernel_CheckAcqInScan() && !Pth_StopRequested() &&
           std::chrono::steady_clock::now() < limit && !Kernel_WaitFreshFrame(std::chrono::milliseconds(5))) {
    }
    Kernel_ForgetFreshFrame();
}

}  // namespace

std::string Kernel_DispPassReport()
{
    // The key's pass before its count: a reader that sees the new count sees its pass.
    const std::uint64_t keys = s_keys.load();
    return std::to_string(s_passesBegun.load()) + " " + std::to_string(s_passesDone.load()) + " " +
           std::to_string(s_keyPass.load()) + " " + std::to_string(keys);
}

void Kernel_NoteKeyPass()
{
    s_keyPass = s_passesDone.load();
    ++s_keys;
}

void Kernel_DispPass()
{
    wait_fresh_frame();
    // Jobs pause and continue: their session is taken before the display mutex,
    // the order the key thread uses (key mutex, session, display mutex).
    const bool jobsWaiting = CheckAutoDisp() && (CheckScanSwapModeQueueEmpty() == 0 || CheckAvgLoginQueueEmpty() == 0);
    const bool inSession = jobsWaiting && PauseSession_Enter();
    {
        if (Pth_LockUnlessStopped(&m_mutexPthAutoDisp) != 0) {
            if (inSession) PauseSession_Leave();
            return;
        }
        // A key that held the display meanwhile may have restarted the frames.
        if (!inSession && Kernel_FreshFrameAwaited()) {
            pthread_mutex_unlock(&m_mutexPthAutoDisp);
            wait_fresh_frame();
            if (Pth_LockUnlessStopped(&m_mutexPthAutoDisp) != 0) return;
        }
        m_dispOwner = pthread_self();
        ++s_passesBegun;
        if (CheckAutoDisp() && inSession) {
            bool ran = false;
            if (CheckScanSwapModeQueueEmpty() == 0) {
                DoScanSwapModeQueue();
                Init_ScanSwapModeQueue();
                ResetAutoAcqDisp();
                ran = true;
            }
            if (CheckAvgLoginQueueEmpty() == 0) {
                DoAvgLoginQueue();
                Init_AvgLoginQueue();
                ResetAutoAcqDisp();
                ran = true;
            }
            if (ran) CancelAutoDisp();
        }
        if (inSession) PauseSession_Leave();

        if (MultRam_LockUnlessStopped() != 0) {
            ++s_passesDone;
            UnlockAutoDispMutex();
            return;
        }
        WaveCable* cable = get_wave_cable_address();
        if (CheckAutoDisp() && cable->acqStack && cable->dispStack) {
            MultFrames** acq = &cable->acqStack;
            MultFrames** dsp = &cable->dispStack;
            const bool scan = Kernel_CheckAcqInScan() != 0;
            if (Dso_CheckIsSwapTrig()) swap_trig_step(*acq);
            if (!scan) PopAndReturnAllBuf(*dsp);
            else s_tmpChs = ChsWave{};
            s_mult_flag ^= 1;
            if (s_mult_flag) {
                *dsp = &cable->stackA;
                *acq = &cable->stackB;
            } else {
                *dsp = &cable->stackB;
                *acq = &cable->stackA;
            }
            if (CheckResetPersistDone()) RestorePersist();
            WDisp_ThreadPass(dsp);
            if (!scan) {
                PopMultFrames(*dsp, &s_tmpChs);
                PopAndReturnAllBuf(*dsp);
                PushMultFrames(*dsp, &s_tmpChs);
            }
            SavPreWaveDispMult(*dsp);
            CancelAutoDisp();
            trig_level_aid();
        }
        UnlockMultRamMutex();
        ++s_passesDone;
        UnlockAutoDispMutex();
    }
    if (pauseSysFlag == 1) {
        if (CheckRecordOrPlayIsRunning()) TermialRecordAndPlay();
        StopWaveRun();
        ForceFlushWaveArea();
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
namespace {

// The frame a single acquisition took is drawn under the display mutex like
// every wave pass, so a screen snapshot never copies it half-drawn. The end
// of the single can switch roll on, which switches the fine time base and the
// Bode assistant off and redraws their page; a PC settings write rebuilds that
// page under the key and display mutexes without the session, so the end runs
// as a key handler does: key mutex, session, display mutex. The session is not
// held while the display is busy: the key thread takes the session before the
// display. False when asked to stop first.
bool finish_single_acq()
{
    pthread_mutex_t* key = Key_OnMutex();
    const int keyed = Pth_LockUnlessStopped(key);
    if (keyed != 0 && keyed != EDEADLK) return false;  // stopping
    bool finished = false;
    while (!finished && !Pth_StopRequested()) {
        {
            PauseSession session;
            if (TryLockAutoDispMutex() == 0) {
                e_kernel.doPauseModeWaveDisp(0, 0);
                // A key may have left single mode meanwhile: then it is not stopped here.
                if (CheckSingleAcq()) {
                    ExitSingleAcq();
                    StopSysForSingleAcq();
                }
                UnlockAutoDispMutex();
                finished = true;
            }
        }
        if (!finished) USleep(1000);
    }
    if (keyed == 0) pthread_mutex_unlock(key);
    return finished;
}

}  // namespace

void Kernel_AcqStep()
{
    // Read before the state is looked at: a change after this wakes the wait.
    const std::uint64_t seen = Pth_RunStateChanges();
    if (CheckAcqState() == 1 || CheckSysStateIsStop()) {
        Pth_WaitRunStateChange(seen, ACQ_RUN_STATE_WAIT_LIMIT_US);
    } else if (CheckSingleAcq()) {
        bool taken = false;
        {
            PauseSession session;
            if (!session.entered() && Pth_StopRequested()) return;
            taken = e_kernel.doAutoAcq(0, 0) != 0;
        }
        if (taken && !finish_single_acq()) return;
        USleep(1000);
        CtrlStopRunLed();
        ForceSyncMeasureDispInStopMode();
    } else if (Kernel_CheckAcqInScan()) {
        USleep(20000);
        if (!Pth_StopRequested()) DoAutoAcqInScan();
    } else if (e_kernel.doAutoAcq(0, 0) == 0 && !Pth_StopRequested()) {
        int stored = 0;
        ReadFpgaStoreSign(&stored);
        // A frame the step left stored (acquisition disabled, no buffers) is
        // looked at again after a short sleep rather than in a spin; else the
        // thread waits for the board's frame-ready notification.
        if (stored) USleep(200);
        else Fpga_WaitFrameStored(static_cast<int>(ACQ_FRAME_WAIT_LIMIT_US));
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
        e_pc_uart.poll();
    }
    // The clean-up of a stopped link: never leave the frame-stack mutex held.
    if (MultRam_MutexHeldBySelf()) UnlockMultRamMutex();
    return nullptr;
}
