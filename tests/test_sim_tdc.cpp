// The simulated board's TDC on the interleaved stores: the value read 10
// reports rises with the trigger's phase in the clock over a run of 40
// values of unequal width.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "board/sim_acquisition.h"
#include "board/sim_fpga.h"
#include "board/sim_trigger.h"

namespace {

TEST(SimTdc, ValueRisesWithThePhaseOverFortySteps)
{
    int previous = board::SimAcquisition::tdc_code(0.0);
    std::map<int, int> seen;
    for (int i = 0; i < 4000; ++i) {
        const int code = board::SimAcquisition::tdc_code(i / 4000.0);
        EXPECT_GE(code, previous) << "phase " << i / 4000.0;
        previous = code;
        ++seen[code];
    }
    EXPECT_EQ(seen.size(), 40u);
    EXPECT_EQ(seen.begin()->first, 4);
    EXPECT_EQ(seen.rbegin()->first, 43);
    // The delay line's bow: the steps are not all of one width.
    const auto [narrow, wide] = std::minmax_element(seen.begin(), seen.end(),
                                                    [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_GT(wide->second, narrow->second * 3 / 2);
    EXPECT_EQ(board::SimAcquisition::tdc_code(-1.0), 4);
    EXPECT_EQ(board::SimAcquisition::tdc_code(2.0), 43);
}

}  // namespace
