#include "opt/key_utility.h"

#include <cstdio>
#include <cstdlib>

#include "disp/color_scheme.h"
#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "disp/stat_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/text_info.h"
#include "init/dso.h"
#include "init/dso_pause.h"
#include "opt/data_event.h"
#include "opt/device_event.h"
#include "opt/key_area.h"
#include "opt/key_event.h"
#include "opt/key_launch.h"
#include "opt/language_res.h"
#include "opt/key_menu_onoff.h"
#include "opt/module_table.h"
#include "opt/key_mult_knob.h"
#include "opt/key_save_recall_menu.h"
#include "opt/process.h"
#include "opt/pthread_event.h"
#include "opt/save_recall.h"
#include "opt/utility_opt.h"
#include "opt/utility_opt_capture.h"
#include "opt/utility_opt_print.h"
#include "opt/utility_opt_update.h"
#include "opt/video_play.h"
#include "opt/kernel_pause_disp.h"
#include "opt/kernel_wiring.h"
#include "opt/wave_disp_event.h"

namespace {

constexpr int PENDING_NONE = 0;
constexpr int PENDING_UPDATE = 1;
constexpr int PENDING_SELFCAL = 3;

constexpr int WIN_SYSTEM_INFO = 1;
constexpr int FILE_LIST_WINDOW = 13;
constexpr int WIN_UPDATE_START = 2;
constexpr int WIN_UPDATE_END = 4;
constexpr int WIN_UPDATE_CANCELLED = 5;
constexpr int WIN_DATE_TIME = 11;

// Toggle flags of the update and date/time options; the progress last shown.
int m_sysInfoFlag = 0;
int m_updateFlag = 0;
int m_selfCalFlag = 0;
int m_highClassFlag = 0;
int m_runStatusFlag = 0;
int m_runStatusShown = 0;
int iProgress = -1;

// Other threads are still running: no static destructors, only the buffers.
void exit_process(int status)
{
    std::fflush(nullptr);
    std::_Exit(status);
}
void (*m_exitAfterUpdate)(int) = exit_process;

void show_window(int id) { get_show_unwavearea_lcd_event_address()->other.showWaveAreaText(id); }
void build_page() { Key_ShowPage(Key_MenuId()); }
void redraw_item(int item) { Key_RedrawItem(Key_MenuId(), item); }

// Option buttons 1..6 are key ids 2..7.
int option_key(int option) { return option + 1; }

// The toggle of a two-step option: the same button again flips, any other
// key before it opens.
int toggle(int& flag, int option)
{
    flag = dso().lastKey == option_key(option) ? (flag == 0 ? 1 : 0) : 1;
    return flag;
}

// The update worker while it runs (0: none).
pthread_t& update_thread() { return Pth_GetRecord()->updateThread; }

void stop_update_worker()
{
    pthread_t& worker = update_thread();
    if (worker == 0) return;
    Pth_RequestStop(worker);
    Process_StopAll();
    Pth_CancelPth(worker);
    worker = 0;
}


}  // namespace

void Key_SetUpdateExit(void (*exitAfterUpdate)(int status))
{
    m_exitAfterUpdate = exitAfterUpdate != nullptr ? exitAfterUpdate : exit_process;
}

void DoKeyPrint()
{
    DsoSetup& d = dso();
    if (Search_Udisk() == 1) {
        const bool listOpen = CheckIsTextWindowOn() && GetWinTextId() == FILE_LIST_WINDOW;
        const int saved = Save_Wave2Usb();
        if (listOpen) {
            // The capture drew the held frame over the list: the list ends
            // with it, its page item says so, and its hold of the acquisition
            // (kept while a window is open) goes.
            SyncCSVFileListDis();
            TurnOffTextWindow();
            ContinueSysAcq();
        }
        Key_ShowMsg(saved == 0 ? MSG_SCREEN_SAVED_TO_USB : MSG_SCREEN_CAPTURE_FAILED);
        FlushWaveAreaInStopMode();
        return;
    }
    Key_ShowMsg(MSG_NO_USB_DISK);
    const int result = kernel_print_screen(d.printOpt1.value, d.printOpt3.value, d.printOpt2.value != 0 ? 100 : 50);
    if (result == 0) {
        USleep(3000000);
        Key_ShowMsg(MSG_PRINT_FINISHED);
    } else if (result == -1) {
        // With no printer either, the disk's message says why nothing was printed.
        if (Search_Uprinter() == 1) Key_ShowMsg(MSG_PRINT_FAILED);
    } else if (result == -2) {
        Key_ShowMsg(MSG_PRINT_FAILED_BUSY);
    }
}

