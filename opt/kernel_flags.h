// The flags that connect the threads: single words read without locks; pause and
// continue change the acquisition and display flags under the frame-stack mutex.
#pragma once

void EnableAutoAcq();
void CancelAutoAcq();
int CheckAutoAcq();
// The display request is word 0 of the waveform display table; until that table
// points its word here (Kernel_SetAutoDispWord) the flag lives in this module.
void EnableAutoDisp();
void CancelAutoDisp();
int CheckAutoDisp();
void Kernel_SetAutoDispWord(int* word);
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
