#include "opt/key_event.h"

#include <atomic>
#include <mutex>

#include "disp/menu_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_pause.h"
#include "opt/calculation_dac_volt.h"
#include "opt/data_event.h"
#include "opt/device_event.h"
#include "opt/filter_opt.h"
#include "opt/fpga_event.h"
#include "opt/io_event.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_key.h"
#include "opt/key_disp_mode.h"
#include "opt/kernel_run_param.h"
#include "opt/kernel_wiring.h"
#include "opt/mult_knob_seam.h"
#include "opt/pthread_event.h"
#include "opt/signal_analysis.h"
#include "opt/sys_info.h"
#include "opt/thread_seams.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_icon_ctrl.h"

KeyEvent push_key;
KeyEvent* p_key = nullptr;

namespace {

// Error-checking: an unlock by a thread that does not hold it fails.
pthread_mutex_t m_keyOnMutex = PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP;

// The key ring; written by the key thread, read by tests through a copy.
std::mutex m_queueLock;
KeyIDQueue m_keyIDQueue{};
KeyIDQueue m_keyIDQueueBk{};

// Written from the key thread and, for the run/stop LEDs, the acquisition
// thread: the whole byte goes out each time, so the last writer wins.
std::atomic<int> m_ledByte{0};
constexpr std::array<int, 7> m_iKeyBoardLed{0x10, 0x40, 0x20, 0x02, 0x08, 0x04, 0x01};

// Record and playback flags are also read by their own threads.
std::atomic<int> b_startRecord{0};
std::atomic<int> b_startPlay{0};
std::atomic<int> b_PlayOneFrameMode{0};
int preMenuID = 0;
std::array<int, 2> m_iBwLimit{};
int64_t m_iHoldTime = 0;
int m_iPersistSwap = 0;
std::array<int, 3> m_iChDispStat{};
int m_iSwapTrigFlg = 0;
int m_iHelpEnterMenuId = 0;
int m_1sthighclass = 0;
int m_iCancelAllMarkSure = 0;
int m_MultKeyParam = 0;
int m_iGotoFineAdjustFlag = 0;
int m_iGotoCoastAdjustFlag = 0;
// 1 while a SINGLE acquisition is pending; read by the acquisition thread.
std::atomic<int> m_bSingleAcq{0};

constexpr int MULT_KNOB_NONE = 0;
constexpr int MULT_KNOB_SWAP_CH2_LEVEL = 39;
constexpr int MSG_DUAL_WIN_MENU = 81;
constexpr int MSG_RECORD_REFUSED = 104;
constexpr int MSG_POS_CH1 = 28;
constexpr int MSG_POS_CH2 = 29;
constexpr int MSG_POS_MATH = 30;
// The FFT scale id remembered per source channel, volts and dB.
std::array<int, 2> m_iVoltBaseFft{5, 5};
std::array<int, 2> m_iDbBaseFft{3, 3};

int lock_key() { return LockKeyOnMutex(); }
int unlock_key() { return UnlockKeyOnMutex(); }
int owner_is_video() { return CheckKeyBoardBelongToVideo(); }

DsoSetup& dso() { return *get_dso_address(); }
DataEvent& data() { return *get_data_event_address(); }

void show_msg(int id) { e_show.msg.createMsgShowArea(id, 1); }

int menu_id() { return Dso_CheckedIndex(dso().menuId.value, MENU_SHOW_ENTRIES, 0); }

void redraw_item(int page, int item)
{
    if (menu_id() != page || !Dso_CheckIsMenuOn()) return;
    if (item < 0 || item >= 6) return;
    e_show.menu.entry[static_cast<std::size_t>(page)].item[static_cast<std::size_t>(item)]();
}

void show_ch_field(int ch) { (ch == 0 ? e_show.measure.showCh1 : e_show.measure.showCh2)(); }

void restart_frames()
{
    if (g_threadSeams.resetAutoAcqDisp != nullptr) g_threadSeams.resetAutoAcqDisp();
}

// Resume after a pause-stack-emptying pause, discarding the frames taken at
// the old settings.
void restart_acquisition()
{
    restart_frames();
    DelayThrowAwayWave();
    InitExtremeQueue();
}

void reset_persist()
{
    if (!Dso_CheckIsAutoPersist()) ResetPersist();
}

void write_offset_dac(int ch)
{
    FpgaEvent* f = get_fpga_event_address();
    if (ch == 0)
        f->SetFpgaCh1VerticDac(CalculateCh1VerticVoltDACOut());
    else
        f->SetFpgaCh2VerticDac(CalculateCh2VerticVoltDACOut());
}

// The microvolts per division of coarse id vb with fine count fine.
int64_t effective_uv(int vb, int fine)
{
    const int id = Dso_CheckedVoltBaseId(vb);
    if (id == 0) return volt_base[0];
    return int64_t{volt_base[id]} - int64_t{fine} * volt_base[id - 1] / 50;
}

int fine_steps_below(int vb)
{
    const int id = Dso_CheckedVoltBaseId(vb);
    return id == 0 ? 0 : iFineCountStep[static_cast<std::size_t>(id - 1)];
}

}  // namespace

// ---- table ------------------------------------------------------------------------------

namespace {

void set_slot(KeyEvent* t, int slot, void (*h)())
{
    DSO_CHECK(slot >= 0 && slot < KEY_EVENT_SLOTS);
    t->handler[static_cast<std::size_t>(slot)] = h;
}

void set_option(KeyEvent* t, int menuId, int button, void (*h)())
{
    set_slot(t, Key_ScopeSlot(button + 1, menuId), h);
}

void DoKeyOption1InMenuCh1() { DoKeyOption1InMenuCh(0); }
void DoKeyOption2InMenuCh1() { Do20MBwLimitChange(0); }
void DoKeyOption3InMenuCh1() { DoChangeFineCoastVoltAdjust(0); }
void DoKeyOption4InMenuCh1() { ChangeProbeFactor(0); }
void DoKeyOption5InMenuCh1() { ChangeChReversedPhase(0); }
void DoKeyOption1InMenuCh2() { DoKeyOption1InMenuCh(1); }
void DoKeyOption2InMenuCh2() { Do20MBwLimitChange(1); }
void DoKeyOption3InMenuCh2() { DoChangeFineCoastVoltAdjust(1); }
void DoKeyOption4InMenuCh2() { ChangeProbeFactor(1); }
void DoKeyOption5InMenuCh2() { ChangeChReversedPhase(1); }

}  // namespace

