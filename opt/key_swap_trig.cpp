/*
 * Lets the two channels take turns as trigger source, each with its own trigger block in
 * dso().swapTrigCh. EnterSwapTrigMode sets the normal trigger settings aside, limits the time base
 * and takes buffers for two wave records; ExitSwapTrigMode puts the settings back and returns the
 * buffers. In between, ProcTrigSwap loads the next channel's block and level into the trigger in
 * use, and the display side merges frames into a saved record so that both traces stay available.
 * The menu handlers edit the channel blocks, not the trigger in use, so an edit reaches it when
 * ProcTrigSwap next loads that block.
 */
#include "opt/key_swap_trig.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "init/dso_pause.h"
#include "opt/data_event.h"
#include "opt/fpga_event.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_event.h"
#include "opt/kernel_run_param.h"
#include "opt/kernel_wiring.h"
#include "opt/key_area.h"
#include "opt/key_disp_mode.h"
#include "opt/key_event.h"
#include "opt/key_menu_onoff.h"
#include "opt/key_trig.h"
#include "opt/mem_manage.h"
#include "opt/mult_frames_manage.h"
#include "opt/key_mult_knob.h"
#include "opt/pthread_event.h"
#include "opt/pthread_timer.h"
#include "opt/save_recall.h"
#include "opt/transform_module.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_icon_ctrl.h"

namespace {

constexpr int TB_ID_2MS = 18;
constexpr std::int64_t HOLD_OFF_MIN_PS = 100000;
constexpr int FREQ_GATE_SWAP = 12;
constexpr int BOTH_CHANNELS = 2;
constexpr int MATH_TRACE = 2;

// The span of the setup record from the trigger source up to the channel blocks.
constexpr std::size_t SPAN_BEGIN = offsetof(DsoSetup, trigSrc);
// The span ends where the channel blocks begin, so putting the saved span back on exit leaves the
// per-channel settings as the user last set them.
constexpr std::size_t SPAN_END = offsetof(DsoSetup, swapTrigCh);
constexpr std::size_t SPAN_SIZE = SPAN_END - SPAN_BEGIN;
// Stops the build when a member between the two offsets changes the layout, since the span is
// copied as raw bytes.
static_assert(SPAN_SIZE == 308);

// Holds the normal trigger settings while the mode is on. Only the first SPAN_SIZE bytes, 308 of
// the 676, are used, and they are meaningful only after SavUnSwapTrigParam has run.
std::array<unsigned char, 676> m_SavTrigParm{};
ChsWave m_swapDispCHS{};
// The last frame of each channel, merged by Key_UnitSwapTrigSavChs. Like the display record above,
// it holds buffers from entry until leave_common returns them.
ChsWave m_swapSavCHS{};
// Written by the key thread (exit, throw-away), read by the display thread.
std::atomic<int> swapTrigWavDispDelayCnt{2};
int m_iSwapCtrlCh = 0;                 // whose turn is next: 0 CH1, 1 CH2
std::atomic<int> m_iSeenTrigSrc{0};    // the source the display thread saw last

DataEvent& data() { return *get_data_event_address(); }

unsigned char* span_of(DsoSetup* d) { return reinterpret_cast<unsigned char*>(d) + SPAN_BEGIN; }

void trigger_field() { e_show.measure.showTrigInfo(); }

// Guards block(), which indexes a two-element array without a check of its own; the public
// functions that take a channel test it first.
bool valid_channel(int ch) { return ch == 0 || ch == 1; }
TrigTypeSetup& block(int ch) { return dso().swapTrigCh[static_cast<std::size_t>(ch)]; }

// Direction 1 steps backward and any other value forward; handlers with a single key pass 0.
void step(DataItem& item, int direction)
{
    if (direction == 1)
        data().WheelBackwardToData(&item);
    else
        data().WheelForwardToData(&item);
}

int channel_page(int type, int ch)
{
    // Relies on the page ids of a channel being consecutive in the order edge, pulse, video,
    // overtime. A video trigger on CH2 gives MENU_ID_SWAP_CH2_EDGE + 2. Types without a page, such
    // as slope, give -1, and callers then keep the current page.
    const int base = ch == 0 ? MENU_ID_SWAP_CH1_EDGE : MENU_ID_SWAP_CH2_EDGE;
    switch (type) {
    case TRIG_TYPE_EDGE: return base;
    case TRIG_TYPE_PULSE: return base + 1;
    case TRIG_TYPE_VIDEO: return base + 2;
    case TRIG_TYPE_OVERTIME: return base + 3;
    default: return -1;
    }
}

void show_channel(int ch)
{
    (ch == 0 ? e_show.measure.showCh1 : e_show.measure.showCh2)();
    (ch == 0 ? e_show.arrow.ch1Show : e_show.arrow.ch2Show)();
}

void return_record_buffers(ChsWave& record)
{
    // The buffers of both channels go back before the record is initialised again, because the
    // return works from what the record holds.
    ReturnCHSBuf(&record, 0);
    ReturnCHSBuf(&record, 1);
    InitAllChsWave(&record);
}

// What exit and the recall's leave have in common: limits, counters, buffers.
void leave_common()
{
    // The callers clear the swap flag and pause acquisition before this, and resume it afterwards.
    // Settings are not restored here, since only the normal exit wants that.
    Key_LimitTBWhenExitSwapTrig();
    SyncFpgaAutoTrig();
    SetFpgaTrigFreqCntTimer(0);
    LockMultRamMutex();  // the display thread reads the records under it
    return_record_buffers(m_swapDispCHS);
    return_record_buffers(m_swapSavCHS);
    UnlockMultRamMutex();
}

}  // namespace

