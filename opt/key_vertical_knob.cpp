/*
 * Handles the position and volts/div knobs of both channels. Small per-channel handlers in the key
 * table pass a channel (0 or 1) and a direction (0 right, 1 left, 2 push) to one common position
 * routine and one common scale routine. Depending on the display mode these change the channel
 * itself or the FFT trace. A channel change pauses acquisition, steps the setup, updates the
 * hardware and trigger, redraws, and then restarts acquisition; the order must be kept. The scale
 * is a coarse range id plus a fine count, and file-level state holds the pending coarse/fine
 * switch and the FFT scale ids.
 */
#include "opt/key_vertical_knob.h"
#include "disp/msg_disp.h"
#include "opt/key_disp_mode.h"

#include <cstdint>

#include "disp/menu_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_pause.h"
#include "opt/average_opt.h"
#include "opt/calculation_dac_volt.h"
#include "opt/data_event.h"
#include "opt/fpga_event.h"
#include "opt/kernel_key.h"
#include "opt/kernel_wiring.h"
#include "opt/key_area.h"
#include "opt/math_opt.h"
#include "opt/key_event.h"
#include "opt/key_menu_onoff.h"
#include "opt/sys_info.h"
#include "opt/wave_disp_event.h"
#include "opt/key_trig.h"

namespace {

// Both flags are 0 until Key_SetGotoFineAdjust sets one and clears the other. They mark the first
// step after a switch: a fine step clears the first flag, a coarse step to the left clears the
// second.
int m_iGotoFineAdjustFlag = 0;
int m_iGotoCoastAdjustFlag = 0;
// The FFT scale id remembered per source channel, volts and dB.
std::array<int, 2> m_iVoltBaseFft{5, 5};
// Changed only by DoFFTDbCountBase. The volts ids above are also overwritten from the channels'
// own ranges by init_fft_volt_base_param.
std::array<int, 2> m_iDbBaseFft{3, 3};

DataEvent& data() { return *get_data_event_address(); }

// The microvolts per division of coarse id vb with fine count fine.
int64_t effective_uv(int vb, int fine)
{
    // Each fine count takes off one fiftieth of the next lower range. With 10000 here and 5000
    // below, for instance, a count of 10 gives 10000 - 10 * 5000 / 50 = 9000. The lowest range has
    // nothing below it, so its fine count is ignored.
    const int id = Dso_CheckedVoltBaseId(vb);
    if (id == 0) return volt_base[0];
    return int64_t{volt_base[id]} - int64_t{fine} * volt_base[id - 1] / 50;
}

int fine_steps_below(int vb)
{
    // The table is indexed by the lower of the two ranges, hence id - 1. The result is the count
    // at which range id gives way to the one below.
    const int id = Dso_CheckedVoltBaseId(vb);
    return id == 0 ? 0 : iFineCountStep[static_cast<std::size_t>(id - 1)];
}

}  // namespace

void link_key_vertical_knob(KeyEvent* table)
{
    Key_SetSlot(table, Key_ScopeSlot(KEY_CH1_POS_PUSH, 0), DoKeyPushknob_ch1_vertic_volt);
    Key_SetSlot(table, Key_ScopeSlot(KEY_CH2_POS_PUSH, 0), DoKeyPushknob_ch2_vertic_volt);
    Key_SetSlot(table, Key_ScopeSlot(KEY_CH1_POS_RIGHT, 0), DoKeyCh1VerticVoltTurnRight);
    Key_SetSlot(table, Key_ScopeSlot(KEY_CH1_POS_LEFT, 0), DoKeyCh1VerticVoltTurnLeft);
    Key_SetSlot(table, Key_ScopeSlot(KEY_CH2_POS_RIGHT, 0), DoKeyCh2VerticVoltTurnRight);
    Key_SetSlot(table, Key_ScopeSlot(KEY_CH2_POS_LEFT, 0), DoKeyCh2VerticVoltTurnLeft);
    Key_SetSlot(table, Key_ScopeSlot(KEY_CH1_VOLT_RIGHT, 0), DoKeyCh1_volt_base_turn_right);
    Key_SetSlot(table, Key_ScopeSlot(KEY_CH1_VOLT_LEFT, 0), DoKeyCh1_volt_base_turn_left);
    Key_SetSlot(table, Key_ScopeSlot(KEY_CH2_VOLT_RIGHT, 0), DoKeyCh2_volt_base_turn_right);
    Key_SetSlot(table, Key_ScopeSlot(KEY_CH2_VOLT_LEFT, 0), DoKeyCh2_volt_base_turn_left);
}

