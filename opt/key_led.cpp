/*
 * Sets the panel LEDs from the current settings, with stop and run as opposites, and sounds the
 * key beep when the buzzer setting is 1. SyncKeyLedOnOff refreshes the three LED groups in one
 * call.
 */
#include "opt/key_led.h"

#include "init/dso.h"
#include "opt/device_event.h"
#include "opt/key_event.h"
#include "opt/key_mult_knob.h"
#include "opt/pthread_event.h"

void CtrlChLed()
{
    if (CheckIsModeXY()) {
        // XY mode fixes these three LEDs without asking which waveforms are shown.
        Ctrl_KeyboardLED(LED_CH1, 1);
        Ctrl_KeyboardLED(LED_CH2, 1);
        Ctrl_KeyboardLED(LED_MATH, 0);
        return;
    }
    Ctrl_KeyboardLED(LED_CH1, CheckChWaveShow(0));
    Ctrl_KeyboardLED(LED_CH2, CheckChWaveShow(1));
    Ctrl_KeyboardLED(LED_MATH, CheckChWaveShow(2));
}

void CtrlStopRunLed()
{
    const bool stopped = CheckSysStateIsStop() != 0;
    Ctrl_KeyboardLED(LED_STOP, stopped ? 1 : 0);
    Ctrl_KeyboardLED(LED_RUN, stopped ? 0 : 1);
}

void CtrlV0Led() { Ctrl_KeyboardLED(LED_MULTI, Dso_CheckIsSwapTrig() || Get_MultKnobParam() != 0); }

void SyncKeyLedOnOff()
{
    USleep(200);
    CtrlChLed();
    CtrlStopRunLed();
    CtrlV0Led();
}

void CtrlBuzzer()
{
    if (dso().buzzer.value == 1) get_dev_event_address()->write_buzzer(1);
}

