// The frame-buffer picture: the capture colour table, the checksums and a PNG
// decoded back with a reader of its own (chunks, CRCs, zlib's inflate).
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "host/png_writer.h"
#include "opt/utility_opt_palette.h"
#include "support/firmware_process.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The length comes from strlen, so the terminator is not part of the checksum input and the text
// cannot contain a zero byte. The span only refers to the text and does not own it.
std::span<const std::uint8_t> bytes_of(const char* text)
{
    return {reinterpret_cast<const std::uint8_t*>(text), std::strlen(text)};
}

// PNG and zlib store these numbers with the high byte first: 00 00 03 20 reads as 800. Access goes
// through at(), so a file cut short throws and fails the test instead of reading past the end.
std::uint32_t be32(const Bytes& b, std::size_t at)
{
    return std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 | std::uint32_t{b.at(at + 2)} << 8 |
           b.at(at + 3);
}

// A decoded PNG: its chunks by type (IDAT joined), each CRC checked on the way.
struct Png {
    std::map<std::string, Bytes> chunk;
    // Chunk types in file order, with neighbours of the same type entered once, so a picture split
    // over several IDAT chunks still compares equal to the plain four-name list.
    std::vector<std::string> order;
    std::uint32_t width = 0, height = 0;
    std::uint8_t depth = 0, colourType = 0;
    Bytes rows;  // inflated scanlines, filter bytes included
};

// Inflates the zlib stream of the joined IDAT chunks; fails the test when it
// is not one whole stream closed by the Adler-32 of what it holds.
Bytes inflate_all(const Bytes& z)
{
    Bytes out;
    EXPECT_GE(z.size(), 6U);
    // Two header bytes and four of Adler-32 are the least a zlib stream has. EXPECT_GE does not
    // stop the function, so this return is what keeps the index z.size() - 4 from wrapping below.
    if (z.size() < 6) return out;
    EXPECT_EQ(z[0] & 0x0F, 8) << "deflate method";
    // The two header bytes, read as one big-endian number, must be a multiple of 31: 0x78 0x01 is
    // 30721, which is 31 * 991.
    EXPECT_EQ((z[0] * 256 + z[1]) % 31, 0) << "header check bits";
    z_stream stream{};
    EXPECT_EQ(inflateInit(&stream), Z_OK);
    // next_in may be declared without const, depending on how zlib is configured; inflate only
    // reads the input, so the cast does not let it change z.
    stream.next_in = const_cast<Bytef*>(z.data());
    stream.avail_in = static_cast<uInt>(z.size());
    std::array<std::uint8_t, 64 * 1024> chunk{};
    int status = Z_OK;
    // Each turn offers an empty 64 KiB buffer, so a whole indexed frame of 384480 bytes takes at
    // least six turns. A stream cut short ends the loop too: with no input left and nothing to
    // write, inflate returns Z_BUF_ERROR instead of Z_OK.
    while (status == Z_OK) {
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - stream.avail_out));
    }
    EXPECT_EQ(status, Z_STREAM_END) << "the stream ends complete";
    EXPECT_EQ(stream.avail_in, 0U) << "nothing follows the stream";
    inflateEnd(&stream);
    EXPECT_EQ(be32(z, z.size() - 4), host::png_adler32(out)) << "Adler-32 closes the stream";
    return out;
}

