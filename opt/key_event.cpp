#include "opt/key_event.h"

#include <atomic>
#include <mutex>

#include "init/dso.h"
#include "init/dso_pause.h"
#include "opt/data_event.h"
#include "opt/fpga_event.h"
#include "opt/io_event.h"
#include "opt/kernel_run_param.h"
#include "opt/kernel_wiring.h"
#include "opt/pthread_event.h"
#include "opt/thread_seams.h"

KeyEvent push_key;

namespace {

KeyEvent* m_keyTable = nullptr;

// Error-checking: an unlock by a thread that does not hold it fails.
pthread_mutex_t m_keyOnMutex = PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP;

// The key history ring; written by the key thread only, read by tests.
std::mutex m_queueLock;
std::array<int, KEY_ID_QUEUE_LEN> m_keyIdQueue{};
int m_keyIdCount = 0;
int m_keyIdHead = 0;  // index of the oldest entry

// Written from the key thread and, for the run/stop LEDs, the acquisition
// thread: the whole byte goes out each time, so the last writer wins.
std::atomic<int> m_ledByte{0};

// The bit of each LED index.
constexpr std::array<int, 7> m_iKeyBoardLed{0x10, 0x40, 0x20, 0x02, 0x08, 0x04, 0x01};

int lock_key() { return LockKeyOnMutex(); }
int unlock_key() { return UnlockKeyOnMutex(); }
int owner_is_video() { return CheckKeyBoardBelongToVideo(); }

}  // namespace

int link_key_event(KeyEvent* table)
{
    DSO_CHECK(table != nullptr);
    *table = KeyEvent{};
    table->handler[KEY_SLOT_RUN_STOP] = DoKeyRun_stop;
    table->handler[KEY_SLOT_CH1_VOLT_RIGHT] = DoKeyCh1_volt_base_turn_right;
    table->handler[KEY_SLOT_CH1_VOLT_LEFT] = DoKeyCh1_volt_base_turn_left;
    m_keyTable = table;
    return 0;
}

KeyEvent* get_key_event_address()
{
    DSO_CHECK(((void*)0) != m_keyTable);
    return m_keyTable;
}

int init_key_event(KeyEvent* table)
{
    (void)table;
    // The key thread takes this module's mutex around every tick.
    g_threadSeams.lockKeyOnMutex = lock_key;
    g_threadSeams.unlockKeyOnMutex = unlock_key;
    g_threadSeams.keyOnMutex = Key_OnMutex;
    g_threadSeams.checkKeyBoardBelongToVideo = owner_is_video;
    InitKeyIDQueue();
    return 0;
}

int LockKeyOnMutex() { return pthread_mutex_lock(&m_keyOnMutex); }
int UnlockKeyOnMutex() { return pthread_mutex_unlock(&m_keyOnMutex); }
pthread_mutex_t* Key_OnMutex() { return &m_keyOnMutex; }

// ---- masks (every key accepted until the masks are built) -------------------------

namespace {
std::atomic<int (*)(int, int*)> m_markRule{nullptr};
}  // namespace

int Check_KeyMark(int key, int* msgId)
{
    if (msgId != nullptr) *msgId = 0;
    int (*rule)(int, int*) = m_markRule.load();
    return rule != nullptr ? rule(key, msgId) : 1;
}

void Key_SetMarkRule(int (*rule)(int, int*)) { m_markRule.store(rule); }

void Init_KeyMarkOpt() {}
void Adjust_MultiKnobParam(int key) { (void)key; }
int Adjust_MsgParam(int key)
{
    (void)key;
    return 0;
}

// ---- key history ---------------------------------------------------------------------

void PushKeyIDQueue(int key)
{
    std::lock_guard lock(m_queueLock);
    if (m_keyIdCount == KEY_ID_QUEUE_LEN) {
        m_keyIdQueue[static_cast<std::size_t>(m_keyIdHead)] = key;
        m_keyIdHead = (m_keyIdHead + 1) % KEY_ID_QUEUE_LEN;
        return;
    }
    m_keyIdQueue[static_cast<std::size_t>((m_keyIdHead + m_keyIdCount) % KEY_ID_QUEUE_LEN)] = key;
    ++m_keyIdCount;
}

void InitKeyIDQueue()
{
    std::lock_guard lock(m_queueLock);
    m_keyIdQueue.fill(0);
    m_keyIdCount = 0;
    m_keyIdHead = 0;
}

std::array<int, KEY_ID_QUEUE_LEN> Key_GetKeyIDQueue(int* count)
{
    std::lock_guard lock(m_queueLock);
    std::array<int, KEY_ID_QUEUE_LEN> out{};
    for (int i = 0; i < m_keyIdCount; ++i)
        out[static_cast<std::size_t>(i)] = m_keyIdQueue[static_cast<std::size_t>((m_keyIdHead + i) % KEY_ID_QUEUE_LEN)];
    if (count != nullptr) *count = m_keyIdCount;
    return out;
}

// ---- LEDs ------------------------------------------------------------------------------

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

void CtrlStopRunLed()
{
    const bool stopped = CheckSysStateIsStop() != 0;
    Ctrl_KeyboardLED(LED_STOP, stopped ? 1 : 0);
    Ctrl_KeyboardLED(LED_RUN, stopped ? 0 : 1);
}

void SyncKeyLedOnOff()
{
    USleep(200);
    if (CheckIsModeXY()) {
        Ctrl_KeyboardLED(LED_CH1, 1);
        Ctrl_KeyboardLED(LED_CH2, 1);
        Ctrl_KeyboardLED(LED_MATH, 0);
    } else {
        Ctrl_KeyboardLED(LED_CH1, CheckChWaveShow(0));
        Ctrl_KeyboardLED(LED_CH2, CheckChWaveShow(1));
        Ctrl_KeyboardLED(LED_MATH, CheckChWaveShow(2));
    }
    CtrlStopRunLed();
    Ctrl_KeyboardLED(LED_MULTI, Dso_CheckIsSwapTrig() || get_dso_address()->multKnobFunc.value != 0);
}

// ---- handlers --------------------------------------------------------------------------

// Runs inside the dispatcher's pause with the display mutex held.
void DoKeyRun_stop()
{
    if (CheckSysStateIsStop()) {
        g_threadSeams.resetAutoAcqDisp();
        get_fpga_event_address()->Fpga_ClrFifo();
        RunSys();
        UpdateSysRunParam();
    } else {
        StopSys();
        g_threadSeams.forceSyncMeasureDispInStopMode();
        g_threadSeams.resetAutoAcqDisp();
    }
}

namespace {

// One volts/div step of CH1, then the front end and the DACs follow it.
void step_ch1_volt_base(bool down)
{
    DsoSetup* dso = get_dso_address();
    DataEvent* data = get_data_event_address();
    DataItem* vb = &dso->ch[0].vb;
    const int before = vb->value;
    if (down)
        data->LimitBackwardToData(vb);
    else
        data->LimitForwardToData(vb);
    if (vb->value == before) return;
    Kernel_ApplyChVoltBase(0);
}

}  // namespace

void DoKeyCh1_volt_base_turn_right() { step_ch1_volt_base(true); }
void DoKeyCh1_volt_base_turn_left() { step_ch1_volt_base(false); }
