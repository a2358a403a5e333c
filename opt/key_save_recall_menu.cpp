#include "opt/key_save_recall_menu.h"

#include <string>

#include "board/board_root.h"
#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/text_info.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "init/dso_pause.h"
#include "opt/data_event.h"
#include "opt/kernel_pause_disp.h"
#include "opt/kernel_physical.h"
#include "opt/kernel_recall.h"
#include "opt/kernel_wiring.h"
#include "opt/key_area.h"
#include "opt/key_event.h"
#include "opt/key_led.h"
#include "opt/key_panel_buttons.h"
#include "opt/key_swap_trig.h"
#include "opt/key_trace.h"
#include "opt/key_wave_record_menu.h"
#include "opt/save_recall.h"
#include "opt/utility_opt.h"
#include "opt/utility_opt_wave.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_record.h"
#include "opt/wave_icon_ctrl.h"

namespace {

constexpr int FILE_LIST_WINDOW = 13;

DataEvent& data() { return *get_data_event_address(); }

bool list_shown() { return CheckIsTextWindowOn() && GetWinTextId() == FILE_LIST_WINDOW; }
bool menu_on_page(int page) { return Key_MenuId() == page && Dso_CheckIsMenuOn(); }
// The reference the page works on: waveSavRef 1 is A, 0 is B.
int selected_ref() { return dso().waveSavRef.value == 1 ? REF_A : REF_B; }

void show_ref_arrow(int ref) { (ref == REF_A ? e_show.arrow.refAShow : e_show.arrow.refBShow)(); }
void close_ref_arrow(int ref) { (ref == REF_A ? e_show.arrow.refAClose : e_show.arrow.refBClose)(); }
RefWaveRecord*& shown_ref(int ref)
{
    WaveCable* cable = get_wave_cable_address();
    return ref == REF_A ? cable->shownRefA : cable->shownRefB;
}

void ref_changed()
{
    SyncRefMsgDsip();
    SetRefChangeFlag();
    WDisp_SetDispChgFlag();
    FlushWaveAreaInStopMode();
}

// A reference is neither saved nor shown in the dual view, in XY or with
// the fine time base: the first two say so.
bool ref_refused()
{
    if (Dso_CheckIsDoubleWin()) {
        Key_ShowMsg(MSG_NOT_IN_DUAL_WIN_REF);
        return true;
    }
    if (CheckIsModeXY()) {
        Key_ShowMsg(MSG_NOT_IN_XY);
        return true;
    }
    return Dso_CheckIsTbFine();
}

// The File List item of the CSV and the recorded-frame pages: its setup word
// follows the file list while its page shows.
struct ListItem {
    int page;
    DataItem DsoSetup::*flag;
    int item;
};

constexpr ListItem kCsvList{MENU_ID_SAVE_RECALL_CSV, &DsoSetup::csvFileListOn, 2};
constexpr ListItem kRecordList{MENU_ID_SAVE_RECALL_RECORD, &DsoSetup::recordFileOp, 0};

void set_list_flag(const ListItem& list, int on)
{
    if (!menu_on_page(list.page)) return;
    (dso().*list.flag).value = on;
    Key_RedrawItem(list.page, list.item);
}

void close_list(const ListItem& list)
{
    TurnOffTextWindow();
    set_list_flag(list, 0);
}

// The item's own key opens or closes the list.
void toggle_list(const ListItem& list)
{
    data().WheelBackwardToData(&(dso().*list.flag));
    if ((dso().*list.flag).value == 0) TurnOffTextWindow();
    else Ctrl_SaveRecall();
    Key_RedrawItem(list.page, list.item);
}

// The page's last key: back to `page`, the list closed when it was open.
void leave_list_page(const ListItem& list, int page)
{
    Key_ShowPage(page);
    if ((dso().*list.flag).value == 1) {
        TurnOffTextWindow();
        (dso().*list.flag).value = 0;
    }
}

// The CSV list opened by an operation's key: the page's File List item follows.
void show_csv_list()
{
    if (Utility_ShowSaveFileUSB() == 1) set_list_flag(kCsvList, 1);
}

// A file operation on the USB disk, the wait line held on the screen while it runs.
template <typename Operation>
auto under_wait_line(Operation operation)
{
    enable_force_show_msg();
    Key_ShowMsg(MSG_PLEASE_WAIT);
    const auto result = operation();
    disable_force_show_msg();
    return result;
}

// ---- page 47, the top page ----

void DoKeyOption1InMenuSaveRecall() { Key_ShowPage(MENU_ID_SAVE_RECALL_WAVE); }
void DoKeyOption2InMenuSaveRecall()
{
    Key_ShowPage(MENU_ID_SAVE_RECALL_SETUP);
    Ctrl_SaveRecall();
}
void DoKeyOption3InMenuSaveRecall()
{
    // The CSV page works on the held frame: record mode gives way to it
    // unless a recording is running, which the key leaves alone.
    if (CheckRecordIsEnable()) {
        if (Rec_CheckIsRecording()) return;
        if (!Rec_CheckIsPlaying()) {
            data().SetValueToData(&dso().recordMode, 0);
            FlushWaveAreaInStopMode();
        }
    }
    dso().pfStart.value = 0;
    Key_ShowPage(MENU_ID_SAVE_RECALL_CSV);
    Ctrl_SaveRecall();
}
// The two channels' amplitude ratio and phase, for the frequency-response readout.
void DoKeyOption4InMenuSaveRecall() { KernelCalRateAndDelay(); }

// ---- pages 18 and 49: setups and pass/fail rules, each on a medium ----

// What tells the two per-medium save pages apart; their keys are handled once.
struct MediumPage {
    int page;
    DataItem DsoSetup::*medium;  // 0 the instrument's memory, else the USB disk
    DataItem DsoSetup::*slot;    // the internal slot, item 1 of the page
    bool (*saveInternal)();
    void (*recallInternal)();  // with the acquisition paused; shows its message
    bool usbRecallFailureShown;
    int (*backPage)();
};

bool on_usb(const MediumPage& p) { return (dso().*p.medium).value != 0; }

// Save and recall on the USB disk, shared by the setup and rule pages.
void save_to_usb()
{
    if (Utility_SaveFileToUSB() == 1) {
        Show_SetupFileUSB();
        Key_ShowMsg(MSG_SAVED);
    } else {
        Key_ShowMsg(MSG_NO_USB_DISK);
    }
}

void choose_medium(const MediumPage& p)
{
    data().WheelForwardToData(&(dso().*p.medium));
    Key_RedrawItem(p.page, 0);
    Ctrl_SaveRecall();
}

// The slot is not used while the page's medium is the USB disk.
void step_slot(const MediumPage& p, bool forward)
{
    if (on_usb(p)) return;
    DataItem& slot = dso().*p.slot;
    if (forward) data().WheelForwardToData(&slot);
    else data().WheelBackwardToData(&slot);
    Key_RedrawItem(p.page, 1);
}

void save_on_medium(const MediumPage& p)
{
    if (on_usb(p)) {
        save_to_usb();
        return;
    }
    const bool ok = p.saveInternal();
    Key_RedrawItem(p.page, 2);
    Key_ShowMsg(ok ? MSG_SAVED : MSG_FAILED);
}

void recall_from_medium(const MediumPage& p)
{
    if (on_usb(p)) {
        if (Utility_RecallSaveFromUSB() == 1) Key_ShowMsg(MSG_RECALLED);
        else if (p.usbRecallFailureShown) Key_ShowMsg(MSG_FAILED);
        return;
    }
    PauseSysAcq();
    if (Dso_CheckIsSwapTrig()) ExitSwapTrigMode();
    p.recallInternal();
}

void leave_medium_page(const MediumPage& p)
{
    const bool usb = on_usb(p);
    Key_ShowPage(p.backPage());
    if (usb) TurnOffTextWindow();
}

int setup_slot() { return Dso_CheckedIndex(dso().setupSlot.value, 10, 0); }

const MediumPage kSetupPage{
    .page = MENU_ID_SAVE_RECALL_SETUP,
    .medium = &DsoSetup::setupMedium,
    .slot = &DsoSetup::setupSlot,
    .saveInternal = [] { return get_save_recall_event_address()->saveSys(setup_slot()) == SAVE_OK; },
    .recallInternal =
        [] {
            get_save_recall_event_address()->recallSys(setup_slot());
            // Held (stopped or waiting for a single), the frame stays and is
            // drawn again, with the window bar, under the recalled settings.
            Dso_RecallInitKeepingHeldFrame();
            Key_ShowMsg(MSG_RECALLED);
        },
    .usbRecallFailureShown = false,
    .backPage = [] { return MENU_ID_SAVE_RECALL; },
};

const MediumPage kRulePage{
    .page = MENU_ID_SAVE_REGULAR,
    .medium = &DsoSetup::pfRegMedium,
    .slot = &DsoSetup::pfRegSlot,
    .saveInternal = [] { return SavePassFailRegToFlash() == 0; },
    .recallInternal =
        [] {
            const int ok = RecallPassFailRegFromFlash();
            Key_ShowMsg(ok == 1 ? MSG_RECALLED : MSG_FAILED);
            ContinueSysAcq();
        },
    .usbRecallFailureShown = true,
    .backPage = [] { return Dso_CheckedIndex(GetPreMenuID(), MENU_SHOW_ENTRIES, MENU_ID_SAVE_RECALL); },
};

void DoKeyOption1InMenuSetupRecall() { choose_medium(kSetupPage); }
void DoKeyOption2InMenuSetupRecall() { step_slot(kSetupPage, false); }
void DoKeyOption3InMenuSetupRecall() { step_slot(kSetupPage, true); }
void DoKeyOption4InMenuSetupRecall() { save_on_medium(kSetupPage); }
void DoKeyOption5InMenuSetupRecall() { recall_from_medium(kSetupPage); }
void DoKeyOption6InMenuSetupRecall() { leave_medium_page(kSetupPage); }

void DoKeyOption1InMenuSaveRegular() { choose_medium(kRulePage); }
void DoKeyOption2InMenuSaveRegular() { step_slot(kRulePage, false); }
void DoKeyOption3InMenuSaveRegular() { step_slot(kRulePage, true); }
void DoKeyOption4InMenuSaveRegular() { save_on_medium(kRulePage); }
void DoKeyOption5InMenuSaveRegular() { recall_from_medium(kRulePage); }
void DoKeyOption6InMenuSaveRegular() { leave_medium_page(kRulePage); }

// ---- page 19, references ----

void DoKeyOption1InMenuWaveRecall()
{
    data().WheelForwardToData(&dso().waveSavSrc);
    Key_RedrawItem(MENU_ID_SAVE_RECALL_WAVE, 0);
}
void DoKeyOption2InMenuWaveRecall()
{
    data().WheelForwardToData(&dso().waveSavRef);
    Key_RedrawItem(MENU_ID_SAVE_RECALL_WAVE, 1);
}
void DoKeyOption3InMenuWaveRecall()
{
    if (ref_refused()) return;
    const int src = Dso_CheckedIndex(dso().waveSavSrc.value, 3, 0);
    if (Disp_CheckCh(src) == 0) {
        Key_ShowMsg(MSG_CH1_OFF_NOTHING_TO_SAVE + src);
        return;
    }
    const int ref = selected_ref();
    DsoGroup* group = get_dso_group_address();
    if (SaveWaveDataToRefFile(&group->refWave[static_cast<std::size_t>(ref)], ref == REF_A ? "refa" : "refb", src) ==
        0) {
        Key_ShowMsg(MSG_REF_SAVE_FAILED);
        return;
    }
    if (shown_ref(ref) != nullptr) {
        dso().refWave[ref].show.value = 1;
        show_ref_arrow(ref);
    } else {
        close_ref_arrow(ref);
    }
    Key_ShowMsg(MSG_WAVE_SAVED_AS_REF);
    ref_changed();
}
void DoKeyOption4InMenuWaveRecall() { CtrlShowRefWave(); }
void DoKeyOption5InMenuWaveRecall()
{
    if (CheckIsModeXY()) {
        Key_ShowMsg(MSG_NOT_IN_XY);
        return;
    }
    const int ref = selected_ref();
    dso().refWave[ref].show.value = 0;
    close_ref_arrow(ref);
    shown_ref(ref) = nullptr;
    SyncCursorDisp();
    ref_changed();
}
void DoKeyOption6InMenuWaveRecall() { Key_ShowPage(MENU_ID_SAVE_RECALL); }

// ---- page 48, CSV files ----

bool csv_refused()
{
    if (Dso_CheckIsDoubleWin() || CheckIsModeXY() || CheckIsModeFFT() || Dso_CheckIsSwapTrig()) {
        Key_ShowMsg(MSG_NOT_IN_THIS_MODE_FILE);
        return true;
    }
    return false;
}

void DoKeyOption1InMenuCSV()
{
    data().WheelBackwardToData(&dso().csvSrc);
    Key_RedrawItem(MENU_ID_SAVE_RECALL_CSV, 0);
}
void DoKeyOption2InMenuCSV()
{
    if (Dso_CheckIsTbFine() || csv_refused()) return;
    if (Disp_CheckCh(Dso_CheckedIndex(dso().csvSrc.value, 2, 0)) == 0) {
        SyncCSVFileListDis();
        Key_ShowMsg(MSG_SOURCE_OFF_CSV);
        return;
    }
    if (!list_shown()) {
        show_csv_list();
        return;
    }
    const int saved = under_wait_line([] {
        int written = Utility_SaveFileToUSB();
        // Once more when it could not write; a save that found no frame has
        // closed the list with its own message.
        if (written != 1 && list_shown()) written = Utility_SaveFileToUSB();
        if (written != 1 && Search_Udisk() == 1 && list_shown()) {
            // The list drawn again over the wait line (the old files are kept),
            // the failure straight onto the screen: the open list holds the display.
            Show_SetupFileUSB();
            Key_ShowMsg(MSG_FAILED);
        }
        return written;
    });
    if (saved == 1) {
        Key_ShowMsg(MSG_DONE);
        Show_SetupFileUSB();
    } else if (Search_Udisk() != 1) {
        Key_ShowMsg(MSG_NO_USB_DISK);
    }
}
void DoKeyOption3InMenuCSV()
{
    if (csv_refused()) return;
    if (Dso_CheckIsTbFine()) {
        Key_ShowMsg(MSG_NOT_IN_THIS_MODE_FILE);
        return;
    }
    if (dso().recordMode.value != 0) {
        Key_ShowMsg(MSG_NOT_WHILE_RECORDING);
        return;
    }
    if (!list_shown()) {
        show_csv_list();
        return;
    }
    const int recalled = under_wait_line(Utility_RecallSaveFromUSB);
    if (recalled == 1) {
        Key_ShowMsg(MSG_FILE_RECALLED);
        Key_PauseModeRedraw();  // stopped: the held frame and the message are drawn now
        return;
    }
    close_list(kCsvList);
    Key_ShowMsg(MSG_FAILED);
}
void DoKeyOption4InMenuCSV()
{
    if (csv_refused()) return;
    if (list_shown() && Utility_DeletFile() != 1) {
        close_list(kCsvList);
        return;
    }
    show_csv_list();
}
void DoKeyOption5InMenuCSV() { toggle_list(kCsvList); }
void DoKeyOption6InMenuCSV() { leave_list_page(kCsvList, MENU_ID_SAVE_RECALL); }

// ---- page 55, recorded-frame files ----

void DoKeyOption1InMenuSaveRecallRecord() { toggle_list(kRecordList); }

void DoKeyOption2InMenuSaveRecallRecord()
{
    if (csv_refused()) return;
    if (CheckRecordDataIsEmpty()) {
        if (dso().recordFileOp.value == 1) SyncCSVFileListDis();
        Key_ShowMsg(MSG_NOTHING_RECORDED_SAVE);
        return;
    }
    if (!list_shown()) {
        Utility_ShowSaveFileUSB();
        return;
    }
    const bool saved = under_wait_line([] { return Utility_SaveFileToUSB() == 1 || Utility_SaveFileToUSB() == 1; });
    if (saved) {
        Key_ShowMsg(MSG_DONE);
        Utility_ShowSaveFileUSB();
    } else {
        Key_ShowMsg(MSG_NO_USB_DISK);
    }
}

// A loaded recording is played back at once, with the settings it was taken with.
void DoKeyOption3InMenuSaveRecallRecord()
{
    if (csv_refused()) return;
    if (!list_shown()) {
        Utility_ShowSaveFileUSB();
        return;
    }
    const int recalled = under_wait_line(Utility_RecallSaveFromUSB);
    close_list(kRecordList);
    if (recalled != 1) {
        Key_ShowMsg(MSG_FAILED);
        return;
    }
    Key_ShowMsg(MSG_FILE_RECALLED);
    TermialRecordAndPlay();
    EnterWaveRecordPlay(MENU_ID_WAVE_RECORD_PLAY_PAGE2);
}

void DoKeyOption4InMenuSaveRecallRecord()
{
    if (csv_refused()) return;
    if (list_shown() && Utility_DeletFile() == 0) {
        close_list(kRecordList);
        return;
    }
    Utility_ShowSaveFileUSB();
}

void DoKeyOption6InMenuSaveRecallRecord()
{
    leave_list_page(kRecordList,
                    GetPreMenuID() == MENU_ID_SAVE_RECALL ? MENU_ID_SAVE_RECALL : MENU_ID_WAVE_RECORD_STORAGE);
}

}  // namespace

