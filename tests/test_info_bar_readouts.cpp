// The trigger-frequency cell of the information bar formats its readouts with
// their own descriptors (numbered from 1): the trigger frequency with six
// digits (descriptor 75), the slope slew rate in V/us (descriptor 2).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "disp/disp_string.h"
#include "disp/measure_disp.h"
#include "disp/physical_param.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/save_recall.h"
#include "support/bar_screen.h"
#include "support/marker_language.h"
#include "support/screen_text.h"
#include "support/test_support.h"

namespace {

// Cell 3 of the bar: from column 15 + 490, 146 wide.
constexpr int kCellX = 15 + 490, kCellY = 449, kCellW = 146, kCellH = 31;

class TrigFreqCell : public testsupport::BarScreenTest {
protected:
    void SetUp() override
    {
        BarScreenTest::SetUp();
        d().trigSrc.value = 0;
        Init_MeasureShowEventParam();
    }

    // True when the cell holds exactly the text's glyphs somewhere, in one colour.
    bool cell_shows(const std::string& text) const
    {
        return testsupport::text_in_region(fb, SCREEN_WIDTH, testsupport::render_text(text, AreaFont{2, 6}),
                                           {kCellX, kCellY, kCellX + kCellW, kCellY + kCellH});
    }
};

TEST_F(TrigFreqCell, TriggerFrequencyHasSixDigits)
{
    d().trig.type.value = 0;
    d().trigFreq = 1'234'567;  // mHz
    e_show.measure.showTrigFreq();
    EXPECT_TRUE(cell_shows("1.23456KHz"));
    EXPECT_FALSE(cell_shows("1.234KHz")) << "four digits: the frequency measurement's descriptor";
}

TEST_F(TrigFreqCell, SlopeSlewRateIsInVoltsPerMicrosecond)
{
    d().trig.type.value = 3;
    d().trigSlopeTime.value = 1'000'000;     // 1 us
    physical.entry[47].value = 1'500'000;    // descriptor 48: upper level, uV
    physical.entry[48].value = 500'000;      // descriptor 49: lower level
    e_show.measure.showTrigFreq();
    EXPECT_TRUE(cell_shows("1.00V/us"));
}

}  // namespace
