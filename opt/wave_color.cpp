/*
 * Fills one shared table with the colours of a trace's frames by age, and hands out rows of it.
 * Color_ChColorCfg2 and Color_ChColorCfg each overwrite the whole table, so the later call decides
 * what Color_GetChColor returns; before either has run, the table holds zeros. Both also store the
 * clamped level, which Color_GetPersistColor2 reads.
 */
#include "opt/wave_color.h"

#include <algorithm>

const std::array<std::array<std::uint8_t, 8>, 3> s_ChColor{{
    {35, 114, 112, 28, 113, 21, 115, 116},
    {250, 146, 144, 208, 145, 166, 147, 84},
    {225, 142, 140, 136, 141, 137, 143, 138},
}};

// Row is the level, column the age band (0 newest, 4 oldest), value an index into a row of
// s_ChColor. At level 8, trace 0 runs from index 2 (112) for the newest frame to index 5 (21) for
// the oldest.
const std::array<std::array<std::uint8_t, 5>, 16> s_WaveColorRange{{
    {7, 7, 7, 7, 7}, {6, 6, 6, 7, 7}, {5, 5, 5, 6, 7}, {4, 4, 5, 6, 7},
    {3, 3, 4, 6, 7}, {3, 3, 4, 5, 6}, {2, 2, 3, 5, 6}, {2, 2, 3, 4, 5},
    {2, 2, 2, 3, 5}, {1, 1, 2, 3, 5}, {1, 1, 2, 3, 4}, {1, 1, 1, 2, 3},
    {0, 0, 1, 2, 3}, {0, 0, 0, 1, 2}, {0, 0, 0, 1, 1}, {0, 0, 0, 0, 0},
}};

const std::array<std::array<std::uint8_t, 8>, 3> chColor2{{
    {35, 28, 28, 113, 113, 21, 115, 115},
    {250, 145, 145, 166, 166, 147, 147, 84},
    {225, 140, 140, 136, 141, 137, 143, 138},
}};

const std::array<std::uint8_t, 3> chColor{35, 250, 225};

const std::array<std::array<std::uint8_t, 5>, 3> s_persistWaveColor{{
    {35, 28, 113, 113, 113},
    {250, 145, 166, 147, 84},
    {225, 142, 140, 136, 136},
}};

namespace {
int s_lighteness = 0;
std::array<std::array<std::array<std::uint8_t, WAVE_COLOR_ROWS>, WAVE_COLOR_ROWS>, WAVE_COLOR_TRACES> g_chColors{};

int clamp_level(int level) { return std::clamp(level, 0, 15); }

// Newest frame full shade; older frames in four equal bands from shade 1 to 4.
template <typename Shade>
void build_table(Shade shade)
{
    for (int t = 0; t < WAVE_COLOR_TRACES; ++t) {
        auto& rows = g_chColors[static_cast<std::size_t>(t)];
        // Rows 0 and 1 stay like this, as do the entries from n on in later rows.
        for (auto& row : rows) row.fill(shade(t, 0));
        for (int n = 2; n < WAVE_COLOR_ROWS; ++n) {
            // For n = 9, q is 2: frames 0-1 take band 4, 2-3 band 3, 4-5 band 2, 6-7 band 1, and
            // frame 8 band 0.
            const float q = static_cast<float>(n - 1) / 4.0f;
            auto& row = rows[static_cast<std::size_t>(n)];
            for (int k = 0; k < n; ++k) {
                const float fk = static_cast<float>(k);
                int band = 0;
                if (fk < q) band = 4;
                else if (fk < 2 * q) band = 3;
                else if (fk < 3 * q) band = 2;
                else if (fk < 4 * q) band = 1;
                row[static_cast<std::size_t>(k)] = shade(t, band);
            }
            row[static_cast<std::size_t>(n - 1)] = shade(t, 0);
        }
    }
}
}  // namespace

void Color_ChColorCfg2(int, int level)
{
    s_lighteness = clamp_level(level);
    const auto& range = s_WaveColorRange[static_cast<std::size_t>(s_lighteness)];
    build_table([&](int t, int x) { return s_ChColor[static_cast<std::size_t>(t)][range[static_cast<std::size_t>(x)]]; });
}

void Color_ChColorCfg(int, int level)
{
    // The level does not affect this table; it is kept for Color_GetPersistColor2.
    s_lighteness = clamp_level(level);
    build_table([](int t, int x) { return s_persistWaveColor[static_cast<std::size_t>(t)][static_cast<std::size_t>(x)]; });
}

const std::uint8_t* Color_GetChColor(int trace, int n)
{
    trace = std::clamp(trace, 0, WAVE_COLOR_TRACES - 1);
    // Counts of 80 or more share row 79.
    n = std::clamp(n, 0, WAVE_COLOR_ROWS - 1);
    // Points into the shared table, so the next configuration call changes the colours behind it.
    return g_chColors[static_cast<std::size_t>(trace)][static_cast<std::size_t>(n)].data();
}

std::uint8_t Color_GetPersistColor2(int trace)
{
    trace = std::clamp(trace, 0, WAVE_COLOR_TRACES - 1);
    return s_ChColor[static_cast<std::size_t>(trace)][s_WaveColorRange[static_cast<std::size_t>(s_lighteness)][4]];
}

std::uint8_t Color_GetPersistColor(int trace)
{
    trace = std::clamp(trace, 0, WAVE_COLOR_TRACES - 1);
    return s_persistWaveColor[static_cast<std::size_t>(trace)][4];
}
