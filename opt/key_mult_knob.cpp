#include "opt/key_mult_knob.h"

#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_icon_ctrl.h"

namespace {

constexpr int MSG_KNOB_CONTRAST = 17;
constexpr int MSG_KNOB_MEASURE = 40;
constexpr int MSG_KNOB_CURSOR = 42;
constexpr int MSG_KNOB_MEASURE_SET = 48;

DsoSetup& dso() { return *get_dso_address(); }

}  // namespace

void Ctrl_MutlKnobParm(int id) { dso().multKnobFunc.value = id; }

int Get_MultKnobParam() { return dso().multKnobFunc.value; }

void Ctrl_MultKeyParam(int id, int msgId)
{
    e_show.msg.createMsgShowArea(msgId, 1);
    Ctrl_MutlKnobParm(id);
}

void CtrlAdjustLcdContrastParam() { Ctrl_MultKeyParam(MULT_KNOB_CONTRAST, MSG_KNOB_CONTRAST); }
void CtrlAdjustMeasureParam() { Ctrl_MultKeyParam(MULT_KNOB_MEASURE, MSG_KNOB_MEASURE); }
void CtrlAdjustMeasureSetParam() { Ctrl_MultKeyParam(MULT_KNOB_MEASURE_SET, MSG_KNOB_MEASURE_SET); }

void CtrlAdjustCursorParam()
{
    if (SyncCursorDisp() != 0)
        Ctrl_MultKeyParam(MULT_KNOB_CURSOR, MSG_KNOB_CURSOR);
    else
        Ctrl_MutlKnobParm(MULT_KNOB_NONE);
}

void CtrlCursorParam()
{
    const DsoSetup& d = dso();
    int id = MULT_KNOB_NONE;
    const int src = d.cursorSrc.value;
    if (d.cursorType.value == 0) {
        id = MULT_KNOB_NONE;
    } else if (src >= 0 && src <= 2) {
        if (Disp_CheckCh(src) != 0) id = MULT_KNOB_CURSOR;
    } else if (src == 3 || src == 4) {
        if (d.refWave[src - 3].show.value != 0 && !Dso_CheckIsDoubleWin()) id = MULT_KNOB_CURSOR;
    }
    Ctrl_MutlKnobParm(id);
}
