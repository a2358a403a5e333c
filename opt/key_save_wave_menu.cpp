/*
 * Runs the two waveform-file pages, where the user picks a source channel, a medium and a file
 * number, then saves, recalls, deletes or copies. The choices live in the shared setup record, so
 * the second page works from what the first page left there. Flash and SD files are addressed by
 * number through numbered_file(), while a USB disk is worked through a file list window: the first
 * press of an action opens the list and a later press acts on it. link_key_save_wave_menu puts the
 * handlers into the key table.
 */
#include "opt/key_save_wave_menu.h"

#include <array>
#include <string>

#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "disp/text_info.h"
#include "init/dso.h"
#include "opt/data_event.h"
#include "opt/key_area.h"
#include "opt/key_event.h"
#include "opt/key_mult_knob.h"
#include "opt/key_trace.h"
#include "opt/process.h"
#include "opt/utility_opt.h"
#include "opt/utility_opt_wave.h"
#include "opt/wave_disp_event.h"

namespace {

constexpr int FILE_LIST_WINDOW = 13;
constexpr int MEDIUM_FLASH = 0, MEDIUM_SD = 1, MEDIUM_USB = 2;

DataEvent& data() { return *get_data_event_address(); }
// The recall handler uses this as a channel index and takes 1 - source() as the other channel, so
// it must be 0 or 1.
int source() { return Dso_CheckedIndex(dso().waveSaveSrc.value, 2, 0); }
int medium() { return dso().waveSaveMedium.value; }
// Both tests are needed, because the text window may be open with some other content than the file
// list.
bool list_shown() { return CheckIsTextWindowOn() && GetWinTextId() == FILE_LIST_WINDOW; }

std::string numbered_file()
{
    std::array<char, 96> name{};
    GetWaveSaveFileName(name.data(), static_cast<int>(name.size()));
    return name.data();
}

void show_wave_page(int page)
{
    Key_ShowPage(page);
    if (page == MENU_ID_SAVE_WAVE) save_recall_param_reinit(MENU_ID_SAVE_WAVE);
}

void close_list()
{
    TurnOffTextWindow();
    dso().csvFileListOn.value = 0;
}

// ---- page 62 ----

void DoKeyOption1InMenuSaveWave()
{
    data().WheelForwardToData(&dso().waveSaveSrc);
    Key_RedrawItem(MENU_ID_SAVE_WAVE, 0);
    // Saving is refused for a channel that is not shown, so choosing a source also opens it.
    if (Disp_CheckCh(source()) == 0) CtrlOneChOpen(source());
}
// The medium is tested after each step, so one press can pass over absent media. Stepping onto SD
// without a card steps again; if that lands on USB without a disk, it steps once more. The order
// SD, USB, flash matters, since a later test must see where the earlier one landed.
void DoKeyOption2InMenuSaveWave()
{
    DataItem& m = dso().waveSaveMedium;
    data().WheelForwardToData(&m);
    if (m.value == MEDIUM_FLASH) dso().waveSaveFileNum.max = 100;
    if (m.value == MEDIUM_SD) {
        if (CheckSdIsVaild()) dso().waveSaveFileNum.max = 1000;
        else data().WheelForwardToData(&m);
    }
    if (m.value == MEDIUM_USB && !CheckUsbIsVaild()) data().WheelForwardToData(&m);
    // Flash can also be reached by the skips above, so its limit of 100 is set again in place of a
    // 1000 left by SD.
    if (m.value == MEDIUM_FLASH) dso().waveSaveFileNum.max = 100;
    data().SetValueToData(&dso().waveSaveFileNum, dso().waveSaveFileNum.value);
    Ctrl_MutlKnobParm(MULT_KNOB_STORE_PLACE);
    Key_RedrawItem(MENU_ID_SAVE_WAVE, 1);
}
void DoKeyOption4InMenuSaveWave()
{
    // On USB the file comes from the list, so the number stays as it is.
    if (medium() != MEDIUM_USB) {
        data().WheelForwardToData(&dso().waveSaveFileNum);
        Ctrl_MutlKnobParm(MULT_KNOB_STORE_PLACE);
    }
    Key_RedrawItem(MENU_ID_SAVE_WAVE, 2);
}
void DoKeyOption6InMenuSaveWave()
{
    Ctrl_MutlKnobParm(MULT_KNOB_FILE_LIST);
    Key_ShowPage(MENU_ID_SAVE_WAVE_PAGE2);
}

// ---- page 63 ----

void DoKeyOption1InMenuSaveWavePage2()
{
    if (Disp_CheckCh(source()) == 0) return;
    if (medium() == MEDIUM_USB) {
        // The save runs only if the list was already open; otherwise this press merely opens it.
        // The list is shown again after a save as well.
        if (list_shown() && Utility_SaveFileToUSB() != 1) Key_ShowMsg(MSG_NO_USB_DISK);
        Utility_ShowSaveFileUSB();
        return;
    }
    Key_ShowMsg(MSG_PLEASE_WAIT);
    const int r = SaveWaveToFile(numbered_file().c_str());
    Key_ShowMsg(r == 0 ? MSG_DONE : MSG_FAILED);
    Key_ShowPage(MENU_ID_SAVE_WAVE_PAGE2);
}
void DoKeyOption2InMenuSaveWavePage2()
{
    const int src = source();
    if (medium() != MEDIUM_USB) {
        // Leaves before any channel is switched, so a missing file does not disturb the display.
        if (CheckOperFileIsExit() == 0) return;
    }
    if (Disp_CheckCh(src) == 0) CtrlChOpen(src);
    // Only the recalled trace stays: with source 0, channel 1 and math are closed.
    CtrlChClose(1 - src);
    CtrlChClose(DSO_CH_MATH);
    if (medium() == MEDIUM_USB) {
        if (!list_shown()) {
            Utility_ShowSaveFileUSB();
        } else if (Utility_RecallSaveFromUSB() == 1) {
            Key_ShowMsg(MSG_DONE);
        } else {
            close_list();
            Key_ShowMsg(MSG_FAILED);
        }
        return;
    }
    Key_ShowMsg(MSG_PLEASE_WAIT);
    // Only a negative result is a failure here, whereas the save treats every nonzero result as
    // one.
    Key_ShowMsg(RecallWaveFromFile(numbered_file().c_str()) < 0 ? MSG_FAILED : MSG_DONE);
    Key_PauseModeRedraw();
}
void DoKeyOption3InMenuSaveWavePage2()
{
    if (medium() != MEDIUM_USB) {
        if (CheckOperFileIsExit()) DeleteWaveFile(numbered_file().c_str());
        Key_ShowPage(MENU_ID_SAVE_WAVE_PAGE2);
        return;
    }
    // A result of 0 from the delete closes the list; any other result falls through and shows it
    // again.
    if (list_shown() && Utility_DeletFile() == 0) {
        close_list();
        return;
    }
    Utility_ShowSaveFileUSB();
}
void DoKeyOption4InMenuSaveWavePage2()
{
    if (CheckWaveSdToUsbValid() == 0) return;
    // The numbered file is one literal argument; the copy reports its failure.
    const int r = Process_Run({"cp", numbered_file(), Utility_UdiskDir()});
    Key_ShowMsg(r == 0 ? MSG_DONE : MSG_FAILED);
}
void DoKeyOption6InMenuSaveWavePage2() { show_wave_page(MENU_ID_SAVE_WAVE); }

// The way from the utility pages: page 43's fifth option opens the utility
// option page, whose third option leads here.
void DoKeyOption5InMenuUtility3() { Key_ShowPage(MENU_ID_UTILITY_OPTION); }
void DoKeyOption3InMenuUtilityOption()
{
    show_wave_page(MENU_ID_SAVE_WAVE);
    Ctrl_MutlKnobParm(MULT_KNOB_STORE_PLACE);
}

}  // namespace

