// The device layer on the simulated board, for both kernels: every device is
// opened through the device table and the requests are seen at the stand-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "board/devices.h"
#include "host/pc_usb_peer.h"
#include "board/sim_board.h"
#include "board/sim_fpga.h"
#include "board/sim_i2c.h"
#include "board/sim_lcd.h"
#include "board/sim_log.h"
#include "board/sim_misc.h"
#include "board/sim_usb.h"
#include "disp/color_scheme.h"
#include "opt/device_event.h"
#include "opt/process.h"
#include "support/test_support.h"

namespace {

// Runs the device layer against a simulated board under a chosen kernel release text, then
// compares return codes, mapped memory and the operations logged at the simulated devices. start()
// must run before a test uses e_dev, since it starts the board, links the table and picks the
// kernel variant; tests then call through e_dev or the free functions, which reach the same
// devices. The USB fixtures add a PC peer that exchanges frames with the board. The table, bufpt,
// m_dso_color, the log and the USB write limit are global, so TearDown() closes the devices and
// resets what tests change.
constexpr const char* kOlder = "2.6.13";
constexpr const char* kNewer = "2.6.30.4";

std::vector<std::uint8_t> file_bytes(const std::string& host_path)
{
    // A file that cannot be opened yields an empty vector, not an error, so callers compare the
    // size before they look at the contents.
    std::ifstream in(host_path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every device the layer may hold, closed so the next test starts afresh.
void close_everything()
{
    // The results are dropped because a test may have opened only some of these; closing a device
    // that is not open can report -1, as the second close_gpio_device() in BuzzerAndGpioRequests
    // does.
    close_lcd_device();
    close_fpga_device();
    close_slave_usb_device();
    close_downloadfpga_spi_device();
    close_i2c_device();
    close_buzzer_device();
    close_gpio_device();
    close_teminal_uart_device();
    CloseRtcDevice();
}

class DeviceLayer : public ::testing::Test {
protected:
    // Called by the test body in plain TEST_F cases, because the release differs from test to
    // test. A failed ASSERT here only leaves this helper; when it runs from SetUp(), gtest also
    // skips the body.
    void start(const char* release)
    {
        // The release text has to be in place before init_kernel_release() below, which selects
        // the variant that all later calls follow.
        root.write_file("/sim/kernel_release", std::string(release) + "\n");
        std::string error;
        ASSERT_TRUE(board::sim_board_start(&error)) << error;
        board::sim_fpga_reset();
        link_dev_event(&e_dev);
        init_kernel_release();
        // Cleared last, so the log holds only what the test itself causes; checks such as "exactly
        // one open" depend on that.
        board::sim_log_clear();
    }

    void TearDown() override
    {
        // Devices are closed while the board still runs, and only then is it stopped. The two
        // resets at the end matter because tests leave values behind: AnswersReachThePc leaves a
        // write limit of 10, and ScreenIsClearedWithTheCurrentScheme leaves scheme -1.
        close_everything();
        board::sim_board_stop();
        board::sim_log_clear();
        board::sim_usb_set_write_limit(0);
        m_dso_color = 0;
    }

    // The start-up order of the devices.
    static void open_all_devices(int contrast)
    {
        e_dev.open_lcd_device();
        e_dev.fpga.open_fpga_device();
        e_dev.open_key_device();
        // On the newer kernel the link is not held open: each transfer opens and closes the device
        // itself, which NewerKernelShortFrameGetsOneFurtherRead checks by comparing the open and
        // close counts.
        if (!CheckLinuxKernelIs26304()) e_dev.open_slave_usb_device();
        e_dev.open_undownloadfpga_spi_device();
        e_dev.set_lcd_contrast(contrast);
        e_dev.i2c.open_i2c_device();
        e_dev.open_buzzer_device();
    }

    testsupport::TempRoot root;
};

// Runs each TEST_P once per release. newer() builds a std::string because the parameter is a plain
// char pointer, and comparing two of those would compare addresses, not text.
class DeviceLayerBothKernels : public DeviceLayer, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override { start(GetParam()); }
    bool newer() const { return std::string(GetParam()) == kNewer; }
};

// The name generator is needed because gtest accepts only letters, digits and underscores in a
// parameter name, and the releases contain dots.
INSTANTIATE_TEST_SUITE_P(Kernels, DeviceLayerBothKernels, ::testing::Values(kOlder, kNewer),
                         [](const auto& info) { return std::string(info.param) == kNewer ? "Newer" : "Older"; });

// Starts the board directly instead of through start(), since the release is rewritten for each
// case. The expected results run 1, 0, 1, 0, 0, so a flag set by one case and not reset by the
// next is noticed.
TEST_F(DeviceLayer, KernelReleaseTextSelectsTheVariant)
{
    struct Case {
        const char* text;
        int newer;
    };
    const Case cases[] = {
        {"2.6.30.4\n", 1},
        {"2.6.13\n", 0},
        {"2.6.30.4-dso\n", 1},  // contained, not equal
        {"3.10.0\n", 0},        // neither: the older kernel's behaviour
        {"2.6.30\n", 0},
    };
    std::string error;
    ASSERT_TRUE(board::sim_board_start(&error)) << error;
    for (const auto& c : cases) {
        root.write_file("/sim/kernel_release", c.text);
        init_kernel_release();
        EXPECT_EQ(CheckLinuxKernelIs26304(), c.newer) << c.text;
        EXPECT_FALSE(root.exists("/ker_rel_tmp_file")) << "the temporary file is removed";
    }
    auto history = Process_History();
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.back().argv, (std::vector<std::string>{"uname", "-r"}));
    EXPECT_EQ(history.back().output, "/ker_rel_tmp_file");
}

TEST_P(DeviceLayerBothKernels, StartUpOpensEveryDeviceInOrder)
{
    // Two words are queued before the devices are opened; without them the later check that no key
    // words are waiting would pass even if nothing drained them.
    board::sim_fpga().push_key_word(0x0022);
    board::sim_fpga().push_key_word(0x0023);
    open_all_devices(10);

    // The whole screen is cleared with role 56 of scheme 0, through the shared map.
    auto fb = file_bytes(board::sim_lcd_file());
    // The size comes first and is fatal, because all_of on an empty range is true and would accept
    // a missing file.
    ASSERT_EQ(fb.size(), LCD_FB_SIZE_8BPP);
    EXPECT_TRUE(std::all_of(fb.begin(), fb.end(), [](std::uint8_t b) { return b == 155; }));
    EXPECT_EQ(get_fb_addr(), bufpt);
    EXPECT_EQ(bufpt[LCD_FB_SIZE_8BPP - 1], 155);

    // Older kernel: request 0 before the map, request 1 after the fill.
    std::vector<std::string> lcd_ops;
    // Reduces the log to one ordered list of requests and map lengths, so a single comparison
    // covers both which requests were made and where they fall around the map. Other operations
    // are ignored.
    for (const auto& e : board::sim_log(board::kSimLcdPath)) {
        if (e.op == "ioctl") lcd_ops.push_back("ioctl" + std::to_string(e.request));
        if (e.op == "mmap") lcd_ops.push_back("mmap" + std::to_string(e.value));
    }
    if (newer())
        EXPECT_EQ(lcd_ops, (std::vector<std::string>{"mmap384000"}));
    else
        EXPECT_EQ(lcd_ops, (std::vector<std::string>{"ioctl0", "mmap384000", "ioctl1"}));

    // Contrast 10 is written as the integer 70 on the variant's device.
    auto old_contrast = board::sim_log(board::kSimLcdPath, "contrast");
    auto new_contrast = board::sim_log(board::kSimLcdContrastPath, "contrast");
    // Both contrast logs are fetched, so the test can also require that the other variant's device
    // was left alone.
    auto& written = newer() ? new_contrast : old_contrast;
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].value, 70);
    // The bytes pin the width and order of the write as well: four bytes, lowest first.
    EXPECT_EQ(written[0].bytes, (std::vector<std::uint8_t>{70, 0, 0, 0}));
    EXPECT_TRUE((newer() ? old_contrast : new_contrast).empty());

    // The key drain emptied the FPGA's key words.
    EXPECT_EQ(board::sim_fpga().key_words_waiting(), 0u);

    // The USB link is kept open (and armed) only on the older kernel.
    auto usb = board::sim_log(board::kSimUsbPath);
    if (newer()) {
        EXPECT_TRUE(usb.empty());
    } else {
        ASSERT_EQ(usb.size(), 2u);
        EXPECT_EQ(usb[0].op, "open");
        EXPECT_EQ(usb[1].request, USBD_REQ_ARM);
    }
    EXPECT_EQ(board::sim_log(board::kSimSpiPath, "open").size(), 1u);
    EXPECT_EQ(board::sim_log(board::kSimI2cPath, "open").size(), 1u);
    EXPECT_EQ(board::sim_log(board::kSimBuzzerPath, "open").size(), 1u);

    // A second SPI open keeps the descriptor it has.
    EXPECT_EQ(open_downloadfpga_spi_device(), 0);
    EXPECT_EQ(board::sim_log(board::kSimSpiPath, "open").size(), 1u);
}