void link_key_save_recall_menu(KeyEvent* table)
{
    Key_SetSlot(table, Key_ScopeSlot(KEY_SAVE_RECALL, 0), DoKeySavRecall);
    Key_SetOption(table, MENU_ID_SAVE_RECALL, 1, DoKeyOption1InMenuSaveRecall);
    Key_SetOption(table, MENU_ID_SAVE_RECALL, 2, DoKeyOption2InMenuSaveRecall);
    Key_SetOption(table, MENU_ID_SAVE_RECALL, 3, DoKeyOption3InMenuSaveRecall);
    Key_SetOption(table, MENU_ID_SAVE_RECALL, 4, DoKeyOption4InMenuSaveRecall);
    Key_SetOption(table, MENU_ID_SAVE_RECALL_SETUP, 1, DoKeyOption1InMenuSetupRecall);
    Key_SetOption(table, MENU_ID_SAVE_RECALL_SETUP, 2, DoKeyOption2InMenuSetupRecall);
    Key_SetOption(table, MENU_ID_SAVE_RECALL_SETUP, 3, DoKeyOption3InMenuSetupRecall);
    Key_SetOption(table, MENU_ID_SAVE_RECALL_SETUP, 4, DoKeyOption4InMenuSetupRecall);
    Key_SetOption(table, MENU_ID_SAVE_RECALL_SETUP, 5, DoKeyOption5InMenuSetupRecall);
    Key_SetOption(table, MENU_ID_SAVE_RECALL_SETUP, 6, DoKeyOption6InMenuSetupRecall);
    Key_SetOption(table, MENU_ID_SAVE_RECALL_WAVE, 1, DoKeyOption1InMenuWaveRecall);
    Key_SetOption(table, MENU_ID_SAVE_RECALL_WAVE, 2, DoKeyOption2InMenuWaveRecall);
    Key_SetOption(table, MENU_ID_SAVE_RECALL_WAVE, 3, DoKeyOption3InMenuWaveRecall);
    Key_SetOption(table, MENU_ID_SAVE_RECALL_WAVE, 4, DoKeyOption4InMenuWaveRecall);
    Key_SetOption(table, MENU_ID_SAVE_RECALL_WAVE, 5, DoKeyOption5InMenuWaveRecall);
    Key_SetOption(table, MENU_ID_SAVE_RECALL_WAVE, 6, DoKeyOption6InMenuWaveRecall);
    Key_SetOption(table, MENU_ID_SAVE_RECALL_CSV, 1, DoKeyOption1InMenuCSV);
    Key_SetOption(table, MENU_ID_SAVE_RECALL_CSV, 2, DoKeyOption2InMenuCSV);
    Key_SetOption(table, MENU_ID_SAVE_RECALL_CSV, 3, DoKeyOption3InMenuCSV);
    Key_SetOption(table, MENU_ID_SAVE_RECALL_CSV, 4, DoKeyOption4InMenuCSV);
    Key_SetOption(table, MENU_ID_SAVE_RECALL_CSV, 5, DoKeyOption5InMenuCSV);
    Key_SetOption(table, MENU_ID_SAVE_RECALL_CSV, 6, DoKeyOption6InMenuCSV);
    Key_SetOption(table, MENU_ID_SAVE_REGULAR, 1, DoKeyOption1InMenuSaveRegular);
    Key_SetOption(table, MENU_ID_SAVE_REGULAR, 2, DoKeyOption2InMenuSaveRegular);
    Key_SetOption(table, MENU_ID_SAVE_REGULAR, 3, DoKeyOption3InMenuSaveRegular);
    Key_SetOption(table, MENU_ID_SAVE_REGULAR, 4, DoKeyOption4InMenuSaveRegular);
    Key_SetOption(table, MENU_ID_SAVE_REGULAR, 5, DoKeyOption5InMenuSaveRegular);
    Key_SetOption(table, MENU_ID_SAVE_REGULAR, 6, DoKeyOption6InMenuSaveRegular);
    Key_SetOption(table, MENU_ID_SAVE_RECALL_RECORD, 1, DoKeyOption1InMenuSaveRecallRecord);
    Key_SetOption(table, MENU_ID_SAVE_RECALL_RECORD, 2, DoKeyOption2InMenuSaveRecallRecord);
    Key_SetOption(table, MENU_ID_SAVE_RECALL_RECORD, 3, DoKeyOption3InMenuSaveRecallRecord);
    Key_SetOption(table, MENU_ID_SAVE_RECALL_RECORD, 4, DoKeyOption4InMenuSaveRecallRecord);
    Key_SetOption(table, MENU_ID_SAVE_RECALL_RECORD, 6, DoKeyOption6InMenuSaveRecallRecord);
}

