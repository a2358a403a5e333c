/*
 * Carries the setup record out to the hardware: front-end switches go through IoEvent, trigger,
 * DAC and acquisition settings through FpgaEvent, and device opening and contrast through
 * DevEvent. InitHardWareIo and InitFpgaRunParam make the full pass, while smaller entry points
 * reapply one channel's volt base, its bandwidth limit or the auto trigger. Both full passes treat
 * a running self-calibration specially, so that its signal path is not switched away under it. The
 * remaining functions enter the stored display format, set LEDs and point the display event at the
 * shared records.
 */
#include "opt/kernel_wiring.h"

#include <atomic>

#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/calculation_dac_volt.h"
#include "opt/io_event.h"
#include "opt/device_event.h"
#include "opt/fpga_event.h"
#include "opt/autocheck_param.h"
#include "opt/key_disp_mode.h"
#include "opt/key_event.h"
#include "opt/key_led.h"
#include "opt/key_swap_trig.h"
#include "opt/key_trig.h"
#include "opt/key_mult_knob.h"
#include "opt/key_panel_buttons.h"
#include "opt/pthread_event.h"
#include "opt/wave_icon_ctrl.h"

namespace {

constexpr int kTimeAmplificationDac = 32000;
// The busyReason value during which the initialisers leave the auto-check switches and the base
// DAC as they are.
constexpr int kBusySelfCalibration = 2;
int iPreContrast = 8;

IoEvent& io() { return *get_io_event_address(); }
FpgaEvent& fpga() { return *get_fpga_event_address(); }

bool self_calibrating() { return dso().busyReason.value == kBusySelfCalibration; }

void write_offset_dac(int ch)
{
    // Anything but 0 is taken as the second channel, so callers must pass 0 or 1.
    if (ch == 0)
        fpga().SetFpgaCh1VerticDac(CalculateCh1VerticVoltDACOut());
    else
        fpga().SetFpgaCh2VerticDac(CalculateCh2VerticVoltDACOut());
}

void write_gain_dac(int ch)
{
    if (ch == 0)
        fpga().SetCh1VgaVal(CalculateCh1ZoomVoltDACOut());
    else
        fpga().SetCh2VgaVal(CalculateCh2ZoomVoltDACOut());
}

void couple_channel(int ch)
{
    IoEvent& t = io();
    using Op = void (*)();
    const Op dc = ch == 0 ? t.SetIoCh1CoupleToDc : t.SetIoCh2CoupleToDc;
    const Op ac = ch == 0 ? t.SetIoCh1CoupleToAc : t.SetIoCh2CoupleToAc;
    const Op gnd = ch == 0 ? t.SetIoCh1CoupleToGnd : t.SetIoCh2CoupleToGnd;
    // A value outside 0 to 2 switches nothing: the input keeps the coupling it had.
    switch (dso().ch[ch].coup.value) {
    case 0: dc(); break;
    case 1: ac(); break;
    case 2: gnd(); break;
    default: break;
    }
}

void couple_trigger()
{
    IoEvent& t = io();
    const TrigTypeSetup& trig = dso().trig;
    // Type 1 is coupled by video polarity alone; the stored coupling is not looked at.
    if (trig.type.value == 1) {
        if (trig.videoNeg.value == 0)
            t.SetIoTrigCoupleToVideoPos();
        else
            t.SetIoTrigCoupleToVideoNeg();
        return;
    }
    switch (trig.coupling.value) {
    // Values 0 and 2 share the DC path, so the switches do not tell them apart.
    case 0:
    case 2: t.SetIoTrigCoupleToDc(); break;
    case 1: t.SetIoTrigCoupleToAc(); break;
    case 3: t.SetIoTrigCoupleToHfReject(); break;
    case 4: t.SetIoTrigCoupleToLfReject(); break;
    default: break;
    }
}

void trigger_source()
{
    IoEvent& t = io();
    switch (dso().trigSrc.value) {
    case 0: t.SetIoTrigSrcToCh1(); break;
    case 1: t.SetIoTrigSrcToCh2(); break;
    case 2: t.SetIoTrigSrcToExt(); break;
    case 3: t.SetIoTrigSrcToExt5(); break;
    // This source forces AC coupling as well. With a stored coupling of 3, couple_trigger first
    // selects HF reject and this case then replaces it with AC, which holds only if the source is
    // set after the coupling.
    case 4:
        t.SetIoTrigSrcToAc();
        t.SetIoTrigCoupleToAc();
        break;
    default: break;
    }
}

// The FPGA's auto trigger follows the sweep, except that an armed single
// waits for a real trigger: its key switched it off until the frame comes.
void sync_fpga_auto_trig()
{
    CheckTrigModeIsAuto() && CheckSingleAcq() == 0 ? EnableFpgaAutoTrig() : CancelFpgaAutoTrig();
}

}  // namespace