TEST_F(DeviceLayer, ScreenIsClearedWithTheCurrentScheme)
{
    start(kNewer);
    struct Case {
        int scheme;
        std::uint8_t colour;
    };
    // Role 56 of each scheme; a scheme number from a bad setup falls back to 0.
    for (const Case c : {Case{0, 155}, Case{1, 125}, Case{2, 12}, Case{3, 136}, Case{4, 113}, Case{5, 155},
                         Case{-1, 155}}) {
        // The scheme must be set before the open, because opening is what clears the screen. Each
        // round closes the device again so that the next open maps and fills afresh.
        m_dso_color = c.scheme;
        ASSERT_EQ(open_lcd_device(), 0);
        EXPECT_EQ(bufpt[0], c.colour) << c.scheme;
        EXPECT_EQ(bufpt[LCD_FB_SIZE_8BPP - 1], c.colour) << c.scheme;
        close_lcd_device();
        EXPECT_EQ(bufpt, nullptr);
    }
}

TEST_F(DeviceLayer, LcdFillAndSnapshot)
{
    start(kNewer);
    ASSERT_EQ(open_lcd_device(), 0);
    // At 8 bits per pixel only the low byte of the colour is used: 0x1234 fills the screen with
    // 0x34.
    EXPECT_EQ(fill_lcd_color(0x1234), 0);
    std::vector<std::uint8_t> shot(LCD_FB_SIZE_8BPP);
    EXPECT_EQ(get_lcd_snaphost(shot.data(), static_cast<int>(shot.size())), 0);
    EXPECT_TRUE(std::all_of(shot.begin(), shot.end(), [](std::uint8_t b) { return b == 0x34; }));
    // More than is mapped is refused rather than read past the map.
    std::vector<std::uint8_t> big(LCD_FB_SIZE_16BPP);
    EXPECT_EQ(get_lcd_snaphost(big.data(), static_cast<int>(big.size())), -1);
}