int link_key_event(KeyEvent* table)
{
    DSO_CHECK(table != nullptr);
    p_key = table;
    *table = KeyEvent{};
    // Panel buttons, knob pushes and turns. The slots of later panel
    // operations (trigger, save/recall, print, help...) stay empty until they exist.
    set_slot(table, Key_ScopeSlot(KEY_CH1, 0), DoKeyCh1);
    set_slot(table, Key_ScopeSlot(KEY_CH2, 0), DoKeyCh2);
    set_slot(table, Key_ScopeSlot(KEY_MATH, 0), DoKeyMath);
    set_slot(table, Key_ScopeSlot(KEY_RUN_STOP, 0), DoKeyRun_stop);
    set_slot(table, Key_ScopeSlot(KEY_CH1_POS_PUSH, 0), DoKeyPushknob_ch1_vertic_volt);
    set_slot(table, Key_ScopeSlot(KEY_CH2_POS_PUSH, 0), DoKeyPushknob_ch2_vertic_volt);
    set_slot(table, Key_ScopeSlot(KEY_CH1_POS_RIGHT, 0), DoKeyCh1VerticVoltTurnRight);
    set_slot(table, Key_ScopeSlot(KEY_CH1_POS_LEFT, 0), DoKeyCh1VerticVoltTurnLeft);
    set_slot(table, Key_ScopeSlot(KEY_CH2_POS_RIGHT, 0), DoKeyCh2VerticVoltTurnRight);
    set_slot(table, Key_ScopeSlot(KEY_CH2_POS_LEFT, 0), DoKeyCh2VerticVoltTurnLeft);
    set_slot(table, Key_ScopeSlot(KEY_CH1_VOLT_RIGHT, 0), DoKeyCh1_volt_base_turn_right);
    set_slot(table, Key_ScopeSlot(KEY_CH1_VOLT_LEFT, 0), DoKeyCh1_volt_base_turn_left);
    set_slot(table, Key_ScopeSlot(KEY_CH2_VOLT_RIGHT, 0), DoKeyCh2_volt_base_turn_right);
    set_slot(table, Key_ScopeSlot(KEY_CH2_VOLT_LEFT, 0), DoKeyCh2_volt_base_turn_left);
    set_slot(table, Key_ScopeSlot(KEY_ACQ, 0), DoKeyAcq);
    set_slot(table, Key_ScopeSlot(KEY_DISPLAY, 0), DoKeyDisplay);
    set_slot(table, Key_ScopeSlot(KEY_HORIZ, 0), DoKeyHoriz);
    set_slot(table, Key_ScopeSlot(KEY_UTILITY, 0), DoKeyUtility);
    set_slot(table, Key_ScopeSlot(KEY_MEASURE, 0), DoKeyMeasure);
    set_slot(table, Key_ScopeSlot(KEY_SINGLE, 0), DoKeySingle_trig);
    set_slot(table, Key_ScopeSlot(KEY_TRIG_50P, 0), DoKeySet_trig_50p);
    set_slot(table, Key_ScopeSlot(KEY_FORCE_TRIG, 0), DoKeyForce_trig);
    set_slot(table, Key_ScopeSlot(KEY_CURSOR, 0), DoKeyCursor);
    // Option handlers.
    for (int button = 1; button <= 5; ++button)
        set_option(table, MENU_ID_MEASURE_VIEW, button, DoKeyOptionsInMenuMeasureView);
    set_option(table, MENU_ID_MEASURE_VIEW, 6, DoKeyOption6InMenuMeasureView);
    set_option(table, MENU_ID_MEASURE_SET, 1, DoKeyOption1InMenuMeasureSet);
    set_option(table, MENU_ID_MEASURE_SET, 2, DoKeyOption2InMenuMeasureSet);
    set_option(table, MENU_ID_MEASURE_SET, 3, DoKeyOption3InMenuMeasureSet);
    set_option(table, MENU_ID_MEASURE_SET, 4, DoKeyOption4InMenuMeasureSet);
    set_option(table, MENU_ID_MEASURE_SET, 5, DoKeyOption5InMenuMeasureSet);
    set_option(table, MENU_ID_MEASURE_SET, 6, DoKeyOption6InMenuMeasureSet);
    set_option(table, MENU_ID_CH1, 1, DoKeyOption1InMenuCh1);
    set_option(table, MENU_ID_CH1, 2, DoKeyOption2InMenuCh1);
    set_option(table, MENU_ID_CH1, 3, DoKeyOption3InMenuCh1);
    set_option(table, MENU_ID_CH1, 4, DoKeyOption4InMenuCh1);
    set_option(table, MENU_ID_CH1, 5, DoKeyOption5InMenuCh1);
    set_option(table, MENU_ID_CH2, 1, DoKeyOption1InMenuCh2);
    set_option(table, MENU_ID_CH2, 2, DoKeyOption2InMenuCh2);
    set_option(table, MENU_ID_CH2, 3, DoKeyOption3InMenuCh2);
    set_option(table, MENU_ID_CH2, 4, DoKeyOption4InMenuCh2);
    set_option(table, MENU_ID_CH2, 5, DoKeyOption5InMenuCh2);
    // MENU ON/OFF on every page; menu id 64 stays empty.
    for (int m = 0; m < KEY_MENU_PAGES; ++m) set_slot(table, Key_ScopeSlot(KEY_F0, m), DoKeyCtrlMenuDisp);
    return 0;
}

KeyEvent* get_key_event_address()
{
    DSO_CHECK(p_key != nullptr);
    return p_key;
}

