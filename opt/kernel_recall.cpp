#include "opt/kernel_acq.h"
#include "opt/kernel_recall.h"

#include "disp/text_info.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "disp/menu_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "init/dso_pause.h"
#include "opt/data_event.h"
#include "opt/fpga_event.h"
#include "opt/i2c.h"
#include "opt/key_acq_menu.h"
#include "opt/save_recall.h"
#include "opt/store_depth.h"
#include "opt/horiz_position.h"
#include "opt/kernel_event.h"
#include "opt/kernel_pause_disp.h"
#include "opt/persist_table.h"
#include "opt/kernel_run_param.h"
#include "opt/device_event.h"
#include "opt/kernel_wiring.h"
#include "opt/key_disp_mode.h"
#include "opt/key_display_menu.h"
#include "opt/key_horiz_knob.h"
#include "opt/key_horiz_menu.h"
#include "opt/language_res.h"
#include "opt/math_opt.h"
#include "opt/key_event.h"
#include "opt/key_swap_trig.h"
#include "opt/key_bode_menu.h"
#include "opt/pthread_event.h"
#include "opt/sync_event.h"
#include "opt/sys_info.h"
#include "opt/tdc.h"
#include "opt/transform_module.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_color.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_icon_ctrl.h"

namespace {

// Takes a mutex unless this thread holds it already (both are error-checking
// mutexes, so a second lock by the owner reports EDEADLK instead of hanging);
// releases on leaving only what it took.
class LockIfNotHeld {
public:
    explicit LockIfNotHeld(pthread_mutex_t* m) : m_mutex(m)
    {
        const int rc = pthread_mutex_lock(m_mutex);
        m_taken = rc == 0;
        DSO_CHECK(rc == 0 || rc == EDEADLK);
    }
    ~LockIfNotHeld()
    {
        if (m_taken) pthread_mutex_unlock(m_mutex);
    }
    LockIfNotHeld(const LockIfNotHeld&) = delete;
    LockIfNotHeld& operator=(const LockIfNotHeld&) = delete;

private:
    pthread_mutex_t* m_mutex;
    bool m_taken = false;
};

}  // namespace

void Kernel_CheckRecalledStore()
{
    DsoSetup& d = *get_dso_address();
    // The shown flags decide the formats and the record lengths: 0 or 1 only.
    for (auto& c : d.ch) {
        SetMaxValueToData(&c.disp, 1);
        SetMinValueToData(&c.disp, 0);
        SetValueToData(&c.disp, c.disp.value != 0 ? 1 : 0);
    }
    // The model's record lengths, 2M only with the larger external RAM, and
    // its trigger: whatever a file or the PC wrote, the model's limits hold.
    const int ramMax = std::strcmp(GetHardwareVersionItemNum(HW_ITEM_BUF), "3") == 0 ? STORE_DEPTH_2M : STORE_DEPTH_1M;
    const int modelMax = Save_ModelHasLongRecords() ? ramMax : STORE_DEPTH_4K;
    if (!Save_ModelHasSwapTrig()) Dso_StoreWord(d.swapTrig, 0);  // the PC link reads it unlocked
    const int depth = d.acqStoreDepth.value;
    SetMaxValueToData(&d.acqStoreDepth, modelMax);
    SetMinValueToData(&d.acqStoreDepth, STORE_DEPTH_4K);
    SetValueToData(&d.acqStoreDepth, depth);
    // 1M and 2M take one channel: otherwise 512K, as RUN leaves them.
    const int now = d.acqStoreDepth.value;
    if ((now == STORE_DEPTH_1M || now == STORE_DEPTH_2M) && !Key_CheckStoreID_1M_Valid())
        SetValueToData(&d.acqStoreDepth, STORE_DEPTH_512K);
}

void Kernel_CheckRecalledAcqType()
{
    DsoSetup& d = *get_dso_address();
    const int type = d.acqType.value;
    SetMinValueToData(&d.acqType, 0);
    SetMaxValueToData(&d.acqType, Get_KvxTypeNum() >= 2 ? 1 : 0);
    SetValueToData(&d.acqType, type == 1 ? 1 : 0);
}

