#include "disp/show_unwavearea_lcd_event.h"

#include <algorithm>
#include <cstring>

#include "opt/i2c.h"
#include "opt/wave_area_buf_opt.h"

ShowUnwaveAreaEvent e_show;

namespace {

ShowUnwaveAreaEvent* m_showTable = nullptr;

// Hardware-version item [lcd]: the text "1" means the panel is mounted
// turned by 180 degrees.
bool panel_is_rotated()
{
    return std::strcmp(GetHardwareVersionItemNum(HW_ITEM_LCD), "1") == 0;
}

// Writes `count` bytes of `src` backwards, the first at `last`: eight bytes
// at a time with their order swapped, then the rest one by one.
void reverse_row(const std::uint8_t* src, std::size_t count, std::uint8_t* last)
{
    std::size_t c = 0;
    for (; c + 8 <= count; c += 8) {
        std::uint64_t v;
        std::memcpy(&v, src + c, 8);
        v = __builtin_bswap64(v);
        std::memcpy(last - c - 7, &v, 8);
    }
    for (; c < count; ++c) *(last - c) = src[c];
}

}  // namespace

int link_show_unwavearea_lcd_event(ShowUnwaveAreaEvent* table)
{
    DSO_CHECK(table != nullptr);
    m_showTable = table;
    link_menu_show_event(&table->menu);
    link_status_show_event(&table->status);
    link_measure_show_enent(&table->measure);
    link_msg_show_event(&table->msg);
    link_other_show_event(&table->other);
    link_vertic_arrow_show_event(&table->arrow);
    table->initMsgOther = Init_MsgOtherShowEventParm;
    table->initOther = init_other_show_event_param;
    table->initMeasure = Init_MeasureShowEventParam;
    table->initStatus = Init_StatusShowEventParam;
    table->initMenu = Init_MenuShowEventParam;
    table->initArrow = Init_ArrowShowEventParam;
    return 0;
}

ShowUnwaveAreaEvent* get_show_unwavearea_lcd_event_address()
{
    DSO_CHECK(m_showTable != nullptr);
    return m_showTable;
}

void DispOneArea2LCD(const DispArea* area, std::uint8_t* fb)
{
    const std::size_t bytes = DispArea_Bytes(area);
    if (fb == nullptr || bytes == 0) return;
    // Only whole rows the buffer holds, and only the part on the screen.
    const int rows = static_cast<int>(std::min<std::size_t>(bytes / static_cast<std::size_t>(area->width),
                                                            static_cast<std::size_t>(area->height)));
    const std::int64_t left = std::max<std::int64_t>(area->x, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{area->x} + area->width, SCREEN_WIDTH);
    if (left >= right) return;
    const std::size_t count = static_cast<std::size_t>(right - left);
    const bool rotated = panel_is_rotated();
    ShowDrawLock lock;  // copies of one region never interleave
    for (int r = 0; r < rows; ++r) {
        const std::int64_t sy = std::int64_t{area->y} + r;
        if (sy < 0 || sy >= SCREEN_HEIGHT) continue;
        const std::uint8_t* src = area->pixels + static_cast<std::size_t>(r) * static_cast<std::size_t>(area->width) +
                                  static_cast<std::size_t>(left - area->x);
        if (!rotated) {
            std::memcpy(fb + sy * SCREEN_WIDTH + left, src, count);
            continue;
        }
        // Turned panel: screen (sx, sy) shows at (799 - sx, 479 - sy), so the
        // row is written right to left.
        std::uint8_t* last = fb + (SCREEN_HEIGHT - 1 - sy) * SCREEN_WIDTH + (SCREEN_WIDTH - 1 - left);
        reverse_row(src, count, last);
    }
    // Told after the copy: a pass that begins later copies whole rows over it.
    if (WaveArea_MeetsScreenArea(area->x, area->y, area->width, rows)) WaveArea_NoteScreenWritten();
}

std::recursive_mutex& Show_DrawMutex()
{
    static std::recursive_mutex m_drawMutex;
    return m_drawMutex;
}
