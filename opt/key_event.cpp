/*
 * Builds the panel's handler table and keeps the small state that key handlers share.
 * link_key_event clears the table and lets the panel areas fill it; init_key_event then empties
 * the key ring and caches the bandwidth limits, and get_key_event_address serves the table from
 * p_key. The ring has its own lock, separate from the key mutex that LockKeyOnMutex takes. Record,
 * playback and LED state is atomic, while the menu, hold-time, persistence and trace values are
 * plain variables whose accessors take no lock here.
 */
#include "opt/key_event.h"
#include "opt/key_proc_menu.h"
#include "opt/key_acq_menu.h"
#include "opt/key_autoset_menu.h"
#include "opt/key_bode_menu.h"

#include <atomic>
#include <mutex>

#include "init/dso.h"
#include "opt/io_event.h"
#include "opt/key_channel_menu.h"
#include "opt/key_cursor_menu.h"
#include "opt/key_disp_mode.h"
#include "opt/key_display_menu.h"
#include "opt/key_horiz_knob.h"
#include "opt/key_horiz_menu.h"
#include "opt/key_launch.h"
#include "opt/key_led.h"
#include "opt/key_math_menu.h"
#include "opt/key_measure_menu.h"
#include "opt/key_menu_onoff.h"
#include "opt/key_mult_knob.h"
#include "opt/key_panel_buttons.h"
#include "opt/key_pass_fail_menu.h"
#include "opt/key_save_recall_menu.h"
#include "opt/key_save_wave_menu.h"
#include "opt/key_trace.h"
#include "opt/key_utility.h"
#include "opt/key_vertical_knob.h"
#include "opt/key_wave_record_menu.h"
#include "opt/key_video_menu.h"
#include "opt/pthread_event.h"
#include "opt/key_trig.h"

KeyEvent push_key;
KeyEvent* p_key = nullptr;

namespace {

// Error-checking: an unlock by a thread that does not hold it fails.
pthread_mutex_t m_keyOnMutex = PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP;

// The key ring; written by the key thread, read by tests through a copy.
std::mutex m_queueLock;
// All zero means freeCount 0, which the ring functions read as full rather than empty.
// InitKeyIDQueue therefore has to run, through init_key_event, before the first push, pop or
// check.
KeyIDQueue m_keyIDQueue{};
// Holds the ring while CheckKeyIDQueue pops from the live one; used only under m_queueLock.
KeyIDQueue m_keyIDQueueBk{};

// Written from the key thread and, for the run/stop LEDs, the acquisition
// thread: the whole byte goes out each time, so the last writer wins.
std::atomic<int> m_ledByte{0};
// Indexed by the LED_ constants, one bit each: LED_CH2 is 1 and so drives 0x40. Reordering either
// side lights the wrong lamp.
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



}  // namespace

// ---- table ------------------------------------------------------------------------------

void Key_SetSlot(KeyEvent* table, int slot, void (*handler)())
{
    DSO_CHECK(table != nullptr);
    DSO_CHECK(slot >= 0 && slot < KEY_EVENT_SLOTS);
    table->handler[static_cast<std::size_t>(slot)] = handler;
}

// Option buttons 1 to 6 are keys 2 to 7, hence the plus one. Button 6 on page 63 gives 65 * 7 - 64
// + 63 = slot 454. A page outside 0..64 yields slot -1, which the check in Key_SetSlot stops.
void Key_SetOption(KeyEvent* table, int menuId, int button, void (*handler)())
{
    DSO_CHECK(button >= 1 && button <= 6);
    Key_SetSlot(table, Key_ScopeSlot(button + 1, menuId), handler);
}

// The table is emptied before the areas run, so a handler stored earlier is lost. Where two areas
// set the same slot, the later call wins, so the order of the calls counts.
int link_key_event(KeyEvent* table)
{
    DSO_CHECK(table != nullptr);
    p_key = table;
    *table = KeyEvent{};
    // Panel buttons, knob pushes and turns, then the option handlers, then
    // MENU ON/OFF; each panel area fills its own slots.
    link_key_panel_buttons(table);
    link_key_trace(table);
    link_key_vertical_knob(table);
    link_key_channel_menu(table);
    link_key_measure_menu(table);
    link_key_save_recall_menu(table);
    link_key_save_wave_menu(table);
    link_key_horiz_knob(table);
    link_key_horiz_menu(table);
    link_key_display_menu(table);
    link_key_trig(table);
    link_key_cursor_menu(table);
    link_key_utility(table);
    link_key_pass_fail_menu(table);
    link_key_wave_record_menu(table);
    link_key_proc_menu(table);
    link_key_acq_menu(table);
    link_key_autoset_menu(table);
    link_key_bode_menu(table);
    link_key_math_menu(table);
    link_key_video_menu(table);
    link_key_menu_onoff(table);
    link_key_mult_knob(table);
    link_key_launch(table);
    return 0;
}