TEST_F(DeviceLayer, BitDepthSwitch)
{
    start(kNewer);
    ASSERT_EQ(open_lcd_device(), 0);

    ASSERT_EQ(dev_lcd_change_bpp(1), 0);
    EXPECT_EQ(board::sim_lcd_bits_per_pixel(), 16u);
    std::uint8_t* map16 = bufpt;
    ASSERT_NE(map16, nullptr);
    auto fb = file_bytes(board::sim_lcd_file());
    ASSERT_EQ(fb.size(), LCD_FB_SIZE_16BPP);
    EXPECT_TRUE(std::all_of(fb.begin(), fb.end(), [](std::uint8_t b) { return b == 0; }));
    // A marker in the last byte of the 16-bit map, beyond the end of an 8-bit one. If the repeated
    // switch below cleared or replaced the map, the 7 would be lost.
    map16[LCD_FB_SIZE_16BPP - 1] = 7;

    // Already at 16 bits: nothing changes, the 768000-byte map stays.
    board::sim_log_clear();
    EXPECT_EQ(dev_lcd_change_bpp(1), 0);
    EXPECT_EQ(bufpt, map16);
    EXPECT_EQ(bufpt[LCD_FB_SIZE_16BPP - 1], 7);
    EXPECT_TRUE(board::sim_log(board::kSimLcdPath, "mmap").empty());
    EXPECT_TRUE(board::sim_log(board::kSimLcdPath, "munmap").empty());
    // Requests that only read the screen information are allowed here; what must not appear is one
    // that sets it.
    for (const auto& e : board::sim_log(board::kSimLcdPath, "ioctl")) EXPECT_NE(e.request, FB_REQ_PUT_VSCREENINFO);

    ASSERT_EQ(change_bpp_to_eight(), 0);
    EXPECT_EQ(board::sim_lcd_bits_per_pixel(), 8u);
    auto maps = board::sim_log(board::kSimLcdPath, "mmap");
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].value, static_cast<std::int64_t>(LCD_FB_SIZE_8BPP));
    EXPECT_EQ(file_bytes(board::sim_lcd_file()).size(), LCD_FB_SIZE_8BPP);
}

