// The key module: the handler table `push_key` (715 slots reached by key id
// and, for the menu keys, by the page on show), the key mutex, the ring of
// recent key ids, MENU ON/OFF, the panel LEDs and beep, the trace keys, the
// vertical knobs and the channel pages' options.
#pragma once

#include <pthread.h>

#include <array>
#include <cstdint>

#include "opt/module_table.h"

inline constexpr int KEY_EVENT_SLOTS = 715;

struct KeyEvent {
    std::array<void (*)(), KEY_EVENT_SLOTS> handler;
    KeyEvent() { handler.fill(nop<void>); }
};
static_assert(sizeof(KeyEvent) == KEY_EVENT_SLOTS * sizeof(void*));

extern KeyEvent push_key;
extern KeyEvent* p_key;

// Key ids.
inline constexpr int KEY_F0 = 1, KEY_F1 = 2, KEY_F2 = 3, KEY_F3 = 4, KEY_F4 = 5, KEY_F5 = 6, KEY_F6 = 7;
inline constexpr int KEY_TRIG = 8, KEY_SAVE_RECALL = 9, KEY_ACQ = 10, KEY_DISPLAY = 11, KEY_HORIZ = 12,
                     KEY_PRINT = 13, KEY_UTILITY = 14, KEY_CH1 = 15, KEY_CH2 = 16, KEY_MATH = 17,
                     KEY_MEASURE = 18, KEY_AUTOSET = 19, KEY_SINGLE = 20, KEY_RUN_STOP = 21,
                     KEY_TRIG_50P = 22, KEY_FORCE_TRIG = 23, KEY_CURSOR = 24, KEY_PROBE_CHECK = 25,
                     KEY_HELP = 26, KEY_DEFAULT = 27, KEY_F7 = 28;
inline constexpr int KEY_CH1_POS_PUSH = 30, KEY_CH2_POS_PUSH = 31, KEY_HORIZ_POS_PUSH = 32,
                     KEY_TRIG_LEVEL_PUSH = 33, KEY_MULTI_PUSH = 34, KEY_TIMEBASE_PUSH = 37;
inline constexpr int KEY_CH1_POS_RIGHT = 38, KEY_CH1_POS_LEFT = 39, KEY_CH2_POS_RIGHT = 40, KEY_CH2_POS_LEFT = 41,
                     KEY_HORIZ_POS_RIGHT = 42, KEY_HORIZ_POS_LEFT = 43, KEY_TRIG_LEVEL_RIGHT = 44,
                     KEY_TRIG_LEVEL_LEFT = 45, KEY_MULTI_RIGHT = 46, KEY_MULTI_LEFT = 47,
                     KEY_CH1_VOLT_RIGHT = 48, KEY_CH1_VOLT_LEFT = 49, KEY_CH2_VOLT_RIGHT = 50,
                     KEY_CH2_VOLT_LEFT = 51, KEY_TIMEBASE_RIGHT = 52, KEY_TIMEBASE_LEFT = 53;
inline constexpr int KEY_ID_MAX = 53;
inline constexpr int KEY_MENU_PAGES = 64;

// The scope slot of key k (1..53) with page m (0..64); -1 outside the keys.
constexpr int Key_ScopeSlot(int key, int menuId)
{
    if (key >= 1 && key <= 7) return (menuId >= 0 && menuId <= KEY_MENU_PAGES) ? 65 * key - 64 + menuId : -1;
    if (key >= 8 && key <= KEY_ID_MAX) return key + 643;
    return -1;
}
// The video player's option slot of key 2..7; -1 otherwise.
constexpr int Key_VideoOptionSlot(int key) { return (key >= 2 && key <= 7) ? 693 + 3 * key : -1; }

