/*
 * Decides whether a pressed key may go on to its handler (1) or is swallowed (0), and tidies the
 * screen on the way. Check_KeyMark presets the message and runs the filter, which first does the
 * side effects, such as the beep and stopping auto-play, and then asks one check per mode until
 * one refuses. Their order matters, because the late checks also close windows or bring the menu
 * back. The two Adjust functions use the same kind of key list to decide separately about the
 * multi-function knob's assignment and the message.
 */
#include "opt/key_mark_opt.h"

#include <array>

#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/text_info.h"
#include "init/dso.h"
#include "init/dso_pause.h"
#include "opt/kernel_pause_disp.h"
#include "opt/kernel_wiring.h"
#include "opt/key_event.h"
#include "opt/key_horiz_menu.h"
#include "opt/key_led.h"
#include "opt/key_menu_onoff.h"
#include "opt/key_mult_knob.h"
#include "opt/pthread_event.h"
#include "opt/save_recall.h"
#include "opt/transform_module.h"
#include "opt/video_play.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_icon_ctrl.h"

bool KeyMark_InList(const int* list, int count, int key)
{
    for (int i = 0; i < count; ++i)
        if (list[i] == key) return true;
    return false;
}

namespace {

template <std::size_t N>
bool in(const std::array<int, N>& list, int key)
{
    return KeyMark_InList(list.data(), static_cast<int>(N), key);
}

// What being listed means depends on the user of the list. The XY, FFT, text-window and help lists
// name refused keys; the autoset, auto-play and multi-knob lists name keys that leave the current
// state alone; the buzzer list names silent keys.
constexpr std::array<int, 35> m_aiKeyMarkAfterAutoset{1,  21, 22, 23, 6,  2,  3,  4,  5,  28, 30, 31,
                                                     32, 33, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44,
                                                     45, 48, 49, 50, 51, 52, 53, 13, 46, 47, 34};
constexpr std::array<int, 16> m_aiKeyMarkInXYMode{1, 24, 20, 17, 12, 22, 23, 32, 33, 37, 42, 43, 44, 45, 52, 53};
// The closing zeros are compared like the other entries, so key 0 counts as listed.
constexpr std::array<int, 25> m_aiKeyMarkInTextWindow{1,  30, 31, 32, 33, 35, 36, 37, 38, 39, 40, 41, 42,
                                                     43, 44, 45, 48, 49, 50, 51, 52, 53, 0,  0,  0};
constexpr std::array<int, 27> m_aiKeyMarkInHelpMode{1,  30, 31, 32, 33, 35, 36, 37, 38, 39, 40, 41, 42, 43,
                                                   44, 45, 48, 49, 50, 51, 52, 53, 22, 23, 21, 20, 26};
constexpr std::array<int, 31> m_aiKeyMarkInMultiKnobParam{1,  28, 30, 31, 32, 33, 34, 35, 36, 37, 38,
                                                         39, 40, 41, 42, 43, 44, 45, 48, 49, 50, 51,
                                                         52, 53, 46, 47, 21, 22, 23, 20, 13};
constexpr std::array<int, 26> m_aiKeyMarkInMsgParam{1,  30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41,
                                                   42, 43, 44, 45, 48, 49, 50, 51, 52, 53, 46, 47, 0};
constexpr std::array<int, 16> m_aiKeyMarkInBuzzerCtrl{38, 39, 40, 41, 42, 43, 44, 45, 48, 49, 50, 51, 52, 53, 46, 47};
// Key 3 is the second option button, which toggles auto-play on page 2. It has to be listed: if
// the filter stopped the run first, the handler would find autoPlayOn at 0 and start a new one.
constexpr std::array<int, 5> m_aiKeyMarkInAutoPlayCtrl{1, 3, 4, 5, 6};
constexpr std::array<int, 4> m_aiKeyMarkInFFTMode{1, 44, 45, 33};
constexpr std::array<int, 32> m_aiKeyMarkInMenuDispCtrl{1,  28, 19, 13, 23, 22, 21, 20, 30, 31, 32,
                                                       33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
                                                       44, 45, 48, 49, 50, 51, 52, 53, 46, 47};

constexpr int LANGUAGE_CHINESE = 1;

bool between(int key, int lo, int hi) { return key >= lo && key <= hi; }

// While a file is being selected keys 1 and 28 are refused too; otherwise the two sets are the
// same.
int Check_KeyMarkInVideoPlayMode(int key)
{
    if (CheckIsSelFile())
        return (between(key, 2, 7) || key == 34 || key == 46 || key == 47) ? 1 : 0;
    return (between(key, 1, 7) || key == 28 || key == 34 || key == 46 || key == 47) ? 1 : 0;
}

void Check_KeyMarkInBuzzerCtrl(int key)
{
    if (!in(m_aiKeyMarkInBuzzerCtrl, key)) CtrlBuzzer();
}

void Ctrl_CloseAutosetText(int key)
{
    if (!in(m_aiKeyMarkAfterAutoset, key)) CloseWaveAreaAutoSetText();
}

void Check_KeyMarkInAutoPlay(int key)
{
    if (Dso_CheckAutoPlay() && Dso_CheckIsDoubleWin() && !in(m_aiKeyMarkInAutoPlayCtrl, key))
        KillAutoPlayPthread();
}

// A refused key gets a message naming the reason; a key that passes leaves MSG_HIDE.
int Check_KeyMarkInSwapTrigMode(int key, int* msgId)
{
    if (!Dso_CheckIsSwapTrig()) return 1;
    switch (key) {
    case KEY_MATH: *msgId = MSG_MATH_NOT_IN_ALT_TRIG; return 0;
    case KEY_SINGLE:
    case KEY_TRIG_50P: *msgId = MSG_NOT_IN_ALT_TRIG; return 0;
    case KEY_F7: *msgId = MSG_DUAL_WIN_NOT_IN_ALT_TRIG; return 0;
    default: *msgId = MSG_HIDE; return 1;
    }
}

int Check_KeyMarkInMachineMode(int key) { return (key == KEY_F0 && Get_KvxTypeNum() == 0) ? 0 : 1; }

int Check_KeyMarkInSomeMenu(int key)
{
    switch (dso().menuId.value) {
    case 7: return between(key, 2, 4) ? 0 : 1;
    case 23: return (key == 2 || key == 3) ? 0 : 1;
    case 10:
        // In menu 10 only key 6 is restricted: it passes with pending action 1 or 3, and with 0 or
        // 2 it is swallowed.
        if (key != 6) return 1;
        return (dso().utilityPendingAction == 1 || dso().utilityPendingAction == 3) ? 1 : 0;
    default: return 1;
    }
}

// Every pause writes the busy word, also in the acquisition thread: taken whole.
int Check_KeyMarkInAutock(int key)
{
    // During self-calibration only KEY_F4, its abort key, passes; with another busy reason this
    // check refuses nothing.
    return (Dso_LoadWord(dso().busyReason.value) != BUSY_SELFCAL || key == KEY_F4) ? 1 : 0;
}
int Check_KeyMarkInUpdate(int key)
{
    return (Dso_LoadWord(dso().busyReason.value) != BUSY_UPDATE || key == KEY_F2) ? 1 : 0;
}

int Check_KeyMarkInXYMode(int key, int* msgId)
{
    if (!CheckIsModeXY() || !in(m_aiKeyMarkInXYMode, key)) return 1;
    // The one exception to the list: in the dual view the time-base push still goes through.
    if (key == KEY_TIMEBASE_PUSH && Dso_CheckIsDoubleWin()) return 1;
    *msgId = MSG_NOT_IN_XY;
    return 0;
}

int Check_KeyMarkInFFTMode(int key)
{
    if (!CheckIsModeFFT()) return 1;
    // The listed keys are refused in the single view and in the zoom window, but not while the
    // main window is selected.
    if (Dso_CheckIsDoubleWin() && Dso_CheckIsSelMajorWindow()) return 1;
    return in(m_aiKeyMarkInFFTMode, key) ? 0 : 1;
}

int Check_KeyMarkInProbeCheck(int key) { return (dso().probeCheckOn != 1 || between(key, 2, 5)) ? 1 : 0; }

// Help and the setup-file list share their lists; they differ in how they close.
int help_like_window(int key, void (*close)())
{
    // Three outcomes: key 23 is swallowed, key 3 passes with the window left open, and key 10
    // closes the window and then passes.
    if (in(m_aiKeyMarkInHelpMode, key)) return 0;
    if (between(key, 2, 5) || key == 7 || key == 13 || key == 28 || key == 34 || key == 46 || key == 47) return 1;
    close();
    return 1;
}

void close_help()
{
    ExitHelpSys();
    USleep(2000);
}

int Check_KeyMarkInHelpMode(int key) { return help_like_window(key, close_help); }
int Check_KeyMarkInSetupFileSelectMode(int key) { return help_like_window(key, TurnOffTextWindow); }

// Refuses the same keys as help, but here keys 2 to 5 and 7 close the window before they pass.
int Check_KeyMarkInHighClassMode(int key)
{
    if (in(m_aiKeyMarkInHelpMode, key)) return 0;
    if (key == 13 || key == 28 || key == 34 || key == 46 || key == 47) return 1;
    TurnOffTextWindow();
    return 1;
}

// The busy reason tells which window is open, and the first three kinds have their own rules. For
// the others a listed key is refused, and most remaining keys close the window and still reach
// their handler.
int Check_KeyMarkInTextWindow(int key)
{
    if (dso().textWinOn == 0) return 1;
    switch (dso().busyReason.value) {
    case BUSY_HELP: return Check_KeyMarkInHelpMode(key);
    case BUSY_SETUP_LIST: return Check_KeyMarkInSetupFileSelectMode(key);
    case BUSY_HIGH_CLASS: return Check_KeyMarkInHighClassMode(key);
    default: break;
    }
    if (in(m_aiKeyMarkInTextWindow, key)) return 0;
    if (CheckIsSelFile()) {
        if (between(key, 2, 6) || key == 34 || key == 46 || key == 47) return 1;
        // Leaving the file selection also resumes the acquisition and resets the video-play
        // parameters; keys 2 to 6, 34, 46 and 47 keep the selection open.
        TurnOffTextWindow();
        ContinueSysAcq();
        init_video_play_param();
        return 1;
    }
    if (key == KEY_PRINT || key == KEY_RUN_STOP) return 1;
    TurnOffTextWindow();
    return 1;
}

int Check_KeyMarkInRunScanMode(int key)
{
    if (CheckSysStateIsStop() || !CheckIsScanAcq()) return 1;
    const bool trigLevel = key == 33 || key == 44 || key == 45;
    const bool horizPos = key == 32 || key == 42 || key == 43;
    // Trigger-level keys are refused throughout a running scan, horizontal-position keys only
    // outside the zoom window. With the zoom window selected key 42 passes and key 44 does not.
    if (!Dso_CheckIsDoubleWin() || Dso_CheckIsSelMajorWindow()) return (trigLevel || horizPos) ? 0 : 1;
    return trigLevel ? 0 : 1;
}

int Check_KeyMarkInMenuDispCtrl(int key)
{
    if (Dso_CheckIsMenuOn()) return 1;
    // These keys work without the menu, so they pass and leave it hidden.
    if (in(m_aiKeyMarkInMenuDispCtrl, key)) return 1;
    if (key == KEY_HELP && dso().languageId.value != LANGUAGE_CHINESE) return 1;
    DoMenuOnProcess();
    InitRefWaveDisp();
    FlushWaveAreaInStopMode();
    // With the menu hidden, an option key only brings it back: the first press of key 3 is used up
    // here, the second finds the menu on and reaches its handler.
    if (between(key, 2, 7)) {
        ShowCurrMenuList();
        return 0;
    }
    return 1;
}

int filter(int key, int* msgId)
{
    // Video play has its own key set and skips everything below, the beep included.
    if (Dso_CheckVideoPlayIsOn()) return Check_KeyMarkInVideoPlayMode(key);
    WDisp_SetDispChgFlag();
    // The side effects come before the checks, so a key that is refused further down still beeps
    // and can still stop auto-play.
    Check_KeyMarkInBuzzerCtrl(key);
    Ctrl_CloseAutosetText(key);
    if (key != KEY_F4) ClrCancelAllMark();
    if (key != 34 && key != 46 && key != 47) ClrMultTextSel();
    Check_KeyMarkInAutoPlay(key);
    if (!Check_KeyMarkInSwapTrigMode(key, msgId)) return 0;
    if (!Check_KeyMarkInMachineMode(key)) return 0;
    if (!Check_KeyMarkInSomeMenu(key)) return 0;
    if (!Check_KeyMarkInAutock(key)) return 0;
    if (!Check_KeyMarkInUpdate(key)) return 0;
    if (!Check_KeyMarkInXYMode(key, msgId)) return 0;
    if (!Check_KeyMarkInFFTMode(key)) return 0;
    if (!Check_KeyMarkInProbeCheck(key)) return 0;
    // Placed after the mode checks because it can close the window: a key they refuse leaves the
    // window open.
    if (!Check_KeyMarkInTextWindow(key)) return 0;
    if (!Check_KeyMarkInRunScanMode(key)) return 0;
    // Last, because it can switch the menu on, which a key refused earlier must not do.
    if (!Check_KeyMarkInMenuDispCtrl(key)) return 0;
    return 1;
}

}  // namespace