TEST_F(DeviceLayer, BitDepthSwitchWithoutTheDevice)
{
    start(kNewer);
    EXPECT_EQ(dev_lcd_change_bpp(1), -1);  // the screen information cannot be read
}

TEST_P(DeviceLayerBothKernels, FpgaWindowReadsAndWritesSeparateRegisters)
{
    ASSERT_EQ(e_dev.fpga.open_fpga_device(), 0);
    ASSERT_NE(Dev_GetFpgaAddr(), nullptr);
    auto& fpga = board::sim_fpga();
    // A register number has separate read and write sides: after 0x1234 is written to register 30,
    // reading it still gives the planted 0xBEEF. A write therefore cannot be confirmed by reading
    // the register back.
    fpga.set_read_register(30, 0xBEEF);

    EXPECT_EQ(e_dev.fpga.write_fpga_device(30, 0x1234), 0);
    EXPECT_EQ(fpga.written(30), 0x1234);
    std::uint16_t value = 0;
    EXPECT_EQ(e_dev.fpga.read_fpga_device(30, &value), 0);
    EXPECT_EQ(value, 0xBEEF);

    // The Dev_ pair reaches the same registers, but its read takes the pointer first and the
    // register second, the reverse of read_fpga_device().
    EXPECT_EQ(Dev_FpgaWr(31, 0x55AA), 0);
    EXPECT_EQ(fpga.written(31), 0x55AA);
    value = 0;
    EXPECT_EQ(Dev_FpgaRd(&value, 30), 0);
    EXPECT_EQ(value, 0xBEEF);

    // Register numbers outside the mapped window touch nothing.
    fpga.clear_write_log();
    // Valid registers run from 0 to FPGA_WINDOW_REGS - 1, so this is the first one refused. The
    // write log was emptied just before, which lets the check below show that no write got
    // through.
    EXPECT_EQ(write_fpga_device(FPGA_WINDOW_REGS, 1), -1);
    EXPECT_EQ(Dev_FpgaWr(-1, 1), -1);
    EXPECT_EQ(Dev_FpgaRd(&value, FPGA_WINDOW_REGS), -1);
    EXPECT_TRUE(fpga.write_log().empty());

    EXPECT_EQ(ReOpenFpgaDev(), 0);
    EXPECT_EQ(Dev_FpgaWr(32, 9), 0);
    EXPECT_EQ(fpga.written(32), 9);
    EXPECT_EQ(UnMapFpgaDev(), 0);
    // With the window unmapped Dev_FpgaWr() reports -1, whereas write_fpga_device() without a
    // window ends the program, as WriteWithoutWindowStops shows.
    EXPECT_EQ(Dev_FpgaWr(32, 10), -1);
    EXPECT_EQ(ReMapFpgaDev(), 0);
    EXPECT_EQ(Dev_FpgaWr(32, 11), 0);
    EXPECT_EQ(fpga.written(32), 11);
}

TEST_F(DeviceLayer, FpgaOpenFailure)
{
    start(kNewer);
    // Must follow start(), so that the device is removed from a board that is already running.
    board::unregister_device("/dev/dso-fpga");
    EXPECT_EQ(open_fpga_device(), -1);
    EXPECT_EQ(Dev_GetFpgaAddr(), nullptr);
}

using DeviceLayerDeathTest = DeviceLayer;

TEST_F(DeviceLayerDeathTest, WriteWithoutWindowStops)
{
    start(kNewer);
    // EXPECT_EXIT runs the call in a child process, so its exit does not end the test program. The
    // text is a regular expression matched against the child's standard error, hence the escaped
    // parentheses, star and plus.
    EXPECT_EXIT(write_fpga_device(3, 1), ::testing::ExitedWithCode(EXIT_FAILURE),
                "\\(\\(void \\*\\)0\\) != \\(pt_arm_fpga\\+addr\\)");
}

