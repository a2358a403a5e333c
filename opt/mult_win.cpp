#include "opt/mult_win.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "init/dso_pause.h"
#include "opt/data_event.h"
#include "opt/kernel_recall.h"
#include "opt/kernel_run_param.h"
#include "opt/kernel_wiring.h"
#include "opt/key_disp_mode.h"
#include "opt/key_area.h"
#include "opt/key_event.h"
#include "opt/key_menu_onoff.h"
#include "opt/key_panel_buttons.h"
#include "opt/key_trace.h"
#include "opt/key_vertical_knob.h"
#include "opt/key_mult_knob.h"
#include "opt/save_recall.h"
#include "opt/signal_analysis.h"
#include "opt/store_depth.h"
#include "opt/sys_info.h"
#include "opt/kernel_acq.h"
#include "opt/kernel_pause_disp.h"
#include "opt/wave_acq_event.h"
#include "opt/wave_area_buf_opt.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_icon_ctrl.h"
#include "opt/key_bode_menu.h"
#include "opt/key_create_tdc.h"

namespace {

// The ids in force when the dual view was switched on, to give the window
// time base back when it is switched off.
int m_savMainTbId = FACTORY_TIME_BASE_ID;
int m_savWinTbId = FACTORY_TIME_BASE_ID;
// 1 while a view switch happens inside the help mode.
int iHelpSysStat = 0;

constexpr int kMaxZoomSteps = 9;

float minor_win_pos()
{
    return std::atomic_ref<float>(dso().minorWinPos.value).load(std::memory_order_relaxed);
}

// Everything outside and inside the wave area again, for the new view. It
// runs paused: the recall before it has resumed the acquisition, and the
// redraw re-applies the store depth that a running acquisition reads.
void redraw_for_view()
{
    TryPauseSysAcq();
    WDisp_SetDispChgFlag();
    Limites_Init();
    InitLcdUnwaveareaShow(0, 0);
    InitLcdWaveAreaShow();
    InitDsoOtherStat();
    TryContinueSysAcq();
}

}  // namespace

void DoKeyMenuF7()
{
    if (Rec_CheckIsRecording() || Dso_CheckPassFailEnable()) {
        e_show.msg.createMsgShowArea(MSG_NOT_IN_THIS_MODE, 1);
        return;
    }
    if (Dso_CheckIsTbFine()) return;
    SyncBodeAssiant();
    // The fourth F7 within the key thread's one-second window.
    if (CheckKeyIDQueue(KEY_F7, 3)) {
        InitKeyIDQueue();
        EnterCreateTdc();
    }
    Key_ChangeViewKeepingHeldFrame(ChangeBetweenSingleDoubleWin);
}

void ChangeBetweenSingleDoubleWin()
{
    DsoSetup& d = dso();
    if (d.busyReason.value == BUSY_HELP) iHelpSysStat = 1;
    WheelForwardToData(&d.mulWin);
    if (d.menuId.value == MENU_ID_UTILITY) d.utilityPendingAction = 0;
    InitExtremeQueue();
    if (Dso_CheckIsDoubleWin())
        SetToDoubleWin();
    else
        SetToSingleWin();
    Key_SyncYCursor();
    if (iHelpSysStat == 1) {
        EnterHelpSys();
        iHelpSysStat = 0;
        d.menuId.value = Dso_CheckedMenuId(RetHelpMenuId());
        ShowCurrMenuList();
    }
}

void SetToDoubleWin()
{
    DsoSetup& d = dso();
    SetMarkChangeFlag();
    SetMenuOn();
    SetValueToData(&d.dispPersist, 0);
    CancelFineTbCtl();
    m_savMainTbId = d.horizTb.value;
    m_savWinTbId = d.horizWinTb.value;
    SetWinTbWhenToDubleWin();
    Kernel_SetupSysTimeBase(d.horizTb.value);
    Main_RecallInit();
    SyncBodeAssiant();
    ShowYTDoubleWaveAreaIconItem(WAVE_ICON_ZOOM_FRAME);
    redraw_for_view();
}

void SetToSingleWin()
{
    DsoSetup& d = dso();
    const int minAcq = Kernel_GetMinAcqTB(GetAcqFDAT());
    if (m_savMainTbId == minAcq && d.horizTb.value == minAcq) SetValueToData(&d.horizWinTb, m_savWinTbId);
    UpdateSysRunParam();
    Kernel_SetupSysTimeBase(d.horizWinTb.value);
    Main_RecallInit();
    redraw_for_view();
}

