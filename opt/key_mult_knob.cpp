#include "opt/key_mult_knob.h"

#include "disp/menu_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/text_info.h"
#include "init/dso.h"
#include "opt/data_event.h"
#include "opt/key_event.h"
#include "opt/module_table.h"
#include "opt/sys_time.h"
#include "opt/wave_disp_event.h"
#include "opt/wave_icon_ctrl.h"

namespace {

constexpr int MSG_KNOB_CONTRAST = 17;
constexpr int MSG_KNOB_MEASURE = 40;
constexpr int MSG_KNOB_CURSOR = 42;
constexpr int MSG_KNOB_MEASURE_SET = 48;
constexpr int WIN_DATE_TIME = 11;
constexpr int MSG_KNOB_HOLDOFF = 45;
constexpr int MSG_KNOB_GRID_BRIGHT = 43;
constexpr int MSG_KNOB_WAVE_BRIGHT = 66;

DsoSetup& dso() { return *get_dso_address(); }

// The clock-field function last chosen in the date and time window.
int iParam = MULT_KNOB_SYS_YEAR;

DataEvent& data() { return *get_data_event_address(); }

DataItem* clock_field(SysTimeParam* t, int field)
{
    switch (field) {
    case 0: return &t->year;
    case 1: return &t->month;
    case 2: return &t->day;
    case 3: return &t->hour;
    case 4: return &t->minute;
    case 5: return &t->second;
    default: return nullptr;
    }
}

}  // namespace

void Ctrl_MutlKnobParm(int id) { dso().multKnobFunc.value = id; }

int Get_MultKnobParam() { return dso().multKnobFunc.value; }

void Ctrl_MultKeyParam(int id, int msgId)
{
    e_show.msg.createMsgShowArea(msgId, 1);
    Ctrl_MutlKnobParm(id);
}

void CtrlAdjustLcdContrastParam() { Ctrl_MultKeyParam(MULT_KNOB_CONTRAST, MSG_KNOB_CONTRAST); }
void CtrlAdjustHoldTimeParam() { Ctrl_MultKeyParam(MULT_KNOB_HOLDOFF, MSG_KNOB_HOLDOFF); }
void CtrlAdjustGridBrightParam() { Ctrl_MultKeyParam(MULT_KNOB_GRID_BRIGHT, MSG_KNOB_GRID_BRIGHT); }
void CtrlAdjustWaveBrightParam() { Ctrl_MultKeyParam(MULT_KNOB_WAVE_BRIGHT, MSG_KNOB_WAVE_BRIGHT); }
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

void MultiKnob_SelectHighClass(int direction, DataItem* item)
{
    if (item == nullptr) return;
    if (direction == 2) {
        SetHighClassWindowItemStat(2);
        Ctrl_MutlKnobParm(MULT_KNOB_SYS_YEAR + item->value);
        return;
    }
    if (direction == 0) data().WheelForwardToData(item);
    else data().WheelBackwardToData(item);
    iParam = MULT_KNOB_SYS_YEAR + item->value;
    SetHighClassWindowItemStat(1);
}

void MultKnob_SelectSysTime(int direction)
{
    const int field = Get_MultKnobParam() - MULT_KNOB_SYS_YEAR;
    if (direction == 2) {
        SetHighClassWindowItemStat(1);
        Ctrl_MutlKnobParm(MULT_KNOB_HIGH_CLASS_ITEM);
        SetRtcTime();
        return;
    }
    auto hold = SysTime_Hold();
    DataItem* item = clock_field(Get_StaticSysTime(), field);
    if (item == nullptr) return;
    if (field == 0) {
        if (direction == 0) data().LimitForwardToData(item);
        else data().LimitBackwardToData(item);
    } else if (direction == 0) {
        data().WheelForwardToData(item);
    } else {
        data().WheelBackwardToData(item);
    }
}

void dokey_multiknob1_turn_function(int direction)
{
    const int id = Get_MultKnobParam();
    if (dso().menuId.value != MENU_ID_UTILITY_PAGE2) return;
    SetMultTextSel();
    if (id == MULT_KNOB_HIGH_CLASS_ITEM) MultiKnob_SelectHighClass(direction, &dso().highClassSel);
    else if (id >= MULT_KNOB_SYS_YEAR && id <= MULT_KNOB_SYS_SECOND) MultKnob_SelectSysTime(direction);
    else return;
    get_show_unwavearea_lcd_event_address()->other.showWaveAreaText(WIN_DATE_TIME);
}

void DoKeyMultiknob1_turn_right() { dokey_multiknob1_turn_function(0); }
void DoKeyMultiknob1_turn_left() { dokey_multiknob1_turn_function(1); }
void DoKeyMultiknob1_push_down() { dokey_multiknob1_turn_function(2); }

void link_key_mult_knob(KeyEvent* table)
{
    Key_SetSlot(table, Key_ScopeSlot(KEY_MULTI_RIGHT, 0), DoKeyMultiknob1_turn_right);
    Key_SetSlot(table, Key_ScopeSlot(KEY_MULTI_LEFT, 0), DoKeyMultiknob1_turn_left);
    Key_SetSlot(table, Key_ScopeSlot(KEY_MULTI_PUSH, 0), DoKeyMultiknob1_push_down);
}