int init_key_event(KeyEvent* table)
{
    if (table != nullptr) p_key = table;
    // The key thread takes this module's mutex around every tick.
    g_threadSeams.lockKeyOnMutex = lock_key;
    g_threadSeams.unlockKeyOnMutex = unlock_key;
    g_threadSeams.keyOnMutex = Key_OnMutex;
    g_threadSeams.checkKeyBoardBelongToVideo = owner_is_video;
    // The acquisition thread's single-acquisition step.
    g_threadSeams.checkSingleAcq = CheckSingleAcq;
    g_threadSeams.exitSingleAcq = ExitSingleAcq;
    g_threadSeams.ctrlStopRunLed = CtrlStopRunLed;
    ClrSingleAcqFlag();
    InitKeyIDQueue();
    KeyDisp_Init();
    m_iBwLimit = {dso().ch[0].bwLimit.value, dso().ch[1].bwLimit.value};
    return 0;
}

int LockKeyOnMutex() { return pthread_mutex_lock(&m_keyOnMutex); }
int UnlockKeyOnMutex() { return pthread_mutex_unlock(&m_keyOnMutex); }
pthread_mutex_t* Key_OnMutex() { return &m_keyOnMutex; }

// ---- key ring -----------------------------------------------------------------------------

namespace {

int pop_locked(KeyIDQueue& q)
{
    if (q.freeCount > KEY_ID_QUEUE_LEN - 1) return 0;
    if (q.readIndex < 0 || q.readIndex > KEY_ID_QUEUE_LEN - 1) q.readIndex = 0;
    ++q.freeCount;
    const int id = q.ids[q.readIndex];
    ++q.readIndex;
    if (q.readIndex > KEY_ID_QUEUE_LEN - 1) q.readIndex = 0;
    return id;
}

void init_locked(KeyIDQueue& q)
{
    for (int& id : q.ids) id = 0;
    q.freeCount = KEY_ID_QUEUE_LEN;
    q.readIndex = 0;
    q.writeIndex = 0;
}

}  // namespace

void InitKeyIDQueue()
{
    std::lock_guard lock(m_queueLock);
    init_locked(m_keyIDQueue);
}

void PushKeyIDQueue(int key)
{
    std::lock_guard lock(m_queueLock);
    KeyIDQueue& q = m_keyIDQueue;
    if (q.freeCount <= 0) pop_locked(q);
    if (q.writeIndex < 0 || q.writeIndex > KEY_ID_QUEUE_LEN - 1) q.writeIndex = 0;
    q.ids[q.writeIndex] = key;
    ++q.writeIndex;
    if (q.writeIndex > KEY_ID_QUEUE_LEN - 1) q.writeIndex = 0;
    --q.freeCount;
}

int PopKeyIDQueue()
{
    std::lock_guard lock(m_queueLock);
    return pop_locked(m_keyIDQueue);
}

int CheckKeyIDQueueEmpty()
{
    std::lock_guard lock(m_queueLock);
    return m_keyIDQueue.freeCount > KEY_ID_QUEUE_LEN - 1 ? 1 : 0;
}

int CheckKeyIDQueue(int key, int n)
{
    std::lock_guard lock(m_queueLock);
    m_keyIDQueueBk = m_keyIDQueue;
    int answer = 0;
    while (n > 0 && m_keyIDQueue.freeCount <= KEY_ID_QUEUE_LEN - 1) {
        if (pop_locked(m_keyIDQueue) != key) break;
        if (--n == 0) answer = 1;
    }
    m_keyIDQueue = m_keyIDQueueBk;
    return answer;
}

std::array<int, KEY_ID_QUEUE_LEN> Key_GetKeyIDQueue(int* count)
{
    std::lock_guard lock(m_queueLock);
    KeyIDQueue copy = m_keyIDQueue;
    std::array<int, KEY_ID_QUEUE_LEN> out{};
    int n = 0;
    while (copy.freeCount <= KEY_ID_QUEUE_LEN - 1) out[static_cast<std::size_t>(n++)] = pop_locked(copy);
    if (count != nullptr) *count = n;
    return out;
}

// ---- key-module state ----------------------------------------------------------------------

void SetStartRecordFlag(int v) { b_startRecord.store(v); }
int GetStartRecordFlag() { return b_startRecord.load(); }
int Rec_CheckIsRecording() { return b_startRecord.load() == 1 ? 1 : 0; }
void TermialRecord() { b_startRecord.store(0); }
void SetStartPlayFlag(int v) { b_startPlay.store(v); }
int GetStartPlayFlag() { return b_startPlay.load(); }
int Rec_CheckIsPlaying() { return b_startPlay.load() == 1 ? 1 : 0; }
void TermialRecordPlay() { b_startPlay.store(0); }
void TermialRecordAndPlay()
{
    TermialRecord();
    TermialRecordPlay();
}
void CtrlPlayOneFrameMode(int v) { b_PlayOneFrameMode.store(v); }
int CheckIsPlayOneFrameMode() { return b_PlayOneFrameMode.load() != 0 ? 1 : 0; }
int CheckRecordOrPlayIsRunning() { return (Rec_CheckIsRecording() || Rec_CheckIsPlaying()) ? 1 : 0; }
void SetPreMenuID(int id) { preMenuID = id; }
int GetPreMenuID() { return preMenuID; }
void SetBwLimitVal(int ch, int v)
{
    if (ch == 0 || ch == 1) m_iBwLimit[static_cast<std::size_t>(ch)] = v;
}
int GetBwLimitVal(int ch) { return (ch == 0 || ch == 1) ? m_iBwLimit[static_cast<std::size_t>(ch)] : 0; }
void StoreHoldTimeEnterSwapTrig(const int64_t* holdTime)
{
    if (holdTime != nullptr) m_iHoldTime = *holdTime;
}
void RestoreHoldTimeExitSwapTrig(int64_t* holdTime)
{
    if (holdTime != nullptr) *holdTime = m_iHoldTime;
}
void StorePersistEnterSwapTrig(const int* persist)
{
    if (persist != nullptr) m_iPersistSwap = *persist;
}
void RestorePersistExitSwapTrig(int* persist)
{
    if (persist != nullptr) *persist = m_iPersistSwap;
}
void StoreChDispStatEnterSwapTrig(const int* ch1, const int* ch2, const int* math)
{
    if (ch1 != nullptr) m_iChDispStat[0] = *ch1;
    if (ch2 != nullptr) m_iChDispStat[1] = *ch2;
    if (math != nullptr) m_iChDispStat[2] = *math;
}
void RestoreChDispStatExitSwapTrig(int* ch1, int* ch2, int* math)
{
    if (ch1 != nullptr) *ch1 = m_iChDispStat[0];
    if (ch2 != nullptr) *ch2 = m_iChDispStat[1];
    if (math != nullptr) *math = m_iChDispStat[2];
}
void SetSwapTrigFlag() { m_iSwapTrigFlg = 1; }
void ClrSwapTrigFlag() { m_iSwapTrigFlg = 0; }
int GetSwapTrigFlag() { return m_iSwapTrigFlg; }
void SavHelpMenuId(const int* menuId)
{
    if (menuId != nullptr) m_iHelpEnterMenuId = *menuId;
}
int RetHelpMenuId() { return m_iHelpEnterMenuId; }
void HighClassFirstEnter() { m_1sthighclass = 1; }
void HighClassClrFlag() { m_1sthighclass = 0; }
int HighClassCkFlag() { return m_1sthighclass; }
void SetCancelAllMark() { m_iCancelAllMarkSure = 1; }
void ClrCancelAllMark() { m_iCancelAllMarkSure = 0; }
int CheckCancelAllMark() { return m_iCancelAllMarkSure; }
int Check_CHMeasureEnable(int ch)
{
    for (const MeasureItemSetup& m : dso().measureItem)
        if (m.src.value == ch) return 1;
    return 0;
}

