// The board's video output: the player's YUV4MPEG2 stream read in any pieces
// (a second file's header between frames, damaged headers and lines
// skipped), the colour conversion, and the picture written into the screen
// only while it is at 16 bits per pixel.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/mman.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "board/board_root.h"
#include "board/devices.h"
#include "board/sim_lcd.h"
#include "board/sim_video.h"
#include "support/test_support.h"

namespace {

std::string frame_bytes(int w, int h, std::uint8_t y, std::uint8_t u, std::uint8_t v)
{
    const std::size_t chroma = static_cast<std::size_t>((w + 1) / 2) * static_cast<std::size_t>((h + 1) / 2);
    return "FRAME\n" + std::string(static_cast<std::size_t>(w * h), static_cast<char>(y)) +
           std::string(chroma, static_cast<char>(u)) + std::string(chroma, static_cast<char>(v));
}

struct Seen {
    int width, height;
    std::uint8_t y;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> read_in_pieces(const std::string& stream, std::size_t piece)
{
    std::vector<Seen> seen;
    board::Y4mReader reader([&](const board::Y4mReader::Frame& f) { seen.push_back({f.width, f.height, f.y[0]}); });
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        const std::string part = stream.substr(at, piece);
        reader.feed(std::span(reinterpret_cast<const std::uint8_t*>(part.data()), part.size()));
    }
    return seen;
}

TEST(Y4mReader, FramesOfEveryHeaderInAnyPiecesAndNothingOfADamagedOne)
{
    const std::string stream = "YUV4MPEG2 W4 H2 F25:1 Ip A1:1\n" + frame_bytes(4, 2, 10, 128, 128) +
                               frame_bytes(4, 2, 11, 128, 128) +
                               // the player's next file: a new header, odd sizes
                               "YUV4MPEG2 W3 H3 F25:1 C420jpeg\n" + frame_bytes(3, 3, 12, 128, 128) +
                               // no 4:2:0 and no size: their frames are not taken
                               "YUV4MPEG2 W4 H2 C444\n" + frame_bytes(4, 2, 13, 128, 128) +
                               "YUV4MPEG2 W0 H2\n" + frame_bytes(4, 2, 14, 128, 128) +
                               std::string(600, 'x') + "\n" + "YUV4MPEG2 W2 H2\n" + frame_bytes(2, 2, 15, 128, 128);
    const std::vector<Seen> expected{{4, 2, 10}, {4, 2, 11}, {3, 3, 12}, {2, 2, 15}};
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}})
        EXPECT_EQ(read_in_pieces(stream, piece), expected) << piece;
}

TEST(Y4mReader, ColoursConvertFromVideoRange)
{
    struct Case {
        std::uint8_t y, u, v;
        std::uint16_t rgb565;
    } cases[] = {
        {16, 128, 128, 0x0000},   // black
        {235, 128, 128, 0xFFFF},  // white
        {81, 90, 240, 0xF800},    // red
        {41, 240, 110, 0x001F},   // blue
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> y(4, c.y), u(1, c.u), v(1, c.v);
        const auto px = board::y4m_to_rgb565({2, 2, y, u, v});
        ASSERT_EQ(px.size(), 4U);
        // Within one step of each primary.
        EXPECT_NEAR(px[0] >> 11, c.rgb565 >> 11, 1) << int(c.y);
        EXPECT_NEAR((px[0] >> 5) & 63, (c.rgb565 >> 5) & 63, 2) << int(c.y);
        EXPECT_NEAR(px[0] & 31, c.rgb565 & 31, 1) << int(c.y);
    }
}

TEST(SimLcd, APictureReachesTheScreenOnlyAtSixteenBits)
{
    testsupport::TempRoot root;
    board::set_root(root.dir());
    ASSERT_TRUE(board::sim_lcd_install());
    const std::vector<std::uint16_t> picture(4, 0xABCD);
    EXPECT_FALSE(board::sim_lcd_put_picture16(10, 10, 2, 2, picture.data()));  // 8 bits

    const int fd = board::dev_open(board::kSimLcdPath, O_RDWR);
    ASSERT_GE(fd, 0);
    fb_var_screeninfo info{};
    ASSERT_EQ(board::dev_ioctl(fd, 0x4600, &info), 0);
    info.bits_per_pixel = 16;
    ASSERT_EQ(board::dev_ioctl(fd, 0x4601, &info), 0);
    EXPECT_FALSE(board::sim_lcd_put_picture16(10, 10, 2, 2, picture.data()));  // not mapped at 16 bits yet
    void* fb = board::dev_mmap(fd, 800 * 480 * 2);
    ASSERT_NE(fb, MAP_FAILED);
    // A picture hanging over the right edge keeps its part on the screen.
    EXPECT_TRUE(board::sim_lcd_put_picture16(799, 479, 2, 2, picture.data()));
    EXPECT_TRUE(board::sim_lcd_put_picture16(-1, 0, 2, 2, picture.data()));
    const auto* px = static_cast<const std::uint16_t*>(fb);
    EXPECT_EQ(px[479 * 800 + 799], 0xABCD);
    EXPECT_EQ(px[0], 0xABCD);
    EXPECT_EQ(px[800], 0xABCD);
    EXPECT_EQ(px[1], 0);
    EXPECT_FALSE(board::sim_lcd_put_picture16(800, 0, 2, 2, picture.data()));
    board::dev_munmap(fb, 800 * 480 * 2);
    board::dev_close(fd);
    board::sim_lcd_uninstall();
}

}  // namespace