int DoKeyUpdateSoft()
{
    int result = 1;
    const bool newer = CheckLinuxKernelIs26304() != 0;
    const std::string pattern = std::string(newer ? "/mnt/udisk/" : "/mnt/") + UPDATE_PACKAGE_NAME;
    Update_SoftwaveBySecret(pattern.c_str(), newer ? "/tmp/" : "/usr/up/");
    InitUpdateProgress();
    InitUpdateErrCode();
    get_data_event_address()->SetValueToData(&dso().busyReason, BUSY_UPDATE);
    update_thread() = CreatPthread(Run_SoftUpdate);
    if (update_thread() == 0) {
        show_window(WIN_UPDATE_END);
        result = 0;
    }
    iProgress = -1;
    DevEvent* dev = get_dev_event_address();
    while (result == 1) {
        const int progress = Utility_GetSoftUpdateProgress();
        if (progress != iProgress) {
            TextInfo_Show_UpdatingWindow(progress);
            iProgress = progress;
        }
        if (Utility_GetSoftUpdateErrCode() != 0) {
            show_window(WIN_UPDATE_END);
            result = 0;
            break;
        }
        // The cancel key is read straight from the key device.
        if (dev->get_key() == option_key(2)) {
            stop_update_worker();
            show_window(WIN_UPDATE_CANCELLED);
            result = 0;
            break;
        }
        if (UpdateOk() != 0) break;
        USleep(1000);
    }
    stop_update_worker();
    USleep(500);
    dso().utilityPendingAction = PENDING_NONE;
    build_page();
    // One more pause level: the outcome stays on a still screen.
    TryPauseSysAcq();
    return result;
}

void DoKeyOption1InMenuUtility()
{
    dso().utilityPendingAction = PENDING_NONE;
    if (toggle(m_sysInfoFlag, 1) == 1) {
        show_window(WIN_SYSTEM_INFO);
        redraw_item(0);
    } else {
        TurnOffTextWindow();
        build_page();
    }
}

void DoKeyOption2InMenuUtility()
{
    DsoSetup& d = dso();
    if (d.busyReason.value == BUSY_UPDATE) {
        if (update_thread() != 0) {
            stop_update_worker();
            return;
        }
        // A finished update's outcome window: the key leaves it and gives the
        // keyboard back.
        get_data_event_address()->SetValueToData(&d.busyReason, BUSY_NONE);
        TurnOffTextWindow();
        TryContinueSysAcq();
        build_page();
        return;
    }
    if (toggle(m_updateFlag, 2) == 1) {
        show_window(WIN_UPDATE_START);
        d.utilityPendingAction = PENDING_UPDATE;
        redraw_item(1);
    } else {
        d.utilityPendingAction = PENDING_NONE;
        build_page();
    }
}

void DoKeyOption3InMenuUtility()
{
    dso().utilityPendingAction = PENDING_NONE;
    build_page();
    DoKeyPrint();
}

void DoKeyOption4InMenuUtility()
{
    DsoSetup& d = dso();
    if (toggle(m_selfCalFlag, 4) == 1) {
        show_window(SELFCAL_WIN_START);
        d.utilityPendingAction = PENDING_SELFCAL;
        redraw_item(3);
    } else {
        d.utilityPendingAction = PENDING_NONE;
        build_page();
    }
}