TEST_F(DeviceLayerDeathTest, FrameBufferAddressWithoutMapStops)
{
    start(kNewer);
    // The two accessors differ when nothing is mapped: get_fb_addr() ends the process with status
    // 255, while Dev_GetFBBuff() returns a null pointer that its caller has to check.
    EXPECT_EXIT(get_fb_addr(), ::testing::ExitedWithCode(255), "no frame buffer");
    EXPECT_EQ(Dev_GetFBBuff(), nullptr);
}

TEST_P(DeviceLayerBothKernels, BuzzerOpenFailureStillSucceeds)
{
    // With the device gone, opening still returns 0, so a caller cannot learn of the failure
    // there; it shows only in the negative write result and the -1 from the close.
    board::unregister_device(board::kSimBuzzerPath);
    EXPECT_EQ(e_dev.open_buzzer_device(), 0);
    EXPECT_LT(e_dev.write_buzzer(1), 0);
    EXPECT_EQ(e_dev.close_buzzer_device(), -1);
}

TEST_P(DeviceLayerBothKernels, BuzzerAndGpioRequests)
{
    ASSERT_EQ(open_buzzer_device(), 0);
    EXPECT_EQ(write_buzzer(1), 0);
    auto beeps = board::sim_log(board::kSimBuzzerPath, "ioctl");
    ASSERT_EQ(beeps.size(), 1u);
    EXPECT_EQ(beeps[0].request, BUZZER_REQ);
    EXPECT_EQ(beeps[0].value, 1);

    ASSERT_EQ(open_gpio_device(), 0);
    // The first argument selects the on or off request; the others are packed as bank << 8 | pin.
    // Here 0x12 & 0xF = 2 and 0x25 & 0x1F = 5 give 0x205, and in the next call 3 and 4 give 0x304.
    EXPECT_EQ(write_gpio_device(1, 0x12, 0x25), 0);
    EXPECT_EQ(write_gpio_device(0, 3, 4), 0);
    auto gpio = board::sim_log(board::kSimGpioPath, "ioctl");
    ASSERT_EQ(gpio.size(), 2u);
    EXPECT_EQ(gpio[0].request, GPIO_REQ_ON);
    EXPECT_EQ(gpio[0].value, 0x205);  // bank and pin masked to 4 and 5 bits
    EXPECT_EQ(gpio[1].request, GPIO_REQ_OFF);
    EXPECT_EQ(gpio[1].value, 0x304);
    EXPECT_EQ(close_gpio_device(), 0);
    EXPECT_EQ(close_gpio_device(), -1);
}

TEST_F(DeviceLayer, UartAndSpiRequests)
{
    start(kOlder);
    ASSERT_EQ(open_teminal_uart_device(), 0);
    EXPECT_EQ(close_teminal_uart_device(), 0);
    auto uart = board::sim_log(board::kSimUartPath, "ioctl");
    ASSERT_EQ(uart.size(), 2u);
    EXPECT_EQ(uart[0].request, UART_REQ_OPEN);
    EXPECT_EQ(uart[1].request, UART_REQ_CLOSE);

    // The two SPI name pairs work on one descriptor: opened here under one name, it serves both
    // send functions, and once it is closed under this name the other close finds nothing and
    // returns -1.
    ASSERT_EQ(open_undownloadfpga_spi_device(), 0);
    const std::uint8_t data[] = {1, 2, 3};
    SpiTransferRecord record{data, 3};
    EXPECT_EQ(send_downloadfpga_spi_device(&record), 0);
    EXPECT_EQ(send_undownloadfpga_spi_device(0x5A), 0);
    auto spi = board::sim_log(board::kSimSpiPath);
    // Entry 0 is the open, so the transfers are entries 1 and 2.
    ASSERT_EQ(spi.size(), 3u);
    EXPECT_EQ(spi[1].request, SPI_REQ_TRANSFER);
    EXPECT_EQ(spi[1].bytes, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(spi[2].bytes, (std::vector<std::uint8_t>{0x5A}));
    EXPECT_EQ(close_undownloadfpga_spi_device(), 0);
    EXPECT_EQ(close_downloadfpga_spi_device(), -1);
}

TEST_F(DeviceLayer, EepromByteProtocol)
{
    start(kOlder);
    ASSERT_EQ(e_dev.i2c.open_i2c_device(), 0);
    std::uint8_t byte = 0;
    EXPECT_EQ(e_dev.i2c.read_i2c(&byte, 0x0100), 0);
    EXPECT_EQ(byte, 0xFF);  // a blank EEPROM

    EXPECT_EQ(e_dev.i2c.write_i2c(0xAB, 0x1234), 0);
    auto writes = board::sim_log(board::kSimI2cPath, "write");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].bytes, (std::vector<std::uint8_t>{0x34, 0x12, 0xAB}));  // low byte first
    EXPECT_EQ(e_dev.i2c.read_i2c(&byte, 0x1234), 0);
    EXPECT_EQ(byte, 0xAB);

    auto file = file_bytes(board::sim_eeprom_file());
    ASSERT_EQ(file.size(), board::kSimEepromSize);
    // Looking into the file checks the address independently of read_i2c(): if reading and writing
    // mixed up the address in the same way, reading back alone would still match.
    EXPECT_EQ(file[0x1234], 0xAB);

    EXPECT_EQ(e_dev.i2c.close_i2c_device(), 0);
    EXPECT_EQ(e_dev.i2c.read_i2c(&byte, 0), -1);  // no descriptor: the address cannot be sent
}