// ---- MENU ON/OFF ---------------------------------------------------------------------------

void DoKeyCtrlMenuDisp()
{
    if (Dso_CheckPassFailEnable()) return;
    if (Dso_CheckIsDoubleWin()) {
        show_msg(MSG_DUAL_WIN_MENU);
        return;
    }
    CtrlMenuDisp();
}

void ShowCurrMenuList() { e_show.menu.entry[static_cast<std::size_t>(menu_id())].build(); }

int Key_GetSavedMultKnobParam() { return m_MultKeyParam; }

void CtrlMenuDisp()
{
    DsoSetup& d = dso();
    data().WheelForwardToData(&d.dispMenu);
    TryPauseSysAcq();
    InitLcdAreaParam();
    if (Dso_CheckIsMenuOn()) {
        ShowCurrMenuList();
        data().SetValueToData(&d.multKnobFunc, m_MultKeyParam);
    } else {
        MenuDisp_MenuBar();
        m_MultKeyParam = d.multKnobFunc.value;
        if (d.multKnobFunc.value != MULT_KNOB_SWAP_CH2_LEVEL) data().SetValueToData(&d.multKnobFunc, MULT_KNOB_NONE);
    }
    d.winBarChange = 1;
    e_show.status.showMenuDispCtrl();
    InitRefWaveDisp();
    TryContinueSysAcq();
    WDisp_SetDispChgFlag();
    restart_frames();
}

void SetMenuOn()
{
    data().SetValueToData(&dso().dispMenu, 1);
    dso().winBarChange = 1;
    if (g_threadSeams.showStatWinBarPro != nullptr) g_threadSeams.showStatWinBarPro();
}

void DoMenuOnProcess()
{
    SetMenuOn();
    TryPauseSysAcq();
    InitLcdAreaParam();
    USleep(1000);
    TryContinueSysAcq();
}

// ---- text-window modes ---------------------------------------------------------------------

void EnterHelpSys() { data().SetValueToData(&dso().busyReason, BUSY_HELP); }
void EnterSetupFileList() { data().SetValueToData(&dso().busyReason, BUSY_SETUP_LIST); }
void EnterHighClass() { data().SetValueToData(&dso().busyReason, BUSY_HIGH_CLASS); }
void ExitHelpSys()
{
    dso().textWinOn = 0;
    ContinueSysAcq();
    WDisp_SetDispChgFlag();
    USleep(10000);
}

// ---- LEDs and beep -------------------------------------------------------------------------

void Ctrl_KeyboardLED(int index, int on)
{
    if (index < 0 || index >= static_cast<int>(m_iKeyBoardLed.size())) return;
    const int bit = m_iKeyBoardLed[static_cast<std::size_t>(index)];
    int byte = m_ledByte.load();
    while (!m_ledByte.compare_exchange_weak(byte, on ? (byte | bit) : (byte & ~bit))) {
    }
    SetIoLed(m_ledByte.load() & 0xFF);
    USleep(10);
}

int Key_GetLedByte() { return m_ledByte.load(); }

void CtrlChLed()
{
    if (CheckIsModeXY()) {
        Ctrl_KeyboardLED(LED_CH1, 1);
        Ctrl_KeyboardLED(LED_CH2, 1);
        Ctrl_KeyboardLED(LED_MATH, 0);
        return;
    }
    Ctrl_KeyboardLED(LED_CH1, CheckChWaveShow(0));
    Ctrl_KeyboardLED(LED_CH2, CheckChWaveShow(1));
    Ctrl_KeyboardLED(LED_MATH, CheckChWaveShow(2));
}

void CtrlStopRunLed()
{
    const bool stopped = CheckSysStateIsStop() != 0;
    Ctrl_KeyboardLED(LED_STOP, stopped ? 1 : 0);
    Ctrl_KeyboardLED(LED_RUN, stopped ? 0 : 1);
}

void CtrlV0Led() { Ctrl_KeyboardLED(LED_MULTI, Dso_CheckIsSwapTrig() || dso().multKnobFunc.value != 0); }

void SyncKeyLedOnOff()
{
    USleep(200);
    CtrlChLed();
    CtrlStopRunLed();
    CtrlV0Led();
}

void CtrlBuzzer()
{
    if (dso().buzzer.value == 1) get_dev_event_address()->write_buzzer(1);
}

// ---- run/stop ------------------------------------------------------------------------------

// Runs inside the dispatcher's pause with the display mutex held.
void DoKeyRun_stop()
{
    if (CheckSysStateIsStop()) {
        restart_frames();
        get_fpga_event_address()->Fpga_ClrFifo();
        RunSys();
        UpdateSysRunParam();
    } else {
        StopSys();
        if (g_threadSeams.forceSyncMeasureDispInStopMode != nullptr) g_threadSeams.forceSyncMeasureDispInStopMode();
        restart_frames();
    }
    if (CheckSingleAcq()) ExitSingleAcq();
}

