/*
 * Steps one channel's coupling, bandwidth limit, fine adjustment, probe factor or inversion at
 * each key press, then brings the screen and the hardware in line. The CH1 and CH2 pages share the
 * same handlers, which ignore a channel number other than 0 or 1. Coupling, bandwidth and
 * inversion alter the samples themselves, so they run between PauseSysAcq and
 * Key_RestartAcquisition; the fine and probe keys do not pause here.
 */
#include "opt/key_channel_menu.h"

#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_pause.h"
#include "opt/calculation_dac_volt.h"
#include "opt/data_event.h"
#include "opt/fpga_event.h"
#include "opt/io_event.h"
#include "opt/kernel_wiring.h"
#include "opt/key_area.h"
#include "opt/key_event.h"
#include "opt/key_vertical_knob.h"
#include "opt/math_opt.h"
#include "opt/key_trig.h"

namespace {

DataEvent& data() { return *get_data_event_address(); }

// The table's handlers take no argument, so each key gets a small function that supplies the
// channel number.
void DoKeyOption1InMenuCh1() { DoKeyOption1InMenuCh(0); }
void DoKeyOption2InMenuCh1() { Do20MBwLimitChange(0); }
void DoKeyOption3InMenuCh1() { DoChangeFineCoastVoltAdjust(0); }
void DoKeyOption4InMenuCh1() { ChangeProbeFactor(0); }
void DoKeyOption5InMenuCh1() { ChangeChReversedPhase(0); }
void DoKeyOption1InMenuCh2() { DoKeyOption1InMenuCh(1); }
void DoKeyOption2InMenuCh2() { Do20MBwLimitChange(1); }
void DoKeyOption3InMenuCh2() { DoChangeFineCoastVoltAdjust(1); }
void DoKeyOption4InMenuCh2() { ChangeProbeFactor(1); }
void DoKeyOption5InMenuCh2() { ChangeChReversedPhase(1); }

}  // namespace

void link_key_channel_menu(KeyEvent* table)
{
    Key_SetOption(table, MENU_ID_CH1, 1, DoKeyOption1InMenuCh1);
    Key_SetOption(table, MENU_ID_CH1, 2, DoKeyOption2InMenuCh1);
    Key_SetOption(table, MENU_ID_CH1, 3, DoKeyOption3InMenuCh1);
    Key_SetOption(table, MENU_ID_CH1, 4, DoKeyOption4InMenuCh1);
    Key_SetOption(table, MENU_ID_CH1, 5, DoKeyOption5InMenuCh1);
    Key_SetOption(table, MENU_ID_CH2, 1, DoKeyOption1InMenuCh2);
    Key_SetOption(table, MENU_ID_CH2, 2, DoKeyOption2InMenuCh2);
    Key_SetOption(table, MENU_ID_CH2, 3, DoKeyOption3InMenuCh2);
    Key_SetOption(table, MENU_ID_CH2, 4, DoKeyOption4InMenuCh2);
    Key_SetOption(table, MENU_ID_CH2, 5, DoKeyOption5InMenuCh2);
}

void DoKeyOption1InMenuCh(int ch)
{
    if (ch != 0 && ch != 1) return;
    PauseSysAcq();
    DataItem& coup = dso().ch[ch].coup;
    data().WheelForwardToData(&coup);
    Key_RedrawItem(ch == 0 ? MENU_ID_CH1 : MENU_ID_CH2, 0);
    Key_ShowChField(ch);
    IoEvent& io = *get_io_event_address();
    // 1 is AC and 2 is ground; every other value, 0 included, falls to DC. A step from 0 to 1 on
    // CH2 thus calls SetIoCh2CoupleToAc.
    switch (coup.value) {
    case 1: (ch == 0 ? io.SetIoCh1CoupleToAc : io.SetIoCh2CoupleToAc)(); break;
    case 2: (ch == 0 ? io.SetIoCh1CoupleToGnd : io.SetIoCh2CoupleToGnd)(); break;
    default: (ch == 0 ? io.SetIoCh1CoupleToDc : io.SetIoCh2CoupleToDc)(); break;
    }
    Key_RestartAcquisition();
}

void Do20MBwLimitChange(int ch)
{
    if (ch != 0 && ch != 1) return;
    PauseSysAcq();
    DataItem& bw = dso().ch[ch].bwLimit;
    data().WheelForwardToData(&bw);
    Key_RedrawItem(ch == 0 ? MENU_ID_CH1 : MENU_ID_CH2, 1);
    Sync_ChBandWidthLimit(ch);
    // A hidden channel's cell is left alone, though its limit is still set in the front end.
    if (CheckChWaveShow(ch)) Key_ShowChField(ch);
    SetBwLimitVal(ch, bw.value);
    Key_RestartAcquisition();
}

void DoChangeFineCoastVoltAdjust(int ch)
{
    if (ch != 0 && ch != 1) return;
    DataItem& fine = dso().ch[ch].fine;
    data().WheelForwardToData(&fine);
    Key_RedrawItem(ch == 0 ? MENU_ID_CH1 : MENU_ID_CH2, 2);
    Key_SetGotoFineAdjust(fine.value);
    // Leaving fine adjustment can leave a volts/div value between two coarse steps, so it is
    // snapped to one; entering it keeps the value.
    if (fine.value == 0) Key_SnapToCoarseVoltBase(ch);
}

void ChangeProbeFactor(int ch)
{
    if (ch != 0 && ch != 1) return;
    data().WheelForwardToData(&dso().ch[ch].probe);
    Math_SetWaveScale();
    Key_RedrawItem(ch == 0 ? MENU_ID_CH1 : MENU_ID_CH2, 3);
    Key_ShowChField(ch);
    // In XY neither the trigger information nor the position message is shown.
    if (!CheckIsModeXY()) {
        e_show.measure.showTrigInfo();
        Key_ShowMsg(ch == 0 ? MSG_CH1_POS : MSG_CH2_POS);
    }
}

void ChangeChReversedPhase(int ch)
{
    if (ch != 0 && ch != 1) return;
    PauseSysAcq();
    ChannelSetup& c = dso().ch[ch];
    data().WheelForwardToData(&c.rphase);
    Key_RedrawItem(ch == 0 ? MENU_ID_CH1 : MENU_ID_CH2, 4);
    if (c.disp.value == 1) Key_ShowChField(ch);
    // The offset and the trigger are brought up to date after the inversion has changed and before
    // frames restart, so the new frames match the new polarity. Persistence is then emptied,
    // unless automatic, to drop traces of the old one.
    Key_WriteChOffsetDac(ch);
    Key_SyncTrigAfterChannelChange(ch);
    e_show.measure.showTrigInfo();
    Key_ResetPersist();
    Key_RestartAcquisition();
}
