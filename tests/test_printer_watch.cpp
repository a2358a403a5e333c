// The key thread's printer watch on the older kernel: the printer's coming
// and going shows once each, and the PC-link/USB field follows it; on the
// newer kernel there is no watch (a print is still attempted).
#include <gtest/gtest.h>

#include <vector>

#include "board/host_programs.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "disp/menu_disp.h"
#include "opt/device_event.h"
#include "opt/key_utility.h"
#include "opt/printer.h"
#include "opt/utility_opt_print.h"
#include "support/message_capture.h"
#include "support/started_firmware.h"

namespace {

using testsupport::StartedFirmware;
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new StartedFirmware(
    [](const testsupport::TempRoot& root) { root.write_file("/sim/kernel_release", "2.6.13\n"); }));

TEST(PrinterWatch, ComingAndGoingShowOnce)
{
    ASSERT_EQ(StartedFirmware::s_exit, 0);
    ASSERT_EQ(CheckLinuxKernelIs26304(), 0) << "the board should run the older kernel";
    testsupport::MessageCapture messages;
    board::sim_detach_printer();
    EXPECT_EQ(detect_printer(), 0);
    EXPECT_TRUE(messages.ids().empty());

    ASSERT_TRUE(board::sim_attach_printer("HP LaserJet 1022"));
    EXPECT_EQ(detect_printer(), 1);
    EXPECT_EQ(detect_printer(), 1);
    EXPECT_EQ(messages.ids(), std::vector<int>{MSG_PRINTER_CONNECTED});
    EXPECT_EQ(get_dso_address()->pcLinkLed.value, 1);

    board::sim_detach_printer();
    EXPECT_EQ(detect_printer(), 0);
    EXPECT_EQ(detect_printer(), 0);
    EXPECT_EQ(messages.ids(), (std::vector<int>{MSG_PRINTER_CONNECTED, MSG_PRINTER_REMOVED}));
    EXPECT_EQ(get_dso_address()->pcLinkLed.value, 0);
}

// The printer configuration page, reached from the third utility page on this
// kernel: copies 1..3 in a ring, scaling alternating between 100 % and 50 %.
TEST(PrinterPage, OptionsStepTheSettings)
{
    ASSERT_EQ(StartedFirmware::s_exit, 0);
    testsupport::MessageCapture messages;
    DsoSetup& d = *get_dso_address();
    d.menuId.value = MENU_ID_UTILITY_PAGE3;
    DoKeyOption4InMenuUtility3();
    EXPECT_EQ(d.menuId.value, MENU_ID_PRINTER_CONFIG);
    EXPECT_EQ(messages.ids(), std::vector<int>{MSG_PRINTER_SETTINGS});
    d.printOpt1.value = 1;
    std::vector<int> copies;
    for (int i = 0; i < 3; ++i) {
        DoKeyOption1InMenuPrinterConfig();
        copies.push_back(d.printOpt1.value);
    }
    EXPECT_EQ(copies, (std::vector<int>{2, 3, 1}));
    d.printOpt2.value = 1;
    DoKeyOption2InMenuPrinterConfig();
    EXPECT_EQ(d.printOpt2.value, 0);
    DoKeyOption2InMenuPrinterConfig();
    EXPECT_EQ(d.printOpt2.value, 1);
    DoKeyOption6InMenuPrinterConfig();
    EXPECT_EQ(d.menuId.value, MENU_ID_UTILITY_PAGE3);
}

}  // namespace