void Kernel_CheckRecalledViews()
{
    DsoSetup& d = *get_dso_address();
    if (d.mulWin.value == 0) return;
    // The panel never has the dual view with alternate triggering nor with the
    // fine time base, and F7 would not leave it then: whatever a file or the
    // PC wrote, the trigger holds and the dual view gives way (as XY does),
    // and the dual view holds and the fine time base gives way.
    if (d.swapTrig == 1) {
        SetValueToData(&d.mulWin, 0);
        return;
    }
    if (d.horizTbFine.value != 0) CancelFineTbCtl();
}

namespace {

void recall_steps()
{
    // The record holds the recalled values already: alternate trigger gives
    // back its buffers without restoring its saved values over them, and is
    // entered again below when the new setup has it on.
    Key_LeaveSwapTrigForRecall();
    // The zoom auto-play moves the window of the setup being replaced, and
    // a key other than its own ends it: a recall (from the PC too) as well.
    // Its worker waits for the display mutex only until it is asked to stop.
    KillAutoPlayPthread();
    Dso_StoreWord(get_dso_address()->autoPlayOn, 0);
    PauseSysAcq();
    Kernel_CheckRecalledStore();
    Kernel_CheckRecalledAcqType();
    Kernel_CheckRecalledViews();
    Acq_InitAcqParam();
    Acq_SyncEqualAcq();
    SyncChDispWhenEnterXy();
    SyncBodeAssiant();
    // Whatever a file or the PC wrote, the time bases keep the knob's relations.
    Kernel_LimitMainTimeBase();
    // Roll follows the recalled time base and sweep at once, also while stopped.
    SyncDsoScanSwitch();
    KernelEvent* kernel = get_kernel_event_address();
    kernel->initCalculationManageParam(0, 0);
    kernel->initAcqWaveEvent(0, 0);
    kernel->initDispWaveEvent(0, 0);
    kernel->initWaveSoftEvent(0, 0);
    kernel->initSyncEvent(0, 0);
    Init_SwapTrig();
    Tdc_SyncTdcTable();
    Limites_Init();
    kernel->initLcdUnwaveareaShow(0, 0);
    InitLcdWaveAreaShow();
    InitDsoOtherStat();
    UpdateSysRunParam();
    Fpga_SetTrigHoldTime();
    Sync_AutoDispInterval();
    ContinueSysAcq();
    ForceShowWinBar();
}

}  // namespace

void Main_RecallInit()
{
    Dso_RecallInit();
}

void Dso_RecallInit()
{
    // Key handlers edit the setup under these two: a recall from another
    // thread (the PC link) must not run beside them.
    LockIfNotHeld key(Key_OnMutex());
    LockIfNotHeld disp(Pth_AutoDispMutex());
    recall_steps();
}

void Dso_RecallInitKeepingHeldFrame()
{
    LockIfNotHeld key(Key_OnMutex());
    LockIfNotHeld disp(Pth_AutoDispMutex());
    // The rebuilt pool would take the held frame with it.
    SaveWaveDataInStopMode();
    recall_steps();
    // Still stopped: the frame back and drawn with the new settings and their overlays.
    RecallWaveDataInStopMode();
    ClearWaveDataInStopMode();
}

// ---- the screen inside and outside the wave area ------------------------------------

AutoCheckParam* Kernel_GetAutoCheckRecord() { return &get_dso_group_address()->autoCheck; }

