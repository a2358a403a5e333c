/*
 * Steps the acquisition type and the record length from the acquire page's F1 and F5 keys and
 * holds the rules for which length is allowed. F5 first asks check_depth_change_valid, then
 * change_store_depthid moves the length on and steps over ids that the check_store_depth functions
 * refuse. Key_SyncStoreIDIs1M works the other way: when a 1M or 2M record no longer fits the
 * traces, format or time base, it steps the length down and applies the setup again. Length and
 * mode live in the setup record; the displayed type is kept here, and F5 refuses to act while it
 * is not 0.
 */
#include "opt/key_acq_menu.h"

#include <atomic>

#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/stat_disp.h"
#include "init/dso.h"
#include "init/dso_pause.h"
#include "opt/data_event.h"
#include "opt/kernel_recall.h"
#include "opt/kernel_run_param.h"
#include "opt/key_area.h"
#include "opt/key_bode_menu.h"
#include "opt/key_disp_mode.h"
#include "opt/key_event.h"
#include "opt/key_horiz_knob.h"
#include "opt/key_proc_menu.h"
#include "opt/mult_win.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"

namespace {

std::atomic<int> acq_sps_type_disp{0};

constexpr int kAverageMode = 2;

// CH1 alone with math off and outside XY gives false; showing CH2 as well turns it true.
bool long_record_blocked_by_traces()
{
    return CheckChWaveShow(DSO_CH_MATH) != 0 || (CheckChWaveShow(DSO_CH1) != 0 && CheckChWaveShow(DSO_CH2) != 0) ||
           CheckIsModeXY() != 0;
}

// Every id the record length can take is tried at most once per press.
constexpr int kDepthIds = 6;

}  // namespace

// Option numbers count from 1, while Key_RedrawItem counts items from 0, so F1 here is item 0 when
// it is redrawn.
void link_key_acq_menu(KeyEvent* table)
{
    Key_SetOption(table, MENU_ID_ACQ, 1, DoKeyOption1InMenuAcq);
    Key_SetOption(table, MENU_ID_ACQ, 5, DoKeyOption5InMenuAcq);
}

int get_acq_sps_type_disp() { return acq_sps_type_disp.load(); }
void set_acq_sps_type_disp(int type) { acq_sps_type_disp.store(type); }

// Depth ids 0, 1 and 2 are 4K, 20K and 40K; averages id 3 is 32 and id 2 is 16. So (1, 3) gives 1,
// while (2, 3) gives 0.
int check_avg_times_valid_bydepth(int depthId, int avgId)
{
    switch (depthId) {
    case 0: return 1;
    case 1: return avgId <= 3 ? 1 : 0;
    case 2: return avgId <= 2 ? 1 : 0;
    default: return 0;
    }
}

int check_store_depth_20K_valid() { return 0; }

int check_store_depth_512K_valid() { return Dso_GetAcqMode() == kAverageMode ? 0 : 1; }

int check_store_depth_1M_valid()
{
    if (long_record_blocked_by_traces() || Dso_GetWindowTBID() == 15) return 0;
    return Dso_GetAcqMode() == kAverageMode ? 0 : 1;
}

int check_store_depth_2M_valid()
{
    if (long_record_blocked_by_traces() || Dso_GetWindowTBID() == 16) return 0;
    if (get_dso_address()->acqStoreDepth.max <= 4) return 0;
    return Dso_GetAcqMode() == kAverageMode ? 0 : 1;
}

// Judges the length in force, each long record against its own time base, and leaves average mode
// out, unlike the check_store_depth tests. A shorter length also gets 0 when the traces or XY
// forbid long records, so callers test the id first.
int Key_CheckStoreID_1M_Valid()
{
    const int id = Dso_GetStoreDepthID();
    const int w = Dso_GetWindowTBID();
    if (CheckChWaveShow(DSO_CH_MATH) != 0 || (CheckChWaveShow(DSO_CH1) != 0 && CheckChWaveShow(DSO_CH2) != 0)) return 0;
    if ((id == STORE_DEPTH_1M && w == 15) || (id == STORE_DEPTH_2M && w == 16)) return 0;
    return CheckIsModeXY() ? 0 : 1;
}

void Key_SyncStoreIDIs1M()
{
    const int id = Dso_GetStoreDepthID();
    if ((id != STORE_DEPTH_1M && id != STORE_DEPTH_2M) || Key_CheckStoreID_1M_Valid()) return;
    DsoSetup& d = dso();
    // 2M falls to 1M, 1M to 512K; 1M is never left standing here.
    WheelBackwardToData(&d.acqStoreDepth);
    if (d.acqStoreDepth.value == STORE_DEPTH_1M) WheelBackwardToData(&d.acqStoreDepth);
    Main_RecallInit();
    Set_WinBarChange();
    Kenerl_SyncSysTimeBase();
}