Png parse(const Bytes& file)
{
    Png png;
    const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(file.size() > 8 && std::equal(signature.begin(), signature.end(), file.begin()));
    std::size_t at = 8;
    // A chunk takes 12 bytes besides its data: length, type and CRC of four bytes each. IHDR with
    // 13 data bytes thus spans 25, and the chunk after it starts at 8 + 25 = 33.
    while (at + 12 <= file.size()) {
        const std::uint32_t len = be32(file, at);
        const std::string type(file.begin() + at + 4, file.begin() + at + 8);
        EXPECT_LE(at + 12 + len, file.size());
        // The CRC covers the type and the data but not the length, so the type is kept in front
        // here and dropped again when the data is stored.
        const Bytes typed(file.begin() + at + 4, file.begin() + at + 8 + len);
        EXPECT_EQ(be32(file, at + 8 + len), host::png_crc32(typed)) << type;
        png.chunk[type].insert(png.chunk[type].end(), typed.begin() + 4, typed.end());
        if (png.order.empty() || png.order.back() != type) png.order.push_back(type);
        at += 12 + len;
    }
    // Equality means that the last chunk ends exactly at the end of the file, with no stray bytes
    // behind it.
    EXPECT_EQ(at, file.size());
    // operator[] creates an empty entry when the chunk is absent, so a missing header shows up as
    // a failed size check and not as an exception.
    const Bytes& ihdr = png.chunk["IHDR"];
    EXPECT_EQ(ihdr.size(), 13U);
    if (ihdr.size() == 13) {
        png.width = be32(ihdr, 0);
        png.height = be32(ihdr, 4);
        png.depth = ihdr[8];
        png.colourType = ihdr[9];
        // Compression, filter method and interlace. Zero for the last means plain rows from top to
        // bottom, which the row arithmetic of the tests relies on.
        EXPECT_EQ(ihdr[10], 0);
        EXPECT_EQ(ihdr[11], 0);
        EXPECT_EQ(ihdr[12], 0);
    }
    png.rows = inflate_all(png.chunk["IDAT"]);
    return png;
}

// The test pattern: a ramp of every index, with a few marked pixels.
Bytes test_frame()
{
    // The cast keeps the sum modulo 256, so x = 100, y = 60 gives 280 - 256 = 24. Each row starts
    // three further along the ramp than the one above, which makes a swapped or shifted row
    // visible. The four corners are then set to values that differ from the ramp's own.
    Bytes fb(800 * 480);
    for (std::size_t y = 0; y < 480; ++y)
        for (std::size_t x = 0; x < 800; ++x) fb[y * 800 + x] = static_cast<std::uint8_t>(x + 3 * y);
    fb[0] = 5;                // top left: red
    fb[799] = 135;            // top right: white
    fb[479 * 800] = 250;      // bottom left
    fb[479 * 800 + 799] = 0;  // bottom right: black
    return fb;
}

}  // namespace

// Table entries hold blue in the high byte and red in the low one, so 0x0000FF at index 5 is red.
// The checks after the loop make sure that Utility_GetPaletteRgb takes the entry apart in that
// same order.
TEST(CapturePalette, EntriesOfTheCubeTheGreysAndTheReplacements)
{
    struct Case {
        int index;
        std::uint32_t bbggrr;
    } cases[] = {
        {0, 0x000000},   {5, 0x0000FF},   {7, 0x003333},   {35, 0x00FFFF},  {21, 0x007777},
        {28, 0x00AAAA},  {84, 0x333300},  {86, 0x444444},  {107, 0x66FFFF}, {108, 0x000000},
        {112, 0x00BBBB}, {117, 0x020202}, {135, 0xFFFFFF}, {140, 0xBB00BB}, {147, 0x555500},
        {148, 0x990000}, {166, 0x777700}, {208, 0xAAAA00}, {250, 0xFFFF00}, {255, 0xFFFFFF},
    };
    for (const Case& c : cases) EXPECT_EQ(colors_plat[c.index], c.bbggrr) << "index " << c.index;
    const UtilityRgb red = Utility_GetPaletteRgb(5);
    EXPECT_EQ(red.r, 0xFF);
    EXPECT_EQ(red.g, 0x00);
    EXPECT_EQ(red.b, 0x00);
    const UtilityRgb teal = Utility_GetPaletteRgb(112);  // 0x00BBBB: red and green set
    EXPECT_EQ(teal.r, 0xBB);
    EXPECT_EQ(teal.g, 0xBB);
    EXPECT_EQ(teal.b, 0x00);
}