// ---- trace keys ----------------------------------------------------------------------------

void DoKeyCh1() { DoKeyCh(0); }
void DoKeyCh2() { DoKeyCh(1); }
void DoKeyMath() { DoKeyCh(2); }

void DoKeyCh(int trace)
{
    if (trace < 0 || trace > 2) return;
    if (CheckIsModeXY()) return;
    DsoSetup& d = dso();
    if (CheckRecordOrPlayIsRunning() || (trace == 2 && Dso_CheckPassFailEnable())) {
        show_msg(MSG_RECORD_REFUSED);
        return;
    }
    PauseSysAcq();
    int target = trace == 0 ? MENU_ID_CH1 : trace == 1 ? MENU_ID_CH2 : MENU_ID_MATH_PAGE2;
    constexpr int MATH_MODE_FFT = 6;
    if (trace == 2 && d.mathMode.value == MATH_MODE_FFT) target = MENU_ID_MATH;
    DataItem& disp = d.ch[trace].disp;
    if (Dso_CheckIsSwapTrig() || menu_id() != target)
        data().SetValueToData(&disp, 1);
    else
        data().WheelForwardToData(&disp);
    d.menuId.value = target;  // the page id is a plain value of the record
    if (trace < 2) {
        if (disp.value == 0) {
            e_show.msg.createMsgShowArea(0, 0);
            (trace == 0 ? e_show.arrow.ch1Close : e_show.arrow.ch2Close)();
            (trace == 0 ? e_show.measure.ch1Close : e_show.measure.ch2Close)();
        } else {
            if (CheckIsModeFFT()) {
                ExitFFTMode();
            } else {
                // The channel's information cell and arrow come back with it.
                SyncChDispInYT(trace);
                e_show.measure.showTrigInfo();
            }
        }
    } else {
        if (disp.value != 0) {
            if (d.acqStoreDepth.value > 0 && d.mathMode.value == MATH_MODE_FFT) data().SetValueToData(&d.mathMode, 0);
            if (d.mathMode.value == MATH_MODE_FFT) {
                EnterFFTMode(1);
                ResetPersist();
            } else {
                e_show.arrow.mathShow();
            }
        } else {
            e_show.arrow.mathClose();
        }
    }
    if (!CheckChWaveShow(Dso_CheckedIndex(d.filterCh.value, 2, 0))) data().SetValueToData(&d.filterType, 0);
    UpdateSysRunParam();
    CtrlChLed();
    ShowCurrMenuList();
    e_show.measure.showTrigInfo();
    restart_acquisition();
    WDisp_SetDispChgFlag();
}

void TurnOnChInStopMode(int ch)
{
    if (ch < 0 || ch > 2 || CheckIsModeXY()) return;
    data().SetValueToData(&dso().ch[ch].disp, 1);
    if (ch < 2) SyncChDispInYT(ch);
    e_show.measure.showTrigInfo();
}

void TurnOffChInStopMode(int ch)
{
    if (ch < 0 || ch > 2 || CheckIsModeXY()) return;
    data().SetValueToData(&dso().ch[ch].disp, 0);
    e_show.msg.createMsgShowArea(0, 0);
    if (ch < 2) {
        (ch == 0 ? e_show.arrow.ch1Close : e_show.arrow.ch2Close)();
        (ch == 0 ? e_show.measure.ch1Close : e_show.measure.ch2Close)();
        SyncChDispInYT(ch);
    }
    e_show.measure.showTrigInfo();
}

void CtrlChDisSyn()
{
    UpdateSysRunParam();
    restart_frames();
    dso().winBarChange = 1;
    e_show.measure.showTrigInfo();
    WDisp_SetDispChgFlag();
}

void CtrlChOpen(int ch)
{
    if ((ch != 0 && ch != 1) || CheckChWaveShow(ch)) return;
    TurnOnChInStopMode(ch);
    CtrlChDisSyn();
}

void CtrlChClose(int ch)
{
    if ((ch != 0 && ch != 1) || !CheckChWaveShow(ch)) return;
    TurnOffChInStopMode(ch);
    CtrlChDisSyn();
}

void CtrlOneChOpen(int ch)
{
    if (ch == 0 || ch == 1) {
        const int other = 1 - ch;
        if (!CheckChWaveShow(ch)) TurnOnChInStopMode(ch);
        if (CheckChWaveShow(other)) TurnOffChInStopMode(other);
    }
    CtrlChDisSyn();
}

// ---- vertical knobs ------------------------------------------------------------------------

void ChangeI32Dat(DataItem* item, int direction, int count, int value)
{
    if (item == nullptr) return;
    if (direction == 0) {
        for (int i = 0; i <= count; ++i) data().LimitForwardToData(item);
    } else if (direction == 1) {
        for (int i = 0; i <= count; ++i) data().LimitBackwardToData(item);
    } else if (direction == 2) {
        data().SetValueToData(item, value);
    }
}

void GetFineDivCtrlRatio(int ch, float& f)
{
    f = 1.0f;
    if (ch != 0 && ch != 1) return;
    const ChannelSetup& c = dso().ch[ch];
    const int vb = Dso_CheckedVoltBaseId(c.vb.value);
    // The lowest range has no entry below it: it is always a coarse value.
    if (vb == 0) return;
    if (c.cntFine.value == fine_steps_below(vb)) return;
    const int64_t v = effective_uv(vb, c.cntFine.value);
    if (v > 0) f = static_cast<float>(volt_base[vb]) / static_cast<float>(v);
}

namespace {

void change_channel_position(int ch, int direction)
{
    DsoSetup& d = dso();
    ChannelSetup& c = d.ch[ch];
    PauseSysAcq();
    const int a = GetAccel();
    const int count = a == 10 ? 7 : a;
    ChangeI32Dat(&c.pos, direction, count, 0);
    Limites_UploadVoltPos(c.pos.value, ch);
    Limites_DownloadVoltPos(&c.pos, c.vb.value, c.cntFine.value, ch);
    write_offset_dac(ch);
    if (CheckIsModeXY())
        e_show.arrow.closeAll();
    else
        (ch == 0 ? e_show.arrow.ch1Show : e_show.arrow.ch2Show)();
    get_fpga_event_address()->SetFpgaTrigVerticDac(Calc_TrigVoltDACOut());
    show_msg(ch == 0 ? MSG_POS_CH1 : MSG_POS_CH2);
    reset_persist();
    restart_acquisition();
}

}  // namespace

