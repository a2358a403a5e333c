/*
 * Runs the two measurement pages: the view leads on to the setting page, which changes the source
 * and kind of the slot chosen by measureCurOption. On the view, F1 to F5 only show a hint, since
 * the slot is picked with the multi-purpose knob. The handlers that edit a slot reach it through
 * selected_measure_slot() and then give the knob to the measure kind, so turning it carries on
 * from the key press.
 */
#include "opt/key_measure_menu.h"

#include <cstddef>

#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "init/dso.h"
#include "opt/data_event.h"
#include "opt/key_area.h"
#include "opt/key_event.h"
#include "opt/key_mult_knob.h"
#include "opt/key_panel_buttons.h"
#include "opt/pthread_event.h"

namespace {

DataEvent& data() { return *get_data_event_address(); }

// The slot the measure pages work on, checked: the word comes from a stored setup.
MeasureItemSetup& selected_measure_slot()
{
    DsoSetup& d = dso();
    return d.measureItem[static_cast<std::size_t>(Dso_CheckedIndex(d.measureCurOption.value, 8, 0))];
}

}  // namespace

void link_key_measure_menu(KeyEvent* table)
{
    for (int button = 1; button <= 5; ++button)
        Key_SetOption(table, MENU_ID_MEASURE_VIEW, button, DoKeyOptionsInMenuMeasureView);
    Key_SetOption(table, MENU_ID_MEASURE_VIEW, 6, DoKeyOption6InMenuMeasureView);
    Key_SetOption(table, MENU_ID_MEASURE_SET, 1, DoKeyOption1InMenuMeasureSet);
    Key_SetOption(table, MENU_ID_MEASURE_SET, 2, DoKeyOption2InMenuMeasureSet);
    Key_SetOption(table, MENU_ID_MEASURE_SET, 3, DoKeyOption3InMenuMeasureSet);
    Key_SetOption(table, MENU_ID_MEASURE_SET, 4, DoKeyOption4InMenuMeasureSet);
    Key_SetOption(table, MENU_ID_MEASURE_SET, 5, DoKeyOption5InMenuMeasureSet);
    Key_SetOption(table, MENU_ID_MEASURE_SET, 6, DoKeyOption6InMenuMeasureSet);
}

// The one channel of CH1 and CH2 on show, or -1 when none or both are.
int Key_SingleShownChannel()
{
    // Comparing with 0 makes each value 0 or 1, so the sum counts the shown channels: CH2 alone
    // gives 1 and returns 1, both give 2 and return -1.
    const int ch1 = CheckChWaveShow(0) != 0, ch2 = CheckChWaveShow(1) != 0;
    if (ch1 + ch2 != 1) return -1;
    return ch1 ? 0 : 1;
}

void Key_SetAllMeasureSources(int ch)
{
    for (MeasureItemSetup& m : dso().measureItem) data().SetValueToData(&m.src, ch);
}

void DoKeyOptionsInMenuMeasureView() { Key_ShowMsg(MSG_USE_KNOB_TO_CHOOSE_MEASURE); }

// Also called by a knob push on the view page. The hint comes last, after the page is up.
void DoKeyModeInMenuMeasureView()
{
    Ctrl_MutlKnobParm(MULT_KNOB_MEASURE_SET);
    Key_ShowPage(MENU_ID_MEASURE_SET);
    USleep(500);
    Key_ShowMsg(MSG_KNOB_SETS_MEASURE_TYPE);
}

void DoKeyOption6InMenuMeasureView() { DoKeyModeInMenuMeasureView(); }

void DoKeyOption1InMenuMeasureSet()
{
    MeasureItemSetup& slot = selected_measure_slot();
    data().WheelForwardToData(&slot.src);
    const int src = slot.src.value;
    // When the new source is the only channel on show, every slot follows it. A hidden channel,
    // another kind of source, or both channels on show changes this slot alone.
    if ((src == 0 || src == 1) && CheckChWaveShow(src) && Key_SingleShownChannel() == src) Key_SetAllMeasureSources(src);
    Key_ShowPage(MENU_ID_MEASURE_SET);
    Key_RedrawItem(MENU_ID_MEASURE_SET, 0);
    Ctrl_MutlKnobParm(MULT_KNOB_MEASURE_SET);
}

void SelMeasureType(int direction)
{
    DataItem& kind = selected_measure_slot().item;
    if (direction == 1)
        data().WheelBackwardToData(&kind);
    else
        data().WheelForwardToData(&kind);
    Key_RedrawItem(MENU_ID_MEASURE_SET, 1);
    Ctrl_MutlKnobParm(MULT_KNOB_MEASURE_SET);
}

// F2 and F3 both step backward, F4 and F5 both forward.
void DoKeyOption2InMenuMeasureSet() { SelMeasureType(1); }
void DoKeyOption3InMenuMeasureSet() { SelMeasureType(1); }
void DoKeyOption4InMenuMeasureSet() { SelMeasureType(0); }
void DoKeyOption5InMenuMeasureSet() { SelMeasureType(0); }
void DoKeyOption6InMenuMeasureSet() { DoKeyMeasure(); }