TEST(PngChecksums, KnownVectors)
{
    EXPECT_EQ(host::png_crc32(bytes_of("123456789")), 0xCBF43926U);
    // An IEND chunk has no data, so the CRC of its four type letters is the very value that ends
    // every PNG file.
    EXPECT_EQ(host::png_crc32(bytes_of("IEND")), 0xAE426082U);
    EXPECT_EQ(host::png_adler32(bytes_of("Wikipedia")), 0x11E60398U);
    // Continuing a checksum over a split input gives the checksum of the whole.
    const auto whole = bytes_of("123456789");
    // The second argument is the finished checksum of the bytes before, here of "1234", and the
    // call continues it over "56789".
    EXPECT_EQ(host::png_crc32(whole.subspan(4), host::png_crc32(whole.first(4))), 0xCBF43926U);
}

TEST(FrameBufferPng, DecodesBackToTheFrameThroughTheCapturePalette)
{
    const Bytes fb = test_frame();
    const Bytes file = host::png_encode_frame_buffer(fb);
    ASSERT_FALSE(file.empty());
    // The limit is 38400 bytes for a frame of 384000, which stored, uncompressed rows could not
    // meet.
    EXPECT_LT(file.size(), fb.size() / 10) << "the screen is stored compressed";
    const Png png = parse(file);
    EXPECT_EQ((std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}), png.order);
    EXPECT_EQ(png.width, 800U);
    EXPECT_EQ(png.height, 480U);
    EXPECT_EQ(png.depth, 8);
    EXPECT_EQ(png.colourType, 3);
    const Bytes& plte = png.chunk.at("PLTE");
    ASSERT_EQ(plte.size(), 256U * 3);
    // Each row is one filter byte and 800 indices, so 801 bytes. This and the palette size are
    // fatal checks because the code below indexes both arrays without bounds checks.
    ASSERT_EQ(png.rows.size(), 480U * 801);
    for (std::size_t y = 0; y < 480; ++y) {
        // Filter 0 leaves the row bytes as they are, and only then can they be compared directly
        // with the frame buffer.
        ASSERT_EQ(png.rows[y * 801], 0) << "filter of row " << y;
        ASSERT_TRUE(std::equal(fb.begin() + y * 800, fb.begin() + (y + 1) * 800, png.rows.begin() + y * 801 + 1))
            << "row " << y;
    }
    // PLTE stores red first, so the result reads 0xRRGGBB, the reverse of the 0xBBGGRR entries in
    // colors_plat.
    auto rgb_at = [&](std::size_t x, std::size_t y) {
        const std::size_t p = png.rows[y * 801 + 1 + x];
        return std::uint32_t{plte[3 * p]} << 16 | std::uint32_t{plte[3 * p + 1]} << 8 | plte[3 * p + 2];
    };
    EXPECT_EQ(rgb_at(0, 0), 0xFF0000U);      // index 5
    EXPECT_EQ(rgb_at(799, 0), 0xFFFFFFU);    // index 135
    EXPECT_EQ(rgb_at(0, 479), 0x00FFFFU);    // index 250, 0xFFFF00 in the table: blue and green
    EXPECT_EQ(rgb_at(799, 479), 0x000000U);  // index 0
    // An unmarked pixel of the ramp: x = 112 in row 0 holds index 112, whose table entry 0x00BBBB
    // turns round to 0xBBBB00.
    EXPECT_EQ(rgb_at(112, 0), 0xBBBB00U);    // index 112
}

TEST(FrameBufferPng, BytesPastOneScreenAreIgnoredAndAShortBufferIsRefused)
{
    Bytes fb = test_frame();
    const Bytes exact = host::png_encode_frame_buffer(fb);
    // resize keeps the first 384000 bytes and fills only the new ones with 77, so the output can
    // equal the earlier file only if the tail is not read.
    fb.resize(800 * 480 * 2, 77);  // the 16-bit video mode's larger mapping
    EXPECT_EQ(host::png_encode_frame_buffer(fb), exact);
    // One byte less than a screen; the encoder reports the refusal by returning no bytes at all.
    fb.resize(800 * 480 - 1);
    EXPECT_TRUE(host::png_encode_frame_buffer(fb).empty());
}