void DoKeySavRecall()
{
    const int page = Key_MenuId();
    e_show.menu.entry[static_cast<std::size_t>(page)].build();
    Key_ShowPage(MENU_ID_SAVE_RECALL);
}

void Ctrl_SaveRecall()
{
    save_recall_param_reinit(Key_MenuId());
    if (save_recall_param_get_media() == 1) {
        if (Search_Udisk() != 1) {
            Key_ShowMsg(MSG_NO_USB_DISK_FOR_MEDIUM);
            dso().recordFileOp.value = 0;
            return;
        }
        if (Utility_ShowSaveFileUSB() == 0) {
            Key_ShowMsg(MSG_USB_DISK_GONE_LIST_CLOSED);
            return;
        }
        set_list_flag(kCsvList, 1);
        set_list_flag(kRecordList, 1);
        return;
    }
    close_list(kCsvList);
    set_list_flag(kRecordList, 0);
}

void CtrlShowRefWave()
{
    if (ref_refused()) return;
    const int ref = selected_ref();
    DsoGroup* group = get_dso_group_address();
    RefWaveRecord& record = group->refWave[static_cast<std::size_t>(ref)];
    // The file on disk is what is shown: a reference saved in another session
    // is read again when its samples are not in memory.
    const char* name = ref == REF_A ? "refa" : "refb";
    if (board::exists(std::string(SAVE_SAV_DIR) + name) && (!record.samples.empty() || ReadRefWaveFromFile(&record, name) == 1)) {
        shown_ref(ref) = &record;
        dso().refWave[ref].show.value = 1;
        show_ref_arrow(ref);
        SyncCursorDisp();
    } else {
        Key_ShowMsg(MSG_NO_SAVED_REF);
    }
    ref_changed();
}

void SyncCSVFileListDis()
{
    const int page = Key_MenuId();
    if (page == MENU_ID_SAVE_RECALL_CSV) close_list(kCsvList);
    else if (page == MENU_ID_SAVE_RECALL_RECORD) close_list(kRecordList);
}

void StopWaveRun()
{
    if (CheckIsTextWindowOn()) {
        dso().csvFileListOn.value = 0;
        Key_RedrawItem(MENU_ID_SAVE_RECALL_CSV, 2);
        TurnOffTextWindow();
    }
    if (!CheckSysStateIsStop()) {
        StopSys();
        CtrlStopRunLed();
    }
    if (CheckSingleAcq()) ExitSingleAcq();
    e_show.status.showAcqStatus();
}
