// The simulated board as a whole: what it registers, what it keeps in the
// board root, and its control interface.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <fstream>
#include <string>
#include <vector>

#include "board/devices.h"
#include "board/sim_board.h"
#include "board/sim_control.h"
#include "board/sim_i2c.h"
#include "board/sim_usb.h"
#include "support/test_support.h"

namespace {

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