TEST_F(DeviceLayer, EepromCombinedTransfers)
{
    start(kNewer);
    ASSERT_EQ(open_i2c_device(), 0);
    // The combined transfer sends the address high byte first, the opposite of write_i2c(), yet
    // both must reach the same cell. Success is any result that is not negative, so this is not
    // compared with 0.
    EXPECT_GE(write_i2c_byte(0x5A, 0x0123), 0);
    auto writes = board::sim_log(board::kSimI2cPath, "i2c-write");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].bytes, (std::vector<std::uint8_t>{0x01, 0x23, 0x5A}));  // high byte first

    // Fills the page at 32 to 63 with non-zero values and puts 0x77 just after it. Clearing the
    // page must then zero exactly these 32 bytes, leaving 31 blank and 64 unchanged.
    for (int a = 32; a < 64; ++a) write_i2c_byte(static_cast<std::uint8_t>(a), a);
    write_i2c_byte(0x77, 64);
    EXPECT_GE(clre2promPage(32), 0);

    std::vector<std::uint8_t> all(board::kSimEepromSize);
    EXPECT_EQ(read_e2_seq(all.data(), 0, 4096), 0);
    EXPECT_EQ(read_e2_seq(all.data() + 4096, 4096, 4096), 0);
    EXPECT_EQ(all, board::sim_eeprom_contents());
    EXPECT_EQ(all[0x0123], 0x5A);
    EXPECT_TRUE(std::all_of(all.begin() + 32, all.begin() + 64, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(all[64], 0x77);  // the next page is left alone
    EXPECT_EQ(all[31], 0xFF);

    std::uint8_t byte = 0;
    EXPECT_EQ(read_i2c_byte(&byte, 0x0123), 0);
    EXPECT_EQ(byte, 0x5A);
    // The byte protocol is served on this kernel too.
    EXPECT_EQ(read_i2c(&byte, 64), 0);
    EXPECT_EQ(byte, 0x77);
}

TEST_F(DeviceLayer, ClockKeepsItsOffsetInTheRoot)
{
    start(kNewer);
    // The fields run from seconds upwards; months count from 0 and years from 1900, so 0 and 130
    // mean January 2030. The seconds are not compared below, so a tick between setting and reading
    // does no harm.
    RtcTime set{5, 4, 3, 2, 0, 130, 0, 0, 0};  // 2030-01-02 03:04:05
    ASSERT_EQ(DeviceRtcSet(&set), 0);
    EXPECT_TRUE(root.exists("/sim/rtc_offset"));
    auto history = Process_History();
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.back().argv, (std::vector<std::string>{"hwclock", "-s"}));

    RtcTime now{};
    ASSERT_EQ(DeviceRtcRead(&now), 0);
    EXPECT_EQ(now.tm_year, 130);
    EXPECT_EQ(now.tm_mon, 0);
    EXPECT_EQ(now.tm_mday, 2);
    EXPECT_EQ(now.tm_hour, 3);
    EXPECT_EQ(now.tm_min, 4);

    RtcTime bad{0, 0, 0, 30, 1, 130, 0, 0, 0};  // 30 February
    EXPECT_LT(DeviceRtcSet(&bad), 0);
}