int OpenAllDevices(int a, int)
{
    DevEvent* dev = get_dev_event_address();
    dev->open_lcd_device();
    dev->fpga.open_fpga_device();
    dev->open_key_device();
    if (!CheckLinuxKernelIs26304()) dev->open_slave_usb_device();
    dev->open_undownloadfpga_spi_device();
    // Needs the LCD device opened above.
    dev->set_lcd_contrast(dso().contrast.value);
    dev->i2c.open_i2c_device();
    dev->open_buzzer_device();
    return a;
}

void Sync_ChBandWidthLimit(int ch)
{
    if (ch != 0 && ch != 1) return;
    IoEvent& t = io();
    const bool limit = dso().ch[ch].bwLimit.value != 0;
    if (ch == 0)
        limit ? t.OpenIoCh1BandwidthLimitSwitch() : t.CloseIoCh1BandwidthLimitSwitch();
    else
        limit ? t.OpenIoCh2BandwidthLimitSwitch() : t.CloseIoCh2BandwidthLimitSwitch();
}

int InitHardWareIo(int a, int)
{
    IoEvent& t = io();
    DsoSetup& d = dso();
    // Addresses are handed over, not values: they point into the live setup record, so later edits
    // show through them without another call.
    t.ch1Vb = &d.ch[0].vb;
    t.ch2Vb = &d.ch[1].vb;
    t.ch1CntFine = &d.ch[0].cntFine;
    t.ch2CntFine = &d.ch[1].cntFine;
    fpga().OpenFpgaChannelCtrlEnbleSwitch();
    for (int ch = 0; ch < 2; ++ch) {
        // A running self-calibration keeps its switch position; otherwise both channels go back to
        // the normal input.
        if (!self_calibrating()) (ch == 0 ? t.CloseIoCh1AutoCheckSwitch : t.CloseIoCh2AutoCheckSwitch)();
        Sync_ChBandWidthLimit(ch);
        (ch == 0 ? t.SyncCh1InputSignReduceSwitch : t.SyncCh2InputSignReduceSwitch)();
        couple_channel(ch);
    }
    // Coupling before source: trigger_source may override the coupling chosen here.
    couple_trigger();
    trigger_source();
    return a;
}

