// Fuzzes the icon loader: any file content is either refused or mapped and
// then drawn, at places around and outside an area, without a write outside
// the area's buffer or a read outside the mapping.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "disp/icon.h"
#include "fuzz/fuzz_root.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzroot::make_root("fuzz-icon");
    std::filesystem::create_directories(board::path("icon"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* path = "icon/fuzz.ico";
    if (std::FILE* f = board::fopen(path, "wb")) {
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    MapAllIcon(path, ICON_CLOSE);
    const IconSize icon = Get_IconXYLen(ICON_CLOSE);

    std::vector<std::uint8_t> pixels(32 * 24, 0);
    DispArea area{pixels.data(), 32, 24, 0, 0, pixels.size()};
    // Places from the input's last bytes, so the fuzzer also moves the icon.
    const int dx = size > 0 ? static_cast<std::int8_t>(data[size - 1]) : 0;
    const int dy = size > 1 ? static_cast<std::int8_t>(data[size - 2]) : 0;
    Draw_Icon(&area, dx, dy, ICON_CLOSE);
    Draw_Icon(&area, area.width - 1, area.height - 1, ICON_CLOSE);
    Draw_IconSelfDef(&area, -dx, -dy, ICON_CLOSE, icon.width / 2 + 1);
    UnMapAllIcon();
    return 0;
}
