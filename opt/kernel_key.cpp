#include "opt/kernel_key.h"

#include "disp/icon.h"
#include "disp/msg_disp.h"
#include "opt/wave_icon_ctrl.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_pause.h"
#include "opt/device_event.h"
#include "opt/kernel_recall.h"
#include "opt/key_event.h"
#include "opt/key_led.h"
#include "opt/key_mark_opt.h"
#include "opt/key_video_menu.h"
#include "opt/pc_uart.h"
#include "opt/pthread_event.h"
#include "opt/transform_module.h"
#include "opt/video_play.h"
#include "opt/wave_disp_event.h"

namespace {

// Acceleration state: only the key thread touches it.
int s_previousKeyID = 0;
int s_accelEnbleCnt = 0;
int s_accelID = 0;
int s_nullKeyCnt = 0;
int s_bClrAccel = 1;
int m_accelID = 0;

constexpr int kFirstAccelKnob = 38;  // position, trigger-level and multi-purpose knobs
constexpr int kLastAccelKnob = 47;
constexpr int kMinAccel = 10;
constexpr int kNullScansBeforeClear = 20;
constexpr int kScopeSlotBase = 643;
constexpr int kVideoOptionSlotBase = 693;
constexpr int kVideoMenuId = 43;

bool is_accel_knob(int key) { return key >= kFirstAccelKnob && key <= kLastAccelKnob; }

void show_refusal(int msgId)
{
    // Id 0, a refusal without a message, hides the box: the message of an
    // earlier key does not stay up as if it answered this one.
    e_show.msg.createMsgShowArea(msgId, 1);
    PcUart_ContinueComm();
}

// Every scan: the knob acceleration is measured; false for no key or a code
// outside the table, which goes no further.
bool scanned_key(int key)
{
    MeasureAccel(key);
    return key >= 1 && key <= 53;
}

// What every key goes through before its handler: a waveform transfer on the
// link ends, and a key the state refuses shows its message instead.
bool admit_key(int key)
{
    PcUart_StopComm();
    int msgId = MSG_HIDE;
    if (Check_KeyMark(key, &msgId) == 0) {
        show_refusal(msgId);
        return false;
    }
    return true;
}

void call_slot(int slot)
{
    if (slot < 0 || slot >= KEY_EVENT_SLOTS) return;
    get_key_event_address()->handler[static_cast<std::size_t>(slot)]();
}

}  // namespace

int MeasureAccel(int key)
{
    if (key != s_previousKeyID) {
        s_bClrAccel = 1;
    } else if (is_accel_knob(key)) {
        ++s_accelEnbleCnt;
        s_accelID = 2 * s_accelEnbleCnt;
        if (s_accelID < kMinAccel) s_accelID = kMinAccel;
        s_bClrAccel = 0;
    } else if (key == 0) {
        if (s_nullKeyCnt > kNullScansBeforeClear) s_bClrAccel = 1;
        ++s_nullKeyCnt;
    }
    if (s_bClrAccel == 1) {
        s_accelEnbleCnt = 0;
        s_accelID = 0;
        s_nullKeyCnt = 0;
    }
    s_previousKeyID = key;
    m_accelID = s_accelID;
    return s_accelID;
}

int GetAccel() { return m_accelID; }

void Kernel_ResetAccel()
{
    s_previousKeyID = 0;
    s_accelEnbleCnt = 0;
    s_accelID = 0;
    s_nullKeyCnt = 0;
    s_bClrAccel = 1;
    m_accelID = 0;
}

int Kernel_ScopeKeySlot(int key, int menuId)
{
    if (key >= 1 && key <= 7) {
        // The menu id comes from the setup record: a bad one reaches no slot.
        if (menuId < 0 || menuId > 63) return -1;
        return (key - 1) * 65 + 1 + menuId;
    }
    if (key >= 8 && key <= 53) return key + kScopeSlotBase;
    return -1;
}

int Kernel_VideoKeySlot(int key)
{
    if (key == 1 || key == 28) return -1;
    if (key >= 2 && key <= 7) return kVideoOptionSlotBase + 3 * key;
    if (key >= 8 && key <= 53) return key + kScopeSlotBase;
    return -1;
}

int ScanKeyBoard(int a, int)
{
    DsoSetup* dso = get_dso_address();
    // The panel is read also while the PC holds it locked, and what was pressed
    // then is dropped: it must not act later, after the unlock. The PC link
    // sets the lock word from its own thread.
    const int panelKey = get_dev_event_address()->get_key() & 0xFF;
    if (Dso_LoadWord(dso->keyLock.value) == 0) Kernel_DoInputKey(panelKey);
    else drop_unreported_keys();  // a key closed now presses only after the debounce, perhaps after the unlock
    const int virtualKey = Trans_VirtualKeyToDsoKey() & 0xFF;
    if (virtualKey != 0) Kernel_DoInputKey(virtualKey);
    return a;
}

void Kernel_DoInputKey(int key)
{
    if (CheckKeyBoardBelongToScope() || CheckKeyBoardBelongToDmm())
        keys_handler_scope(key);
    else if (CheckKeyBoardBelongToVideo())
        keys_handler_video(key);
}

void keys_handler_scope(int key)
{
    if (!scanned_key(key)) return;
    // The key filter changes the screen and the record already (the menu
    // switched on, the references placed again, the text window closed):
    // under the display mutex like the handler, never beside a display pass.
    // The pause comes after it, as before: a pause marks the busy reason the
    // filter reads.
    LockAutoDispMutex();
    if (!admit_key(key)) {
        UnlockAutoDispMutex();
        return;
    }
    Adjust_MultiKnobParam(key);
    if (Adjust_MsgParam(key) != 0) e_show.msg.createMsgShowArea(MSG_HIDE, 0);

    DsoSetup* dso = get_dso_address();
    TryPauseSysAcq();
    call_slot(Kernel_ScopeKeySlot(key, dso->menuId.value));
    TryContinueSysAcq();
    Kernel_NoteKeyPass();
    UnlockAutoDispMutex();

    dso->lastKey = key;
    SetNewKeyOnCnt(1);
    PushKeyIDQueue(key);
    PcUart_ContinueComm();
    // Knob turns only mark the display; every other key brings the LEDs and
    // the wave-area overlays up to date.
    if (is_accel_knob(key)) {
        WDisp_SetDispChgFlag();
    } else {
        SyncKeyLedOnOff();
        SyncWaveAreaIconDisp();
    }
}

void keys_handler_video(int key)
{
    if (!scanned_key(key) || !admit_key(key)) return;
    call_slot(Kernel_VideoKeySlot(key));
    PcUart_ContinueComm();
}

// Back from the video player to the scope: the player is told to quit and its
// thread ended (with a bound), then the screen, the keys and the settings are
// the scope's again.
void SwiVideoToDso()
{
    TermVideoPlay();
    Video_EndPlayer();
    USleep(100);
    change_bpp_to_eight();
    USleep(1000000);
    requst_keyboard(0);
    get_dso_address()->menuId.value = kVideoMenuId;
    Dso_SetVideoPlayOnOff(0);
    UnMapAllIcon();
    ReMapAll_Icon();
    Main_RecallInit();
    EnterScopeStatus();
}