// ---- USB link ----

// The PC connected to the link of a board running `release`.
class UsbLinkFixture : public DeviceLayer {
protected:
    // The board starts first so that the peer has a link to connect to under the root. Only the
    // older kernel then needs the device opened by hand.
    void begin(const char* release)
    {
        start(release);
        std::string error;
        ASSERT_TRUE(peer.connect(root.dir(), &error)) << error;
        if (!CheckLinuxKernelIs26304()) {
            ASSERT_EQ(open_slave_usb_device(), 0);
        }
    }
    host::PcUsbPeer peer;
    // read_slave_usb_device() is given no length, so the buffer has to hold the largest frame it
    // may deliver, USBD_RECV_BUF_SIZE bytes.
    std::vector<std::uint8_t> buf = std::vector<std::uint8_t>(USBD_RECV_BUF_SIZE);
};

class UsbLinkTest : public UsbLinkFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override { begin(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Kernels, UsbLinkTest, ::testing::Values(kOlder, kNewer),
                         [](const auto& info) { return std::string(info.param) == kNewer ? "Newer" : "Older"; });

TEST_P(UsbLinkTest, RequestsArriveOnePerRead)
{
    // The explicit lengths are needed because the frames contain zero bytes, at which a plain C
    // string would end. A frame is three bytes plus the length in bytes 1 and 2, low byte first: 3
    // + 4 = 7 here, 3 + 2 = 5 next. Both are sent before the first read, to show that reads do not
    // merge them.
    ASSERT_TRUE(peer.send(std::string("S\x04\x00\x10\xAA\xBB\xCC", 7)));
    ASSERT_TRUE(peer.send(std::string("C\x02\x00\x01\x55", 5)));
    EXPECT_EQ(read_slave_usb_device(buf.data()), 7);
    EXPECT_EQ(buf[0], 'S');
    EXPECT_EQ(buf[6], 0xCC);
    EXPECT_EQ(read_slave_usb_device(buf.data()), 5);
    EXPECT_EQ(buf[0], 'C');
    EXPECT_EQ(buf[4], 0x55);
    EXPECT_EQ(read_slave_usb_device(nullptr), -1);
}

TEST_P(UsbLinkTest, AnswersReachThePc)
{
    std::vector<std::uint8_t> answer(300);
    for (std::size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<std::uint8_t>(i * 7);
    EXPECT_EQ(send_slave_usb_device(answer.data(), static_cast<int>(answer.size())), 0);
    EXPECT_EQ(peer.receive_bytes(answer.size(), 2000), answer);

    // A length of zero succeeds and a negative one is refused; the peer must see nothing from
    // either.
    EXPECT_EQ(send_slave_usb_device(answer.data(), 0), 0);
    EXPECT_EQ(send_slave_usb_device(answer.data(), -1), -1);
    EXPECT_FALSE(peer.receive(0).has_value());

    // Three short writes leave bytes unsent.
    board::sim_usb_set_write_limit(10);
    // At 10 bytes a write, three writes carry 30 of the 40 bytes, so the result is -2 although
    // those 30 have already reached the PC. Exactly 30 bytes fit and succeed.
    EXPECT_EQ(send_slave_usb_device(answer.data(), 40), -2);
    EXPECT_EQ(peer.receive_bytes(40, 200).size(), 30u);
    EXPECT_EQ(send_slave_usb_device(answer.data(), 30), 0);
    EXPECT_EQ(peer.receive_bytes(30, 2000).size(), 30u);
}

TEST_P(UsbLinkTest, WriteFailureWithoutThePc)
{
    peer.close();
    const std::uint8_t answer[] = {1, 2, 3};
    EXPECT_EQ(send_slave_usb_device(answer, 3), -3);
}

TEST_F(UsbLinkFixture, OlderKernelFrameLimit)
{
    begin(kOlder);
    std::vector<std::uint8_t> frame(USBD_RECV_BUF_SIZE, 0x42);
    // A different last byte shows that the frame arrived whole to its very end.
    frame.back() = 0x43;
    ASSERT_TRUE(peer.send(frame));
    ASSERT_EQ(read_slave_usb_device(buf.data()), static_cast<int>(USBD_RECV_BUF_SIZE));
    EXPECT_EQ(buf, frame);

    frame.push_back(0x44);
    // Zeroed first, so that the check after the read proves that nothing of a frame one byte over
    // the limit reaches the caller's buffer.
    std::fill(buf.begin(), buf.end(), 0);
    ASSERT_TRUE(peer.send(frame));
    EXPECT_EQ(read_slave_usb_device(buf.data()), -2);
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](std::uint8_t b) { return b == 0; }));

    // Nothing waiting: nothing read, and the link carries on.
    EXPECT_EQ(read_slave_usb_device(buf.data()), 0);
    ASSERT_TRUE(peer.send(std::string("S\x01\x00\x01", 4)));
    EXPECT_EQ(read_slave_usb_device(buf.data()), 4);
    EXPECT_EQ(init_slave_usb_device(), 0);
    EXPECT_EQ(board::sim_log(board::kSimUsbPath, "ioctl").back().request, USBD_REQ_ARM);
}

