/*
 * Handles the option keys of the video file list and of the player, and suspends and resumes the
 * scope around playback. The player's handlers for F1 to F5 have two roles: while CheckIsSelFile()
 * holds they act on the list, otherwise they control the playing video. F1 moves between those two
 * states, so the selection flag decides what the next key does. ExitScopeStatus and
 * EnterScopeStatus form a pair to be called before and after playback.
 */
#include "opt/key_video_menu.h"

#include "disp/arrow_disp.h"
#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "disp/other_show_event.h"
#include "disp/text_info.h"
#include "init/dso.h"
#include "init/dso_pause.h"
#include "opt/data_event.h"
#include "opt/device_event.h"
#include "opt/fpga_event.h"
#include "opt/kernel_key.h"
#include "opt/kernel_pause_disp.h"
#include "opt/key_area.h"
#include "opt/key_event.h"
#include "opt/key_mult_knob.h"
#include "opt/pthread_event.h"
#include "opt/utility_opt.h"
#include "opt/video_play.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_icon_ctrl.h"

namespace {

constexpr int kMessageItem = 5;

// The other medium becomes the one shown and chosen; its list is shown with
// its first file selected.
void switch_medium()
{
    // Whatever medium is current, if it is not USB the next one is USB, so the toggle settles on
    // one of the two values.
    const int medium = get_video_play_id() == VIDEO_MEDIUM_USB ? VIDEO_MEDIUM_SD : VIDEO_MEDIUM_USB;
    set_video_play_id(medium);
    set_real_video_play_id(medium);
    get_data_event_address()->SetValueToData(&dso().videoItem1, medium);
    Key_RedrawItem(MENU_ID_VIDEO, 1);
    Ctrl_MutlKnobParm(MULT_KNOB_VIDEO_FILE);
    video_play_show_files();
    init_video_file_name();
}

void file_operation(int operation)
{
    doVideoFileOperate(operation);
    video_play_show_files();
}

// ---- page 58: the list, the scope owns the keys ----

void DoKeyOption1InMenuVideo()
{
    if (Dso_CheckVideoPlayIsOn()) return;
    // The key thread switches to playback on its next tick.
    Dso_SetVideoPlayOnOff(1);
    clr_is_sel_file();
}
void DoKeyOption2InMenuVideo() { file_operation(0); }
void DoKeyOption3InMenuVideo() { file_operation(1); }
void DoKeyOption4InMenuVideo() { file_operation(2); }
void DoKeyOption5InMenuVideo() { switch_medium(); }
void DoKeyOption6InMenuVideo()
{
    TurnOffTextWindow();
    ContinueSysAcq();
    init_video_play_param();
    clr_is_sel_file();
    Key_ShowPage(MENU_ID_UTILITY_PAGE3);
    VerticArrow_SyncShow();
    DoPauseModeWaveDisp();
    Create_TrigTimeShowArea();
}

// ---- the player's buttons ----

void DoKeyVideoOption1()
{
    // With a list on screen F1 plays the selected file; during playback it leads back to the list.
    if (CheckIsSelFile()) {
        PlaySelectVideo();
        return;
    }
    // Back to the list: the player holds its picture, paused (a second pause
    // would set it going again behind the list).
    if (!CheckIsVideoPause() && !CheckIsVideoStop()) pause_video_play_after_aframe();
    USleep(1000000);
    // A failed change of the display depth ends the handler before the selection flag is set, so
    // the keys keep their player role.
    if (dev_lcd_change_bpp(0) != 0) return;
    Video_FollowFrameBuffer();
    fill_lcd_color(0);
    set_is_sel_file();
    video_play_show_files();
    // The menu id is stored even while the menu is off, when Key_ShowPage is skipped.
    dso().menuId.value = MENU_ID_VIDEO;
    if (Dso_CheckIsMenuOn()) Key_ShowPage(MENU_ID_VIDEO);
}

// Seeks back (direction 0) or forward (1); a paused player is left paused
// where it is.
void seek(int direction)
{
    const int enabled = direction == 0 ? 7 : 9;
    const int disabled = direction == 0 ? 6 : 8;
    if (CheckIsVideoStop()) {
        DrawVideoCtlPic(disabled);
        return;
    }
    DrawVideoCtlPic(enabled);
    if (CheckIsVideoPause()) {
        DrawVideoCtlPic(4);
        return;
    }
    video_play_change_process(1, direction);
}

void DoKeyVideoOption2()
{
    if (CheckIsSelFile()) return file_operation(0);
    seek(0);
}

void DoKeyVideoOption3()
{
    if (CheckIsSelFile()) return file_operation(1);
    // A stopped player gets all four button pictures redrawn, the counterparts of the 8, 6, 1, 4
    // drawn on stopping: 5 for 4, 7 for 6, 9 for 8 and 2 for 1.
    if (CheckIsVideoStop()) {
        for (int pic : {5, 7, 9, 2}) DrawVideoCtlPic(pic);
        Video_Resume();
        return;
    }
    if (CheckIsVideoPause()) {
        DrawVideoCtlPic(5);
        Video_TogglePause();
        return;
    }
    // Pausing and resuming use the same toggle, so the picture has to follow the state found
    // before the call: 4 when running, 5 when paused.
    DrawVideoCtlPic(4);
    Video_TogglePause();
}

void DoKeyVideoOption4()
{
    if (CheckIsSelFile()) return file_operation(2);
    seek(1);
}

void DoKeyVideoOption5()
{
    if (CheckIsSelFile()) {
        switch_medium();
    } else {
        stop_video_play();
        for (int pic : {8, 6, 1, 4}) DrawVideoCtlPic(pic);
    }
    Ctrl_MutlKnobParm(MULT_KNOB_VIDEO_FILE);
}

void DoKeyVideoOption6()
{
    SwiVideoToDso();
    clr_is_sel_file();
}

}  // namespace