void DoKeyChVertciVoltTurn(int ch, int direction)
{
    if (ch != 0 && ch != 1) return;
    if (CheckRecordOrPlayIsRunning() && !CheckIsPlayOneFrameMode()) {
        show_msg(MSG_RECORD_REFUSED);
        return;
    }
    if (CheckIsModeXY()) {
        change_channel_position(ch, direction);
    } else if (!CheckIsModeFFT() || (Dso_CheckIsDoubleWinFFTMode() && Dso_CheckIsSelMajorWindow())) {
        if (!CheckChWaveShow(ch)) return;
        change_channel_position(ch, direction);
    } else {
        // Only the knob of the FFT source moves the spectrum.
        if (dso().mathFftSrc.value != ch) return;
        ChangeI32Dat(&dso().mathFftPos, direction, GetAccel(), 0);
        e_show.arrow.mathShow();
        show_msg(MSG_POS_MATH);
    }
    WDisp_SetDispChgFlag();
    redraw_item(MENU_ID_CURSOR, 2);
}

void DoKeyCh1VerticVoltTurnRight() { DoKeyChVertciVoltTurn(0, 0); }
void DoKeyCh1VerticVoltTurnLeft() { DoKeyChVertciVoltTurn(0, 1); }
void DoKeyCh2VerticVoltTurnRight() { DoKeyChVertciVoltTurn(1, 0); }
void DoKeyCh2VerticVoltTurnLeft() { DoKeyChVertciVoltTurn(1, 1); }
void DoKeyPushknob_ch1_vertic_volt() { DoKeyChVertciVoltTurn(0, 2); }
void DoKeyPushknob_ch2_vertic_volt() { DoKeyChVertciVoltTurn(1, 2); }

void BwLimitWhenVbChange(int ch)
{
    if (ch != 0 && ch != 1) return;
    ChannelSetup& c = dso().ch[ch];
    if (effective_uv(c.vb.value, c.cntFine.value) == volt_base[Dso_CheckedVoltBaseId(c.vb.min)] || CheckIsModeXY()) {
        SetBwLimitVal(ch, c.bwLimit.value);
        data().SetValueToData(&c.bwLimit, 1);
    } else {
        data().SetValueToData(&c.bwLimit, GetBwLimitVal(ch));
    }
    if (menu_id() == (ch == 0 ? MENU_ID_CH1 : MENU_ID_CH2) && Dso_CheckIsMenuOn()) ShowCurrMenuList();
    Sync_ChBandWidthLimit(ch);
    if (CheckChWaveShow(ch)) show_ch_field(ch);
}

void DoCoastCountVoltBase(int ch, int direction)
{
    if (ch != 0 && ch != 1) return;
    ChannelSetup& c = dso().ch[ch];
    if (direction == 0) {
        if (effective_uv(c.vb.value, c.cntFine.value) > volt_base[Dso_CheckedVoltBaseId(c.vb.min)]) {
            data().LimitBackwardToData(&c.vb);
            data().SetValueToData(&c.cntFine, 0);
        }
    } else if (direction == 1) {
        if (m_iGotoCoastAdjustFlag != 0 && c.cntFine.value > 0 && c.cntFine.value < fine_steps_below(c.vb.value))
            data().SetValueToData(&c.vb, c.vb.value - 1);
        m_iGotoCoastAdjustFlag = 0;
        data().LimitForwardToData(&c.vb);
        data().SetValueToData(&c.cntFine, 0);
    }
}

void DoFineCountVoltBase(int ch, int direction)
{
    if (ch != 0 && ch != 1) return;
    ChannelSetup& c = dso().ch[ch];
    if (m_iGotoFineAdjustFlag != 0) {
        const int vb = Dso_CheckedVoltBaseId(c.vb.value);
        if (c.cntFine.value == iFineCountStep[static_cast<std::size_t>(vb)]) data().SetValueToData(&c.vb, vb + 1);
    }
    m_iGotoFineAdjustFlag = 0;
    if (direction == 0) {
        if (effective_uv(c.vb.value, c.cntFine.value) <= volt_base[Dso_CheckedVoltBaseId(c.vb.min)]) return;
        data().LimitForwardToData(&c.cntFine);
        if (c.cntFine.value >= fine_steps_below(c.vb.value)) {
            if (c.vb.value <= c.vb.min + 1) {
                data().SetValueToData(&c.vb, c.vb.min);
                data().SetValueToData(&c.cntFine, 0);
                return;
            }
            data().LimitBackwardToData(&c.vb);
            data().SetValueToData(&c.cntFine, 0);
        }
    } else if (direction == 1) {
        if (c.cntFine.value <= 0) {
            if (c.vb.value >= c.vb.max) return;
            data().LimitForwardToData(&c.vb);
            data().SetValueToData(&c.cntFine, fine_steps_below(c.vb.value));
        }
        data().LimitBackwardToData(&c.cntFine);
    } else {
        return;
    }
    BwLimitWhenVbChange(ch);
}

