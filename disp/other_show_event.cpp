// The wave-area overlay texts' sub-table and the inits of the message and
// overlay items: the text windows' slot is filled, and the message init takes
// the colour scheme.
#include "disp/color_scheme.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "disp/text_info.h"
#include "init/dso.h"

namespace {

void take_color_scheme()
{
    const DsoSetup* dso = get_show_unwavearea_lcd_event_address()->dso;
    if (dso != nullptr) m_dso_color = dso->colorScheme.value;
}

}  // namespace

int link_other_show_event(OtherShowEvent* table)
{
    *table = OtherShowEvent{};
    table->showWaveAreaText = Show_WaveAreaText;
    table->showHelpSys = Show_HelpSys;
    return 0;
}

void Init_MsgOtherShowEventParm() { take_color_scheme(); }
void init_other_show_event_param() {}
