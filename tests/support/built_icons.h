// The icons the build made (its icons/icon folder, beside the folder of the
// test programs): copied into a test's root, where the firmware draws its
// overlays (trigger-time mark, level arrow, ...) only with them, and read
// back to find where they stand on a screen.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/screen_text.h"
#include "support/test_support.h"

namespace testsupport {

inline std::filesystem::path built_icon_dir()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "icons" / "icon";
}

inline void built_icons_up(const TempRoot& root)
{
    ASSERT_TRUE(std::filesystem::is_directory(built_icon_dir())) << built_icon_dir();
    std::filesystem::copy(built_icon_dir(), root.host("/icon"), std::filesystem::copy_options::recursive);
}

// An icon file: width and height (32-bit little-endian), then one palette
// index a pixel, 255 where the icon lets the picture under it show.
inline constexpr int kIconScreenWidth = 800;
inline constexpr int kIconScreenHeight = 480;

struct BuiltIcon {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

inline BuiltIcon read_built_icon(const std::string& name)
{
    BuiltIcon icon;
    std::ifstream in(built_icon_dir() / name, std::ios::binary);
    unsigned char head[8] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return icon;
    const int w = head[0] | head[1] << 8 | head[2] << 16 | head[3] << 24;
    const int h = head[4] | head[5] << 8 | head[6] << 16 | head[7] << 24;
    if (w <= 0 || h <= 0 || w > kIconScreenWidth || h > kIconScreenHeight) return icon;
    icon.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    if (!in.read(reinterpret_cast<char*>(icon.pixels.data()), static_cast<std::streamsize>(icon.pixels.size()))) return {};
    icon.width = w;
    icon.height = h;
    return icon;
}

struct ScreenPoint {
    int x = 0, y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// Where the icon's drawn pixels stand whole with its top-left corner inside
// the region of an 800-column screen; none when nowhere.
inline std::optional<ScreenPoint> find_icon(const std::vector<std::uint8_t>& screen, const BuiltIcon& icon, const Region& r)
{
    if (icon.width <= 0 || screen.empty()) return std::nullopt;
    const int rows = static_cast<int>(screen.size() / kIconScreenWidth);
    for (int y = r.top; y < r.bottom && y + icon.height <= rows; ++y)
        for (int x = r.left; x < r.right && x + icon.width <= kIconScreenWidth; ++x) {
            bool all = true;
            for (int iy = 0; iy < icon.height && all; ++iy)
                for (int ix = 0; ix < icon.width && all; ++ix) {
                    const std::uint8_t v = icon.pixels[static_cast<std::size_t>(iy * icon.width + ix)];
                    all = v == 255 || screen[static_cast<std::size_t>(y + iy) * kIconScreenWidth + static_cast<std::size_t>(x + ix)] == v;
                }
            if (all) return ScreenPoint{x, y};
        }
    return std::nullopt;
}

}  // namespace testsupport