void DoKeyToModifyChannelVoltBase(int ch, int direction)
{
    if (ch != 0 && ch != 1) return;
    DsoSetup& d = dso();
    if ((CheckIsModeYT() && !CheckChWaveShow(ch)) || (CheckIsModeFFT() && d.mathFftSrc.value != ch)) return;
    if (CheckRecordOrPlayIsRunning() && !CheckIsPlayOneFrameMode()) {
        show_msg(MSG_RECORD_REFUSED);
        return;
    }
    const bool channelScale = !CheckIsModeFFT() || Dso_CheckDoubleWinSelMajorWin();
    if (!channelScale) {
        PauseSysAcq();
        DoFFTDbCountBase(ch, direction);
        show_ch_field(ch);
        e_show.measure.showTrigInfo();
        reset_persist();
        restart_acquisition();
        return;
    }
    ChannelSetup& c = d.ch[ch];
    const int vbBefore = c.vb.value;
    const int fineBefore = c.cntFine.value;
    PauseSysAcq();
    if (Dso_CheckIsDbFine(ch))
        DoFineCountVoltBase(ch, direction);
    else
        DoCoastCountVoltBase(ch, direction);
    if (c.vb.value != vbBefore || c.cntFine.value != fineBefore) {
        Limites_DownloadVoltPos(&c.pos, c.vb.value, c.cntFine.value, ch);
        Kernel_ApplyChVoltBase(ch);
        get_fpga_event_address()->SetFpgaEdgeSensiDac(CalculateTrigSensorDacOut());
    }
    show_ch_field(ch);
    e_show.measure.showTrigInfo();
    if (!CheckIsModeFFT()) show_msg(ch == 0 ? MSG_POS_CH1 : MSG_POS_CH2);
    redraw_item(MENU_ID_CURSOR, 2);
    reset_persist();
    restart_acquisition();
}

void DoFFTDbCountBase(int ch, int direction)
{
    if (ch != 0 && ch != 1) return;
    DsoSetup& d = dso();
    const bool db = Dso_CheckFFTBaseIsDb() != 0;
    DataItem& item = db ? d.mathFftDb : d.mathFftVrms;
    int& remembered = (db ? m_iDbBaseFft : m_iVoltBaseFft)[static_cast<std::size_t>(ch)];
    data().SetValueToData(&item, remembered);
    if (direction == 0)
        data().LimitBackwardToData(&item);
    else if (direction == 1)
        data().LimitForwardToData(&item);
    remembered = item.value;
}

void DoKeyCh1_volt_base_turn_right() { DoKeyToModifyChannelVoltBase(0, 0); }
void DoKeyCh1_volt_base_turn_left() { DoKeyToModifyChannelVoltBase(0, 1); }
void DoKeyCh2_volt_base_turn_right() { DoKeyToModifyChannelVoltBase(1, 0); }
void DoKeyCh2_volt_base_turn_left() { DoKeyToModifyChannelVoltBase(1, 1); }

// ---- channel pages -------------------------------------------------------------------------

void DoKeyOption1InMenuCh(int ch)
{
    if (ch != 0 && ch != 1) return;
    PauseSysAcq();
    DataItem& coup = dso().ch[ch].coup;
    data().WheelForwardToData(&coup);
    redraw_item(ch == 0 ? MENU_ID_CH1 : MENU_ID_CH2, 0);
    show_ch_field(ch);
    IoEvent& io = *get_io_event_address();
    switch (coup.value) {
    case 1: (ch == 0 ? io.SetIoCh1CoupleToAc : io.SetIoCh2CoupleToAc)(); break;
    case 2: (ch == 0 ? io.SetIoCh1CoupleToGnd : io.SetIoCh2CoupleToGnd)(); break;
    default: (ch == 0 ? io.SetIoCh1CoupleToDc : io.SetIoCh2CoupleToDc)(); break;
    }
    restart_acquisition();
}

void Do20MBwLimitChange(int ch)
{
    if (ch != 0 && ch != 1) return;
    PauseSysAcq();
    DataItem& bw = dso().ch[ch].bwLimit;
    data().WheelForwardToData(&bw);
    redraw_item(ch == 0 ? MENU_ID_CH1 : MENU_ID_CH2, 1);
    Sync_ChBandWidthLimit(ch);
    if (CheckChWaveShow(ch)) show_ch_field(ch);
    SetBwLimitVal(ch, bw.value);
    restart_acquisition();
}

void DoChangeFineCoastVoltAdjust(int ch)
{
    if (ch != 0 && ch != 1) return;
    DataItem& fine = dso().ch[ch].fine;
    data().WheelForwardToData(&fine);
    redraw_item(ch == 0 ? MENU_ID_CH1 : MENU_ID_CH2, 2);
    m_iGotoFineAdjustFlag = fine.value == 1 ? 1 : 0;
    m_iGotoCoastAdjustFlag = fine.value == 1 ? 0 : 1;
}

void ChangeProbeFactor(int ch)
{
    if (ch != 0 && ch != 1) return;
    data().WheelForwardToData(&dso().ch[ch].probe);
    redraw_item(ch == 0 ? MENU_ID_CH1 : MENU_ID_CH2, 3);
    show_ch_field(ch);
    if (!CheckIsModeXY()) {
        e_show.measure.showTrigInfo();
        show_msg(ch == 0 ? MSG_POS_CH1 : MSG_POS_CH2);
    }
}

void ChangeChReversedPhase(int ch)
{
    if (ch != 0 && ch != 1) return;
    PauseSysAcq();
    ChannelSetup& c = dso().ch[ch];
    data().WheelForwardToData(&c.rphase);
    redraw_item(ch == 0 ? MENU_ID_CH1 : MENU_ID_CH2, 4);
    if (c.disp.value == 1) show_ch_field(ch);
    write_offset_dac(ch);
    get_fpga_event_address()->SetFpgaTrigVerticDac(Calc_TrigVoltDACOut());
    e_show.measure.showTrigInfo();
    reset_persist();
    restart_acquisition();
}

int Key_GetGotoFineAdjustFlag() { return m_iGotoFineAdjustFlag; }
int Key_GetGotoCoastAdjustFlag() { return m_iGotoCoastAdjustFlag; }

// ---- panel buttons -------------------------------------------------------------------------

