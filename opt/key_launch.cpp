#include "opt/key_launch.h"

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "init/dso.h"
#include "init/dso_group.h"
#include "init/dso_pause.h"
#include "disp/menu_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/text_info.h"
#include "opt/autocheck_param.h"
#include "opt/autocheck_run.h"
#include "opt/autoset.h"
#include "opt/data_event.h"
#include "opt/device_event.h"
#include "opt/kernel_flags.h"
#include "opt/kernel_recall.h"
#include "opt/kernel_run_param.h"
#include "opt/kernel_wiring.h"
#include "opt/key_disp_mode.h"
#include "opt/key_event.h"
#include "opt/key_led.h"
#include "opt/key_menu_onoff.h"
#include "opt/key_swap_trig.h"
#include "opt/save_recall.h"
#include "opt/wave_disp_event.h"
#include "opt/pthread_event.h"
#include "opt/sync_event.h"
#include "opt/wave_icon_ctrl.h"

namespace {

// The caller's own thread is neither stopped nor created again: a key the PC
// link presses runs the autoset in the link's thread, which keeps serving.
bool is_caller(pthread_t thread) { return thread != 0 && pthread_equal(thread, pthread_self()) != 0; }

// Stops a thread and joins it within the limit; the handle is cleared once
// joined. A thread that does not end in time keeps its handle (it stays asked
// to stop) and the caller sees false.
bool stop_thread(pthread_t& handle, const char* name)
{
    const pthread_t thread = Pth_LoadHandle(handle);
    if (thread == 0 || is_caller(thread)) return true;
    const int rc = Pth_StopAndJoin(thread, LAUNCH_JOIN_LIMIT_MS);
    if (rc == ETIMEDOUT) {
        std::fprintf(stderr, "%s thread did not stop in time\n", name);
        return false;
    }
    Pth_StoreHandle(handle, 0);
    return true;
}

// Creates a thread again once the old one has ended. One that was slow to stop
// is still asked to, so it is waited for a few more limits: left on its way out
// and not replaced, its job (the acquisition, the PC link) would be gone for good.
void restart_thread(pthread_t& handle, PthRoutine routine, const char* name)
{
    if (is_caller(Pth_LoadHandle(handle))) return;
    bool stopped = stop_thread(handle, name);
    for (int i = 0; i < LAUNCH_RESTART_JOINS && !stopped; ++i) stopped = stop_thread(handle, name);
    if (!stopped) {
        std::fprintf(stderr, "%s thread still running: not started again\n", name);
        return;
    }
    Pth_StoreHandle(handle, CreatPthread(routine));
}

// The cursors and references go whether the autoset finished or not.
void hide_cursors_and_references()
{
    for (int item : {WAVE_ICON_XCURSOR, WAVE_ICON_YCURSOR, WAVE_ICON_TRACK_CURSOR, WAVE_ICON_REFA_TEXT,
                     WAVE_ICON_REFB_TEXT})
        CloseWaveAreaIconItem(item);
    DsoGroup* group = get_dso_group_address();
    group->cable.shownRefA = nullptr;
    group->cable.shownRefB = nullptr;
    SetupRefWaveShow(0, 0);
    SetupRefWaveShow(1, 0);
    get_data_event_address()->SetValueToData(&dso().cursorType, 0);
}

bool m_selfCalFailed = false;

bool abort_key_pressed(int key) { return get_dev_event_address()->get_key() == key; }

}  // namespace

void link_key_launch(KeyEvent* table) { Key_SetSlot(table, Key_ScopeSlot(KEY_AUTOSET, 0), DoKeyAutoset); }

void DoKeyAutoset()
{
    Dso_SetToSingleWindow();
    SetupAutoSetKind(2);
    DoAutoSet();
}