TEST(PngEncoder, RgbImageRoundTripsAndMismatchedSizesAreRefused)
{
    const Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 2
    const Png png = parse(host::png_encode_rgb(2, 2, rgb));
    EXPECT_EQ(png.colourType, 2);
    // parse never asks for PLTE by name, so the count is 0 unless the file really had such a
    // chunk.
    EXPECT_EQ(png.chunk.count("PLTE"), 0U);
    EXPECT_EQ(png.rows, (Bytes{0, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12}));

    const std::array<host::PngPaletteEntry, 2> two = {{{0, 0, 0}, {255, 255, 255}}};
    // Two by two pixels of three bytes need 12, so 11 is one short. The next line covers a width
    // of zero, where an empty buffer does match the size and the picture is still refused.
    EXPECT_TRUE(host::png_encode_rgb(2, 2, std::span(rgb).first(11)).empty());
    EXPECT_TRUE(host::png_encode_rgb(0, 4, std::span(rgb).first(0)).empty());
    EXPECT_TRUE(host::png_encode_indexed(2, 1, Bytes{0, 2}, two).empty()) << "index past the palette";
    EXPECT_TRUE(host::png_encode_indexed(2, 1, Bytes{0, 1}, {}).empty()) << "no palette";
    // The counterpart to the two refusals above: the same size with indices 0 and 1 and a palette
    // of two entries is accepted, so those failed for the reason each one names.
    EXPECT_FALSE(host::png_encode_indexed(2, 1, Bytes{0, 1}, two).empty());
}

TEST(PngEncoder, WritesTheFileWholeOrNotAtAll)
{
    testsupport::TempRoot root;
    const Bytes png = host::png_encode_rgb(1, 1, Bytes{9, 8, 7});
    const std::string target = root.host("/tmp/shot.png");
    ASSERT_TRUE(host::png_write_file(target, png));
    std::ifstream in(target, std::ios::binary);
    const Bytes back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, png);
    // The bytes go through a neighbouring ".part" file; after a success it must be gone, and after
    // a failure neither it nor the target may be left.
    EXPECT_FALSE(std::filesystem::exists(target + ".part"));

    const std::string nowhere = root.host("/no/such/folder/shot.png");
    EXPECT_FALSE(host::png_write_file(nowhere, png));
    EXPECT_FALSE(std::filesystem::exists(nowhere + ".part"));
    // An empty buffer is what the encoders return when they refuse, so a refused picture handed
    // straight on does not become an empty file.
    EXPECT_FALSE(host::png_write_file(root.host("/tmp/empty.png"), {}));
}

