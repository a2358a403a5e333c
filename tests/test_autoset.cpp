// The automatic setup's rules: frequency to time base, the range tests, the
// choice among the scanned ranges and the scan queues.
#include <gtest/gtest.h>

#include <cstdint>

#include "opt/autoset.h"

namespace {

// Input frequency in Hz and the time-base index expected for it.
struct TbCase {
    std::uint32_t freq;
    int id;
};

// Neighbouring pairs share a boundary, and the boundary value belongs to the slower band: 49000001
// gives 0, 49000000 gives 1. The last band breaks the rising order, since below 30 Hz the index
// falls back to 18, the one that 76 to 175 Hz also get.
TEST(AutosetRules, FrequencyBandsGiveTheirTimeBases)
{
    // Both ends of every band of the table.
    const TbCase cases[] = {
        {4294967295u, 0}, {49000001, 0}, {49000000, 1}, {37500001, 1}, {37500000, 2}, {17500001, 2},
        {17500000, 3},    {7500001, 3},  {7500000, 4},  {3750001, 4},  {3750000, 5},  {1750001, 5},
        {1750000, 6},     {750001, 6},   {750000, 7},   {375001, 7},   {375000, 8},   {175001, 8},
        {175000, 9},      {75001, 9},    {75000, 10},   {37501, 10},   {37500, 11},   {17501, 11},
        {17500, 12},      {7501, 12},    {7500, 13},    {3751, 13},    {3750, 14},    {1751, 14},
        {1750, 15},       {751, 15},     {750, 16},     {376, 16},     {375, 17},     {176, 17},
        {175, 18},        {76, 18},      {75, 19},      {38, 19},      {37, 20},      {30, 20},
        {29, 18},         {0, 18},
    };
    for (const TbCase& c : cases) EXPECT_EQ(GetTimebaseByTrigFreq(c.freq), c.id) << c.freq << " Hz";
}

TEST(AutosetRules, AcceptedTraceFitsTheScreenWithThreeToSixDivisions)
{
    // The arguments are the lowest point, the highest point and their difference, here 50 - (-50)
    // = 100.
    EXPECT_EQ(CheckBestSignRange(-50, 50, 100), 1);
    EXPECT_EQ(CheckBestSignRange(-50, 100, 150), 0) << "touches the top";
    EXPECT_EQ(CheckBestSignRange(-100, 50, 150), 0) << "touches the bottom";
    EXPECT_EQ(CheckBestSignRange(-40, 40, 80), 0) << "too small";
    EXPECT_EQ(CheckBestSignRange(-80, 80, 160), 0) << "too large";
    // An accepted trace scores its own extent, 30 - (-30) = 60, and one that reaches 100 scores 0,
    // so scores can be compared directly.
    EXPECT_EQ(GetInputSignAutoSetFactor(-30, 30), 60);
    EXPECT_EQ(GetInputSignAutoSetFactor(-30, 100), 0);
}

TEST(AutosetRules, BestEntryIsTheLargestFittingTraceWithAFrequency)
{
    AutoSetQueue q;
    InitAutoSetQueue(&q);
    // Entries read voltBase, frequency, lowest, highest, extent. The extents 198 and 140 both
    // exceed the winner's 120, so size alone does not decide.
    PushAutoSetQueue(&q, {3, 1000, -99, 99, 198});  // clipped
    PushAutoSetQueue(&q, {4, 1000, -60, 60, 120});  // fits, largest
    PushAutoSetQueue(&q, {5, 1000, -30, 30, 60});
    PushAutoSetQueue(&q, {6, 0, -70, 70, 140});  // no frequency
    AutoSetInfo best;
    ASSERT_TRUE(CheckBestAutoSetInfo(&q, &best));
    EXPECT_EQ(best.voltBase, 4);

    // No fitting trace: the newest entry with a frequency.
    InitAutoSetQueue(&q);
    PushAutoSetQueue(&q, {2, 500, -128, 127, 255});
    PushAutoSetQueue(&q, {3, 600, -128, 127, 255});
    // Newer than entry 3, but its frequency of 0 makes the search pass over it.
    PushAutoSetQueue(&q, {4, 0, 0, 0, 0});
    ASSERT_TRUE(CheckBestAutoSetInfo(&q, &best));
    EXPECT_EQ(best.voltBase, 3);
    EXPECT_EQ(best.freq, 600u);

    InitAutoSetQueue(&q);
    // The time-base table still gives 30 Hz an index of its own, 20; the choice of an entry is
    // stricter.
    PushAutoSetQueue(&q, {4, 30, -20, 20, 40});
    EXPECT_FALSE(CheckBestAutoSetInfo(&q, &best)) << "30 Hz is no frequency";
}

TEST(AutosetRules, QueueKeepsElevenAndPopsTheNewest)
{
    AutoSetQueue q;
    InitAutoSetQueue(&q);
    // voltBase serves as a serial number: pushes 0 to 10 are taken, 11 and 12 are refused and
    // leave the queue as it was, so the newest entry is 10.
    for (int i = 0; i < 13; ++i) EXPECT_EQ(PushAutoSetQueue(&q, {i, 0, 0, 0, 0}), i < 11 ? 1 : 0);
    AutoSetInfo e;
    ASSERT_TRUE(PopAutoSetQueue(&q, &e));
    EXPECT_EQ(e.voltBase, 10);
    while (PopAutoSetQueue(&q, &e)) {
    }
    EXPECT_EQ(q.count, 0);
    EXPECT_FALSE(PopAutoSetQueue(&q, &e));
}

}  // namespace