// ---- entry and exit ---------------------------------------------------------------------------

void SyncSwapTrigParam(int ch)
{
    // Makes the channel's block the trigger in use: for ch 1, swapTrigCh[1] is copied over
    // dso().trig. Another channel number changes nothing.
    if (!valid_channel(ch)) return;
    // Other threads read words of the trigger in use meanwhile: copied word by word.
    Trans_CopyWords(&dso().trig, &block(ch), sizeof(TrigTypeSetup));
}

// Everything is stored before it is overwritten: the hold time and persistence must be recorded
// ahead of the last two lines, or the exit would bring back the mode's own values. The hold time
// becomes 100000 ps, which is 100 ns, and persistence becomes 0.
void SavUnSwapTrigParam()
{
    DsoSetup& d = dso();
    Trans_CopyWords(m_SavTrigParm.data(), span_of(&d), SPAN_SIZE);
    StoreChDispStatEnterSwapTrig(&d.ch[0].disp.value, &d.ch[1].disp.value, &d.ch[MATH_TRACE].disp.value);
    StoreHoldTimeEnterSwapTrig(&d.trigHoldTime.value);
    StorePersistEnterSwapTrig(&d.dispPersist.value);
    Trig_SetHoldTime(HOLD_OFF_MIN_PS);
    Dso_StoreWord(d.dispPersist.value, 0);
}

// Mirror of SavUnSwapTrigParam. The hold time is synchronised last, once the old value is back in
// the record.
void RetUnSwapTrigParam()
{
    DsoSetup& d = dso();
    Trans_CopyWords(span_of(&d), m_SavTrigParm.data(), SPAN_SIZE);
    RestoreChDispStatExitSwapTrig(&d.ch[0].disp.value, &d.ch[1].disp.value, &d.ch[MATH_TRACE].disp.value);
    RestoreHoldTimeExitSwapTrig(&d.trigHoldTime.value);
    RestorePersistExitSwapTrig(&d.dispPersist.value);
    SyncTrigHoldTime();
}

void Key_ExitMathWhenEnterSwapTrig()
{
    ChannelSetup& math = dso().ch[MATH_TRACE];
    if (math.disp.value == 0) return;
    Dso_StoreWord(math.disp.value, 0);  // the PC link reads the shown flags unlocked
    e_show.arrow.mathClose();
}

// If either time base is above the limit, both are set to it: 20 and 10 become 18 and 18, while 15
// and 10 stay. The values are lowered before the maxima, so neither item is left above its own
// maximum.
void Key_LimitTBWhenEnterSwapTrig()
{
    DsoSetup& d = dso();
    EnterYTDispMode();
    if (d.horizTb.value > TB_ID_2MS || d.horizWinTb.value > TB_ID_2MS) {
        data().SetValueToData(&d.horizTb, TB_ID_2MS);
        data().SetValueToData(&d.horizWinTb, TB_ID_2MS);
    }
    data().SetMaxValueToData(&d.horizTb, TB_ID_2MS);
    data().SetMaxValueToData(&d.horizWinTb, TB_ID_2MS);
}