// Slots of the handler table.
inline constexpr int KEY_SLOT_RUN_STOP = Key_ScopeSlot(KEY_RUN_STOP, 0);
inline constexpr int KEY_SLOT_CH1_VOLT_RIGHT = Key_ScopeSlot(KEY_CH1_VOLT_RIGHT, 0);
inline constexpr int KEY_SLOT_CH1_VOLT_LEFT = Key_ScopeSlot(KEY_CH1_VOLT_LEFT, 0);
static_assert(KEY_SLOT_RUN_STOP == 664 && Key_ScopeSlot(KEY_F6, 63) == 454 && Key_VideoOptionSlot(7) == 714);

// Every slot empty, then the handlers; returns 0.
int link_key_event(KeyEvent* table);
KeyEvent* get_key_event_address();  // fatal stop while never linked
// Caches what the key module reads and hands its key mutex to the key thread.
int init_key_event(KeyEvent* table);

// The key mutex: first of the lock order.
int LockKeyOnMutex();
int UnlockKeyOnMutex();
pthread_mutex_t* Key_OnMutex();

// Key masks (the key filter module): non-zero when the key is accepted; else
// *msgId names the message (0: hide the message box).
int Check_KeyMark(int key, int* msgId);
// A test may put its own rule in place of the filter; null restores it.
void Key_SetMarkRule(int (*rule)(int key, int* msgId));
void Init_KeyMarkOpt();
void Adjust_MultiKnobParam(int key);
int Adjust_MsgParam(int key);

// The ring of the last ten key ids, oldest dropped.
inline constexpr int KEY_ID_QUEUE_LEN = 10;
struct KeyIDQueue {
    int ids[KEY_ID_QUEUE_LEN];
    int freeCount;
    int readIndex;
    int writeIndex;
};
void InitKeyIDQueue();
void PushKeyIDQueue(int key);
int PopKeyIDQueue();        // oldest id, 0 when empty
int CheckKeyIDQueueEmpty(); // 1 when empty
int CheckKeyIDQueue(int key, int n);  // 1 when the n oldest ids all equal key
// Oldest first, without popping.
std::array<int, KEY_ID_QUEUE_LEN> Key_GetKeyIDQueue(int* count);

// Key-module state for the other panel operations.
void SetStartRecordFlag(int v);
int GetStartRecordFlag();
int Rec_CheckIsRecording();
void TermialRecord();
void SetStartPlayFlag(int v);
int GetStartPlayFlag();
int Rec_CheckIsPlaying();
void TermialRecordPlay();
void TermialRecordAndPlay();
void CtrlPlayOneFrameMode(int v);
int CheckIsPlayOneFrameMode();
int CheckRecordOrPlayIsRunning();
void SetPreMenuID(int id);
int GetPreMenuID();
void SetBwLimitVal(int ch, int v);
int GetBwLimitVal(int ch);
void StoreHoldTimeEnterSwapTrig(const int64_t* holdTime);
void RestoreHoldTimeExitSwapTrig(int64_t* holdTime);
void StorePersistEnterSwapTrig(const int* persist);
void RestorePersistExitSwapTrig(int* persist);
void StoreChDispStatEnterSwapTrig(const int* ch1, const int* ch2, const int* math);
void RestoreChDispStatExitSwapTrig(int* ch1, int* ch2, int* math);
void SetSwapTrigFlag();
void ClrSwapTrigFlag();
int GetSwapTrigFlag();
void SavHelpMenuId(const int* menuId);
int RetHelpMenuId();
void HighClassFirstEnter();
void HighClassClrFlag();
int HighClassCkFlag();
void SetCancelAllMark();
void ClrCancelAllMark();
int CheckCancelAllMark();
int Check_CHMeasureEnable(int ch);

// MENU ON/OFF and the menu strip.
void DoKeyCtrlMenuDisp();
void CtrlMenuDisp();
void SetMenuOn();
void DoMenuOnProcess();
void ShowCurrMenuList();
int Key_GetSavedMultKnobParam();  // the function kept while the menu is hidden

// Text-window modes.
void EnterHelpSys();
void ExitHelpSys();
void EnterSetupFileList();
void EnterHighClass();