namespace {

constexpr int MSG_MEASURE_VIEW_OPTION = 47;
constexpr int MSG_MEASURE_SET = 48;
constexpr int RUN_STATE_READY_ICON = 6;

// Stores the page and builds it.
void show_page(int page)
{
    if (page < 0 || page >= MENU_SHOW_ENTRIES) return;
    dso().menuId.value = page;
    e_show.menu.entry[static_cast<std::size_t>(page)].build();
}

void pause_mode_redraw()
{
    if (g_threadSeams.doPauseModeWaveDisp != nullptr) g_threadSeams.doPauseModeWaveDisp();
}

// The slot the measure pages work on, checked: the word comes from a stored setup.
MeasureItemSetup& selected_measure_slot()
{
    DsoSetup& d = dso();
    return d.measureItem[static_cast<std::size_t>(Dso_CheckedIndex(d.measureCurOption.value, 8, 0))];
}

// The one channel of CH1 and CH2 on show, or -1 when none or both are.
int single_shown_channel()
{
    const int ch1 = CheckChWaveShow(0) != 0, ch2 = CheckChWaveShow(1) != 0;
    if (ch1 + ch2 != 1) return -1;
    return ch1 ? 0 : 1;
}

void all_measure_sources(int ch)
{
    for (MeasureItemSetup& m : dso().measureItem) data().SetValueToData(&m.src, ch);
}

}  // namespace

void SetSingleAcqFlag() { m_bSingleAcq.store(1); }
void ClrSingleAcqFlag() { m_bSingleAcq.store(0); }
int CheckSingleAcq() { return m_bSingleAcq.load(); }

void DoKeyAcq() { show_page(MENU_ID_ACQ); }

void DoKeyDisplay()
{
    if (!Dso_CheckIsSwapTrig()) CtrlAdjustLcdContrastParam();
    show_page(MENU_ID_DISPLAY);
}

void DoKeyHoriz() { show_page(MENU_ID_HORIZ); }

void DoKeyUtility()
{
    dso().utilityPendingAction = 0;
    const int page = menu_id();
    show_page(page == MENU_ID_UTILITY ? MENU_ID_UTILITY_PAGE2
              : page == MENU_ID_UTILITY_PAGE2 ? MENU_ID_UTILITY_PAGE3
                                              : MENU_ID_UTILITY);
}

void DoKeyMeasure()
{
    dso().menuId.value = MENU_ID_MEASURE_VIEW;
    CtrlAdjustMeasureParam();
    if (const int ch = single_shown_channel(); ch >= 0) all_measure_sources(ch);
    e_show.menu.entry[MENU_ID_MEASURE_VIEW].build();
}

void DoKeyCursor()
{
    dso().menuId.value = MENU_ID_CURSOR;
    CtrlAdjustCursorParam();
    e_show.menu.entry[MENU_ID_CURSOR].build();
    CtrlCursorParam();
}

void DoKeyForce_trig() { get_fpga_event_address()->SetFpgaTrigTpyeToForce(); }

void DoKeySingle_trig()
{
    TryPauseSysAcq();
    const int widest = Filter_GetMaxCornerFreq();
    Filter_SetCornerFreq(0, widest);
    Filter_SetCornerFreq(1, widest);
    if (CheckTrigModeIsAuto()) CancelFpgaAutoTrig();
    CancelYTScanDispMode();
    pause_mode_redraw();
    LockMultRamMutex();  // the stacks are the frame-stack mutex's
    ClrAutoAcqDispMult();
    UnlockMultRamMutex();
    get_fpga_event_address()->Fpga_ClrFifo();
    TryContinueSysAcq();
    SetAndDispSysStateDynamicIcon(RUN_STATE_READY_ICON);
    SetSingleAcqFlag();
    RunSys();
    ContinueSysAcq();
}

void ExitSingleAcq()
{
    if (CheckTrigModeIsAuto()) EnableFpgaAutoTrig();
    if (CheckScanAcqCondition()) EnterYTScanMode();
    ClrSingleAcqFlag();
    ContinueSysAcq();
}

void DoKeySet_trig_50p()
{
    if (CheckExtremeQIsEmpty()) return;
    ExtremePair extremes{};
    PopFromExtremeQueue(&extremes);
    InitExtremeQueue();
    DsoSetup& d = dso();
    // The sum halved toward minus infinity.
    const int middle = static_cast<int>((static_cast<int64_t>(extremes.max) + extremes.min) >> 1);
    data().SetValueToData(&d.waveArea.trigLevelPos, middle);
    const int level = CalculateTrigVolt();
    d.trig.level.value = level;
    d.trig.level.copy = level;
    FpgaEvent* f = get_fpga_event_address();
    f->SetFpgaTrigVerticDac(Calc_TrigVoltDACOut());
    f->SetFpgaVideoTrigDac(Calc_VideoTrigVoltDACOut());
    e_show.measure.showTrigInfo();
    pause_mode_redraw();
}

// ---- measure pages -------------------------------------------------------------------------

void DoKeyOptionsInMenuMeasureView() { show_msg(MSG_MEASURE_VIEW_OPTION); }

void DoKeyModeInMenuMeasureView()
{
    Ctrl_MutlKnobParm(MULT_KNOB_MEASURE_SET);
    show_page(MENU_ID_MEASURE_SET);
    USleep(500);
    show_msg(MSG_MEASURE_SET);
}

void DoKeyOption6InMenuMeasureView() { DoKeyModeInMenuMeasureView(); }

void DoKeyOption1InMenuMeasureSet()
{
    MeasureItemSetup& slot = selected_measure_slot();
    data().WheelForwardToData(&slot.src);
    const int src = slot.src.value;
    if ((src == 0 || src == 1) && CheckChWaveShow(src) && single_shown_channel() == src) all_measure_sources(src);
    show_page(MENU_ID_MEASURE_SET);
    redraw_item(MENU_ID_MEASURE_SET, 0);
    Ctrl_MutlKnobParm(MULT_KNOB_MEASURE_SET);
}

void SelMeasureType(int direction)
{
    DataItem& kind = selected_measure_slot().item;
    if (direction == 1)
        data().WheelBackwardToData(&kind);
    else
        data().WheelForwardToData(&kind);
    redraw_item(MENU_ID_MEASURE_SET, 1);
    Ctrl_MutlKnobParm(MULT_KNOB_MEASURE_SET);
}

void DoKeyOption2InMenuMeasureSet() { SelMeasureType(1); }
void DoKeyOption3InMenuMeasureSet() { SelMeasureType(1); }
void DoKeyOption4InMenuMeasureSet() { SelMeasureType(0); }
void DoKeyOption5InMenuMeasureSet() { SelMeasureType(0); }
void DoKeyOption6InMenuMeasureSet() { DoKeyMeasure(); }