void DoKeyOption5InMenuUtility()
{
    if (dso().utilityPendingAction == PENDING_SELFCAL) {
        m_selfCalFlag = 0;
        AutoCheck();
        dso().utilityPendingAction = PENDING_NONE;
        get_show_unwavearea_lcd_event_address()->other.createTrigTimeShowArea();
        build_page();
        return;
    }
    if (dso().utilityPendingAction != PENDING_UPDATE) return;
    build_page();
    m_updateFlag = 0;
    if (DoKeyUpdateSoft() == 1) {
        show_window(WIN_UPDATE_END);
        m_exitAfterUpdate(0);
    }
}

void DoKeyOption4InMenuUtility1()
{
    DsoSetup& d = dso();
    if (Get_KvxTypeNum() < 2) return;
    d.utilityPendingAction = PENDING_NONE;
    const int last = d.lastKey;
    if (last == option_key(4)) m_highClassFlag = m_highClassFlag == 0 ? 1 : 0;
    else if (m_highClassFlag == 1 && (last == KEY_MULTI_RIGHT || last == KEY_MULTI_LEFT || last == KEY_MULTI_PUSH))
        m_highClassFlag = 0;
    else m_highClassFlag = 1;
    if (m_highClassFlag == 0) {
        build_page();
        Ctrl_MutlKnobParm(MULT_KNOB_NONE);
        return;
    }
    Ctrl_MutlKnobParm(MULT_KNOB_HIGH_CLASS_ITEM);
    SetHighClassWindowItemStat(1);
    HighClassFirstEnter();
    show_window(WIN_DATE_TIME);
    EnterHighClass();
}

void DoKeyOption1InMenuUtility1()
{
    get_data_event_address()->WheelBackwardToData(&dso().buzzer);
    redraw_item(0);
}

void DoKeyOption3InMenuUtility1()
{
    DsoSetup& d = dso();
    get_data_event_address()->WheelForwardToData(&d.colorScheme);
    m_dso_color = d.colorScheme.value;
    InitLcdUnwaveareaShow(0, 0);
    e_show.other.createTrigTimeShowArea();
}

void DoKeyOption5InMenuUtility1()
{
    dso().utilityPendingAction = PENDING_NONE;
    // The toggle rule: another key in between closed the window already, so
    // this press opens it again.
    if (toggle(m_runStatusFlag, 5) == 1) {
        m_runStatusShown = 1;
        Show_SysRunStaWin();
        return;
    }
    if (m_runStatusShown == 1) {
        TurnOffTextWindow();
        build_page();
        m_runStatusShown = 0;
    }
}

void DoKeyOption1InMenuUtility3() { Key_ShowPage(MENU_ID_PASS_FAIL_PAGE1); }

// The record pages by the record mode.
void DoKeyOption2InMenuUtility3()
{
    switch (dso().recordMode.value) {
    case 0: Key_ShowPage(MENU_ID_WAVE_RECORD_CLOSE); break;
    case 1: Key_ShowPage(MENU_ID_WAVE_RECORD_REC); break;
    case 2: Key_ShowPage(MENU_ID_WAVE_RECORD_PLAY_PAGE1); break;
    case 3:
        SetPreMenuID(MENU_ID_WAVE_RECORD_STORAGE);
        Key_ShowPage(MENU_ID_WAVE_RECORD_STORAGE);
        break;
    default: break;
    }
}

// The video player, where the model and the kernel have it.
void DoKeyOption1InMenuUtilityOption()
{
    if (CheckIsSuportedVideoPlayer() == 0 || CheckLinuxKernelIs26304() == 0) return;
    Key_ShowPage(MENU_ID_VIDEO);
    PauseSysAcq();
    TurnOnTextWindow();
    EnableTextWindowFlush();
    set_is_sel_file();
    const int medium = dso().videoItem1.value == VIDEO_MEDIUM_USB ? VIDEO_MEDIUM_USB : VIDEO_MEDIUM_SD;
    set_video_play_id(medium);
    set_real_video_play_id(medium);
    Ctrl_MutlKnobParm(MULT_KNOB_VIDEO_FILE);
    Stat_InitShow();
    video_play_show_files();
    init_video_file_name();
}

// The XY display's colour; the next XY drawing takes it.
void DoKeyOption5InMenuUtilityOption() { get_data_event_address()->WheelForwardToData(&xy_dis_color); }