int InitLcdUnwaveareaShow(int a, int)
{
    ShowUnwaveAreaEvent& show = e_show;
    Kernel_SetShowSharedWords();
    init_language_res();
    Math_SetWaveScale();
    show.initMeasure();
    show.initMenu();
    show.initMsgOther();
    show.initOther();
    show.initStatus();
    show.initArrow();
    if (CheckIsModeYT()) {
        if (CheckChWaveShow(0)) {
            show.measure.showCh1();
            show.arrow.ch1Show();
        }
        if (CheckChWaveShow(1)) {
            show.measure.showCh2();
            show.arrow.ch2Show();
        }
        if (CheckChWaveShow(2)) show.arrow.mathShow();
    }
    show.measure.showProbe();
    show.status.showMenuDispCtrl();
    if (Dso_CheckIsMenuOn()) {
        const int menu = get_dso_address()->menuId.value;
        if (menu >= 0 && menu < MENU_SHOW_ENTRIES) show.menu.entry[static_cast<std::size_t>(menu)].build();
    } else {
        MenuDisp_MenuBar();
    }
    Set_WinBarChange();
    ShowStatWinBarPro();
    FlushWaveAreaInStopMode();
    return a;
}

void InitRefWaveDisp()
{
    // Every rebuild of the wave cable forgets the shown references; the setup
    // still says which ones are shown, so the display takes them from there.
    DsoGroup* group = get_dso_group_address();
    WaveCable& cable = group->cable;
    if (!CheckIsModeXY()) {
        struct Slot {
            RefWaveRecord*& shown;
            void (*createArea)();
            int label;
        };
        const std::array<Slot, 2> slots{{
            {cable.shownRefA, e_show.other.createRefAArea, WAVE_ICON_REFA_TEXT},
            {cable.shownRefB, e_show.other.createRefBArea, WAVE_ICON_REFB_TEXT},
        }};
        for (std::size_t r = 0; r < slots.size(); ++r) {
            const Slot& slot = slots[r];
            if (group->setup.refWave[r].show.value != 0) {
                slot.shown = &group->refWave[r];
                slot.createArea();
                ShowWaveAreaIconItem(slot.label);
            } else {
                slot.shown = nullptr;
                CloseWaveAreaIconItem(slot.label);
            }
        }
    }
    SetRefChangeFlag();
}

void InitLcdWaveAreaShow()
{
    InitLcdAreaParam();
    Q_InitPersistQ();
    local_only_show_background();
    NoteWaveAreaSetUp();
    InitRefWaveDisp();
    DsoSetup& d = *get_dso_address();
    if (d.textWinOn != 0 && TextInfo_BoxStaysOverRedraw() != 0) {
        // A free-text box (a start-up error) stays until a key closes it.
        Show_WaveAreaText(0);
    } else if (d.textWinOn != 0) {
        // A text window cannot survive a recall: its owner is gone.
        Dso_StoreWord(d.textWinOn, 0);
        d.probeCheckOn = 0;
        d.busyReason.value = 0;
    }
    WDisp_SetPersistType(Dso_GetPersistType());
    WDisp_SetDispChgFlag();
    FlushWaveAreaInStopMode();
    Color_ChColorCfg2(0, Dso_GetChColor());
}

// ---- window bar and menu items ----------------------------------------------------------

// The horizontal window reads the flag from the acquisition thread: taken whole.
void Set_WinBarChange() { Dso_StoreWord(get_dso_address()->winBarChange, 1); }

int Check_WinBarChange() { return Dso_LoadWord(get_dso_address()->winBarChange); }

void Clear_WinBarChange() { Dso_StoreWord(get_dso_address()->winBarChange, 0); }

void ForceShowWinBar()
{
    e_show.status.showWindowBar();
    Horiz_ResetWinChgFlag();
    Clear_WinBarChange();
}

void ShowStatWinBarPro()
{
    // The horizontal window tells when the displayed part of the record moved.
    if (Horiz_CheckWinChg() && !Dso_CheckIsDoubleWin()) ForceShowWinBar();
}

void Sync_UpdateMenuItem(int menuId, int item)
{
    if (item < 0 || item > 6 || menuId < 0 || menuId >= MENU_SHOW_ENTRIES) return;
    if (menuId != get_dso_address()->menuId.value || !Dso_CheckIsMenuOn()) return;
    MenuShowEntry& entry = e_show.menu.entry[static_cast<std::size_t>(menuId)];
    if (item == 6)
        entry.build();
    else
        entry.item[static_cast<std::size_t>(item)]();
}
