// A square's edges read off the screen: the columns where a trace of one
// colour runs vertically, and their spacing; where a trace is in a column and
// the rows it spans. Header only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

namespace testsupport {

// Where to look: columns [left, right), rows [top, bottom) of an 800-wide screen.
struct TraceArea {
    int left, right, top, bottom;
};

// The first column of each run of columns with at least 8 pixels of `colour`
// (runs less than 3 columns apart are one edge).
inline std::vector<int> trace_edge_columns(const std::vector<std::uint8_t>& screen, std::uint8_t colour,
                                           TraceArea area)
{
    constexpr std::size_t kWidth = 800;
    std::vector<int> edges;
    if (screen.size() < kWidth * static_cast<std::size_t>(area.bottom)) return edges;
    int last = -10;
    for (int x = area.left; x < area.right; ++x) {
        int ink = 0;
        for (int y = area.top; y < area.bottom; ++y)
            ink += screen[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] == colour ? 1 : 0;
        if (ink < 8) continue;
        if (x - last > 2) edges.push_back(x);
        last = x;
    }
    return edges;
}

// The spacing of the edges when every one lies within `tolerance` columns of
// the first spacing, -1 otherwise.
inline int trace_half_period(const std::vector<int>& edges, int tolerance)
{
    if (edges.size() < 2) return -1;
    const int d = edges[1] - edges[0];
    for (std::size_t i = 2; i < edges.size(); ++i)
        if (std::abs(edges[i] - edges[i - 1] - d) > tolerance) return -1;
    return d;
}

// The mean row of the `colour` pixels in column x between rows [top, bottom)
// of an 800-wide screen; none without them.
inline std::optional<double> trace_mean_row(const std::vector<std::uint8_t>& screen, std::uint8_t colour, int x,
                                            int top, int bottom)
{
    constexpr std::size_t kWidth = 800;
    double sum = 0;
    int n = 0;
    for (int y = top; y < bottom; ++y)
        if (screen[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] == colour) {
            sum += y;
            ++n;
        }
    if (n == 0) return std::nullopt;
    return sum / n;
}

// The highest and lowest row of a trace, both inclusive.
struct TraceRows {
    int top = 0;
    int bottom = 0;
    int height() const { return bottom - top; }
};

// The rows between the highest and the lowest pixel of any of `colours` in
// `area` of an 800-wide screen; none without one (or on a screen too small).
inline std::optional<TraceRows> trace_rows(const std::vector<std::uint8_t>& screen,
                                           std::span<const std::uint8_t> colours, TraceArea area)
{
    constexpr std::size_t kWidth = 800;
    if (screen.size() < kWidth * static_cast<std::size_t>(area.bottom)) return std::nullopt;
    TraceRows r{area.bottom, -1};
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const std::uint8_t c = screen[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
            for (std::uint8_t want : colours)
                if (c == want) {
                    r.top = std::min(r.top, y);
                    r.bottom = std::max(r.bottom, y);
                }
        }
    if (r.bottom < 0) return std::nullopt;
    return r;
}
inline std::optional<TraceRows> trace_rows(const std::vector<std::uint8_t>& screen, std::uint8_t colour,
                                           TraceArea area)
{
    return trace_rows(screen, std::span<const std::uint8_t>(&colour, 1), area);
}

}  // namespace testsupport