// Options 3 and 5 of the first page and option 5 of the second get no handler here.
void link_key_save_wave_menu(KeyEvent* table)
{
    Key_SetOption(table, MENU_ID_SAVE_WAVE, 1, DoKeyOption1InMenuSaveWave);
    Key_SetOption(table, MENU_ID_SAVE_WAVE, 2, DoKeyOption2InMenuSaveWave);
    Key_SetOption(table, MENU_ID_SAVE_WAVE, 4, DoKeyOption4InMenuSaveWave);
    Key_SetOption(table, MENU_ID_SAVE_WAVE, 6, DoKeyOption6InMenuSaveWave);
    Key_SetOption(table, MENU_ID_SAVE_WAVE_PAGE2, 1, DoKeyOption1InMenuSaveWavePage2);
    Key_SetOption(table, MENU_ID_SAVE_WAVE_PAGE2, 2, DoKeyOption2InMenuSaveWavePage2);
    Key_SetOption(table, MENU_ID_SAVE_WAVE_PAGE2, 3, DoKeyOption3InMenuSaveWavePage2);
    Key_SetOption(table, MENU_ID_SAVE_WAVE_PAGE2, 4, DoKeyOption4InMenuSaveWavePage2);
    Key_SetOption(table, MENU_ID_SAVE_WAVE_PAGE2, 6, DoKeyOption6InMenuSaveWavePage2);
    Key_SetOption(table, MENU_ID_UTILITY_PAGE3, 5, DoKeyOption5InMenuUtility3);
    Key_SetOption(table, MENU_ID_UTILITY_OPTION, 3, DoKeyOption3InMenuUtilityOption);
}