TEST(FrameBufferPng, SixteenBitScreenBecomesFullScaleRgb)
{
    Bytes fb(800 * 480 * 2);
    auto put = [&](std::size_t x, std::size_t y, std::uint16_t v) {
        fb[2 * (y * 800 + x)] = static_cast<std::uint8_t>(v);  // low byte first
        fb[2 * (y * 800 + x) + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    put(0, 0, 0xF800);
    put(1, 0, 0x07E0);
    put(2, 0, 0x001F);
    put(799, 479, 0xFFFF);
    // Splits into red 16 of 31, green 32 of 63 and blue 16 of 31. Spread over 0 to 255 these give
    // 132, 130 and 132, hence 0x848284 below; a bare shift would give 0x80 for all three and would
    // never bring full white up to 0xFF.
    put(3, 0, 0x8410);  // half of each part
    const Png png = parse(host::png_encode_frame_buffer16(fb));
    EXPECT_EQ(png.colourType, 2);
    EXPECT_EQ(png.width, 800U);
    EXPECT_EQ(png.height, 480U);
    ASSERT_EQ(png.rows.size(), 480U * (1 + 2400));
    auto rgb_at = [&](std::size_t x, std::size_t y) {
        const std::size_t at = y * 2401 + 1 + 3 * x;
        return std::uint32_t{png.rows[at]} << 16 | std::uint32_t{png.rows[at + 1]} << 8 | png.rows[at + 2];
    };
    EXPECT_EQ(rgb_at(0, 0), 0xFF0000U);
    EXPECT_EQ(rgb_at(1, 0), 0x00FF00U);
    EXPECT_EQ(rgb_at(2, 0), 0x0000FFU);
    EXPECT_EQ(rgb_at(3, 0), 0x848284U);
    EXPECT_EQ(rgb_at(799, 479), 0xFFFFFFU);
    // This pixel was never put, so it keeps the zeros the vector was created with.
    EXPECT_EQ(rgb_at(4, 0), 0x000000U);
    EXPECT_TRUE(host::png_encode_frame_buffer16(std::span(fb).first(fb.size() - 1)).empty());
}

namespace {

// The tool takes a file of exactly one screen (8 or 16 bits a pixel); any
// other size is an error that says what it holds, and no picture is written.
TEST(Fb2PngTool, OnlyAWholeScreenBecomesAPicture)
{
    testsupport::TempRoot root;
    constexpr std::size_t screen = std::size_t{host::PNG_LCD_WIDTH} * host::PNG_LCD_HEIGHT;
    struct Case {
        std::size_t bytes;
        const char* bpp;
        int status;
    };
    // Without a depth the size decides, one screen for 8 bits and two for 16. With a depth given
    // the size has to match it, so two screens with "8" and one with "16" both end in status 1.
    const Case cases[] = {
        {screen, nullptr, 0}, {2 * screen, nullptr, 0}, {screen, "8", 0},  {0, nullptr, 1},
        {screen + 1, nullptr, 1}, {3 * screen, nullptr, 1}, {2 * screen, "8", 1}, {screen, "16", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes, bpp " << (c.bpp ? c.bpp : "auto"));
        const std::string fb = root.dir() + "/fb.raw";
        const std::string out = root.dir() + "/out.png";
        // Every case writes to the same name, so a picture from an earlier success would otherwise
        // make a refused case look as if it had produced one.
        std::filesystem::remove(out);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before the tool starts.
        std::ofstream(fb, std::ios::binary) << std::string(c.bytes, '\x07');
        std::vector<std::string> args = {"--fb", fb};
        if (c.bpp != nullptr) args.insert(args.end(), {"--bpp", c.bpp});
        args.push_back(out);
        testsupport::FirmwareProcess tool(root.dir(), {}, "fb2png", args);
        ASSERT_TRUE(tool.started());
        EXPECT_EQ(tool.wait_exit(std::chrono::seconds(60)), c.status);
        EXPECT_EQ(std::filesystem::exists(out), c.status == 0);
    }
}

// dsopc checks its arguments before it asks the instrument anything.
TEST(DsopcTool, BadArgumentsAreRefusedWithUsageStatus)
{
    testsupport::TempRoot root;
    // Rows such as "5x" and "2024-01-01x" begin with a valid value, so a parser that stops at the
    // first odd character and accepts the rest would fail here.
    const std::vector<std::vector<std::string>> cases = {
        {"key", "abc"},   {"key", "5x"},         {"key", "300"},      {"lock", "2"},
        {"lock", "yes"},  {"clock", "2024-13-01", "10:00:00"}, {"clock", "2024-01-01x", "10:00:00"},
        {"clock", "2024-01-01", "25:00:00"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        std::vector<std::string> argv = {"--root", root.dir()};
        // The root option comes before the command and its arguments, which are passed on
        // unchanged.
        argv.insert(argv.end(), args.begin(), args.end());
        testsupport::FirmwareProcess tool(root.dir(), {}, "dsopc", argv);
        ASSERT_TRUE(tool.started());
        EXPECT_EQ(tool.wait_exit(std::chrono::seconds(60)), 2);
    }
}

}  // namespace
