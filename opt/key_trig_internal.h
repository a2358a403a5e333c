// What the trigger area's two files share (only opt/key_trig*.cpp include it):
// the trigger block, the item and page redraws, the readout fields and the
// page of each type.
// opt/key_trig.cpp programs the trigger from the setup record (types,
// polarity, hold-off, the level and its DACs); opt/key_trig_pages.cpp holds
// the TRIG key, the type ring, the trigger pages' options and the key table.
#pragma once

#include <cstddef>

#include "disp/menu_disp.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/data_event.h"
#include "opt/kernel_key.h"
#include "opt/key_area.h"
#include "opt/key_menu_onoff.h"
#include "opt/key_trig.h"

namespace trig_area {

inline DataEvent& data() { return *get_data_event_address(); }
inline TrigTypeSetup& trig() { return dso().trig; }

inline void show_msg(int id) { Key_ShowMsg(id); }
inline int menu_id() { return Key_MenuId(); }

inline void trigger_field() { e_show.measure.showTrigInfo(); }
inline void frequency_field() { e_show.measure.showTrigFreq(); }

inline void set_type(int type) { data().SetValueToData(&trig().type, type); }

inline int page_of_type(int type)
{
    switch (type) {
    case TRIG_TYPE_EDGE: return MENU_ID_TRIG_EDGE;
    case TRIG_TYPE_VIDEO: return MENU_ID_TRIG_VIDEO;
    case TRIG_TYPE_PULSE: return MENU_ID_TRIG_PULSE;
    case TRIG_TYPE_SLOPE: return MENU_ID_TRIG_SLOPE;
    case TRIG_TYPE_OVERTIME: return MENU_ID_TRIG_OVERTIME;
    case TRIG_TYPE_SWAP: return MENU_ID_TRIG_SWAP;
    default: return -1;
    }
}

}  // namespace trig_area
