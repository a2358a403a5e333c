// Costs of the region drawing: clearing an area, a rounded button, an icon
// and the copy to the frame buffer for both panel mountings.
#include <benchmark/benchmark.h>

#include <vector>

#include "disp/basic_draw.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "opt/i2c.h"
#include "opt/kvx_type.h"

namespace {

struct Region {
    std::vector<std::uint8_t> buf;
    DispArea area;
    explicit Region(const ScreenRegion& r) : buf(static_cast<std::size_t>(r.width * r.height), 0)
    {
        area = DispArea{buf.data(), r.width, r.height, r.x, r.y, buf.size()};
    }
};

void BM_EraseMenuItems(benchmark::State& state)
{
    Region r(REGION_MENU_ITEMS);
    for (auto _ : state) {
        Erase_Area(&r.area, 233);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EraseMenuItems);

void BM_ButtonWithBorder(benchmark::State& state)
{
    Region r(REGION_MENU_ITEMS);
    for (auto _ : state) {
        Draw_ButtonWithBorder(&r.area, 8, 10, 10, 124, 60, 233, 0, 204, 154);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ButtonWithBorder);

// state.range(0): 0 normal panel, 1 panel turned by 180 degrees.
void BM_CopyMenuItemsToScreen(benchmark::State& state)
{
    I2c_SetHardwareVersionItem(1, state.range(0) != 0 ? "1" : "0");
    Region r(REGION_MENU_ITEMS);
    std::vector<std::uint8_t> fb(SCREEN_WIDTH * SCREEN_HEIGHT);
    for (auto _ : state) {
        DispOneArea2LCD(&r.area, fb.data());
        benchmark::ClobberMemory();
    }
    I2c_ClearHardwareVersionItems();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * REGION_MENU_ITEMS.width *
                            REGION_MENU_ITEMS.height);
}
BENCHMARK(BM_CopyMenuItemsToScreen)->Arg(0)->Arg(1);

}  // namespace
