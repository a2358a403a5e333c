// The key module as far as the dispatcher needs it until the front-panel
// control is built: the handler table `push_key` (715 slots, all empty but
// RUN/STOP and the CH1 volts/div knob), the key mutex, the key masks (every
// key accepted), the key history ring and the panel LEDs.
#pragma once

#include <pthread.h>

#include <array>

#include "opt/module_table.h"

inline constexpr int KEY_EVENT_SLOTS = 715;

struct KeyEvent {
    std::array<void (*)(), KEY_EVENT_SLOTS> handler;
    KeyEvent() { handler.fill(nop<void>); }
};
static_assert(sizeof(KeyEvent) == KEY_EVENT_SLOTS * sizeof(void*));

extern KeyEvent push_key;

// Every slot empty, then the handlers; returns 0.
int link_key_event(KeyEvent* table);
KeyEvent* get_key_event_address();  // fatal stop while never linked
// Caches what the key module reads and hands its key mutex to the key thread.
int init_key_event(KeyEvent* table);

// Slots of the handler table.
inline constexpr int KEY_SLOT_RUN_STOP = 21 + 643;
inline constexpr int KEY_SLOT_CH1_VOLT_RIGHT = 48 + 643;
inline constexpr int KEY_SLOT_CH1_VOLT_LEFT = 49 + 643;

// The key mutex: first of the lock order.
int LockKeyOnMutex();
int UnlockKeyOnMutex();
pthread_mutex_t* Key_OnMutex();

// Key masks: non-zero when the key is accepted; else *msgId names the message.
// Until the masks are built every key is accepted; a test may put its own rule.
int Check_KeyMark(int key, int* msgId);
void Key_SetMarkRule(int (*rule)(int key, int* msgId));  // null: accept all
void Init_KeyMarkOpt();
void Adjust_MultiKnobParam(int key);
int Adjust_MsgParam(int key);

// The 10-entry key history ring, oldest dropped.
inline constexpr int KEY_ID_QUEUE_LEN = 10;
void PushKeyIDQueue(int key);
void InitKeyIDQueue();
// Oldest first.
std::array<int, KEY_ID_QUEUE_LEN> Key_GetKeyIDQueue(int* count);

// Panel LEDs: the byte last written to the panel.
inline constexpr int LED_CH1 = 0, LED_CH2 = 1, LED_MATH = 2, LED_AUTOSET = 3, LED_STOP = 4, LED_RUN = 5,
                     LED_MULTI = 6;
void Ctrl_KeyboardLED(int index, int on);
int Key_GetLedByte();
void CtrlStopRunLed();
void SyncKeyLedOnOff();

// The handlers built so far.
void DoKeyRun_stop();
void DoKeyCh1_volt_base_turn_right();
void DoKeyCh1_volt_base_turn_left();
