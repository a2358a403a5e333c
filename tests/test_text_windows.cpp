// The utility text windows drawn in this process over a frame buffer in
// memory (marker texts, so a label tells its line of the language file): the
// running-status window gives the sample rate of the acquisition time base in
// samples per second; the system information puts every value, the update
// count too, beside its label.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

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

    std::optional<testsupport::Spot> spot(const std::string& text) const
    {
        return testsupport::text_spot(fb, SCREEN_WIDTH, testsupport::render_text(text, AreaFont{2, 6}),
                                      {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT});
    }
    bool window_shows(const std::string& text) const { return spot(text).has_value(); }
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

TEST_F(UtilityWindow, SystemInformationPutsEachValueBesideItsLabel)
{
    std::snprintf(d().softVersion, sizeof d().softVersion, "SW-11");
    std::snprintf(d().fpgaVersion, sizeof d().fpgaVersion, "FP-22");
    std::snprintf(d().serialNum, sizeof d().serialNum, "SN-33");
    d().startCnt = 4444;
    d().updateCnt = 5555;
    Show_WaveAreaText(1);
    std::vector<std::string> labels;
    std::istringstream text(GetSysParamTextStr(0, 1));
    for (std::string l; std::getline(text, l);) labels.push_back(l);
    ASSERT_EQ(labels.size(), 6u);
    // Labels 2 to 6 (the model needs the logo file); each value's text lies
    // on its label's line.
    const char* values[] = {"SW-11", "FP-22", "SN-33", "4444", "5555"};
    for (int k = 0; k < 5; ++k) {
        const std::string& label = labels[static_cast<std::size_t>(k + 1)];
        const auto at = spot(label), value = spot(values[k]);
        ASSERT_TRUE(at.has_value()) << "label " << label << " is not on the screen";
        ASSERT_TRUE(value.has_value()) << "the value " << values[k] << " (beside " << label << ") is not on the screen";
        EXPECT_LT(std::abs(value->y - at->y), 8) << values[k] << " is at row " << value->y << ", its label " << label
                                                  << " at row " << at->y;
        EXPECT_GT(value->x, at->x) << values[k] << " is left of its label";
    }
}

}  // namespace