void Key_LimitTBWhenExitSwapTrig() { LimitTimeBase(); }

void EnterSwapTrigMode()
{
    // A second entry must stop here; it would save the mode's own settings over the normal ones
    // and request buffers for records that already hold some.
    if (GetSwapTrigFlag() == 1) return;
    SetSwapTrigFlag();
    TryPauseSysAcq();
    // Gives the pause time to take effect before the settings and records are changed.
    USleep(10000);
    DsoSetup& d = dso();
    // Has to come before math is closed and the channels are enabled below, because it records
    // which traces were shown.
    SavUnSwapTrigParam();
    Key_ExitMathWhenEnterSwapTrig();
    Dso_EnableSwapTrig();
    Key_LimitTBWhenEnterSwapTrig();
    // The display thread reads these records under the same mutex, so it cannot meet one that is
    // initialised but has no buffers yet.
    LockMultRamMutex();
    InitAllChsWave(&m_swapDispCHS);
    InitAllChsWave(&m_swapSavCHS);
    RequestChannelCNTBufFromMem(&m_swapDispCHS, BOTH_CHANNELS);
    RequestChannelCNTBufFromMem(&m_swapSavCHS, BOTH_CHANNELS);
    UnlockMultRamMutex();
    // Both channels are switched on, whatever was shown before; the stored flags bring the earlier
    // state back on exit.
    for (int ch = 0; ch < 2; ++ch) {
        SetupChWaveShow(ch, 1);
        Disp_EnableCh(ch);
        SyncChDispInYT(ch);
        Key_GetTrigVoltArrowPos(ch);
        // The trigger level icon is left out during scan acquisition.
        if (!CheckIsScanAcq()) ShowWaveAreaIconItem(WAVE_ICON_TRIG_VOLT);
        show_channel(ch);
    }
    SetFpgaTrigFreqCntTimer(FREQ_GATE_SWAP);
    Dso_StoreWord(d.acqType.value, 0);
    Dso_StoreWord(d.trigMode.value, 0);
    SyncFpgaAutoTrig();
    ResetPersist();
    Kenerl_SyncSysTimeBase();
    SyncWaveAreaIconDisp();
    CtrlAdjustSwapTrigCh2TrigArrow();
    trigger_field();
    e_show.status.showWavePersistTime();
    TryContinueSysAcq();
}

// Expects the shown flags to be restored already, and brings arrows, measurements and math into
// line with them. A channel that was off before the mode was entered is closed again.
void SyncCHDispWhenExitSwapTrig()
{
    DsoSetup& d = dso();
    for (int ch = 0; ch < 2; ++ch) {
        if (!CheckChWaveShow(ch)) {
            e_show.msg.createMsgShowArea(MSG_HIDE, 0);
            (ch == 0 ? e_show.arrow.ch1Close : e_show.arrow.ch2Close)();
            (ch == 0 ? e_show.measure.ch1Close : e_show.measure.ch2Close)();
        } else {
            SyncChDispInYT(ch);
            trigger_field();
        }
    }
    if (CheckChWaveShow(MATH_TRACE)) {
        constexpr int MATH_FFT = 6;
        // FFT is kept only at store depth id 0. With id 1 and math mode 6, the mode becomes 0
        // here, the next test fails and math is shown as an ordinary trace.
        if (Dso_GetStoreDepthID() > 0 && d.mathMode.value == MATH_FFT) Dso_StoreWord(d.mathMode.value, 0);
        if (d.mathMode.value == MATH_FFT) {
            EnterFFTMode(1);
            ResetPersist();
        } else {
            e_show.arrow.mathShow();
        }
    } else {
        e_show.arrow.mathClose();
    }
    // Redraws the wave display for the case that acquisition is paused, when no new frame would do
    // it.
    get_kernel_event_address()->doPauseModeWaveDisp(0, 0);
}