void link_key_video_menu(KeyEvent* table)
{
    Key_SetOption(table, MENU_ID_VIDEO, 1, DoKeyOption1InMenuVideo);
    Key_SetOption(table, MENU_ID_VIDEO, 2, DoKeyOption2InMenuVideo);
    Key_SetOption(table, MENU_ID_VIDEO, 3, DoKeyOption3InMenuVideo);
    Key_SetOption(table, MENU_ID_VIDEO, 4, DoKeyOption4InMenuVideo);
    Key_SetOption(table, MENU_ID_VIDEO, 5, DoKeyOption5InMenuVideo);
    Key_SetOption(table, MENU_ID_VIDEO, 6, DoKeyOption6InMenuVideo);
    Key_SetSlot(table, Key_VideoOptionSlot(KEY_F1), DoKeyVideoOption1);
    Key_SetSlot(table, Key_VideoOptionSlot(KEY_F2), DoKeyVideoOption2);
    Key_SetSlot(table, Key_VideoOptionSlot(KEY_F3), DoKeyVideoOption3);
    Key_SetSlot(table, Key_VideoOptionSlot(KEY_F4), DoKeyVideoOption4);
    Key_SetSlot(table, Key_VideoOptionSlot(KEY_F5), DoKeyVideoOption5);
    Key_SetSlot(table, Key_VideoOptionSlot(KEY_F6), DoKeyVideoOption6);
}

void ExitScopeStatus()
{
    // The short wait of 8000 needs all three conditions: no averaging, short store and auto
    // persistence. If one fails, the wait is 400000.
    const bool quick = !Dso_CheckAvgAcq() && Fpga_CheckIsShortStore() && Dso_CheckIsAutoPersist();
    const unsigned wait_us = quick ? 8000 : 400000;
    CancleMsg5sPthread();
    // Record and playback are ended before the acquisition is paused; this adds 700000 of waiting
    // if one was running.
    SynRecordWhenEnterOtherFun();
    PauseSysAcq();
    USleep(wait_us);
    WDisp_SetDispChgFlag();
    USleep(5000);
}

void SynRecordWhenEnterOtherFun()
{
    if (CheckRecordOrPlayIsRunning()) {
        TermialRecordAndPlay();
        USleep(700000);
    }
    // The mode goes back to 0 even if nothing was running, and the page is shown again only after
    // that.
    get_data_event_address()->SetValueToData(&dso().recordMode, 0);
    if (Dso_CheckIsMenuOn()) Key_ShowPage(Key_MenuId());
    DoPauseModeWaveDisp();
}

void EnterScopeStatus()
{
    CloseWaveAreaIconItem(kMessageItem);
    Init_Utility();
    // Acquisition is resumed first and given time before the wave area is flushed and the display
    // change flagged.
    TryContinueSysAcq();
    USleep(300000);
    FlushWaveAreaInStopMode();
    WDisp_SetDispChgFlag();
    USleep(5000);
}
