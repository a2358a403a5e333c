// From outside the running firmware: its console is a log file on the board,
// and a line it prints is in that file as soon as it is printed, while the
// firmware runs on. A CSV file whose row count is out of range, recalled from
// the panel, gives its "not valid file" line there at once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>

#include "board/sim_control.h"
#include "support/logged_firmware.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(ConsoleLog, ALinePrintedReachesTheLogWhileTheFirmwareRuns)
{
    testsupport::LinkedFirmware linked;
    auto& [root, firmware, panel, pc] = linked;
    ASSERT_NO_FATAL_FAILURE(linked.connect(60s));

    ASSERT_EQ(panel.request("media usb in", 15000).rfind("ok usb=in", 0), 0U);
    ASSERT_TRUE(testsupport::eventually([&] { return root.exists("/mnt/udisk"); }, 60s));
    ASSERT_TRUE(testsupport::press(panel, "SAVE_RECALL"));
    ASSERT_TRUE(testsupport::press(panel, "F3"));  // the CSV page: its list opens
    ASSERT_TRUE(testsupport::press(panel, "F2"));  // CH1 saved
    std::string csv;
    ASSERT_TRUE(testsupport::eventually(
        [&] {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(root.host("/mnt/udisk"), ec))
                if (e.path().extension() == ".csv") csv = "/mnt/udisk/" + e.path().filename().string();
            return !csv.empty();
        },
        60s))
        << "no CSV file was saved";
    // The firmware's own file, with a row count no record has.
    ASSERT_TRUE(testsupport::eventually([&] { return root.read_file(csv).find("#size=") != std::string::npos; }, 60s));
    root.write_file(csv, std::regex_replace(root.read_file(csv), std::regex("#size=[0-9]+"), "#size=1"));
    ASSERT_TRUE(testsupport::press(panel, "F6"));  // the list closed
    ASSERT_TRUE(testsupport::press(panel, "F3"));  // the CSV page and its list again
    ASSERT_TRUE(testsupport::press(panel, "F3"));  // the file in focus recalled

    EXPECT_TRUE(testsupport::eventually([&] { return firmware.log().find("not valid file:1\n") != std::string::npos; },
                                        30s))
        << "the console line is not in the log; the log:\n"
        << firmware.log();
    EXPECT_TRUE(firmware.alive());
    EXPECT_EQ(testsupport::sanitizer_report(firmware.log()), "");
}

}  // namespace