// Undoes the entry and does nothing if the mode is off. The flag is cleared first, then
// acquisition is paused before the settings change; the display is synchronised only after the
// settings and the time base are back.
void ExitSwapTrigMode()
{
    if (GetSwapTrigFlag() == 0) return;
    ClrSwapTrigFlag();
    TryPauseSysAcq();
    USleep(10000);
    SetSwapTrigWavDispDelayCnt(2);
    RetUnSwapTrigParam();
    Dso_DisableSwapTrig();
    // Reads trigSrc, which lies at the start of the restored span, so it must follow
    // RetUnSwapTrigParam.
    Key_GetTrigVoltArrowPos(dso().trigSrc.value);
    leave_common();
    ResetPersist();
    Kenerl_SyncSysTimeBase();
    SyncCHDispWhenExitSwapTrig();
    trigger_field();
    e_show.status.showWavePersistTime();
    TryContinueSysAcq();
}

// Leaves the mode without putting the saved settings back and without redrawing, because the
// recall brings its own settings. The buffers and counters are still released as in a normal exit.
void Key_LeaveSwapTrigForRecall()
{
    if (GetSwapTrigFlag() == 0) return;
    ClrSwapTrigFlag();
    TryPauseSysAcq();
    SetSwapTrigWavDispDelayCnt(2);
    leave_common();
    TryContinueSysAcq();
}

// Prepares a setup image for storing while the mode is on. The image receives the normal trigger
// settings, shown flags, hold time and persistence instead of the mode's temporary ones, and the
// live record keeps its values. Outside the mode the image is left as it is.
void Key_SwapTrigStoredImage(DsoSetup* image)
{
    if (image == nullptr || GetSwapTrigFlag() == 0) return;
    std::memcpy(span_of(image), m_SavTrigParm.data(), SPAN_SIZE);
    // Set after the span is copied, so that the image is marked as taken in this mode whatever the
    // saved bytes hold.
    image->swapTrig = 1;
    RestoreChDispStatExitSwapTrig(&image->ch[0].disp.value, &image->ch[1].disp.value,
                                  &image->ch[MATH_TRACE].disp.value);
    RestoreHoldTimeExitSwapTrig(&image->trigHoldTime.value);
    RestorePersistExitSwapTrig(&image->dispPersist.value);
}

// ---- the hand-over --------------------------------------------------------------------------

void ProcTrigSwap()
{
    // Hands the trigger to the channel whose turn it is. With m_iSwapCtrlCh at 0, the source
    // becomes CH1, the CH1 level and block 0 are loaded, and the turn passes to 1; the next call
    // does the same for CH2.
    if (!Dso_CheckIsSwapTrig()) return;
    DsoSetup& d = dso();
    const int ch = m_iSwapCtrlCh;
    data().SetValueToData(&d.trigSrc, ch);
    const DataItem& arrow = ch == 0 ? d.waveArea.swapTrigPosCh1 : d.waveArea.swapTrigPosCh2;
    // Copies the whole item, so the limits of the channel's level come along with its value.
    Trans_CopyWords(&d.waveArea.trigLevelPos, &arrow, sizeof arrow);
    SyncSwapTrigParam(ch);
    m_iSwapCtrlCh = 1 - ch;
    // The type is read after SyncSwapTrigParam, so it is the new channel's type. An edge trigger
    // needs no entry call here and takes the default branch.
    switch (d.trig.type.value) {
    case TRIG_TYPE_VIDEO: KeyEvent_EnterVideoTrig(); break;
    case TRIG_TYPE_PULSE: KeyEvent_EnterPulseTrig(); break;
    case TRIG_TYPE_SLOPE: KeyEvent_EnterSlopeTrig(); break;
    case TRIG_TYPE_OVERTIME: KeyEvent_EnterOverTimeTrig(); break;
    default: break;
    }
    SetFpgaTrigFreqCntTimer(FREQ_GATE_SWAP);
    // Source, level and type settings must be complete before these two calls pass the change on
    // to the running acquisition.
    ChangeTrigSrc();
    UpdateSysRunParam();
}

// ---- display side -----------------------------------------------------------------------------

ChsWave* GetSwapDispCHSAddr() { return &m_swapDispCHS; }
// Both accessors return the address of a static record, which stays valid, but its buffers come
// and go with the mode; readers must hold the multi-RAM mutex.
ChsWave* GetSwapSavCHSAddr() { return &m_swapSavCHS; }

// Reports a change once and then remembers it: with 0 seen and CH2 now triggering, the first call
// returns 1 and the next returns 0. A second caller would therefore miss changes taken by the
// first.
int Key_CheckSwapTrigSrcChange()
{
    if (!Dso_CheckIsSwapTrig()) return 0;
    const int now = dso().trigSrc.value;
    if (now == m_iSeenTrigSrc.load()) return 0;
    m_iSeenTrigSrc.store(now);
    return 1;
}

