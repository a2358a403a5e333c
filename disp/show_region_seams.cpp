// Stand-ins for the region modules that are not built yet: each sub-table
// link leaves every slot empty and each init only takes the colour scheme.
// When a region's module lands, its real functions replace the ones here
// (delete them from this file).
#include "disp/color_scheme.h"
#include "disp/show_unwavearea_lcd_event.h"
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
    return 0;
}

void Init_MsgOtherShowEventParm() { take_color_scheme(); }
void init_other_show_event_param() {}
