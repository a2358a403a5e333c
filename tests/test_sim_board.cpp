// The simulated board as a whole: what it registers, what it keeps in the
// board root, and its control interface.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board/devices.h"
#include "board/host_programs.h"
#include "board/sim_board.h"
#include "board/sim_control.h"
#include "board/sim_i2c.h"
#include "board/sim_usb.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

const char* const kDevices[] = {"/dev/dso-fpga", "/dev/dso-lcd",  "/dev/dso-lcd1",   "/dev/misc/usb_char",
                                "/dev/dso-i2c",  "/dev/dso-spi",  "/dev/dso-buzzer", "/dev/dso-uart",
                                "/dev/dso-iobank", "/dev/misc/rtc"};

std::vector<std::uint8_t> file_bytes(const std::string& host_path)
{
    std::ifstream in(host_path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SimBoard, RegistersEveryDeviceUntilStopped)
{
    testsupport::TempRoot root;
    std::string error;
    ASSERT_TRUE(board::sim_board_start(&error, false)) << error;
    for (const char* path : kDevices) {
        int fd = board::dev_open(path, O_RDWR);
        EXPECT_GE(fd, 0) << path;
        if (fd >= 0) board::dev_close(fd);
    }
    board::sim_board_stop();
    // Without the stand-ins the paths are plain (here missing) files.
    EXPECT_LT(board::dev_open("/dev/dso-buzzer", O_RDWR), 0);
    EXPECT_LT(board::dev_open("/dev/dso-i2c", O_RDWR), 0);
    EXPECT_FALSE(root.exists("/dev/misc/usb_char")) << "the link's socket file is removed";
}

TEST(SimBoard, EepromFileIsBlankWhenNewAndKeptOtherwise)
{
    testsupport::TempRoot root;
    ASSERT_TRUE(board::sim_board_start(nullptr, false));
    auto blank = file_bytes(board::sim_eeprom_file());
    ASSERT_EQ(blank.size(), board::kSimEepromSize);
    for (std::uint8_t b : blank) ASSERT_EQ(b, 0xFF);
    board::sim_board_stop();

    // A short file keeps its bytes; the rest reads blank.
    root.write_file("/sim/eeprom.bin", std::string("\x01\x02\x03", 3));
    ASSERT_TRUE(board::sim_board_start(nullptr, false));
    auto contents = board::sim_eeprom_contents();
    ASSERT_EQ(contents.size(), board::kSimEepromSize);
    EXPECT_EQ(contents[0], 1);
    EXPECT_EQ(contents[2], 3);
    EXPECT_EQ(contents[3], 0xFF);
    EXPECT_EQ(file_bytes(board::sim_eeprom_file()), contents);
    board::sim_board_stop();
}

TEST(SimBoard, StartsTheControlInterface)
{
    testsupport::TempRoot root;
    std::string error;
    ASSERT_TRUE(board::sim_board_start(&error)) << error;
    board::SimControlClient client;
    ASSERT_EQ(client.connect(board::sim_control_socket_path()), "");
    EXPECT_EQ(client.request("signal 1", 5000).rfind("ok", 0), 0u);
    client.close();
    board::sim_board_stop();
    EXPECT_FALSE(root.exists("/sim/control"));
}

// What holds the name of one of the board's own files before a start: a link
// onto another file of the root or onto the control socket, or a pipe.
struct Planted {
    const char* what;
    void (*plant)(const testsupport::TempRoot& root, const std::string& at);
};
const Planted kStrangers[] = {
    {"a link onto another file",
     [](const testsupport::TempRoot& root, const std::string& at) { fs::create_symlink(root.host("/victim"), at); }},
    {"a link onto the control socket",
     [](const testsupport::TempRoot& root, const std::string& at) {
         fs::create_symlink(root.host("/sim/control"), at);
     }},
    {"a relative link", [](const testsupport::TempRoot&, const std::string& at) { fs::create_symlink("../victim", at); }},
    {"a pipe", [](const testsupport::TempRoot&, const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
};

// The EEPROM and the frame buffer are the board's own files: whatever else
// holds their names is not followed or waited on; the board starts with a
// blank memory and a blank screen and the other files stay as they were.
TEST(SimBoard, OwnFilesAreNeverTakenThroughALinkOrAPipe)
{
    for (const char* name : {"/sim/eeprom.bin", "/dev/dso-lcd"}) {
        for (const Planted& p : kStrangers) {
            SCOPED_TRACE(std::string(name) + ", " + p.what);
            testsupport::TempRoot root;
            root.write_file("/victim", "keep");
            fs::create_directories(fs::path(root.host(name)).parent_path());
            p.plant(root, root.host(name));
            std::string error;
            ASSERT_TRUE(board::sim_board_start(&error)) << error;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root.host(name))));
            EXPECT_TRUE(fs::is_socket(fs::symlink_status(root.host("/sim/control"))));
            if (std::string_view(name) == "/sim/eeprom.bin") {
                EXPECT_EQ(board::sim_eeprom_contents(), std::vector<std::uint8_t>(board::kSimEepromSize, 0xFF));
            }
            board::sim_board_stop();
            EXPECT_EQ(root.read_file("/victim"), "keep");
        }
    }
}

// The state files the board reads take only a regular file of their own
// name: a link reads as missing, whatever it leads to.
TEST(SimBoard, StateFilesAreReadOnlyFromTheirOwnName)
{
    testsupport::TempRoot root;
    root.write_file("/victim", "1000\n/dev/sda1 /mnt/udisk\n");
    root.write_file("/sim/clock_offset", "1000\n");
    root.write_file("/sim/mounts", "/dev/sda1 /mnt/udisk\n");
    EXPECT_EQ(board::clock_offset(), 1000);
    EXPECT_TRUE(board::sim_is_mounted("/mnt/udisk"));
    for (const Planted& p : kStrangers) {
        SCOPED_TRACE(p.what);
        for (const char* name : {"/sim/clock_offset", "/sim/mounts"}) {
            fs::remove(root.host(name));
            p.plant(root, root.host(name));
        }
        EXPECT_EQ(board::clock_offset(), 0);
        EXPECT_FALSE(board::sim_is_mounted("/mnt/udisk"));
    }
    // A reboot is noted in a file of its own, not through a link there.
    fs::remove(root.host("/sim/reboot"));
    fs::create_symlink(root.host("/victim"), root.host("/sim/reboot"));
    const auto reboot = board::find_host_program("reboot");
    ASSERT_NE(reboot, nullptr);
    const std::vector<std::string> argv{"reboot"};
    EXPECT_EQ(reboot(argv, -1), 0);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root.host("/sim/reboot"))));
    EXPECT_EQ(root.read_file("/victim"), "1000\n/dev/sda1 /mnt/udisk\n");
}

TEST(SimBoard, RestartInTheSameRootKeepsTheLink)
{
    testsupport::TempRoot root;
    ASSERT_TRUE(board::sim_board_start(nullptr, false));
    ASSERT_TRUE(board::sim_board_start(nullptr, false));
    EXPECT_TRUE(root.exists("/dev/misc/usb_char"));
    board::sim_board_stop();
}

}  // namespace

TEST(SimControlReply, WordsFollowOnlyAnOk)
{
    using Words = std::vector<std::string>;
    EXPECT_EQ(board::sim_control_reply_words("ok 547 550"), (Words{"547", "550"}));
    EXPECT_EQ(board::sim_control_reply_words("ok"), Words{});
    EXPECT_EQ(board::sim_control_reply_words("error unknown request"), Words{});
    EXPECT_EQ(board::sim_control_reply_words(""), Words{});
}
