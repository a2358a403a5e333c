#include "opt/key_menu_onoff.h"
#include "disp/msg_disp.h"
#include "opt/key_disp_mode.h"

#include <cstddef>

#include "disp/menu_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/stat_disp.h"
#include "init/dso.h"
#include "init/dso_pause.h"
#include "opt/data_event.h"
#include "opt/kernel_pause_disp.h"
#include "opt/kernel_recall.h"
#include "opt/kernel_wiring.h"
#include "opt/key_area.h"
#include "opt/key_event.h"
#include "opt/key_mult_knob.h"
#include "opt/pthread_event.h"
#include "opt/transform_module.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_icon_ctrl.h"
#include "opt/average_opt.h"

namespace {

// The knob function kept while the menu is hidden.
int m_MultKeyParam = 0;

DataEvent& data() { return *get_data_event_address(); }

}  // namespace

void link_key_menu_onoff(KeyEvent* table)
{
    // Menu id 64 stays empty.
    for (int m = 0; m < KEY_MENU_PAGES; ++m) Key_SetSlot(table, Key_ScopeSlot(KEY_F0, m), DoKeyCtrlMenuDisp);
}

void DoKeyCtrlMenuDisp()
{
    if (Dso_CheckPassFailEnable()) return;
    if (Dso_CheckIsDoubleWin()) {
        Key_ShowMsg(MSG_MENU_STAYS_IN_DUAL_WIN);
        return;
    }
    CtrlMenuDisp();
}

void ShowCurrMenuList() { e_show.menu.entry[static_cast<std::size_t>(Key_MenuId())].build(); }

int Key_GetSavedMultKnobParam() { return m_MultKeyParam; }

void CtrlMenuDisp()
{
    DsoSetup& d = dso();
    data().WheelForwardToData(&d.dispMenu);
    TryPauseSysAcq();
    InitLcdAreaParam();
    if (Dso_CheckIsMenuOn()) {
        ShowCurrMenuList();
        Ctrl_MutlKnobParm(m_MultKeyParam);
    } else {
        MenuDisp_MenuBar();
        m_MultKeyParam = Get_MultKnobParam();
        if (m_MultKeyParam != MULT_KNOB_SWAP_CH2_LEVEL) Ctrl_MutlKnobParm(MULT_KNOB_NONE);
    }
    // The strip's old place is wave area now (or the other way round): the
    // cells, background, grid, references and held frame are drawn for it at once.
    SyncCursorDisp();
    e_show.measure.showProbe();
    e_show.status.showMenuDispCtrl();
    Set_WinBarChange();
    local_only_show_background();
    InitRefWaveDisp();
    if (CheckIsScanAcq()) ResetAcqScanDataWin();
    Avg_PostFlush();
    TryContinueSysAcq();
    WDisp_SetDispChgFlag();
    Key_PauseModeRedraw();
    Key_RestartFrames();
}

void SetMenuOn()
{
    // Shown whatever the model's limit of the item: the models that limit it
    // to 0 refuse MENU ON/OFF, so a bounded set would leave them with no menu.
    Dso_StoreWord(dso().dispMenu.value, 1);
    Set_WinBarChange();
    ShowStatWinBarPro();
}

void DoMenuOnProcess()
{
    SetMenuOn();
    TryPauseSysAcq();
    InitLcdAreaParam();
    USleep(1000);
    TryContinueSysAcq();
}

// ---- text-window modes ---------------------------------------------------------------------

void EnterHelpSys() { data().SetValueToData(&dso().busyReason, BUSY_HELP); }
void EnterSetupFileList() { data().SetValueToData(&dso().busyReason, BUSY_SETUP_LIST); }
void EnterHighClass() { data().SetValueToData(&dso().busyReason, BUSY_HIGH_CLASS); }
void ExitHelpSys()
{
    Dso_StoreWord(dso().textWinOn, 0);
    CloseWaveAreaIconItem(WAVE_ICON_MSG);
    ContinueSysAcq();
    WDisp_SetDispChgFlag();
    Zoom_InitShow();
    USleep(10000);
    // Stopped, no new frame would draw over the help window.
    FlushWaveAreaInStopMode();
}

