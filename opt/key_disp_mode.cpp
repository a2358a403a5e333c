#include "opt/key_bode_menu.h"
#include "opt/key_disp_mode.h"

#include <atomic>
#include <thread>

#include "disp/menu_disp.h"
#include "disp/stat_disp.h"
#include "init/dso.h"
#include "init/dso_pause.h"
#include "opt/data_event.h"
#include "opt/fpga_event.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_flags.h"
#include "opt/kernel_pause_disp.h"
#include "opt/kernel_recall.h"
#include "opt/kernel_run_param.h"
#include "opt/key_acq_menu.h"
#include "opt/key_menu_onoff.h"
#include "opt/horiz_position.h"
#include "opt/key_event.h"
#include "opt/key_horiz_knob.h"
#include "opt/store_depth.h"
#include "opt/pthread_event.h"
#include "opt/register_run_queue.h"
#include "opt/transform_module.h"
#include "opt/wave_acq_event.h"
#include "opt/wave_icon_ctrl.h"
#include "opt/wave_disp_event.h"
#include "disp/show_unwavearea_lcd_event.h"

namespace {

int m_iPersistID = 0;
int m_iAcqID = 0;
int m_iAcqRetEnable = 0;
int i_AcqChangeFlag = 0;
int m_iMainTimeID = 0;
int m_iWinTimeID = 0;
int m_iSavMathStat = 0;
int m_iAcqToPkXYModeFlg = 0;
// Set by the key thread, read and cleared by the display thread.
std::atomic<int> m_bResetPersist{0};
DsoSetup m_DsoBank{};

constexpr int FORMAT_YT = 0, FORMAT_FFT = 2;
constexpr int ACQ_SAMPLE = 0, ACQ_PEAK = 1, ACQ_AVERAGE = 2;
constexpr int MENU_ID_DISPLAY_PAGE = 4, MENU_ID_ACQ_PAGE = 17;

DataEvent& data() { return *get_data_event_address(); }

void rebuild_if_shown(int page)
{
    if (Dso_CheckIsMenuOn() && dso().menuId.value == page) ShowCurrMenuList();
}

int roll_job(int)
{
    SyncScanMode();
    return 0;
}

void post_roll_change()
{
    // Two opposite changes while stopped cancel out.
    if (CheckScanSwapModeQueueEmpty())
        LoginScanSwapModeQueue(roll_job);
    else
        Init_ScanSwapModeQueue();
}

}  // namespace

void StorePersistID() { m_iPersistID = dso().dispPersist.value; }
int RestorePersistID() { return m_iPersistID; }
void StoreAcqID()
{
    m_iAcqID = dso().acqMode.value;
    m_iAcqRetEnable = 1;
}
int RestoreAcqID()
{
    if (m_iAcqRetEnable == 0) return 0;
    m_iAcqRetEnable = 0;
    return m_iAcqID;
}
void StoreTimeBaseID(const int* mainId, const int* winId)
{
    if (mainId != nullptr) m_iMainTimeID = *mainId;
    if (winId != nullptr) m_iWinTimeID = *winId;
}
void RestoreTimeBaseID(int* mainId, int* winId)
{
    if (mainId != nullptr) *mainId = m_iMainTimeID;
    if (winId != nullptr) *winId = m_iWinTimeID;
}
void StoreMathStat(int shown) { m_iSavMathStat = shown; }
int RetMathStat() { return m_iSavMathStat; }
void SetAcqToPkXYModeFlg() { m_iAcqToPkXYModeFlg = 1; }
void CancelAcqToPkXYModeFlg() { m_iAcqToPkXYModeFlg = 0; }
int CheckAcqToPkXYModeFlg() { return m_iAcqToPkXYModeFlg; }
int KeyDisp_GetAcqChangeFlag() { return i_AcqChangeFlag; }

// ---- YT and roll ---------------------------------------------------------------------------

