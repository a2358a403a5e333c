// Key dispatch: knob acceleration, the handler slot of each key and owner,
// and the automatic filter corner's estimate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/filter_opt.h"
#include "opt/kernel_key.h"
#include "opt/kernel_run_param.h"

namespace {

// The two lists run in parallel and must have the same length: factors[i] is the result expected
// right after keys[i].
struct AccelCase {
    std::string name;
    std::vector<int> keys;     // the key of each tick (0 = empty scan)
    std::vector<int> factors;  // the factor after each tick
};

TEST(KnobAcceleration, FactorsOfTickSequences)
{
    const int pos = 38;   // CH1 position knob right
    const int multi = 47; // multi-purpose knob left
    // From the second step of an unbroken run, the factor is the larger of 10 and 2 * step - 2:
    // step 6 gives 10, step 7 gives 12 and step 10 gives 18. An empty scan or a different key ends
    // the run, and the next step counts as a first one with factor 0.
    const std::vector<AccelCase> cases = {
        {"first step 0, then 10 for steps 2 to 6, then 12",
         {pos, pos, pos, pos, pos, pos, pos}, {0, 10, 10, 10, 10, 10, 12}},
        {"growing by 2 per step without limit",
         {pos, pos, pos, pos, pos, pos, pos, pos, pos, pos}, {0, 10, 10, 10, 10, 10, 12, 14, 16, 18}},
        {"one empty tick in between starts over", {pos, pos, pos, 0, pos, pos}, {0, 10, 10, 0, 0, 10}},
        {"the other direction of the same knob starts over", {pos, pos, 39, 39}, {0, 10, 0, 10}},
        {"the multi-purpose knob is accelerated", {multi, multi, multi}, {0, 10, 10}},
        {"volts/div knobs are never accelerated", {48, 48, 48, 48, 48, 48, 48}, {0, 0, 0, 0, 0, 0, 0}},
        {"time/div knobs are never accelerated", {53, 53, 53}, {0, 0, 0}},
        {"a held key is not accelerated", {21, 21, 21}, {0, 0, 0}},
        {"a volts/div step ends a position run", {pos, pos, 48, pos}, {0, 10, 0, 0}},
        {"long runs of empty scans keep 0", std::vector<int>(30, 0), std::vector<int>(30, 0)},
    };
    for (const AccelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The run is remembered between calls, so without this reset a case could continue the one
        // before it.
        Kernel_ResetAccel();
        std::vector<int> got;
        for (int key : c.keys) {
            got.push_back(MeasureAccel(key));
            // GetAccel must report the factor of the latest tick, whichever way it came about.
            EXPECT_EQ(GetAccel(), got.back());
        }
        EXPECT_EQ(got, c.factors);
    }
}

TEST(KeySlots, ScopeAndVideoOwners)
{
    struct SlotCase {
        int key;
        int menuId;
        int scope;
        int video;
    };
    // Scope keys 1 to 7 have 65 slots each, at 65 * (key - 1) + 1 + page, for pages 0 to 63: key 3
    // on page 20 gives 130 + 1 + 20 = 151. Keys 8 to 53 ignore the page and use 643 + key, so key
    // 21 gives 664. The video owner gives keys 2 to 7 the slots 699 + 3 * (key - 2) on any page,
    // and -1 means no slot.
    const std::vector<SlotCase> cases = {
        {1, 0, 1, -1},      {1, 63, 64, -1},    {2, 0, 66, 699},    {3, 20, 151, 702},
        {7, 63, 454, 714},  {8, 5, 651, 651},   {21, 0, 664, 664},  {28, 0, 671, -1},
        {48, 0, 691, 691},  {49, 7, 692, 692},  {53, 0, 696, 696},  {0, 0, -1, -1},
        {54, 0, -1, -1},    {1, 64, -1, -1},    {4, -1, -1, 705},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE("key " + std::to_string(c.key) + " menu " + std::to_string(c.menuId));
        EXPECT_EQ(Kernel_ScopeKeySlot(c.key, c.menuId), c.scope);
        EXPECT_EQ(Kernel_VideoKeySlot(c.key), c.video);
    }
}

// Builds a measurement whose crossings lie evenly 100 apart, so that the spacing check finds
// nothing irregular and the edge times alone decide the corner.
MdfSignalMeasure regular(int crossings, std::int64_t risePs, std::int64_t fallPs, int firstRising = 1)
{
    MdfSignalMeasure m;
    m.crossings = crossings;
    m.firstRising = firstRising;
    for (int i = 0; i < 15; ++i) m.crossPos[i] = 100 * i;
    m.riseTimePs = risePs;
    m.fallTimePs = fallPs;
    return m;
}

TEST(FilterCorner, EstimateFromEdgeTimes)
{
    constexpr int kMax = 31;
    struct CornerCase {
        std::string name;
        MdfSignalMeasure m;
        int corner;
    };
    // 10^12 / (2.6 x 35000 ps) = 10989010 Hz -> k 1 -> corner 3.
    MdfSignalMeasure tenMhzEdges = regular(4, 35000, 35000);
    // Edge times either side of 77000000 Hz: 4995 ps -> 10^12 / 12987 =
    // 77000077 Hz (above); 4996 ps -> 10^12 / 12989 = 76988221 Hz -> k 12 -> 25.
    const std::vector<CornerCase> cases = {
        {"10 MHz sine", tenMhzEdges, 3},
        {"slow edges give corner 5", regular(4, 10000000, 10000000), 5},
        {"F just below the top of the table", regular(4, 4996, 4996), 25},
        {"F above 77 MHz", regular(4, 4995, 4995), kMax},
        {"no crossings: F 0, corner 5", regular(0, 35000, 35000), 5},
        {"flat trace (span under 16 counts)", regular(-1, -1, -1), 5},
        {"three crossings, first rising: the fall time counts", regular(3, 10000000, 35000, 1), 3},
        {"three crossings, first falling: the rise time counts", regular(3, 10000000, 35000, 0), 5},
        {"the faster edge counts", regular(4, 10000000, 35000), 3},
        // An edge time that is not measurable or too short to divide by.
        {"rise time unavailable", regular(4, -1, 10000000), kMax},
        {"both edge times unavailable", regular(4, -1, -1), kMax},
        {"edge time 0 ps", regular(4, 0, 0), kMax},
        {"edge time 1 ps", regular(4, 1, 1), kMax},
        {"edge time 3 ps", regular(4, 3, 3), kMax},
    };
    for (const CornerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the hold-off count of channel 0 to zero. With a count pending, the call would
        // answer with the widest corner whatever the edge times are.
        SetAutoMdyFilterDelayCnt(0, 0);
        EXPECT_EQ(Kernel_MdfCornerFromMeasure(c.m, 0, kMax, 0), std::min(c.corner, kMax));
    }
    // The estimate never passes the widest corner the filter has.
    SetAutoMdyFilterDelayCnt(0, 0);
    // The same edges give corner 25 when 31 is allowed, so the 9 here comes from the limit.
    EXPECT_EQ(Kernel_MdfCornerFromMeasure(regular(4, 4996, 4996), 0, 9, 0), 9);
}

TEST(FilterCorner, IrregularSignalsAndPulsesHoldTheWidestCornerTwice)
{
    constexpr int kMax = 31;
    MdfSignalMeasure irregular = regular(4, 35000, 35000);
    irregular.crossPos[0] = 0;
    irregular.crossPos[1] = 10;   // distance 10
    irregular.crossPos[2] = 110;  // distance 100: 10 < 100 / 4
    irregular.crossPos[3] = 210;
    MdfSignalMeasure pulse = regular(4, 35000, 35000);
    pulse.pulse = 1;
    // Both signals have edges that would give corner 3 by themselves, so a result of 31 can only
    // come from the irregular spacing or the pulse flag.
    for (const MdfSignalMeasure& odd : {irregular, pulse}) {
        // Channel 1 is used throughout this loop, and its count has to start at zero so that the
        // hold-off seen is the one the odd signal sets.
        SetAutoMdyFilterDelayCnt(1, 0);
        EXPECT_EQ(Kernel_MdfCornerFromMeasure(odd, 1, kMax, 0), kMax);
        // The next regular evaluation still holds off; the one after takes effect.
        EXPECT_EQ(Kernel_MdfCornerFromMeasure(regular(4, 35000, 35000), 1, kMax, 0), kMax);
        EXPECT_EQ(Kernel_MdfCornerFromMeasure(regular(4, 35000, 35000), 1, kMax, 0), 3);
    }
    // In the sample-rate modes other than 0 crossing distances are not judged.
    SetAutoMdyFilterDelayCnt(1, 0);
    // The same uneven crossings with mode 1 as the last argument: the spacing is ignored, and the
    // 35000 ps edges give corner 3 at once.
    EXPECT_EQ(Kernel_MdfCornerFromMeasure(irregular, 1, kMax, 1), 3);
    // A channel outside 0..1 is refused with the widest corner.
    EXPECT_EQ(Kernel_MdfCornerFromMeasure(regular(4, 35000, 35000), 2, kMax, 0), kMax);
    EXPECT_EQ(Kernel_MdfCornerFromMeasure(regular(4, 35000, 35000), -1, kMax, 0), kMax);
}

}  // namespace

namespace {

TEST(FilterCorner, AChannelWithoutSamplesGetsCorner5OnceTheHoldOffRanOut)
{
    // The fake supplies the widest corner that CalcMdfFilterFreq answers with during the hold-off.
    fake::g_maxCornerFreq = 31;
    // A count of 2 covers one held evaluation: the first call takes it to 1 and still answers 31,
    // the second takes it to 0 and the estimate for no samples, corner 5, comes through.
    SetAutoMdyFilterDelayCnt(0, 2);
    EXPECT_EQ(CalcMdfFilterFreq(nullptr, 0), 31);
    EXPECT_EQ(CalcMdfFilterFreq(nullptr, 0), 5);
    // The fake's value is global and outlives this test, so it is set to 0 again for whatever runs
    // next.
    fake::g_maxCornerFreq = 0;
}

}  // namespace
