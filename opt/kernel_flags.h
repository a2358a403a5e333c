// The flags that connect the threads: single words read without locks; pause and
// continue change the acquisition and display flags under the frame-stack mutex.
#pragma once

#include <chrono>

void EnableAutoAcq();
void CancelAutoAcq();
int CheckAutoAcq();
// The display request is word 0 of the waveform display table; until that table
// points its word here (Kernel_SetAutoDispWord) the flag lives in this module.
void EnableAutoDisp();
void CancelAutoDisp();
int CheckAutoDisp();
void Kernel_SetAutoDispWord(int* word);
// A restart of the frames (a key's new settings) until the next display
// request: the display pass after it waits for that request, so that it draws
// the first frame of the new settings instead of nothing. Each restart is
// waited for once (Kernel_ForgetFreshFrame ends the wait).
void Kernel_AwaitFreshFrame();
bool Kernel_FreshFrameAwaited();
// True once the display request came (or none is awaited), false after slice.
bool Kernel_WaitFreshFrame(std::chrono::microseconds slice);
void Kernel_ForgetFreshFrame();
void EnableScanKeyboard();
void CancelScanKeyboard();
int CheckScanKeyboard();
void EnableAutoTrig();
void CancelAutoTrig();
int CheckAutoTrig();
void SetCurrAcqTrigFlag();
void ClrCurrAcqTrigFlag();
int CheckCurrAcqTrigFlag();
// Back to the start-up values (tests).
void Kernel_ResetFlags();