void Key_WriteChOffsetDac(int ch)
{
    // There is no range check: any channel other than 0 writes the CH2 offset, so callers must
    // pass 0 or 1.
    FpgaEvent* f = get_fpga_event_address();
    if (ch == 0)
        f->SetFpgaCh1VerticDac(CalculateCh1VerticVoltDACOut());
    else
        f->SetFpgaCh2VerticDac(CalculateCh2VerticVoltDACOut());
}

// The loops run count + 1 times, so a count of 0 still moves one step and a count of 7 moves
// eight. Direction 2 ignores count and stores value; other directions do nothing.
void ChangeI32Dat(DataItem* item, int direction, int count, int value)
{
    if (item == nullptr) return;
    if (direction == 0) {
        for (int i = 0; i <= count; ++i) data().LimitForwardToData(item);
    } else if (direction == 1) {
        for (int i = 0; i <= count; ++i) data().LimitBackwardToData(item);
    } else if (direction == 2) {
        data().SetValueToData(item, value);
    }
}

void GetFineDivCtrlRatio(int ch, float& f)
{
    // Set first, so that each early return leaves a neutral ratio. Otherwise the result is the
    // coarse value over the effective one, for example 10000 / 9000, about 1.11.
    f = 1.0f;
    if (ch != 0 && ch != 1) return;
    const ChannelSetup& c = dso().ch[ch];
    const int vb = Dso_CheckedVoltBaseId(c.vb.value);
    // The lowest range has no entry below it: it is always a coarse value.
    if (vb == 0) return;
    // At the full count the range has reached the coarse value below it, so no fine correction
    // applies.
    if (c.cntFine.value == fine_steps_below(vb)) return;
    const int64_t v = effective_uv(vb, c.cntFine.value);
    if (v > 0) f = static_cast<float>(volt_base[vb]) / static_cast<float>(v);
}

namespace {

void change_channel_position(int ch, int direction)
{
    DsoSetup& d = dso();
    ChannelSetup& c = d.ch[ch];
    PauseSysAcq();
    // The top acceleration of 10 is cut to 7, which ChangeI32Dat turns into eight steps. Other
    // values pass unchanged and give one step more than their number.
    const int a = GetAccel();
    const int count = a == 10 ? 7 : a;
    ChangeI32Dat(&c.pos, direction, count, 0);
    Limites_UploadVoltPos(c.pos.value, ch);
    // This call gets the address of the position and may alter it, so the offset DAC is written
    // only afterwards.
    Limites_DownloadVoltPos(&c.pos, c.vb.value, c.cntFine.value, ch);
    Key_WriteChOffsetDac(ch);
    if (CheckIsModeXY())
        e_show.arrow.closeAll();
    else
        (ch == 0 ? e_show.arrow.ch1Show : e_show.arrow.ch2Show)();
    // The level in volts stays: its arrow follows the trace.
    Key_SyncTrigAfterChannelChange(ch);
    Key_ShowMsg(ch == 0 ? MSG_CH1_POS : MSG_CH2_POS);
    Avg_PostFlush();  // frames at the old position leave the average
    Key_ResetPersist();
    // The held frame follows the trace to its new place.
    if (CheckSysStateIsStop() || !CheckIsScanAcq()) Key_PauseModeRedraw();
    Key_RestartAcquisition();
}

}  // namespace

