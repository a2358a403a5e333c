// The utility text windows drawn in this process over a frame buffer in
// memory (marker texts, so a label tells its line of the language file): the
// running-status window gives the sample rate of the acquisition time base in
// samples per second.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "disp/text_info.h"
#include "opt/horiz_position.h"
#include "opt/language_res.h"
#include "opt/sync_event.h"
#include "support/bar_screen.h"
#include "support/screen_text.h"

namespace {

class UtilityWindow : public testsupport::BarScreenTest {
protected:
    void SetUp() override
    {
        BarScreenTest::SetUp();
        link_horiz_position_event(&e_horiz);
        InitHorizPositionEvent();
    }
    void TearDown() override { d().textWinOn = 0; }

    bool window_shows(const std::string& text) const
    {
        return testsupport::text_in_region(fb, SCREEN_WIDTH, testsupport::render_text(text, AreaFont{2, 6}),
                                           {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT});
    }
};

TEST_F(UtilityWindow, RunningStatusGivesTheSampleRate)
{
    struct Case {
        int timeBase;        // acquisition time-base id
        std::int64_t ps;     // its sample period at the factory record length
        const char* rate;
    };
    const Case cases[] = {
        {5, 10'000, "100MS/s"},             // no divider
        {11, 40'000, "25.0MS/s"},           // divider 3
        {30, 100'000'000'000, "10.0S/s"},   // the slowest
    };
    for (const Case& c : cases) {
        e_horiz.acqTb = c.timeBase;
        e_horiz.fdat = 0;
        ASSERT_EQ(Sync_SamplePeriodPs(Dso_GetAcqTB(), Dso_GetAcqFDAT()), c.ps) << "time base " << c.timeBase;
        Show_SysRunStaWin();
        const std::string line = std::string(GetOtherWordsStr(0, 15)) + ": " + c.rate;
        EXPECT_TRUE(window_shows(line)) << "time base " << c.timeBase << ": no \"" << line << "\" in the window";
        EXPECT_NE(TextInfo_LastWindowTexts().find("\n" + line + "\n"), std::string::npos)
            << "the window's texts: " << TextInfo_LastWindowTexts();
    }
}

}  // namespace
