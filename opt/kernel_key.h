// Key dispatch of the kernel: one device key and one virtual key per key-thread
// tick, knob acceleration, the keyboard owner (scope, meter, video player), the
// key masks, the pause bracket and the display mutex around each handler.
#pragma once

// Slot 2 of the kernel table.
int ScanKeyBoard(int a, int b);
void Kernel_DoInputKey(int key);
void keys_handler_scope(int key);
void keys_handler_video(int key);

int MeasureAccel(int key);
int GetAccel();
// Back to the power-on acceleration state (tests).
void Kernel_ResetAccel();

// The handler slot of a key, -1 when the key has none for that owner.
int Kernel_ScopeKeySlot(int key, int menuId);
int Kernel_VideoKeySlot(int key);

// Leaves the video player: the screen and the keys go back to the scope.
void SwiVideoToDso();
