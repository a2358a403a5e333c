// The key module: the handler table `push_key` (715 slots reached by key id
// and, for the menu keys, by the page on show), the key mutex, the ring of
// recent key ids, the state the panel areas share and the panel LED byte.
// Each panel area fills its own slots from its link function, which
// link_key_event calls by name.
#pragma once

#include <pthread.h>

#include <array>
#include <cstdint>

#include "opt/key_codes.h"
#include "opt/module_table.h"

inline constexpr int KEY_EVENT_SLOTS = 715;

struct KeyEvent {
    std::array<void (*)(), KEY_EVENT_SLOTS> handler;
    KeyEvent() { handler.fill(nop<void>); }
};
MODULE_SLOT_COUNT(KeyEvent, KEY_EVENT_SLOTS);

extern KeyEvent push_key;
extern KeyEvent* p_key;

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

// What the area link functions fill with: slot `slot` (checked), or option
// button `button` (1..6) of page `menuId`.
void Key_SetSlot(KeyEvent* table, int slot, void (*handler)());
void Key_SetOption(KeyEvent* table, int menuId, int button, void (*handler)());

// The key mutex: first of the lock order.
int LockKeyOnMutex();
int UnlockKeyOnMutex();
pthread_mutex_t* Key_OnMutex();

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

// Panel LEDs: the byte last written to the panel.
inline constexpr int LED_CH1 = 0, LED_CH2 = 1, LED_MATH = 2, LED_AUTOSET = 3, LED_STOP = 4, LED_RUN = 5,
                     LED_MULTI = 6;
void Ctrl_KeyboardLED(int index, int on);
int Key_GetLedByte();
