// From outside the running firmware, through the panel only: at the fast
// time bases the readings of time follow the sample clock the firmware
// selects. At 200 ns/div (the interleaved store on the 100 MHz clock) the
// measurement page reads a 1.25 MHz square's period and frequency; at
// 4 ns/div (the 125 MHz clock) the trigger frequency reads a 10 MHz sine.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "disp/disp_string.h"
#include "disp/physical_param.h"
#include "support/panel_firmware.h"
#include "support/readout_texts.h"
#include "support/screen_text.h"

namespace {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 480;
using testsupport::Region;
constexpr Region kMenuStrip{640, 0, kScreenWidth, 449};
constexpr Region kTriggerFreqCell{15 + 490, 449, 15 + 636, kScreenHeight};
const AreaFont kFont{2, 6};
constexpr int kFactoryTimeBase = 15;  // 200 us/div
// Under ThreadSanitizer the firmware runs about ten times slower.
constexpr auto kScreenWait = std::chrono::seconds(120);

using testsupport::readout_texts;

class SampleClockScreen : public testsupport::PanelScreenTest {
protected:
    // Clockwise is faster; done once the firmware has read every detent.
    void time_base(int from, int to)
    {
        ASSERT_EQ(ask("knob TIMEBASE " + std::string(from > to ? "+" : "") + std::to_string(from - to) + " 40"), "ok");
        ASSERT_EQ(ask("wait 60000"), "ok");
    }
    void signal(const std::string& words)
    {
        ASSERT_EQ(ask("signal 1 " + words).rfind("ok", 0), 0u);
    }
    // The candidate that shows in the region first, or "" when none does.
    static std::string wait_for_one_of(const std::vector<std::string>& candidates, const Region& region)
    {
        return first_shown(candidates, region, kScreenWait, kFont);
    }
};

TEST_F(SampleClockScreen, FastTimeBasesReadTheSignalsPeriodAndFrequency)
{
    // 0.1 V at the input is 1 V on the factory 10x probe: two divisions.
    signal("shape=square freq=1250000 amp=0.1 offset=0 duty=0.5 noise=0");
    ASSERT_NO_FATAL_FAILURE(time_base(kFactoryTimeBase, 6));
    ASSERT_NO_FATAL_FAILURE(press("MEASURE"));
    // Period in ps and frequency in mHz, four digits, 0.5 % either side.
    EXPECT_FALSE(wait_for_one_of(readout_texts(UNIT_TIME, 4, 796'000, 804'000, 100), kMenuStrip).empty())
        << "no period near 800.0ns at 200 ns/div";
    EXPECT_FALSE(
        wait_for_one_of(readout_texts(UNIT_FREQUENCY, 4, 1'244'000'000, 1'256'000'000, 1'000'000), kMenuStrip).empty())
        << "no frequency near 1.250MHz at 200 ns/div";

    signal("shape=sine freq=10000000 amp=0.1 offset=0 noise=0");
    ASSERT_NO_FATAL_FAILURE(time_base(6, 1));
    // Six digits: 100 Hz a step.
    EXPECT_FALSE(
        wait_for_one_of(readout_texts(UNIT_FREQUENCY, 6, 9'998'000'000, 10'002'000'000, 100'000), kTriggerFreqCell)
            .empty())
        << "the trigger frequency does not read 10.0000MHz at 4 ns/div";
}

}  // namespace
