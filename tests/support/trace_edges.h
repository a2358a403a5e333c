// A square's edges read off the screen: the columns where a trace of one
// colour runs vertically, and their spacing; where a trace is in a column.
// Header only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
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

}  // namespace testsupport