void DoKeyChVertciVoltTurn(int ch, int direction)
{
    if (ch != 0 && ch != 1) return;
    // Positions are locked while recording or playback runs, except when playback goes frame by
    // frame.
    if (CheckRecordOrPlayIsRunning() && !CheckIsPlayOneFrameMode()) {
        Key_ShowMsg(MSG_NOT_IN_THIS_MODE);
        return;
    }
    if (CheckIsModeXY()) {
        change_channel_position(ch, direction);
        // The math trace of the XY picture moves with the channel, at half the pace.
        if (CheckChWaveShow(DSO_CH_MATH)) {
            // With an acceleration of 10 the math trace moves 10 / 2 + 1 = 6 steps while the
            // channel moves 8. A push puts both at 0.
            ChangeI32Dat(&dso().ch[DSO_CH_MATH].pos, direction, GetAccel() / 2, 0);
            e_show.arrow.closeAll();
        }
    } else if (!CheckIsModeFFT() || (Dso_CheckIsDoubleWinFFTMode() && Dso_CheckIsSelMajorWindow())) {
        // A hidden channel ignores its knob. FFT mode comes this way too when the double window is
        // on and its major window is selected.
        if (!CheckChWaveShow(ch)) return;
        change_channel_position(ch, direction);
    } else {
        // Only the knob of the FFT source moves the spectrum.
        if (dso().mathFftSrc.value != ch) return;
        // The spectrum position uses the acceleration as it is, without the cut to 7 made for
        // channels. Acquisition is not paused, since no channel offset changes.
        ChangeI32Dat(&dso().mathFftPos, direction, GetAccel(), 0);
        e_show.arrow.mathShow();
        Key_ShowMsg(MSG_MATH_POS);
        Key_PauseModeRedraw();
    }
    WDisp_SetDispChgFlag();
    Key_RedrawItem(MENU_ID_CURSOR, 2);
}

void DoKeyCh1VerticVoltTurnRight() { DoKeyChVertciVoltTurn(0, 0); }
void DoKeyCh1VerticVoltTurnLeft() { DoKeyChVertciVoltTurn(0, 1); }
void DoKeyCh2VerticVoltTurnRight() { DoKeyChVertciVoltTurn(1, 0); }
void DoKeyCh2VerticVoltTurnLeft() { DoKeyChVertciVoltTurn(1, 1); }
// Direction 2 with a value of 0 puts the position back to zero.
void DoKeyPushknob_ch1_vertic_volt() { DoKeyChVertciVoltTurn(0, 2); }
void DoKeyPushknob_ch2_vertic_volt() { DoKeyChVertciVoltTurn(1, 2); }

void BwLimitWhenVbChange(int ch)
{
    if (ch != 0 && ch != 1) return;
    ChannelSetup& c = dso().ch[ch];
    // The test uses the effective value, not the range id alone. On the lowest range or in XY mode
    // the current limit is handed to SetBwLimitVal and replaced by 1; otherwise the value from
    // GetBwLimitVal applies.
    if (effective_uv(c.vb.value, c.cntFine.value) == volt_base[Dso_CheckedVoltBaseId(c.vb.min)] || CheckIsModeXY()) {
        SetBwLimitVal(ch, c.bwLimit.value);
        data().SetValueToData(&c.bwLimit, 1);
    } else {
        data().SetValueToData(&c.bwLimit, GetBwLimitVal(ch));
    }
    // The menu is redrawn only if this channel's own page is open, so another page is left alone.
    if (Key_MenuId() == (ch == 0 ? MENU_ID_CH1 : MENU_ID_CH2) && Dso_CheckIsMenuOn()) ShowCurrMenuList();
    Sync_ChBandWidthLimit(ch);
    if (CheckChWaveShow(ch)) Key_ShowChField(ch);
}

void DoCoastCountVoltBase(int ch, int direction)
{
    if (ch != 0 && ch != 1) return;
    ChannelSetup& c = dso().ch[ch];
    if (direction == 0) {
        // Direction 0 goes to fewer volts per division. From range 5 with fine count 10 it goes to
        // range 4 with count 0, the next coarse value below.
        if (effective_uv(c.vb.value, c.cntFine.value) > volt_base[Dso_CheckedVoltBaseId(c.vb.min)]) {
            data().LimitBackwardToData(&c.vb);
            data().SetValueToData(&c.cntFine, 0);
        }
    } else if (direction == 1) {
        // On the first left step after leaving fine adjustment, a value between two ranges must
        // rise to the nearer coarse one. Range 5 with count 10 goes back to 4 and then forward to
        // 5 with count 0; without the step back it would skip to 6.
        if (m_iGotoCoastAdjustFlag != 0 && c.cntFine.value > 0 && c.cntFine.value < fine_steps_below(c.vb.value))
            data().SetValueToData(&c.vb, c.vb.value - 1);
        m_iGotoCoastAdjustFlag = 0;
        data().LimitForwardToData(&c.vb);
        data().SetValueToData(&c.cntFine, 0);
    }
}