TEST_F(UsbLinkFixture, NewerKernelShortFrameGetsOneFurtherRead)
{
    begin(kNewer);
    // "S", length 10 (13 bytes expected), 0x11: the header arrives alone.
    ASSERT_TRUE(peer.send(std::string("S\x0A\x00\x11", 4)));
    ASSERT_TRUE(peer.send(std::string("ABCDEFGHI", 9)));
    ASSERT_TRUE(peer.send(std::string("xyz", 3)));
    ASSERT_EQ(read_slave_usb_device(buf.data()), 13);
    // The literal is split after \x11 because the A, B and C that follow are hex digits and would
    // otherwise be taken into the escape.
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + 13), std::string("S\x0A\x00\x11" "ABCDEFGHI", 13));
    // The third part is the next transfer.
    ASSERT_EQ(read_slave_usb_device(buf.data()), 3);
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + 3), "xyz");

    // Any other frame is returned as first read.
    ASSERT_TRUE(peer.send(std::string("S\x0A\x00\x12", 4)));
    ASSERT_TRUE(peer.send(std::string("rest", 4)));
    EXPECT_EQ(read_slave_usb_device(buf.data()), 4);
    EXPECT_EQ(read_slave_usb_device(buf.data()), 4);
    EXPECT_EQ(std::string(buf.begin(), buf.begin() + 4), "rest");

    // Each transfer opened the device as a 0.2 s non-blocking terminal.
    auto log = board::sim_log(board::kSimUsbPath);
    auto set = std::find_if(log.begin(), log.end(), [](const auto& e) { return e.op == "tcsetattr"; });
    // Fatal, because the iterator is dereferenced on the next line.
    ASSERT_NE(set, log.end());
    EXPECT_EQ(set->value, 2);
    EXPECT_EQ(board::sim_log(board::kSimUsbPath, "open").size(), board::sim_log(board::kSimUsbPath, "close").size());
    EXPECT_EQ(board::sim_log(board::kSimUsbPath, "nonblocking").size(),
              board::sim_log(board::kSimUsbPath, "open").size());
}

TEST_F(DeviceLayer, UsbSocketPathTooLong)
{
    // A Unix socket address on Linux has room for 108 bytes of path. The 100-character directory
    // and "/dev/misc" exceed that by themselves; the directories are created so that the length is
    // the only reason to fail.
    testsupport::TempRoot deep;
    std::string dir = deep.dir() + "/" + std::string(100, 'd');
    std::filesystem::create_directories(dir + "/dev/misc");
    board::set_root(dir);
    std::string error;
    EXPECT_FALSE(board::sim_usb_install(&error));
    EXPECT_NE(error.find("too long"), std::string::npos) << error;
    host::PcUsbPeer peer;
    EXPECT_FALSE(peer.connect(dir, &error));
    // The root is a global setting, so it is put back before TearDown() runs and before `deep`
    // goes out of scope.
    board::set_root(root.dir());
}

}  // namespace