int CheckScanAcqCondition()
{
    // Also asked by the acquisition thread: the words are taken whole.
    const DsoSetup& d = dso();
    if (Dso_LoadWord(d.dispFormat.value) != FORMAT_YT || Dso_LoadWord(d.trigMode.value) != 0) return 0;
    const int depth = Dso_LoadWord(d.acqStoreDepth.value);
    const int tb = Dso_LoadWord(d.horizTb.value);
    if (depth >= 0 && depth <= 2) return tb > 22 ? 1 : 0;
    if (depth >= 3 && depth <= 5) return tb > 25 ? 1 : 0;
    return 0;
}

void Init_AcqScanDataWin(ScanRingParam* ring)
{
    if (ring == nullptr) return;
    const int a = Store_GetAcqDepthLib();
    const int b = Dso_CheckIsMenuOn() ? a / 10 : a / 50;
    ScanRingParam r{};
    r.firstPass = 1;
    r.span = a - 2 * b;
    r.pointsPerDiv = a / 20;
    r.writeIndex = b;
    r.prevWriteIndex = b;
    r.ringStart = b;
    r.ringLength = a - 2 * b;
    // The acquisition thread reads the ring while the key thread resets it
    // with acquisition paused: the words go in whole.
    Acq_StoreScanRing(*ring, r);
}

void ResetAcqScanDataWin() { Init_AcqScanDataWin(&get_acq_wave_event_address()->ring); }

void EnterYTScanMode()
{
    if (!CheckIsScanAcq()) {
        TryPauseSysAcq();
        ResetAutoAcqDisp();
        TryContinueSysAcq();
    }
    SyncBodeAssiant();
    CancelFineTbCtl();
    data().SetValueToData(&dso().acqScan, 1);
    FpgaEvent* f = get_fpga_event_address();
    f->OpenFpgaScanSwitch();
    ResetAcqScanDataWin();
    Init_AcqInScan();
    // No trigger level to show while the trace rolls.
    CloseWaveAreaIconItem(WAVE_ICON_TRIG_VOLT);
    CloseWaveAreaIconItem(WAVE_ICON_TRIG_LINE);
    f->Fpga_ClrFifo();
}

void EnterYTUnscanMode()
{
    data().SetValueToData(&dso().acqScan, 0);
    FpgaEvent* f = get_fpga_event_address();
    f->CloseFpgaScanSwitch();
    Store_Init();
    Init_AcqInUnScan();
    f->Fpga_ClrFifo();
}

void CancelYTScanDispMode()
{
    if (CheckIsScanAcq()) EnterYTUnscanMode();
}

namespace {

void apply_roll(bool on)
{
    if (on == (CheckIsScanAcq() != 0)) return;
    if (!CheckSysStateIsStop()) {
        on ? EnterYTScanMode() : EnterYTUnscanMode();
        return;
    }
    post_roll_change();
}

}  // namespace

void SyncScanModeAuto() { apply_roll(CheckScanAcqCondition() != 0); }

void SyncScanMode()
{
    dso().acqScan.value != 0 ? EnterYTScanMode() : EnterYTUnscanMode();
}

void SyncAcqModeWhenTBChange(int direction)
{
    DsoSetup& d = dso();
    if (direction == 1 && d.acqMode.value == ACQ_AVERAGE) {
        StoreAcqID();
        data().SetValueToData(&d.acqMode, ACQ_SAMPLE);
        i_AcqChangeFlag = 1;
    } else if (direction == 0 && i_AcqChangeFlag != 0) {
        if (Fpga_CheckIsShortStore()) data().SetValueToData(&d.acqMode, RestoreAcqID());
        i_AcqChangeFlag = 0;
    }
    rebuild_if_shown(MENU_ID_DISPLAY_PAGE);
    rebuild_if_shown(MENU_ID_ACQ_PAGE);
}