// Holds back the wave display after a switch. A count of 2 needs two decrements before
// Key_ChkSwapTrigWavDisp returns 1; further decrements go below zero, which still counts as ready.
void SetSwapTrigWavDispDelayCnt(int n) { swapTrigWavDispDelayCnt.store(n); }
void DecSwapTrigWavDispDelayCnt() { swapTrigWavDispDelayCnt.fetch_sub(1); }
int Key_ChkSwapTrigWavDisp() { return swapTrigWavDispDelayCnt.load() <= 0 ? 1 : 0; }

void Key_UnitSwapTrigSavChs()
{
    // Each merged frame also counts down the display delay.
    DecSwapTrigWavDispDelayCnt();
    ChsWave tmp{};
    RequestChannelCNTBufFromMem(&tmp, BOTH_CHANNELS);
    // The saved record is about to be overwritten, so its old traces are first copied to a
    // temporary one and the merge never reads from its own target.
    WaveChsMemCpy(&tmp, &m_swapSavCHS);
    const ChsWave* held = WChs_GetPauseDispChsAddr();
    // Frames under alternate triggering carry the triggering channel only: a
    // trace the held frame lacks is left as it was.
    if (CheckTrigSrc(0))
        Mem_UnitCpyCHSFromWavDat(&m_swapSavCHS, held, &tmp.ch[1]);
    else
        Mem_UnitCpyCHSFromWavDat(&m_swapSavCHS, &tmp, &held->ch[1]);
    // The temporary buffers must go back on every call, or each merged frame would use up more of
    // the pool.
    ReturnChannelCNTBuffToMem(&tmp);
}

void SwapTrigThrowAwayWave()
{
    PauseSysAcq();
    // The delay is set again, so the first frames after the resume are not displayed at once.
    SetSwapTrigWavDispDelayCnt(2);
    // 500 ms, then the FIFO cleared and acquisition resumed; the key thread waits.
    Pth_SwapTrigThrowWave();
}

// ---- per-channel options ------------------------------------------------------------------------

void DoKeySelSwapTrigUnvideoCoup(int direction, int ch)
{
    // Does not redraw, because the coupling item sits at a different place on each page; the
    // coupling() helper does it with the index it is given.
    if (valid_channel(ch)) step(block(ch).coupling, direction);
}

void DoKeySelSwapTrigPulsePol(int ch)
{
    if (!valid_channel(ch)) return;
    // Changes the channel's own block. The redraw uses the page now shown, so this is meant to be
    // called from that channel's pulse page.
    step(block(ch).pulseNeg, 0);
    Key_RedrawItem(Key_MenuId(), 1);
    trigger_field();
}

void DoKeySelSwapTrigPulseWhen(int ch)
{
    if (!valid_channel(ch)) return;
    step(block(ch).pulseWhen, 0);
    Key_RedrawItem(Key_MenuId(), 2);
}

void DoKeySelSwapTrigOverTimePol(int ch)
{
    if (!valid_channel(ch)) return;
    step(block(ch).overtimeNeg, 0);
    Key_RedrawItem(Key_MenuId(), 1);
    trigger_field();
}

void DoKeySelSwapTrigVideoSyn(int direction, int ch)
{
    if (!valid_channel(ch)) return;
    step(block(ch).videoSyn, direction);
    Key_RedrawItem(Key_MenuId(), 3);
    trigger_field();
    // Stepping onto the line-number sync gives the knob to the line setting at once; for other
    // sync values the call does nothing.
    CtrlTrigVideoSetLineParamForSwapTrig(ch);
}

void CtrlTrigVideoSetLineParamForSwapTrig(int ch)
{
    if (!valid_channel(ch)) return;
    // The knob is taken only if the block is set to video and synchronises on a line number, since
    // the line has no use otherwise.
    if (block(ch).type.value != TRIG_TYPE_VIDEO || block(ch).videoSyn.value != VIDEO_SYNC_LINE_NUM) return;
    Ctrl_MultKeyParam(ch == 0 ? MULT_KNOB_SWAP_CH1_VIDEO_LINE : MULT_KNOB_SWAP_CH2_VIDEO_LINE,
                      MSG_KNOB_SETS_VIDEO_LINE);
}