KeyEvent* get_key_event_address()
{
    DSO_CHECK(p_key != nullptr);
    return p_key;
}

// A null table keeps the one already linked. The bandwidth cache is a snapshot of the setup: later
// changes reach it only through SetBwLimitVal.
int init_key_event(KeyEvent* table)
{
    if (table != nullptr) p_key = table;
    ClrSingleAcqFlag();
    InitKeyIDQueue();
    KeyDisp_Init();
    m_iBwLimit = {dso().ch[0].bwLimit.value, dso().ch[1].bwLimit.value};
    return 0;
}

// Locking twice from one thread returns an error instead of hanging, so callers need the result to
// know whether they own the mutex.
int LockKeyOnMutex() { return pthread_mutex_lock(&m_keyOnMutex); }
int UnlockKeyOnMutex() { return pthread_mutex_unlock(&m_keyOnMutex); }
pthread_mutex_t* Key_OnMutex() { return &m_keyOnMutex; }

// ---- key ring -----------------------------------------------------------------------------

namespace {

// The caller holds m_queueLock. An empty ring and a stored id of 0 both return 0; only freeCount
// tells them apart.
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

// A full ring first drops its oldest id, which frees the slot that writeIndex has come round to.
// After pushing 1 to 11 into an empty ring it holds 2 to 11, with 11 in slot 0 and both indexes at
// 1.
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

// Pops from the live ring until an id differs or n have matched, then puts the saved ring back,
// all under one lock so that no other thread sees it drained. With 5, 5, 7 queued, key 5 matches
// for n = 2 but not for n = 3. An n of 0 or less, or more than the ring holds, answers 0.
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

// Unused entries stay 0, so the count is what marks the end of the list.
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
// Only the value 1 counts as running; any other value set through SetStartRecordFlag reads back
// unchanged but is not recording.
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
// A null pointer leaves the previously stored value in place, and the matching restore then writes
// that older value.
void StoreHoldTimeEnterSwapTrig(const int64_t* holdTime)
{
    if (holdTime != nullptr) m_iHoldTime = *holdTime;
}
// The restores write words of the setup record that other threads read
// without the key mutex (the PC link's waveform request reads the shown
// flags): each is stored whole.
void RestoreHoldTimeExitSwapTrig(int64_t* holdTime)
{
    if (holdTime != nullptr) Dso_StoreWord64(holdTime, m_iHoldTime);
}
void StorePersistEnterSwapTrig(const int* persist)
{
    if (persist != nullptr) m_iPersistSwap = *persist;
}
void RestorePersistExitSwapTrig(int* persist)
{
    if (persist != nullptr) Dso_StoreWord(*persist, m_iPersistSwap);
}
void StoreChDispStatEnterSwapTrig(const int* ch1, const int* ch2, const int* math)
{
    if (ch1 != nullptr) m_iChDispStat[0] = *ch1;
    if (ch2 != nullptr) m_iChDispStat[1] = *ch2;
    if (math != nullptr) m_iChDispStat[2] = *math;
}
void RestoreChDispStatExitSwapTrig(int* ch1, int* ch2, int* math)
{
    if (ch1 != nullptr) Dso_StoreWord(*ch1, m_iChDispStat[0]);
    if (ch2 != nullptr) Dso_StoreWord(*ch2, m_iChDispStat[1]);
    if (math != nullptr) Dso_StoreWord(*math, m_iChDispStat[2]);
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
// Reports whether at least one measurement item takes this channel as its source.
int Check_CHMeasureEnable(int ch)
{
    for (const MeasureItemSetup& m : dso().measureItem)
        if (m.src.value == ch) return 1;
    return 0;
}

// ---- LED byte ------------------------------------------------------------------------------

void Ctrl_KeyboardLED(int index, int on)
{
    if (index < 0 || index >= static_cast<int>(m_iKeyBoardLed.size())) return;
    const int bit = m_iKeyBoardLed[static_cast<std::size_t>(index)];
    int byte = m_ledByte.load();
    while (!m_ledByte.compare_exchange_weak(byte, on ? (byte | bit) : (byte & ~bit))) {
    }
    // Read afresh rather than taken from the loop, so a change made by another thread in between
    // goes out too.
    SetIoLed(m_ledByte.load() & 0xFF);
    USleep(10);
}

int Key_GetLedByte() { return m_ledByte.load(); }