// Entry and exit follow the turn: a turn toward slower time bases at the
// boundary enters roll, a turn back leaves it. Deciding by the time-base id
// alone would zero the persistence on the way back, or restore it in roll.
void SyncScanModeCondition(int direction)
{
    if (CheckIsModeXY()) return;
    DsoSetup& d = dso();
    if (direction == 1 && Dso_CheckEnterScanCondition()) {
        StorePersistID();
        data().SetValueToData(&d.dispPersist, 0);
        rebuild_if_shown(MENU_ID_DISPLAY_PAGE);
        SyncAcqModeWhenTBChange(direction);
        ResetPersist();
    } else if (direction == 0 && Dso_CheckExitScanCondition()) {
        data().SetValueToData(&d.dispPersist, RestorePersistID());
        SyncAcqModeWhenTBChange(direction);
    }
}

void EnterYTDispMode()
{
    SetModeToYT();
    // FFT took the channels' cells and markers; YT gives them back.
    SyncChDispInYT(0);
    SyncChDispInYT(1);
    Disp_SyncChOnOff();
    SyncWaveAreaIconDisp();
    if (Dso_CheckIsDoubleWin()) Kernel_SetupSysTimeBase(Dso_GetWindowTBID());
    SyncScanModeAuto();
    e_show.other.createTrigTimeShowArea();
    e_show.measure.showTrigInfo();
    e_show.measure.showTrigFreq();
    e_show.status.showWaveDispFormat();
    Stat_InitShow();
}

// ---- XY and FFT ----------------------------------------------------------------------------

void ChangeTimeIDWhenXY()
{
    DsoSetup& d = dso();
    // Seven steps above the record length's over-frequency time base (15 at 4K).
    const int xyTb = Store_GetOverFreqAcqTB() + 7;
    if (d.horizWinTb.value <= 14) {
        data().SetValueToData(&d.horizWinTb, xyTb);
        data().SetValueToData(&d.horizTb, xyTb);
    }
}

void EnterXYMode()
{
    DsoSetup& d = dso();
    const int mainId = d.horizTb.value;
    const int winId = d.horizWinTb.value;
    // Re-applying XY (a recall re-enters the stored format) keeps what the
    // first entry saved: leaving XY gives back the ids from before it.
    const bool reentry = CheckIsModeXY() != 0;
    SetModeToXY();
    if (!reentry) {
        StoreTimeBaseID(&mainId, &winId);
        StoreMathStat(d.ch[DSO_CH_MATH].disp.value);
    }
    ChangeTimeIDWhenXY();
    // XY takes both channels: no room for 1M or 2M.
    Key_SyncStoreIDIs1M();
    CancelFineTbCtl();
    e_show.measure.showCh1();
    e_show.measure.showCh2();
    e_show.measure.showTrigInfo();
    e_show.arrow.closeAll();
    SyncBodeAssiant();
}

void ExitXYMode()
{
    DsoSetup& d = dso();
    ChangeAcqWhenExitFFTXY();
    SetupChWaveShow(DSO_CH_MATH, RetMathStat());
    int mainId = 0, winId = 0;
    RestoreTimeBaseID(&mainId, &winId);
    data().SetValueToData(&d.horizTb, mainId);
    data().SetValueToData(&d.horizWinTb, winId);
    if (d.dispFormat.value == FORMAT_FFT)
        EnterFFTMode(d.ch[DSO_CH_MATH].disp.value);
    else
        EnterYTDispMode();
    UpdateSysRunParam();
}

void KeyDisp_ShowFftSourceCell(bool ch1)
{
    if (ch1) {
        e_show.measure.showCh1();
        e_show.measure.ch2Close();
    } else {
        e_show.measure.ch1Close();
        e_show.measure.showCh2();
    }
}

void EnterFFTMode(int mathOn)
{
    DsoSetup& d = dso();
    SetModeToFFT();
    StorePersistID();
    data().SetValueToData(&d.dispPersist, 0);
    CancelYTScanDispMode();
    CancelFineTbCtl();
    e_show.arrow.ch1Close();
    e_show.arrow.ch2Close();
    data().SetValueToData(&d.ch[DSO_CH_MATH].disp, mathOn != 0 ? 1 : 0);
    e_show.arrow.mathShow();
    KeyDisp_ShowFftSourceCell(CheckFFTSrc(0) != 0);
    e_show.measure.showTrigInfo();
    // The marker shows the frequency at the screen centre in FFT.
    e_show.other.createTrigTimeShowArea();
    SyncBodeAssiant();
}

