// The key and knob scanner as the device layer reaches it. This is the least
// the device layer needs until the scanner proper replaces these bodies: the
// queue and state reset, the drain of the FPGA key word, and a scan that
// reports no key.
#pragma once

// Creates the key-code queue and resets every key and knob state; returns 0.
int KeyScan_Init();

// Reads the FPGA key word 300 times, discarding it, then empties the queue.
int KeyScan_ClearFpgaBuf();

// One scan of the key hardware: the newest key code, 0 when none.
int KeyScan_GetCode();
