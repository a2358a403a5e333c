/*
 * Drives recording, playback and storage of waveforms from the menu keys. The first key on the
 * closed, record, first playback and storage pages runs one shared mode cycle, which stores the
 * new mode and then ends workers and shows the page that suits it. The other keys hand the
 * multi-purpose knob to a parameter, change a setting, or start and stop a worker after checking
 * that the state allows it. Outside the workers playback stands in single-frame mode, which is
 * switched off before a playing run and on again after it.
 */
#include "opt/key_wave_record_menu.h"

#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "init/dso.h"
#include "opt/data_event.h"
#include "opt/kernel_pause_disp.h"
#include "opt/key_area.h"
#include "opt/key_event.h"
#include "opt/key_mult_knob.h"
#include "opt/key_panel_buttons.h"
#include "opt/key_save_recall_menu.h"
#include "opt/key_trace.h"
#include "opt/store_depth.h"
#include "opt/wave_record.h"

namespace {

constexpr int MODE_OFF = 0, MODE_RECORD = 1, MODE_PLAY = 2, MODE_STORAGE = 3;

DataEvent& data() { return *get_data_event_address(); }

// Dual window, XY, FFT and alternate triggering refuse the operations, with message 104.
bool refused()
{
    // One of the four conditions is enough to refuse. The call shows the message itself, so
    // callers that test it first in an "or" report the mode even when their second test would also
    // have ended the handler.
    if (!Dso_CheckIsDoubleWin() && !CheckIsModeXY() && !CheckIsModeFFT() && !Dso_CheckIsSwapTrig()) return false;
    Key_ShowMsg(MSG_NOT_IN_THIS_MODE);
    return true;
}

// A store depth equal to the maximum can still be recorded; only a greater one is too long.
bool record_too_long() { return Store_GetStoreDepthLib() > REC_RECORD_POINTS_MAX; }

// Gives the knob its new function before redrawing the item. Items count from 0 and keys from 1,
// so on the record page key 3 redraws item 2.
void knob(int page, int item, int function)
{
    Ctrl_MutlKnobParm(function);
    Key_RedrawItem(page, item);
}

void clear_pass_fail()
{
    // The two switches are set through the data event object, while the three counters are plain
    // fields cleared directly.
    DsoSetup& d = dso();
    data().SetValueToData(&d.pfEnable, 0);
    data().SetValueToData(&d.pfStart, 0);
    d.pfPassCnt = 0;
    d.pfFailCnt = 0;
    d.pfTotalCnt = 0;
}

}  // namespace

void EnterWaveRecordPlay(int page)
{
    DsoSetup& d = dso();
    // The workers are dealt with first, before the mode, the channels and the display they may be
    // using are changed.
    Rec_JoinWorkers(2000);
    clear_pass_fail();
    data().SetValueToData(&d.recordMode, MODE_PLAY);
    Key_ShowPage(page);
    // Opens the channel chosen as source on the record page, since recordOpt2 serves both
    // recording and playback.
    CtrlOneChOpen(d.recordOpt2.value);
    ForceFlushWaveArea();
    StopWaveRun();
    BackWaveDisStaus();
    // Single-frame mode has to be on before the frame is drawn; it stays on until playing is
    // started on the second playback page.
    CtrlPlayOneFrameMode(1);
    PlayOneFrame(-1, 0);
}

// The mode cycle off, record, playback, storage.
void DoKeyOption1InMenuWaveRecordClose()
{
    DsoSetup& d = dso();
    // The mode is advanced before the switch, so each case handles the mode being entered, not the
    // one being left.
    data().WheelForwardToData(&d.recordMode);
    switch (d.recordMode.value) {
    case MODE_OFF:
        if (Rec_CheckIsPlaying()) TermialRecordPlay();
        if (Rec_CheckIsRecording()) TermialRecord();
        Key_ShowPage(MENU_ID_WAVE_RECORD_CLOSE);
        break;
    case MODE_RECORD:
        // The mode is already stored as record here. If the depth is too long only the page change
        // is skipped, and the next press goes on from record.
        if (record_too_long()) {
            Key_ShowMsg(MSG_LENGTH_TOO_LONG_TO_RECORD);
            break;
        }
        Key_ShowPage(MENU_ID_WAVE_RECORD_REC);
        break;
    case MODE_PLAY:
        if (Rec_CheckIsPlaying()) TermialRecordPlay();
        // Playing back needs the recording ended: its frames are the ones shown.
        if (Rec_CheckIsRecording()) TermialRecord();
        EnterWaveRecordPlay(MENU_ID_WAVE_RECORD_PLAY_PAGE1);
        break;
    case MODE_STORAGE:
        // Playback is ended and the workers are joined before the run/stop handler is called and
        // the storage page appears.
        if (Rec_CheckIsPlaying()) TermialRecordPlay();
        Rec_JoinWorkers(2000);
        DoKeyRun_stop();
        Key_ShowPage(MENU_ID_WAVE_RECORD_STORAGE);
        break;
    default: break;
    }
}

