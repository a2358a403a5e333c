// The kernel module's table: acquisition step, stop-mode redraw, key scan,
// thread/mutex/sleep wrappers and the start-up wiring steps, in slot order.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "opt/module_table.h"

struct KernelEvent {
    int (*doAutoAcq)(int, int) = nop;            // 0  one normal acquisition step
    int (*doPauseModeWaveDisp)(int, int) = nop;  // 1  stop-mode redraw
    int (*scanKeyBoard)(int, int) = nop;         // 2  one key scan
    int (*scanPcUart)(int, int) = nop;           // 3  empty hook
    int (*scanPrintDevice)(int, int) = nop;      // 4  empty hook
    int (*scanUsbDevice)(int, int) = nop;        // 5  empty hook
    int (*showTrigState)(int, int) = nop;        // 6  empty hook
    int (*showMeasureData)(int, int) = nop;      // 7  empty hook
    int (*doShowWavePause)(int, int) = nop;      // 8  empty hook
    int (*autoSaveSetup)(int, int) = nop;        // 9  empty hook
    int (*autoDisappearMsg)(int, int) = nop;     // 10 empty hook
    pthread_t (*creatPthread)(void* (*)(void*)) = nop;         // 11
    int (*lockPthreadMutex)(pthread_mutex_t*) = nop;           // 12
    int (*unlockPthreadMutex)(pthread_mutex_t*) = nop;         // 13
    int (*uSleep)(unsigned int us) = nop;                      // 14
    int (*initHardWareIo)(int, int) = nop;             // 15
    int (*initFpgaRunParam)(int, int) = nop;           // 16
    int (*initLcdUnwaveareaShow)(int, int) = nop;      // 17
    int (*initLcdWaveareaShow)(int, int) = nop;        // 18 empty hook
    int (*openAllDevices)(int, int) = nop;             // 19
    int (*initAcqWaveEvent)(int, int) = nop;           // 20
    int (*initDispWaveEvent)(int, int) = nop;          // 21
    int (*initWaveSoftEvent)(int, int) = nop;          // 22
    int (*initCalculationManageParam)(int, int) = nop; // 23
    int (*initPcUartEvent)(int, int) = nop;            // 24
    int (*initSyncEvent)(int, int) = nop;              // 25
    std::intptr_t dataWord = 0;                        // 26
};
MODULE_SLOT_COUNT(KernelEvent, 27);
MODULE_SLOT_AT(KernelEvent, creatPthread, 11);
MODULE_SLOT_AT(KernelEvent, uSleep, 14);
MODULE_SLOT_AT(KernelEvent, openAllDevices, 19);
MODULE_SLOT_AT(KernelEvent, initSyncEvent, 25);
MODULE_SLOT_AT(KernelEvent, dataWord, 26);

extern KernelEvent e_kernel;

int link_kernel_event(KernelEvent* table);
KernelEvent* get_kernel_event_address();
int init_kernel_event(KernelEvent* table);

// The start-up's FPGA download check; on failure the "Hardware Init Error" box.
int ShowHardwareInitInfo();

// The empty hooks of slots 3-10 and 18: they return their first argument.
int ScanPcUart(int a, int b);
int ScanPrintDevice(int a, int b);
int ScanUsbDevice(int a, int b);
int ShowTrigState(int a, int b);
int ShowMeasureData(int a, int b);
int DoShowWavePause(int a, int b);
int AutoSaveSetup(int a, int b);
int AutoDisappearMsg(int a, int b);
int InitLcdWaveareaShow(int a, int b);
