// The screen drawer alone over a frame buffer in memory: the factory setup
// with the menu shown in the first language (marker texts), the fonts and the
// physical-value table, for tests of what is drawn around and over the wave
// area (the bars, the text windows, the message box).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "disp/disp_string.h"
#include "disp/physical_param.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "init/dso_group.h"
#include "opt/save_recall.h"
#include "support/marker_language.h"
#include "support/test_support.h"

namespace testsupport {

class BarScreenTest : public ::testing::Test {
protected:
    static constexpr int kAllLanguageLines = LANGUAGE_MENU_LINES + LANGUAGE_OTHER_LINES;

    TempRoot root;
    std::vector<std::uint8_t> fb = std::vector<std::uint8_t>(SCREEN_WIDTH * SCREEN_HEIGHT, 0);
    ShowPhysicalParam physical{};

    void SetUp() override
    {
        init_dso_group(&dso_group);
        set_dso_address(&dso_group.setup);
        RecallDefaultSetup_1();
        d().dispMenu.value = 1;
        d().languageId.value = 0;
        d().mulWin.value = 0;
        d().dispFormat.value = 0;
        marker_language_up(root, kAllLanguageLines);
        Init_Fonts();
        init_show_physicalparam(&physical);
        link_show_unwavearea_lcd_event(&e_show);
        e_show.fbAddr = fb.data();
        e_show.dso = &d();
        e_show.physical = &physical;
    }
    static DsoSetup& d() { return dso_group.setup; }
};

}  // namespace testsupport