// ---- record ----

void DoKeyOption1InMenuWaveRecordRec() { DoKeyOption1InMenuWaveRecordClose(); }

void DoKeyOption2InMenuWaveRecordRec()
{
    // The source cannot be changed while a recording is running, as the frames belong to the
    // channel it began with.
    if (Rec_CheckIsRecording()) return;
    data().WheelBackwardToData(&dso().recordOpt2);
    Key_RedrawItem(MENU_ID_WAVE_RECORD_REC, 1);
}

void DoKeyOption3InMenuWaveRecordRec() { knob(MENU_ID_WAVE_RECORD_REC, 2, MULT_KNOB_REC_INTERVAL); }
void DoKeyOption4InMenuWaveRecordRec() { knob(MENU_ID_WAVE_RECORD_REC, 3, MULT_KNOB_REC_END); }

// Starts a recording only if the display mode allows it, none is running, acquisition runs, the
// source channel is shown and the store depth fits. The tests stop at the first failure, so at
// most one message appears; a recording already running ends the handler without one.
void DoKeyOption5InMenuWaveRecordRec()
{
    if (refused() || Rec_CheckIsRecording()) return;
    if (CheckSysStateIsStop()) {
        Key_ShowMsg(MSG_ACQ_STOPPED);
        return;
    }
    if (CheckChWaveShow(dso().recordOpt2.value) == 0) {
        Key_ShowMsg(MSG_SOURCE_OFF_RECORD);
        return;
    }
    // Tested again because the check made on entering the mode only covers the depth at that
    // moment.
    if (record_too_long()) {
        Key_ShowMsg(MSG_LENGTH_TOO_LONG_TO_RECORD);
        return;
    }
    Rec_StartRecording();
    Key_RedrawItem(MENU_ID_WAVE_RECORD_REC, 4);
}

void DoKeyOption6InMenuWaveRecordRec()
{
    if (refused() || !Rec_CheckIsRecording()) return;
    TermialRecord();
    // Redraws item 4, the one belonging to the start key, now that the recording has ended, and
    // gives the knob to the record end.
    knob(MENU_ID_WAVE_RECORD_REC, 4, MULT_KNOB_REC_END);
}

// ---- playback ----

void DoKeyOption1InMenuWaveRecordPlayPage1() { DoKeyOption1InMenuWaveRecordClose(); }

void DoKeyOption2InMenuWaveRecordPlayPage1()
{
    data().WheelBackwardToData(&dso().playOpt);
    Key_RedrawItem(MENU_ID_WAVE_RECORD_PLAY_PAGE1, 1);
}

void DoKeyOption3InMenuWaveRecordPlayPage1() { knob(MENU_ID_WAVE_RECORD_PLAY_PAGE1, 2, MULT_KNOB_PLAY_INTERVAL); }
void DoKeyOption4InMenuWaveRecordPlayPage1() { knob(MENU_ID_WAVE_RECORD_PLAY_PAGE1, 3, MULT_KNOB_PLAY_START); }
void DoKeyOption5InMenuWaveRecordPlayPage1() { knob(MENU_ID_WAVE_RECORD_PLAY_PAGE1, 4, MULT_KNOB_PLAY_END); }
void DoKeyOption6InMenuWaveRecordPlayPage1() { Key_ShowPage(MENU_ID_WAVE_RECORD_PLAY_PAGE2); }

// On this page items lag two behind the keys: key 3 redraws item 1 and key 4 redraws item 2.
void DoKeyOption3InMenuWaveRecordPlayPage2() { knob(MENU_ID_WAVE_RECORD_PLAY_PAGE2, 1, MULT_KNOB_PLAY_FRAME); }

void DoKeyOption4InMenuWaveRecordPlayPage2()
{
    // Checked before the display mode, so an empty record is reported first even in a mode that
    // would be refused.
    if (CheckRecordDataIsEmpty()) {
        Key_ShowMsg(MSG_NOTHING_RECORDED_PLAY);
        return;
    }
    if (refused() || Rec_CheckIsPlaying()) return;
    // Single-frame mode is left and the current frame set to the start frame before the worker
    // starts, so each run begins at the chosen start and not where the last one ended.
    CtrlPlayOneFrameMode(0);
    Dso_StoreWord(dso().playCurFrame, Dso_LoadWord(dso().playStartFrame));
    Rec_StartPlaying();
    Key_RedrawItem(MENU_ID_WAVE_RECORD_PLAY_PAGE2, 2);
}