void DoFineCountVoltBase(int ch, int direction)
{
    if (ch != 0 && ch != 1) return;
    ChannelSetup& c = dso().ch[ch];
    if (m_iGotoFineAdjustFlag != 0) {
        // The full count of range vb + 1 is stored at index vb. If the first fine step finds that
        // count, the range is moved up to match it.
        const int vb = Dso_CheckedVoltBaseId(c.vb.value);
        if (c.cntFine.value == iFineCountStep[static_cast<std::size_t>(vb)]) data().SetValueToData(&c.vb, vb + 1);
    }
    m_iGotoFineAdjustFlag = 0;
    if (direction == 0) {
        if (effective_uv(c.vb.value, c.cntFine.value) <= volt_base[Dso_CheckedVoltBaseId(c.vb.min)]) return;
        data().LimitForwardToData(&c.cntFine);
        if (c.cntFine.value >= fine_steps_below(c.vb.value)) {
            if (c.vb.value <= c.vb.min + 1) {
                data().SetValueToData(&c.vb, c.vb.min);
                data().SetValueToData(&c.cntFine, 0);
                return;
            }
            // A full count is the same value as the next lower range, so it is stored as that
            // range with count 0. If 50 counts separate ranges 5 and 4, range 5 at 49 steps to 50
            // and becomes range 4 at 0.
            data().LimitBackwardToData(&c.vb);
            data().SetValueToData(&c.cntFine, 0);
        }
    } else if (direction == 1) {
        if (c.cntFine.value <= 0) {
            if (c.vb.value >= c.vb.max) return;
            data().LimitForwardToData(&c.vb);
            // Going up from count 0, the same value is first rewritten as the full count of the
            // range above, and the step below then takes one off. Range 4 at 0 becomes range 5 at
            // 50, then 49.
            data().SetValueToData(&c.cntFine, fine_steps_below(c.vb.value));
        }
        data().LimitBackwardToData(&c.cntFine);
    } else {
        return;
    }
    BwLimitWhenVbChange(ch);
}

namespace {

// After a volts/div step (acquisition paused): the front end, the trigger and
// everything that shows the scale, then acquisition again.
void apply_volt_base(int ch, bool changed)
{
    ChannelSetup& c = dso().ch[ch];
    // At an end stop nothing changed, so the hardware is left alone. The redraw and restart below
    // still run, because the caller has already paused acquisition.
    if (changed) {
        // The position is fitted to the new scale before the range is applied, and the trigger and
        // its sensitivity follow once the range is set.
        Limites_DownloadVoltPos(&c.pos, c.vb.value, c.cntFine.value, ch);
        Kernel_ApplyChVoltBase(ch);
        Key_SyncTrigAfterChannelChange(ch);
        get_fpga_event_address()->SetFpgaEdgeSensiDac(CalculateTrigSensorDacOut());
        // The math trace's automatic scale and the FFT volts ids follow the channels.
        Math_SetWaveScale();
        init_fft_volt_base_param();
    }
    Key_ShowChField(ch);
    e_show.measure.showTrigInfo();
    if (!CheckIsModeFFT()) Key_ShowMsg(ch == 0 ? MSG_CH1_POS : MSG_CH2_POS);
    Key_RedrawItem(MENU_ID_CURSOR, 2);
    // The slope levels read in volts of the channel's scale.
    Key_RedrawItem(MENU_ID_TRIG_SLOPE_PAGE2, 1);
    Avg_PostFlush();  // frames at the old scale leave the average
    Key_ResetPersist();
    // The held frame keeps its size in volts at the new scale.
    Key_PauseModeRedraw();
    Key_RestartAcquisition();
}

}  // namespace

void DoKeyToModifyChannelVoltBase(int ch, int direction)
{
    if (ch != 0 && ch != 1) return;
    DsoSetup& d = dso();
    // In YT mode the channel must be shown; in FFT mode only the source channel's knob counts.
    if ((CheckIsModeYT() && !CheckChWaveShow(ch)) || (CheckIsModeFFT() && d.mathFftSrc.value != ch)) return;
    if (CheckRecordOrPlayIsRunning() && !CheckIsPlayOneFrameMode()) {
        Key_ShowMsg(MSG_NOT_IN_THIS_MODE);
        return;
    }
    const bool channelScale = !CheckIsModeFFT() || Dso_CheckDoubleWinSelMajorWin();
    if (!channelScale) {
        PauseSysAcq();
        // This branch steps the scale of the spectrum alone. The channel's range, position and
        // trigger keep their values, so apply_volt_base is not needed.
        DoFFTDbCountBase(ch, direction);
        Key_ShowChField(ch);
        e_show.measure.showTrigInfo();
        Key_ResetPersist();
        Key_PauseModeRedraw();
        Key_RestartAcquisition();
        return;
    }
    ChannelSetup& c = d.ch[ch];
    // Kept from before the step, so that apply_volt_base can tell a real change from a turn
    // against the end stop.
    const int vbBefore = c.vb.value;
    const int fineBefore = c.cntFine.value;
    PauseSysAcq();
    if (CheckIsScanAcq()) ResetAcqScanDataWin();
    if (Dso_CheckIsDbFine(ch))
        DoFineCountVoltBase(ch, direction);
    else
        DoCoastCountVoltBase(ch, direction);
    apply_volt_base(ch, c.vb.value != vbBefore || c.cntFine.value != fineBefore);
}

