// The colour-scheme table: rows are schemes, columns roles.
#include <gtest/gtest.h>

#include "disp/color_scheme.h"

namespace {

// Reads sampled roles of the colour table in each scheme, by explicit scheme number and through
// the global m_dso_color. A scheme number outside the table falls back to scheme 0, while a role
// outside it ends the process. The second test leaves m_dso_color at 0 for whatever runs after it.
TEST(ColorScheme, RolesByScheme)
{
    struct Case {
        int role;
        std::array<int, COLOR_SCHEME_COUNT> colours;
    };
    const Case cases[] = {
        {0, {155, 125, 55, 137, 113}},  {2, {154, 124, 12, 137, 21}},  {3, {17, 17, 17, 17, 17}},
        {8, {254, 135, 135, 254, 135}}, {12, {23, 23, 16, 23, 16}},    {21, {155, 125, 55, 136, 113}},
        {22, {148, 123, 18, 141, 113}}, {24, {0, 0, 0, 0, 0}},         {37, {204, 131, 133, 204, 130}},
        {47, {3, 3, 3, 3, 3}},          {56, {155, 125, 12, 136, 113}}, {60, {204, 131, 133, 130, 130}},
        {61, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        for (int scheme = 0; scheme < COLOR_SCHEME_COUNT; ++scheme)
            EXPECT_EQ(Show_GetSchemeColor(scheme, c.role), c.colours[static_cast<std::size_t>(scheme)])
                << "role " << c.role << " scheme " << scheme;
}

TEST(ColorScheme, CurrentSchemeAndBadSchemeNumbers)
{
    m_dso_color = 2;
    EXPECT_EQ(Show_GetColor(56), 12);
    m_dso_color = 9;  // from a damaged setup: scheme 0
    EXPECT_EQ(Show_GetColor(56), 155);
    // A negative scheme number falls back too: 154 is the first entry of role 2's row above.
    EXPECT_EQ(Show_GetSchemeColor(-3, 2), 154);
    m_dso_color = 0;
}

TEST(ColorSchemeDeathTest, RoleOutsideTheTableStops)
{
    // COLOR_ROLE_COUNT is the first number past the last role.
    EXPECT_EXIT(Show_GetSchemeColor(0, COLOR_ROLE_COUNT), ::testing::ExitedWithCode(EXIT_FAILURE), "role");
    EXPECT_EXIT(Show_GetSchemeColor(0, -1), ::testing::ExitedWithCode(EXIT_FAILURE), "role");
}

}  // namespace