void DoKeyOption5InMenuWaveRecordPlayPage2()
{
    if (refused() || !Rec_CheckIsPlaying()) return;
    // The worker is ended before single-frame mode comes back, the reverse of the order used for
    // starting.
    TermialRecordPlay();
    Key_RedrawItem(MENU_ID_WAVE_RECORD_PLAY_PAGE2, 2);
    CtrlPlayOneFrameMode(1);
}

void DoKeyOption6InMenuWaveRecordPlayPage2() { Key_ShowPage(MENU_ID_WAVE_RECORD_PLAY_PAGE1); }

// ---- storage ----

void DoKeyOption1InMenuWaveRecordStorage() { DoKeyOption1InMenuWaveRecordClose(); }
void DoKeyOption2InMenuWaveRecordStorage() { knob(MENU_ID_WAVE_RECORD_STORAGE, 1, MULT_KNOB_SAVE_START); }
void DoKeyOption3InMenuWaveRecordStorage() { knob(MENU_ID_WAVE_RECORD_STORAGE, 2, MULT_KNOB_SAVE_END); }

void DoKeyOption4InMenuWaveRecordStorage()
{
    // The storage page is noted as the previous menu before the save page replaces it.
    SetPreMenuID(MENU_ID_WAVE_RECORD_STORAGE);
    Key_ShowPage(MENU_ID_SAVE_RECALL_RECORD);
    Ctrl_SaveRecall();
}

// The second playback page gets no handler for keys 1 and 2 here, so the mode cycle is reached
// from it through key 6 and the first page.
void link_key_wave_record_menu(KeyEvent* table)
{
    Key_SetOption(table, MENU_ID_WAVE_RECORD_CLOSE, 1, DoKeyOption1InMenuWaveRecordClose);
    Key_SetOption(table, MENU_ID_WAVE_RECORD_REC, 1, DoKeyOption1InMenuWaveRecordRec);
    Key_SetOption(table, MENU_ID_WAVE_RECORD_REC, 2, DoKeyOption2InMenuWaveRecordRec);
    Key_SetOption(table, MENU_ID_WAVE_RECORD_REC, 3, DoKeyOption3InMenuWaveRecordRec);
    Key_SetOption(table, MENU_ID_WAVE_RECORD_REC, 4, DoKeyOption4InMenuWaveRecordRec);
    Key_SetOption(table, MENU_ID_WAVE_RECORD_REC, 5, DoKeyOption5InMenuWaveRecordRec);
    Key_SetOption(table, MENU_ID_WAVE_RECORD_REC, 6, DoKeyOption6InMenuWaveRecordRec);
    Key_SetOption(table, MENU_ID_WAVE_RECORD_PLAY_PAGE1, 1, DoKeyOption1InMenuWaveRecordPlayPage1);
    Key_SetOption(table, MENU_ID_WAVE_RECORD_PLAY_PAGE1, 2, DoKeyOption2InMenuWaveRecordPlayPage1);
    Key_SetOption(table, MENU_ID_WAVE_RECORD_PLAY_PAGE1, 3, DoKeyOption3InMenuWaveRecordPlayPage1);
    Key_SetOption(table, MENU_ID_WAVE_RECORD_PLAY_PAGE1, 4, DoKeyOption4InMenuWaveRecordPlayPage1);
    Key_SetOption(table, MENU_ID_WAVE_RECORD_PLAY_PAGE1, 5, DoKeyOption5InMenuWaveRecordPlayPage1);
    Key_SetOption(table, MENU_ID_WAVE_RECORD_PLAY_PAGE1, 6, DoKeyOption6InMenuWaveRecordPlayPage1);
    Key_SetOption(table, MENU_ID_WAVE_RECORD_PLAY_PAGE2, 3, DoKeyOption3InMenuWaveRecordPlayPage2);
    Key_SetOption(table, MENU_ID_WAVE_RECORD_PLAY_PAGE2, 4, DoKeyOption4InMenuWaveRecordPlayPage2);
    Key_SetOption(table, MENU_ID_WAVE_RECORD_PLAY_PAGE2, 5, DoKeyOption5InMenuWaveRecordPlayPage2);
    Key_SetOption(table, MENU_ID_WAVE_RECORD_PLAY_PAGE2, 6, DoKeyOption6InMenuWaveRecordPlayPage2);
    Key_SetOption(table, MENU_ID_WAVE_RECORD_STORAGE, 1, DoKeyOption1InMenuWaveRecordStorage);
    Key_SetOption(table, MENU_ID_WAVE_RECORD_STORAGE, 2, DoKeyOption2InMenuWaveRecordStorage);
    Key_SetOption(table, MENU_ID_WAVE_RECORD_STORAGE, 3, DoKeyOption3InMenuWaveRecordStorage);
    Key_SetOption(table, MENU_ID_WAVE_RECORD_STORAGE, 4, DoKeyOption4InMenuWaveRecordStorage);
}