void DoKeyOption4InMenuUtility3()
{
    if (CheckLinuxKernelIs26304() != 0) return;
    Key_ShowPage(MENU_ID_PRINTER_CONFIG);
    Key_ShowMsg(MSG_PRINTER_SETTINGS);
}

void DoKeyOption1InMenuPrinterConfig()
{
    get_data_event_address()->WheelForwardToData(&dso().printOpt1);
    redraw_item(0);
}

void DoKeyOption2InMenuPrinterConfig()
{
    get_data_event_address()->WheelBackwardToData(&dso().printOpt2);
    redraw_item(1);
}

void DoKeyOption6InMenuPrinterConfig() { Key_ShowPage(MENU_ID_UTILITY_PAGE3); }

// Page 42, option 2. The ring runs over the files present now: list them,
// find the language in use among them (the first when its file is gone) and
// step on; the page is drawn again in the language loaded.
void DoKeyOption2InMenuUtility1()
{
    DataEvent& data = *get_data_event_address();
    DsoSetup& d = dso();
    CheckLanguageFilesInfo();
    data.SetValueToData(&curlan, GetSelectLan(m_Language, 1));
    data.WheelForwardToData(&curlan);
    m_Language = changeLanguageRes(curlan.value);
    data.SetValueToData(&d.languageId, m_Language);
    MenuShowEntry& page = e_show.menu.entry[MENU_ID_UTILITY_PAGE2];
    page.build();
    page.item[1]();
    // The one text outside the page and the wave area that the dual view shows.
    Zoom_ShowKeyCaption();
    ForceFlushWaveArea();
}

void link_key_utility(KeyEvent* table)
{
    Key_SetSlot(table, Key_ScopeSlot(KEY_PRINT, 0), DoKeyPrint);
    Key_SetOption(table, MENU_ID_UTILITY, 1, DoKeyOption1InMenuUtility);
    Key_SetOption(table, MENU_ID_UTILITY, 2, DoKeyOption2InMenuUtility);
    Key_SetOption(table, MENU_ID_UTILITY, 3, DoKeyOption3InMenuUtility);
    Key_SetOption(table, MENU_ID_UTILITY, 4, DoKeyOption4InMenuUtility);
    Key_SetOption(table, MENU_ID_UTILITY, 5, DoKeyOption5InMenuUtility);
    Key_SetOption(table, MENU_ID_UTILITY_PAGE2, 1, DoKeyOption1InMenuUtility1);
    Key_SetOption(table, MENU_ID_UTILITY_PAGE2, 2, DoKeyOption2InMenuUtility1);
    Key_SetOption(table, MENU_ID_UTILITY_PAGE2, 3, DoKeyOption3InMenuUtility1);
    Key_SetOption(table, MENU_ID_UTILITY_PAGE2, 5, DoKeyOption5InMenuUtility1);
    Key_SetOption(table, MENU_ID_UTILITY_PAGE3, 1, DoKeyOption1InMenuUtility3);
    Key_SetOption(table, MENU_ID_UTILITY_PAGE3, 2, DoKeyOption2InMenuUtility3);
    Key_SetOption(table, MENU_ID_UTILITY_OPTION, 1, DoKeyOption1InMenuUtilityOption);
    Key_SetOption(table, MENU_ID_UTILITY_OPTION, 5, DoKeyOption5InMenuUtilityOption);
    Key_SetOption(table, MENU_ID_UTILITY_PAGE2, 4, DoKeyOption4InMenuUtility1);
    Key_SetOption(table, MENU_ID_UTILITY_PAGE3, 4, DoKeyOption4InMenuUtility3);
    Key_SetOption(table, MENU_ID_PRINTER_CONFIG, 1, DoKeyOption1InMenuPrinterConfig);
    Key_SetOption(table, MENU_ID_PRINTER_CONFIG, 2, DoKeyOption2InMenuPrinterConfig);
    Key_SetOption(table, MENU_ID_PRINTER_CONFIG, 6, DoKeyOption6InMenuPrinterConfig);
}
