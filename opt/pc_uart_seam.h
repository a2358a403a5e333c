// What the key dispatcher needs of the PC link until the link is built: the
// virtual-key slot and the pause of a running waveform transfer.
#pragma once

// Hands a virtual key to the key thread: 1 when stored, 0 when the slot still
// holds a key the key thread has not taken yet (the caller tries again later,
// so no key is lost), -1 for a key id outside 1..53.
int Trans_PutVirtualKey(int key);
// The PC's key press: stores the key id as the pending virtual key, replacing
// one the key thread has not taken yet (the newest press wins); 0, a press of
// no key, leaves none pending. 1 stored, -1 for a key id outside 0..53 (the
// slot is left as it was).
int Trans_SetVirtualKey(int key);
// The pending virtual key (0 when none); the slot is emptied in the same step.
int Trans_VirtualKeyToDsoKey();

void PcUart_StopComm();
void PcUart_ContinueComm();