void SetWinTbWhenToDubleWin()
{
    if (!Dso_CheckIsDoubleWinYTMode()) return;
    DsoSetup& d = dso();
    const int W = d.horizWinTb.value;
    const int M = d.horizTb.value;
    int Z = d.minorTb.value;
    if (W < Kernel_GetMinAcqTB(GetAcqFDAT()))
        Z = Dso_GetMainWinDispWinTbDelta() > kMaxZoomSteps ? M - kMaxZoomSteps : W;
    else
        Z = std::max(M - 1, d.minorTb.min);
    // Always 1 to 9 steps faster than the main window.
    const int delta = M - Z;
    if (delta <= 0) Z = M - 1;
    else if (delta > kMaxZoomSteps) Z = M - kMaxZoomSteps;
    SetValueToData(&d.minorTb, Z);
}

void Key_SyncYCursor()
{
    AdjustCursorYMinMax();
    if (Dso_CheckIsMenuOn() && dso().menuId.value == MENU_ID_CURSOR) ShowCurrMenuList();
    CtrlCursorParam();
}

float GetWindowZoom()
{
    const int fine = Dso_GetFineTbId();
    const float main = static_cast<float>(GetTimeBaseVal(Dso_GetMajorTB(), fine));
    const float zoom = static_cast<float>(GetTimeBaseVal(Dso_GetMinorTB(), fine));
    if (zoom <= 0.0f) return 1.0f;
    return main / zoom;
}

void GetWindowZoomFact(float* zoom)
{
    if (zoom != nullptr) *zoom = GetWindowZoom();
}

void Mult_ValidWinMinorCal(DispWinPos* out, const DispWinPos* a, const DispWinPos* b)
{
    if (out == nullptr || a == nullptr || b == nullptr) return;
    const std::int64_t end = std::min(std::int64_t{a->start} + a->length - 1, std::int64_t{b->start} + b->length - 1);
    out->start = std::max(a->start, b->start);
    out->length = out->start > end ? 0 : static_cast<std::int32_t>(end - out->start + 1);
}

namespace {

// A computed sample position as a 32-bit whole number: a recalled setup may
// hold any float, so the result is held to the range instead of overflowing.
std::int32_t whole_position(double v)
{
    if (std::isnan(v)) return 0;
    return static_cast<std::int32_t>(std::clamp(v, double{INT32_MIN}, double{INT32_MAX}));
}

}  // namespace

MinorWinRange Mult_MinorWinRange(DispWinPos mainDisp, DispWinPos mainData, float z, float p, int w)
{
    MinorWinRange r{};
    if (!(z > 0.0f)) z = 1.0f;
    if (w <= 0) return r;
    // The window's place lies on the wave area: a stored place off it is held
    // at its edge, one that is no number at its middle.
    const double place = std::isnan(p) ? w / 2.0 : std::clamp(static_cast<double>(p), 0.0, static_cast<double>(w));
    const double L = static_cast<double>(mainDisp.length);
    const std::int64_t centre = whole_position(L * place / w + mainDisp.start);
    const std::int32_t length = std::max(whole_position(L / static_cast<double>(z)), std::int32_t{0});
    r.disp = {whole_position(static_cast<double>(centre - length / 2)), length};
    Mult_ValidWinMinorCal(&r.data, &r.disp, &mainData);
    return r;
}

void Mult_MinorWinDataPos(DispWindows* windows)
{
    if (windows == nullptr) return;
    const MinorWinRange r = Mult_MinorWinRange(WDisp_ReadWinPos(windows->mainDisp), WDisp_ReadWinPos(windows->mainData),
                                               GetWindowZoom(), minor_win_pos(), Dso_CheckIsMenuOn() ? 640 : 768);
    WDisp_PublishWinPos(windows->winBDisp, r.disp);
    WDisp_PublishWinPos(windows->winBData, r.data);
}

void GetMinorWinFramePos(float* out, int side)
{
    if (out == nullptr) return;
    const int fine = Dso_GetFineTbId();
    const float main = static_cast<float>(GetTimeBaseVal(Dso_GetMajorTB(), fine));
    const float zoom = static_cast<float>(GetTimeBaseVal(Dso_GetMinorTB(), fine));
    const float ratio = main > 0.0f ? zoom / main : 1.0f;
    const double width = static_cast<double>(WINC_AREA_XLEN) * static_cast<double>(ratio);
    const double p = static_cast<double>(minor_win_pos());
    *out = static_cast<float>(side == 0 ? p - width / 2 : p + width / 2);
}