int InitFpgaRunParam(int a, int)
{
    FpgaEvent& f = fpga();
    DsoSetup& d = dso();
    // Set ahead of the register writes below, which go through this FpgaEvent.
    f.dev = &get_dev_event_address()->fpga;
    // The type with all its parameters, then the edge direction.
    Trig_ProgramTypeInUse();
    d.acqScan.value ? f.OpenFpgaScanSwitch() : f.CloseFpgaScanSwitch();
    // Only depth id 0 runs with the large store off.
    d.acqStoreDepth.value != 0 ? f.OpenFpgaLargeStoreSwitch() : f.CloseFpgaLargeStoreSwitch();
    f.OpenFpgaDacCtrlEnbleSwitch();
    f.OpenFpgaChannelCtrlEnbleSwitch();
    write_offset_dac(0);
    write_offset_dac(1);
    write_gain_dac(0);
    write_gain_dac(1);
    f.SetFpgaInvertVgaDac(AutoChk_GetInvertVgaDac());
    Key_SyncTrigLevelDacs();
    f.SetFpgaEdgeSensiDac(CalculateTrigSensorDacOut());
    f.SetFpgaTimeAmplificationDac(kTimeAmplificationDac);
    // While calibrating, the auto trigger is held off whatever the sweep says, and the calibration
    // signal and its base level stay untouched.
    if (self_calibrating()) {
        CancelFpgaAutoTrig();
    } else {
        f.CloseFpgaAutoChkSignSwitch();
        f.SetFpgaAutockBaseDac(AutoChk_GetRunBaseDac());
        sync_fpga_auto_trig();
    }
    // Comes last, after the settings above have been written, so the FIFO starts empty under the
    // new parameters.
    f.Fpga_ClrFifo();
    return a;
}

void SyncFpgaAutoTrig()
{
    sync_fpga_auto_trig();
    // Roll needs the auto sweep: entering YT again follows the roll condition.
    // XY and FFT keep their format.
    if (CheckIsModeYT()) EnterYTDispMode();
}

// The single-channel counterpart of the full pass: range switch, gain, offset, then the trigger
// levels again. Channels other than 0 and 1 are ignored.
void Kernel_ApplyChVoltBase(int ch)
{
    if (ch != 0 && ch != 1) return;
    IoEvent& t = io();
    (ch == 0 ? t.SyncCh1InputSignReduceSwitch : t.SyncCh2InputSignReduceSwitch)();
    write_gain_dac(ch);
    write_offset_dac(ch);
    Key_SyncTrigLevelDacs();
}

int Kernel_InitCalculationManageParam(int a, int)
{
    InitCalculationManageParam(get_dso_address(), Kernel_GetAutoCheckRecord());
    return a;
}

void InitMathrStat()
{
    // Entering the stored format also draws its trigger cell of the information bar.
    switch (dso().dispFormat.value) {
    case 0:
        EnterYTDispMode();
        SyncScanMode();
        break;
    case 1: EnterXYMode(); break;
    // FFT entry is given the math channel's shown flag, so a recalled setup keeps the trace shown
    // or hidden.
    case 2: EnterFFTMode(dso().ch[DSO_CH_MATH].disp.value); break;
    default: break;
    }
}

void InitSetLcdContrast()
{
    iPreContrast = dso().contrast.value;
    get_dev_event_address()->set_lcd_contrast(iPreContrast);
}

void InitDsoOtherStat()
{
    InitMultKeyParam();
    InitMathrStat();
    InitWaveAreaIconDisp();
    InitSetLcdContrast();
}

void Init_SwapTrig()
{
    // Only enters the mode. Leaving it is up to the caller, as a recall does before it
    // re-initialises.
    if (Dso_CheckIsSwapTrig()) EnterSwapTrigMode();
}

void InitKeyBoardLed()
{
    SyncKeyLedOnOff();
    // Follows the general LED sync, so the alternate-trigger light is added on top of it.
    if (Dso_CheckIsSwapTrig()) Ctrl_KeyboardLED(LED_MULTI, 1);
    Ctrl_KeyboardLED(LED_AUTOSET, 1);
}

void Kernel_SetShowSharedWords()
{
    // The pointers lead into the group record itself, so the display reads current values. Both
    // callers here and in the recall path run this before the show's init calls.
    ShowUnwaveAreaEvent& show = e_show;
    DsoGroup* group = get_dso_group_address();
    show.fbAddr = get_fb_addr();
    show.dso = &group->setup;
    show.physical = &group->physical;
    show.refA = &group->refWave[REF_A];
    show.refB = &group->refWave[REF_B];
}

void init_lcd_param()
{
    Kernel_SetShowSharedWords();
    e_show.initMsgOther();
    e_show.initOther();
}