// Panel LEDs and beep: the byte last written to the panel.
inline constexpr int LED_CH1 = 0, LED_CH2 = 1, LED_MATH = 2, LED_AUTOSET = 3, LED_STOP = 4, LED_RUN = 5,
                     LED_MULTI = 6;
void Ctrl_KeyboardLED(int index, int on);
int Key_GetLedByte();
void CtrlChLed();
void CtrlStopRunLed();
void CtrlV0Led();
void SyncKeyLedOnOff();
void CtrlBuzzer();

// Trace keys and trace on/off.
void DoKeyCh1();
void DoKeyCh2();
void DoKeyMath();
void DoKeyCh(int trace);
void CtrlChOpen(int ch);
void CtrlChClose(int ch);
void CtrlOneChOpen(int ch);
void TurnOnChInStopMode(int ch);
void TurnOffChInStopMode(int ch);
void CtrlChDisSyn();

// Run/stop.
void DoKeyRun_stop();

// Panel buttons.
void DoKeyAcq();
void DoKeyDisplay();
void DoKeyHoriz();
void DoKeyUtility();
void DoKeyMeasure();
void DoKeyCursor();
void DoKeyForce_trig();
void DoKeySingle_trig();
void DoKeySet_trig_50p();
// The single-acquisition flag: set by SINGLE, cleared by ExitSingleAcq.
void SetSingleAcqFlag();
void ClrSingleAcqFlag();
int CheckSingleAcq();
// After the single frame (acquisition thread) or from RUN/STOP: back to normal acquisition.
void ExitSingleAcq();

// Measure pages (20 view, 21 set).
void DoKeyOptionsInMenuMeasureView();  // F1..F5
void DoKeyOption6InMenuMeasureView();
void DoKeyModeInMenuMeasureView();
void DoKeyOption1InMenuMeasureSet();
void DoKeyOption2InMenuMeasureSet();
void DoKeyOption3InMenuMeasureSet();
void DoKeyOption4InMenuMeasureSet();
void DoKeyOption5InMenuMeasureSet();
void DoKeyOption6InMenuMeasureSet();
void SelMeasureType(int direction);  // 1 backward, 0 forward

// Vertical knobs.
inline constexpr std::array<int, 11> iFineCountStep{75, 50, 50, 75, 50, 50, 75, 50, 50, 75, 50};
void DoKeyCh1VerticVoltTurnRight();
void DoKeyCh1VerticVoltTurnLeft();
void DoKeyCh2VerticVoltTurnRight();
void DoKeyCh2VerticVoltTurnLeft();
void DoKeyPushknob_ch1_vertic_volt();
void DoKeyPushknob_ch2_vertic_volt();
void DoKeyCh1_volt_base_turn_right();
void DoKeyCh1_volt_base_turn_left();
void DoKeyCh2_volt_base_turn_right();
void DoKeyCh2_volt_base_turn_left();
void DoKeyChVertciVoltTurn(int ch, int direction);  // 0 right, 1 left, 2 push
void DoKeyToModifyChannelVoltBase(int ch, int direction);
void DoCoastCountVoltBase(int ch, int direction);
void DoFineCountVoltBase(int ch, int direction);
void DoFFTDbCountBase(int ch, int direction);
void BwLimitWhenVbChange(int ch);
struct DataItem;
void ChangeI32Dat(DataItem* item, int direction, int count, int value);
// f := coarse volts/div / current volts/div of channel ch; 1.0 on a coarse value,
// at the lowest range and for any other channel.
void GetFineDivCtrlRatio(int ch, float& f);

// Channel pages.
void DoKeyOption1InMenuCh(int ch);
void Do20MBwLimitChange(int ch);
void DoChangeFineCoastVoltAdjust(int ch);
void ChangeProbeFactor(int ch);
void ChangeChReversedPhase(int ch);
int Key_GetGotoFineAdjustFlag();
int Key_GetGotoCoastAdjustFlag();