int Check_KeyMark(int key, int* msgId)
{
    int unused = 0;
    // A caller that does not need the message may pass null. A refusal that leaves MSG_HIDE is a
    // silent one.
    if (msgId == nullptr) msgId = &unused;
    *msgId = MSG_HIDE;
    return filter(key, msgId);
}

// The masks are constant tables and read the setup where they are used.
void Init_KeyMarkOpt() {}

void Adjust_MultiKnobParam(int key)
{
    const int m = dso().menuId.value;
    // Besides the listed keys, a key that belongs to the open menu keeps the knob's assignment.
    // KEY_TRIG keeps it in menu 8 but resets it to MULT_KNOB_NONE in menu 3.
    const bool keep = in(m_aiKeyMarkInMultiKnobParam, key) ||
                      (key == KEY_TRIG && (m == 5 || m == 6 || m == 8 || m == 22 || m == 38)) ||
                      (key == KEY_HORIZ && m == 3) || (key == KEY_DISPLAY && m == 4) ||
                      ((m == 20 || m == 34 || m == 35) && between(key, 1, 7)) || (m == 18 && (key == 3 || key == 4));
    if (!keep) Ctrl_MutlKnobParm(MULT_KNOB_NONE);
}

int Adjust_MsgParam(int key)
{
    if (in(m_aiKeyMarkInMsgParam, key)) return 0;
    const int msg = Dso_LoadWord(dso().msgId.value);
    // Messages 28 to 30 give 0 for a key other than the last one. With message 29 up and last key
    // 5, key 6 returns 0 and key 5 returns 1.
    if (key != dso().lastKey && (msg == 28 || msg == 29 || msg == 30)) return 0;
    return 1;
}