void ExitFFTMode()
{
    DsoSetup& d = dso();
    ChangeAcqWhenExitFFTXY();
    data().SetValueToData(&d.ch[DSO_CH_MATH].disp, 0);
    e_show.arrow.mathClose();
    data().SetValueToData(&d.dispPersist, RestorePersistID());
    EnterYTDispMode();
}

void ChangeAcqWhenExitFFTXY()
{
    if (m_iAcqToPkXYModeFlg == 0) return;
    data().SetValueToData(&dso().acqMode, ACQ_PEAK);
    m_iAcqToPkXYModeFlg = 0;
}

float Get_FFTPerColPixelCnt()
{
    switch (dso().mathFftFactor.value) {
    case 1: return 0.8f;
    case 2: return 0.32f;
    case 3: return 0.16f;
    default: return 1.6f;
    }
}

// ---- shared services -----------------------------------------------------------------------

void CancelFineTbCtl()
{
    DsoSetup& d = dso();
    data().SetValueToData(&d.horizFineTbId, 0);
    data().SetValueToData(&d.horizTbFine, 0);
    Dso_SetAcqFineTB(0);
    Key_SetTbGotoFineAdjust(0);
    Sync_UpdateMenuItem(MENU_ID_HORIZ_PAGE2, 2);
}

void ResetPersist()
{
    WDisp_ResetPersistDisp();
    WDisp_SetPersistType(0);
    m_bResetPersist.store(1);
}

void RestorePersist()
{
    WDisp_ResetPersistDisp();
    WDisp_SetPersistType(Dso_GetPersistType());
    m_bResetPersist.store(0);
}

int CheckResetPersistDone() { return m_bResetPersist.load(); }

void DelayThrowAwayWave()
{
    PauseSysAcq();
    // Without a trigger the frequency counter gates on a short window until the
    // frames of the new setting come; after the throw-away it gates on id 0.
    if (CheckCurrAcqTrigFlag() == 0) SetFpgaTrigFreqCntTimer(8);
    // The helper thread ends on its own and the caller waits for it, so no
    // cancellation is ever needed; the pause is left by the thread that took it.
    std::thread throwAway([] {
        USleep(10000);
        get_fpga_event_address()->Fpga_ClrFifo();
        SetFpgaTrigFreqCntTimer(0);
    });
    throwAway.join();
    ContinueSysAcq();
    USleep(500);
    SetDelayThrowWaveCnt(3);
}

// The count itself is the kernel's: its key thread counts it down.
void SetDelayThrowWaveCnt(int n) { KeyEvent_SetDelayThrowWaveCnt(n); }

// The PC link, the display thread's wait for a fresh frame and the acquisition
// thread read words of the record without the key mutex: it is banked and
// put back word by word, each whole, as a recall writes it.
static_assert(sizeof(DsoSetup) % 4 == 0);
void BankDsoParam() { Trans_CopyWords(&m_DsoBank, get_dso_address(), sizeof(DsoSetup)); }

void DsoBankCopyToSetup() { Trans_CopyWords(get_dso_address(), &m_DsoBank, sizeof(DsoSetup)); }

void DsoBankParamRestore()
{
    PauseSysAcq();
    DsoBankCopyToSetup();
    SetMenuOn();
    Main_RecallInit();
}

void KeyDisp_Init()
{
    BankDsoParam();
    StorePersistID();
    StoreAcqID();
    m_iAcqRetEnable = 0;
    const DsoSetup& d = dso();
    StoreMathStat(d.ch[DSO_CH_MATH].disp.value);
    StoreTimeBaseID(&d.horizTb.value, &d.horizWinTb.value);
}
