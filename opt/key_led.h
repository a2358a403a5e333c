// The panel LEDs brought in line with the settings, and the key beep.
#pragma once

void CtrlChLed();
void CtrlStopRunLed();
void CtrlV0Led();
void SyncKeyLedOnOff();
void CtrlBuzzer();