void CtrlSwapTrigVideoSetLineParam(int ch) { CtrlTrigVideoSetLineParamForSwapTrig(ch); }

void CtrlAdjustSwapTrigCh2TrigArrow()
{
    // Takes the knob for the CH2 level only when nothing else is using it, so a setting in
    // progress is not interrupted.
    if (Get_MultKnobParam() == MULT_KNOB_NONE) Ctrl_MutlKnobParm(MULT_KNOB_SWAP_CH2_LEVEL);
}

void DoKey_SelSwapTrigType(int type, int ch)
{
    if (!valid_channel(ch)) return;
    data().SetValueToData(&block(ch).type, type);
    // The page follows the type as stored in the block, not the argument, so the menu shows what
    // was really set.
    const int p = channel_page(block(ch).type.value, ch);
    if (p >= 0) dso().menuId.value = p;
    ShowCurrMenuList();
    trigger_field();
}

void DoKeyInMenuTrigSwap(int type, int ch)
{
    // Opens the page for a type without changing the block, unlike DoKey_SelSwapTrigType.
    if (!valid_channel(ch)) return;
    const int p = channel_page(type, ch);
    if (p >= 0) dso().menuId.value = p;
    ShowCurrMenuList();
}

void DoRetToSwapTrigMenu()
{
    dso().menuId.value = MENU_ID_TRIG_SWAP;
    ShowCurrMenuList();
}

// ---- the per-channel pages' handlers --------------------------------------------------------------

namespace {

void edge_type(int ch)
{
    // The first option of each page moves to the next type, in the ring edge, video, pulse,
    // overtime and back to edge.
    DoKey_SelSwapTrigType(TRIG_TYPE_VIDEO, ch);
    // If the block already synchronises on a line number, the knob goes to it as soon as video is
    // chosen.
    CtrlSwapTrigVideoSetLineParam(ch);
}
void edge_slope(int ch)
{
    step(block(ch).edgeSlope, 0);
    Key_RedrawItem(Key_MenuId(), 1);
    trigger_field();
}
// The redraw index counts items from 0 and depends on the page: 2 on edge, 4 on pulse and 3 on
// overtime.
void coupling(int direction, int ch, int redraw)
{
    DoKeySelSwapTrigUnvideoCoup(direction, ch);
    Key_RedrawItem(Key_MenuId(), redraw);
}
// Gives the knob to the page's width or time setting and redraws that item to show it.
void knob(int id, int redraw)
{
    Ctrl_MutlKnobParm(id);
    Key_RedrawItem(Key_MenuId(), redraw);
}
void video_polarity(int ch)
{
    step(block(ch).videoNeg, 0);
    Key_RedrawItem(Key_MenuId(), 1);
}
void video_standard(int ch)
{
    step(block(ch).videoPal, 0);
    Key_RedrawItem(Key_MenuId(), 2);
}
void video_sync(int direction, int ch)
{
    DoKeySelSwapTrigVideoSyn(direction, ch);
    CtrlSwapTrigVideoSetLineParam(ch);
}

}  // namespace

void DoKeyOption1InTrigSwapCh1Edge() { edge_type(0); }
void DoKeyOption2InTrigSwapCh1Edge() { edge_slope(0); }
void DoKeyOption3InTrigSwapCh1Edge() { coupling(1, 0, 2); }
void DoKeyOption4InTrigSwapCh1Edge() { coupling(0, 0, 2); }
// Changes no setting and only draws the menu again.
void DoKeyOption5InTrigSwapCh1Edge() { ShowCurrMenuList(); }
void DoKeyOption6InTrigSwapCh1Edge() { DoRetToSwapTrigMenu(); }
void DoKeyOption1InTrigSwapCh2Edge() { edge_type(1); }
void DoKeyOption2InTrigSwapCh2Edge() { edge_slope(1); }
void DoKeyOption3InTrigSwapCh2Edge() { coupling(1, 1, 2); }
void DoKeyOption4InTrigSwapCh2Edge() { coupling(0, 1, 2); }
void DoKeyOption5InTrigSwapCh2Edge() { ShowCurrMenuList(); }
void DoKeyOption6InTrigSwapCh2Edge() { DoRetToSwapTrigMenu(); }

