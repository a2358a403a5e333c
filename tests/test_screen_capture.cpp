// The screen capture: the BMP written from the frame buffer through the capture
// palette, and the capture to the USB disk with its GIF made by Debian's
// netpbm converters (read back with netpbm's giftopnm), on a firmware
// started once in this process.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "disp/msg_disp.h"
#include "disp/show_unwavearea_lcd_event.h"
#include "init/dso.h"
#include "opt/device_event.h"
#include "opt/process.h"
#include "opt/utility_opt_capture.h"
#include "opt/utility_opt_palette.h"
#include "opt/wave_area_buf_opt.h"
#include "support/message_capture.h"
#include "support/started_firmware.h"

namespace {

using testsupport::StartedFirmware;
const testsupport::TempRoot* g_root = nullptr;
const auto* const g_env = ::testing::AddGlobalTestEnvironment(
    new StartedFirmware([](const testsupport::TempRoot& root) { g_root = &root; }));

std::uint32_t le32(const std::string& s, std::size_t at)
{
    return static_cast<std::uint8_t>(s[at]) | static_cast<std::uint8_t>(s[at + 1]) << 8 |
           static_cast<std::uint8_t>(s[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 3])) << 24;
}

// The three bytes the capture writes for one palette index.
std::string pixel_bytes(std::uint8_t index)
{
    const std::uint32_t e = colors_plat[index];
    return {static_cast<char>(e >> 16), static_cast<char>(e >> 8), static_cast<char>(e)};
}

class Capture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(StartedFirmware::s_exit, 0);
        ASSERT_NE(Dev_GetFBBuff(), nullptr);
        for (const char* f : {CAPTURE_BMP_FILE, CAPTURE_PNM_FILE, CAPTURE_GIF_FILE, "/proc/partitions"})
            std::filesystem::remove(g_root->host(f));
        // A picture with every palette index, different in every row, drawn
        // as the firmware's own screen writers draw: under the drawing lock,
        // telling the display that the screen over the wave area changed.
        ShowDrawLock drawing;
        std::uint8_t* fb = Dev_GetFBBuff();
        for (std::size_t y = 0; y < LCD_HEIGHT; ++y)
            for (std::size_t x = 0; x < LCD_WIDTH; ++x) fb[y * LCD_WIDTH + x] = static_cast<std::uint8_t>(x * 7 + y * 3);
        fb[0] = 135;                                 // screen row 0, x 0: white
        fb[479 * LCD_WIDTH] = 5;                     // row 479, x 0: the first pixel in the file
        fb[479 * LCD_WIDTH + LCD_WIDTH - 1] = 135;
        WaveArea_NoteScreenWritten();
    }

    static std::string expected_file()
    {
        const auto head = Utility_BmpHeadBytes();
        std::string out(head.begin(), head.end());
        const std::uint8_t* fb = Dev_GetFBBuff();
        for (std::size_t y = LCD_HEIGHT; y-- > 0;)
            for (std::size_t x = 0; x < LCD_WIDTH; ++x) out += pixel_bytes(fb[y * LCD_WIDTH + x]);
        return out;
    }
    static void plug_usb_disk()
    {
        g_root->write_file("/proc/partitions", "major minor  #blocks  name\n\n   8        1    7816704 sda1\n");
    }

    testsupport::MessageCapture m_messages;
};

TEST_F(Capture, BmpHeaderRowsAndPalette)
{
    ASSERT_EQ(prepare_wave_pic(0), 1);
    const std::string file = g_root->read_file(CAPTURE_BMP_FILE);
    ASSERT_EQ(file.size(), 1152054u);
    EXPECT_EQ(file.substr(0, 2), "BM");
    struct Field {
        std::size_t at;
        std::uint32_t value;
    };
    for (Field f : {Field{2, 1152054}, {6, 0}, {10, 54}, {14, 40}, {18, 800}, {22, 480}, {30, 0}, {34, 1152000},
                    {38, 3779}, {42, 3779}, {46, 0}, {50, 0}})
        EXPECT_EQ(le32(file, f.at), f.value) << "offset " << f.at;
    EXPECT_EQ(file[26], 1);
    EXPECT_EQ(file[28], 24);
    // Rows bottom-up: the file starts with screen row 479, x 0 (index 5 gives
    // 00 00 FF) and ends with row 0, x 799; index 135 is white.
    EXPECT_EQ(file.substr(54, 3), std::string("\x00\x00\xFF", 3));
    EXPECT_EQ(file.substr(54 + 799 * 3, 3), "\xFF\xFF\xFF");
    EXPECT_EQ(file.substr(54 + 479 * 2400, 3), "\xFF\xFF\xFF");
    EXPECT_TRUE(file == expected_file()) << "the pixels are not the frame buffer through the capture palette";
}

TEST_F(Capture, AnyOtherFlagCapturesNothing)
{
    EXPECT_EQ(prepare_wave_pic(1), 0);
    EXPECT_FALSE(g_root->exists(CAPTURE_BMP_FILE));
}