int DoAutoSet()
{
    DsoSetup& d = dso();
    DataEvent& data = *get_data_event_address();
    PthRecord& pth = *Pth_GetRecord();

    Ctrl_KeyboardLED(LED_AUTOSET, 0);
    data.SetValueToData(&d.horizTbFine, 0);
    BankDsoParam();
    ExitSwapTrigMode();
    Kernel_SyncSetupStore(0);

    PauseSysAcq();
    Dso_SetBusyReason(BUSY_AUTOSET);
    CancelAutoTrig();
    USleep(200);
    bool stopped = stop_thread(pth.acqThread, "acquisition");
    USleep(1000);
    stopped = stop_thread(pth.pcThread, "PC link") && stopped;
    CancelAutoDisp();

    bool finished = false;
    if (stopped) {
        Pth_StoreHandle(pth.autoSetThread, CreatPthread(Run_AutoSet));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AUTOSET_RUN_LIMIT_MS);
        bool abort = Pth_LoadHandle(pth.autoSetThread) == 0;
        while (!abort && chk_autoset_ok() == 0) {
            if (abort_key_pressed(KEY_F5) || AutoSet_Failed() || Pth_StopRequested() ||
                std::chrono::steady_clock::now() >= deadline)
                abort = true;
            else
                USleep(1000);
        }
        stop_thread(pth.autoSetThread, "autoset");
        finished = !abort && chk_autoset_ok() != 0;
    }
    if (!finished) {
        // Aborted, failed or never started: the setup from before is back.
        DsoBankParamRestore();
        InitHardWareIo(0, 0);
        InitFpgaRunParam(0, 0);
        RunSyncAcqParam();
    }
    USleep(1000);
    EnableAutoTrig();
    Dso_SetBusyReason(BUSY_NONE);

    hide_cursors_and_references();
    Kenerl_SyncSysTimeBase();
    Main_RecallInit();
    ContinueSysAcq();
    Ctrl_KeyboardLED(LED_AUTOSET, 1);
    DoMenuOnProcess();
    ShowCurrMenuList();
    restart_thread(pth.acqThread, pth_auto_acq, "acquisition");
    restart_thread(pth.pcThread, pth_pc_uart, "PC link");
    return finished ? 1 : 0;
}

int AutoCheck()
{
    DsoSetup& d = dso();
    DataEvent& data = *get_data_event_address();
    PthRecord& pth = *Pth_GetRecord();
    AutoCheckParam& record = *get_autocheck_param_address();

    PauseSysAcq();
    BankDsoParam();
    const int language = d.languageId.value;
    const int scheme = d.colorScheme.value;
    CancelFineTbCtl();
    data.SetValueToData(&d.bodeAssiantSwi, 0);
    const AutoCheckParam previous = record;

    ExitSwapTrigMode();
    RecallDefaultSetup_1();
    data.SetValueToData(&d.colorScheme, scheme);
    data.SetValueToData(&d.languageId, language);
    d.menuId.value = MENU_ID_UTILITY;
    Main_RecallInit();
    Dso_SetBusyReason(BUSY_SELFCAL);
    PauseSysAcq();
    CloseWaveAreaIconItem(WAVE_ICON_MSG);
    e_show.other.showWaveAreaText(SELFCAL_WIN_START);
    USleep(1000000);
    // The procedure reads frames itself; a PC request meanwhile would change
    // the setup under it.
    bool stopped = stop_thread(pth.acqThread, "acquisition");
    stopped = stop_thread(pth.pcThread, "PC link") && stopped;

    bool aborted = false;
    bool failed = !stopped;
    if (stopped) {
        Pth_StoreHandle(pth.autoChkThread, CreatPthread(Run_AutoChk));
        failed = Pth_LoadHandle(pth.autoChkThread) == 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SELFCAL_RUN_LIMIT_MS);
        while (!failed && chk_autochk_ok() == 0) {
            if (abort_key_pressed(KEY_F4) || Pth_StopRequested()) {
                aborted = true;
                break;
            }
            // An error ends the run at once; nothing waits for an answer.
            if (AutoChk_HasError() || std::chrono::steady_clock::now() >= deadline) {
                failed = true;
                break;
            }
            e_show.other.showWaveAreaText(SELFCAL_WIN_PROGRESS);
            USleep(100000);
        }
        stop_thread(pth.autoChkThread, "self-calibration");
    }
    if (aborted || failed) record = previous;  // the file was never replaced
    Clr_AutoChkOk();
    DsoBankParamRestore();
    d.menuId.value = MENU_ID_UTILITY;
    restart_thread(pth.acqThread, pth_auto_acq, "acquisition");
    restart_thread(pth.pcThread, pth_pc_uart, "PC link");
    local_only_show_background();
    UpdateSysRunParam();
    InitLcdUnwaveareaShow(0, 0);
    // The result window keeps a still screen: one pause level that the key
    // closing the window resumes, and one above it for the continue that ends
    // this key's dispatch.
    Dso_StoreWord(d.textWinOn, 1);
    ContinueSysAcq();
    TryPauseSysAcq();
    if (aborted) {
        e_show.other.showWaveAreaText(SELFCAL_WIN_ABORTED);
        d.utilityPendingAction = 0;
        ShowCurrMenuList();
    } else {
        m_selfCalFailed = failed;
        e_show.other.showWaveAreaText(SELFCAL_WIN_RESULT);
    }
    TryPauseSysAcq();
    USleep(2000000);
    return aborted ? 0 : failed ? -1 : 1;
}

int AutoCheck_LastFailed() { return m_selfCalFailed ? 1 : 0; }