// The first failing test decides. Only the FFT, alternate-trigger and average refusals show a
// message here; the model, record-mode, filter and pass/fail refusals return 0 silently.
int check_depth_change_valid()
{
    const DsoSetup& d = dso();
    if (Get_KvxTypeNum() == 0) return 0;
    if (CheckIsModeFFT()) {
        Key_ShowMsg(MSG_NOT_IN_FFT_LENGTH);
        return 0;
    }
    // Alternate trigger blocks the change only while 4K is in force; at another length this test
    // lets the key through.
    if (Dso_CheckIsSwapTrig() && Dso_GetStoreDepthID() == STORE_DEPTH_4K) {
        Key_ShowMsg(MSG_LENGTH_FIXED_IN_ALT_TRIG);
        return 0;
    }
    if (d.acqMode.value == kAverageMode && !check_avg_mode_valid_bydepth(Dso_GetStoreDepthID())) {
        Key_ShowMsg(MSG_AVERAGE_NOT_AT_LENGTH);
        return 0;
    }
    if (d.recordMode.value != 0) return 0;
    if (Dso_CheckFilterEnable()) return 0;
    if (Dso_CheckPassFailEnable()) return 0;
    return 1;
}

// The tests follow the order of the ring, so one press can pass several refused lengths. From 4K
// the step lands on 20K, which is refused, and ends at 40K; from 512K with both channels shown, 1M
// and then 2M are passed over.
void change_store_depthid()
{
    DsoSetup& d = dso();
    DataItem& depth = d.acqStoreDepth;
    WheelForwardToData(&depth);
    // Each test looks at the id the step before it left.
    if (depth.value == STORE_DEPTH_20K && !check_store_depth_20K_valid()) WheelForwardToData(&depth);
    if (depth.value == STORE_DEPTH_512K && !check_store_depth_512K_valid()) WheelForwardToData(&depth);
    if (depth.value == STORE_DEPTH_1M && !check_store_depth_1M_valid()) {
        Key_ShowMsg(MSG_1M_NOT_AVAILABLE);
        WheelForwardToData(&depth);
    }
    if (depth.value == STORE_DEPTH_2M && !check_store_depth_2M_valid()) WheelForwardToData(&depth);
    // Past the model's maximum the wrap may land on 20K again.
    for (int i = 0; i < kDepthIds && depth.value == STORE_DEPTH_20K && !check_store_depth_20K_valid(); ++i)
        WheelForwardToData(&depth);
    // At 20K and 40K only some averages are allowed.
    if (d.acqMode.value == kAverageMode) check_avg_mode_valid_bydepth(depth.value);
}

void DoKeyOption1InMenuAcq()
{
    DsoSetup& d = dso();
    if (Dso_CheckIsSwapTrig()) {
        SetValueToData(&d.acqType, 0);
        Key_ShowMsg(MSG_EQUIV_OFF_IN_ALT_TRIG);
        return;
    }
    if (Dso_CheckIsTbFine()) return;
    SyncBodeAssiant();
    // Acquisition stays paused until ContinueSysAcq, so the type and the time base change
    // together; the waves taken at the old type are then thrown away.
    PauseSysAcq();
    // Real time and equivalent time in turn; a model without equivalent
    // time has the type's maximum at 0 and stays at real time.
    WheelForwardToData(&d.acqType);
    set_acq_sps_type_disp(d.acqType.value == 1 ? 1 : 0);
    Key_RedrawItem(MENU_ID_ACQ, 0);
    Set_WinBarChange();
    Kenerl_SyncSysTimeBase();
    Acq_SyncEqualAcq();
    ContinueSysAcq();
    Key_RestartFrames();
    DelayThrowAwayWave();
}

void DoKeyOption5InMenuAcq()
{
    if (!check_depth_change_valid() || get_acq_sps_type_disp() != 0) return;
    PauseSysAcq();
    change_store_depthid();
    if (CheckIsModeXY()) ChangeTimeIDWhenXY();
    Set_WinBarChange();
    Main_RecallInit();
    Kenerl_SyncSysTimeBase();
    if (Dso_CheckIsDoubleWin()) SetWinTbWhenToDubleWin();
    PauseSysAcq();
    Key_RestartFrames();
    DelayThrowAwayWave();
    Set_WinBarChange();
    Zoom_InitShow();
    SyncBodeAssiant();
    Key_ShowPage(MENU_ID_ACQ);
}