void Key_SnapToCoarseVoltBase(int ch)
{
    if (ch != 0 && ch != 1) return;
    ChannelSetup& c = dso().ch[ch];
    // Coarse adjustment shows the 1-2-5 values only: a fine step in effect
    // gives way to the coarse value the front end is set to.
    if (c.cntFine.value == 0 || Dso_CheckIsDbFine(ch)) return;
    PauseSysAcq();
    // Only the count is cleared, so the scale goes up to the coarse value of the same range, for
    // example from 9000 back to 10000. The count was non-zero, so the change is passed on as
    // certain.
    data().SetValueToData(&c.cntFine, 0);
    BwLimitWhenVbChange(ch);
    apply_volt_base(ch, true);
}

void DoFFTDbCountBase(int ch, int direction)
{
    if (ch != 0 && ch != 1) return;
    DsoSetup& d = dso();
    const bool db = Dso_CheckFFTBaseIsDb() != 0;
    DataItem& item = db ? d.mathFftDb : d.mathFftVrms;
    int& remembered = (db ? m_iDbBaseFft : m_iVoltBaseFft)[static_cast<std::size_t>(ch)];
    // Both channels share one scale item, which may still hold the other channel's id. This
    // channel's remembered id is loaded first, then stepped and stored back.
    data().SetValueToData(&item, remembered);
    if (direction == 0)
        data().LimitBackwardToData(&item);
    else if (direction == 1)
        data().LimitForwardToData(&item);
    remembered = item.value;
}

void DoKeyCh1_volt_base_turn_right() { DoKeyToModifyChannelVoltBase(0, 0); }
void DoKeyCh1_volt_base_turn_left() { DoKeyToModifyChannelVoltBase(0, 1); }
void DoKeyCh2_volt_base_turn_right() { DoKeyToModifyChannelVoltBase(1, 0); }
void DoKeyCh2_volt_base_turn_left() { DoKeyToModifyChannelVoltBase(1, 1); }


void init_fft_volt_base_param()
{
    DsoSetup& d = dso();
    // Both volts ids are taken again from the channels, which replaces earlier steps made on the
    // spectrum's volts scale. The shown item is updated only when the base is not dB.
    m_iVoltBaseFft[1] = Dso_GetChVB(1);
    m_iVoltBaseFft[0] = Dso_GetChVB(0);
    if (!Dso_CheckFFTBaseIsDb())
        data().SetValueToData(&d.mathFftVrms, m_iVoltBaseFft[static_cast<std::size_t>(Dso_CheckedIndex(d.mathFftSrc.value, 2, 0))]);
}

int Key_GetFftScaleId(int ch, int db)
{
    const auto i = static_cast<std::size_t>(Dso_CheckedIndex(ch, 2, 0));
    return db ? m_iDbBaseFft[i] : m_iVoltBaseFft[i];
}

void Key_SetGotoFineAdjust(int fine)
{
    // Only the value 1 selects fine; anything else selects coarse, so exactly one flag is set
    // afterwards.
    m_iGotoFineAdjustFlag = fine == 1 ? 1 : 0;
    m_iGotoCoastAdjustFlag = fine == 1 ? 0 : 1;
}

int Key_GetGotoFineAdjustFlag() { return m_iGotoFineAdjustFlag; }
int Key_GetGotoCoastAdjustFlag() { return m_iGotoCoastAdjustFlag; }

void DoKeyToModifyMathChannelVerticVolt(int direction)
{
    // Only the stored position changes here. Redrawing is up to the caller.
    ChangeI32Dat(&dso().ch[DSO_CH_MATH].pos, direction, GetAccel(), 0);
}