TEST_F(Capture, UsbCaptureWritesBmpAndGifOfTheScreen)
{
    plug_usb_disk();
    const std::string expected = expected_file();
    // The save redraws the wave area after its capture: the picture is the screen before.
    const std::vector<std::uint8_t> shown(Dev_GetFBBuff(), Dev_GetFBBuff() + LCD_WIDTH * LCD_HEIGHT);
    ASSERT_EQ(Save_Wave2Usb(), 0);
    EXPECT_EQ(m_messages.ids(), std::vector<int>{MSG_SAVING_SCREEN});
    const std::string folder = "pic_" + std::to_string(Dso_GetDsoStartId()) + "_" + std::to_string(Utility_GetSaveCnt());
    EXPECT_EQ(Utility_GetSaveCnt(), 1);
    const std::string stem = "/mnt/udisk/" + folder + "/" + folder;
    EXPECT_TRUE(g_root->read_file(stem + ".bmp") == expected);

    // Debian's giftopnm reads the GIF back: the same 800 x 480 picture.
    const std::string ppm = g_root->host("/tmp/readback.ppm");
    const std::string cmd = "giftopnm '" + g_root->host(stem + ".gif") + "' > '" + ppm + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string pnm = g_root->read_file("/tmp/readback.ppm");
    const std::string header = "P6\n800 480\n255\n";
    ASSERT_EQ(pnm.substr(0, header.size()), header);
    ASSERT_EQ(pnm.size(), header.size() + 800u * 480u * 3u);
    const std::uint8_t* fb = shown.data();
    int wrong = 0;
    for (std::size_t y = 0; y < LCD_HEIGHT && wrong < 5; ++y)
        for (std::size_t x = 0; x < LCD_WIDTH && wrong < 5; ++x) {
            const std::uint32_t e = colors_plat[fb[y * LCD_WIDTH + x]];
            const std::size_t at = header.size() + (y * LCD_WIDTH + x) * 3;
            const std::uint32_t rgb = static_cast<std::uint8_t>(pnm[at]) |
                                      static_cast<std::uint8_t>(pnm[at + 1]) << 8 |
                                      static_cast<std::uint32_t>(static_cast<std::uint8_t>(pnm[at + 2])) << 16;
            if (rgb != e) {
                ADD_FAILURE() << "GIF pixel (" << x << ", " << y << ") is " << std::hex << rgb << ", screen " << e;
                ++wrong;
            }
        }
}

TEST_F(Capture, MissingConverterIsAFailure)
{
    plug_usb_disk();
    // No netpbm on the program path: the GIF cannot be made.
    const std::string old_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("PATH", g_root->host("/tmp").c_str(), 1);
    const int result = Get_WavePic();
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(result, -1);
    const std::string folder = "pic_" + std::to_string(Dso_GetDsoStartId()) + "_" + std::to_string(Utility_GetSaveCnt());
    EXPECT_FALSE(g_root->exists("/mnt/udisk/" + folder + "/" + folder + ".gif"));
}

TEST_F(Capture, UnwritableCaptureFileFails)
{
    std::filesystem::remove_all(g_root->host("/tmp"));
    g_root->write_file("/tmp", "not a folder");
    EXPECT_EQ(pixel_to_bmp(), 0);
    EXPECT_EQ(Get_WavePic(), -1);
    EXPECT_TRUE(m_messages.ids().empty());
    std::filesystem::remove(g_root->host("/tmp"));
    std::filesystem::create_directories(g_root->host("/tmp"));  // for the tests after it in this process
}

// Links planted on the disk under the names of the next capture lead onto
// the instrument's own files: the pictures replace a link of their name and
// never write through it, and a folder link leading off the disk is refused.
TEST_F(Capture, PlantedLinksOnTheDiskAreNeverWrittenThrough)
{
    plug_usb_disk();
    namespace fs = std::filesystem;
    const std::string cal = g_root->read_file("/param/sav/chk7qm_091023");
    g_root->write_file("/i2c.log", std::string(256, 'E'));
    auto folder_of = [](int n) { return "pic_" + std::to_string(Dso_GetDsoStartId()) + "_" + std::to_string(n); };

    // The picture names of the next capture are links onto the EEPROM backup and the calibration record.
    const std::string next = folder_of(Utility_GetSaveCnt() + 1);
    fs::create_directories(g_root->host("/mnt/udisk/" + next));
    const std::string stem = "/mnt/udisk/" + next + "/" + next;
    fs::create_symlink("/i2c.log", g_root->host(stem + ".bmp"));
    fs::create_symlink("/param/sav/chk7qm_091023", g_root->host(stem + ".gif"));
    EXPECT_EQ(Save_Wave2Usb(), 0);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(g_root->host(stem + ".bmp"))));
    EXPECT_EQ(g_root->read_file(stem + ".bmp").size(), 1152054u);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(g_root->host(stem + ".gif"))));
    EXPECT_EQ(g_root->read_file("/i2c.log"), std::string(256, 'E'));
    EXPECT_EQ(g_root->read_file("/param/sav/chk7qm_091023"), cal);

    // The next capture's folder is a link onto the instrument's own folder.
    const std::string after = folder_of(Utility_GetSaveCnt() + 1);
    fs::create_symlink("/param/sav", g_root->host("/mnt/udisk/" + after));
    EXPECT_EQ(Save_Wave2Usb(), -1);
    EXPECT_FALSE(g_root->exists("/param/sav/" + after + ".bmp"));
    EXPECT_FALSE(g_root->exists("/param/sav/" + after + ".gif"));
    EXPECT_EQ(g_root->read_file("/param/sav/chk7qm_091023"), cal);
}

}  // namespace