void DoKeyOption1InMenuTrigSwapCh1Pulse() { DoKey_SelSwapTrigType(TRIG_TYPE_OVERTIME, 0); }
void DoKeyOption2InMenuTrigSwapCh1Pulse() { DoKeySelSwapTrigPulsePol(0); }
void DoKeyOption3InMenuTrigSwapCh1Pulse() { DoKeySelSwapTrigPulseWhen(0); }
void DoKeyOption4InMenuTrigSwapCh1Pulse() { knob(MULT_KNOB_SWAP_CH1_PULSE, 3); }
// The pulse page has one coupling key, which steps forward; the edge and overtime pages have a key
// for each direction.
void DoKeyOption5InMenuTrigSwapCh1Pulse() { coupling(0, 0, 4); }
void DoKeyOption6InMenuTrigSwapCh1Pulse() { DoRetToSwapTrigMenu(); }
void DoKeyOption1InMenuTrigSwapCh2Pulse() { DoKey_SelSwapTrigType(TRIG_TYPE_OVERTIME, 1); }
void DoKeyOption2InMenuTrigSwapCh2Pulse() { DoKeySelSwapTrigPulsePol(1); }
void DoKeyOption3InMenuTrigSwapCh2Pulse() { DoKeySelSwapTrigPulseWhen(1); }
void DoKeyOption4InMenuTrigSwapCh2Pulse() { knob(MULT_KNOB_SWAP_CH2_PULSE, 3); }
void DoKeyOption5InMenuTrigSwapCh2Pulse() { coupling(0, 1, 4); }
void DoKeyOption6InMenuTrigSwapCh2Pulse() { DoRetToSwapTrigMenu(); }

void DoKeyOption1InMenuTrigSwapCh1Video() { DoKey_SelSwapTrigType(TRIG_TYPE_PULSE, 0); }
void DoKeyOption2InMenuTrigSwapCh1Video() { video_polarity(0); }
void DoKeyOption3InMenuTrigSwapCh1Video() { video_standard(0); }
void DoKeyOption4InMenuTrigSwapCh1Video() { video_sync(1, 0); }
void DoKeyOption5InMenuTrigSwapCh1Video() { video_sync(0, 0); }
void DoKeyOption6InMenuTrigSwapCh1Video() { DoRetToSwapTrigMenu(); }
void DoKeyOption1InMenuTrigSwapCh2Video() { DoKey_SelSwapTrigType(TRIG_TYPE_PULSE, 1); }
void DoKeyOption2InMenuTrigSwapCh2Video() { video_polarity(1); }
void DoKeyOption3InMenuTrigSwapCh2Video() { video_standard(1); }
void DoKeyOption4InMenuTrigSwapCh2Video() { video_sync(1, 1); }
void DoKeyOption5InMenuTrigSwapCh2Video() { video_sync(0, 1); }
void DoKeyOption6InMenuTrigSwapCh2Video() { DoRetToSwapTrigMenu(); }

void DoKeyOption1InMenuTrigSwapCh1Overtime() { DoKey_SelSwapTrigType(TRIG_TYPE_EDGE, 0); }
void DoKeyOption2InMenuTrigSwapCh1OverTime() { DoKeySelSwapTrigOverTimePol(0); }
void DoKeyOption3InMenuTrigSwapCh1OverTime() { knob(MULT_KNOB_SWAP_CH1_OVERTIME, 2); }
void DoKeyOption4InMenuTrigSwapCh1OverTime() { coupling(1, 0, 3); }
void DoKeyOption5InMenuTrigSwapCh1OverTime() { coupling(0, 0, 3); }
void DoKeyOption6InMenuTrigSwapCh1Slope() { DoRetToSwapTrigMenu(); }
void DoKeyOption1InMenuTrigSwapCh2Overtime() { DoKey_SelSwapTrigType(TRIG_TYPE_EDGE, 1); }
void DoKeyOption2InMenuTrigSwapCh2OverTime() { DoKeySelSwapTrigOverTimePol(1); }
void DoKeyOption3InMenuTrigSwapCh2OverTime() { knob(MULT_KNOB_SWAP_CH2_OVERTIME, 2); }
void DoKeyOption4InMenuTrigSwapCh2OverTime() { coupling(1, 1, 3); }
void DoKeyOption5InMenuTrigSwapCh2OverTime() { coupling(0, 1, 3); }
void DoKeyOption6InMenuTrigSwapCh2Slope() { DoRetToSwapTrigMenu(); }

namespace {

using Handler = void (*)();
// One menu page with its six handlers; options[0] belongs to option 1.
struct PageHandlers {
    int menuId;
    std::array<Handler, 6> options;
};

}  // namespace

void link_key_swap_trig(KeyEvent* t)
{
    DSO_CHECK(t != nullptr);
    const PageHandlers pages[] = {
        {MENU_ID_SWAP_CH1_EDGE,
         {DoKeyOption1InTrigSwapCh1Edge, DoKeyOption2InTrigSwapCh1Edge, DoKeyOption3InTrigSwapCh1Edge,
          DoKeyOption4InTrigSwapCh1Edge, DoKeyOption5InTrigSwapCh1Edge, DoKeyOption6InTrigSwapCh1Edge}},
        {MENU_ID_SWAP_CH2_EDGE,
         {DoKeyOption1InTrigSwapCh2Edge, DoKeyOption2InTrigSwapCh2Edge, DoKeyOption3InTrigSwapCh2Edge,
          DoKeyOption4InTrigSwapCh2Edge, DoKeyOption5InTrigSwapCh2Edge, DoKeyOption6InTrigSwapCh2Edge}},
        {MENU_ID_SWAP_CH1_PULSE,
         {DoKeyOption1InMenuTrigSwapCh1Pulse, DoKeyOption2InMenuTrigSwapCh1Pulse, DoKeyOption3InMenuTrigSwapCh1Pulse,
          DoKeyOption4InMenuTrigSwapCh1Pulse, DoKeyOption5InMenuTrigSwapCh1Pulse, DoKeyOption6InMenuTrigSwapCh1Pulse}},
        {MENU_ID_SWAP_CH2_PULSE,
         {DoKeyOption1InMenuTrigSwapCh2Pulse, DoKeyOption2InMenuTrigSwapCh2Pulse, DoKeyOption3InMenuTrigSwapCh2Pulse,
          DoKeyOption4InMenuTrigSwapCh2Pulse, DoKeyOption5InMenuTrigSwapCh2Pulse, DoKeyOption6InMenuTrigSwapCh2Pulse}},
        {MENU_ID_SWAP_CH1_VIDEO,
         {DoKeyOption1InMenuTrigSwapCh1Video, DoKeyOption2InMenuTrigSwapCh1Video, DoKeyOption3InMenuTrigSwapCh1Video,
          DoKeyOption4InMenuTrigSwapCh1Video, DoKeyOption5InMenuTrigSwapCh1Video, DoKeyOption6InMenuTrigSwapCh1Video}},
        {MENU_ID_SWAP_CH2_VIDEO,
         {DoKeyOption1InMenuTrigSwapCh2Video, DoKeyOption2InMenuTrigSwapCh2Video, DoKeyOption3InMenuTrigSwapCh2Video,
          DoKeyOption4InMenuTrigSwapCh2Video, DoKeyOption5InMenuTrigSwapCh2Video, DoKeyOption6InMenuTrigSwapCh2Video}},
        {MENU_ID_SWAP_CH1_OVERTIME,
         {DoKeyOption1InMenuTrigSwapCh1Overtime, DoKeyOption2InMenuTrigSwapCh1OverTime,
          DoKeyOption3InMenuTrigSwapCh1OverTime, DoKeyOption4InMenuTrigSwapCh1OverTime,
          DoKeyOption5InMenuTrigSwapCh1OverTime, DoKeyOption6InMenuTrigSwapCh1Slope}},
        {MENU_ID_SWAP_CH2_OVERTIME,
         {DoKeyOption1InMenuTrigSwapCh2Overtime, DoKeyOption2InMenuTrigSwapCh2OverTime,
          DoKeyOption3InMenuTrigSwapCh2OverTime, DoKeyOption4InMenuTrigSwapCh2OverTime,
          DoKeyOption5InMenuTrigSwapCh2OverTime, DoKeyOption6InMenuTrigSwapCh2Slope}},
    };
    // Fills 48 slots, six for each of the eight pages. Key options count from 1, hence b + 1.
    for (const PageHandlers& p : pages)
        for (int b = 0; b < 6; ++b) Key_SetOption(t, p.menuId, b + 1, p.options[static_cast<std::size_t>(b)]);
}
