#include "host/png_writer.h"

#include <algorithm>
#include <cstdio>

#include "opt/utility_opt_palette.h"

namespace host {
namespace {

// Largest image side we accept: keeps every size computation far from overflow.
constexpr std::uint32_t m_maxSide = 1U << 15;
constexpr std::size_t m_storedBlockMax = 65535;

constexpr std::array<std::uint32_t, 256> make_crc_table()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> m_crcTable = make_crc_table();

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> data)
{
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, png_crc32(std::span(out).subspan(type_at)));
}

// Filter byte 0 in front of every row, then a zlib stream of stored blocks.
std::vector<std::uint8_t> zlib_stored(std::span<const std::uint8_t> pixels, std::size_t row_bytes,
                                      std::uint32_t height)
{
    std::vector<std::uint8_t> raw;
    raw.reserve((row_bytes + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        auto row = pixels.subspan(y * row_bytes, row_bytes);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    std::vector<std::uint8_t> z;
    z.reserve(raw.size() + raw.size() / m_storedBlockMax * 5 + 16);
    z.push_back(0x78);  // deflate, 32 KiB window
    z.push_back(0x01);  // no preset dictionary, check bits
    std::size_t at = 0;
    do {
        const std::size_t len = std::min(m_storedBlockMax, raw.size() - at);
        const bool last = at + len == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(len));
        z.push_back(static_cast<std::uint8_t>(len >> 8));
        z.push_back(static_cast<std::uint8_t>(~len));
        z.push_back(static_cast<std::uint8_t>(~len >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + len));
        at += len;
    } while (at < raw.size());
    put_be32(z, png_adler32(raw));
    return z;
}

std::vector<std::uint8_t> encode(std::uint32_t width, std::uint32_t height, std::uint8_t colour_type,
                                 std::size_t bytes_per_pixel, std::span<const std::uint8_t> pixels,
                                 std::span<const PngPaletteEntry> palette)
{
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, colour_type, 0, 0, 0});  // depth, type, deflate, filter, no interlace
    put_chunk(out, "IHDR", ihdr);
    if (!palette.empty()) {
        std::vector<std::uint8_t> plte;
        for (const auto& e : palette) plte.insert(plte.end(), e.begin(), e.end());
        put_chunk(out, "PLTE", plte);
    }
    put_chunk(out, "IDAT", zlib_stored(pixels, width * bytes_per_pixel, height));
    put_chunk(out, "IEND", {});
    return out;
}

bool sizes_fit(std::uint32_t width, std::uint32_t height, std::size_t bytes_per_pixel, std::size_t have)
{
    if (width == 0 || height == 0 || width > m_maxSide || height > m_maxSide) return false;
    return have == std::size_t{width} * height * bytes_per_pixel;
}

}  // namespace

std::uint32_t png_crc32(std::span<const std::uint8_t> data, std::uint32_t crc)
{
    std::uint32_t c = ~crc;
    for (std::uint8_t byte : data) c = m_crcTable[(c ^ byte) & 0xFF] ^ (c >> 8);
    return ~c;
}

std::uint32_t png_adler32(std::span<const std::uint8_t> data, std::uint32_t adler)
{
    constexpr std::uint32_t mod = 65521;
    std::uint32_t a = adler & 0xFFFF;
    std::uint32_t b = adler >> 16;
    for (std::uint8_t byte : data) {
        a = (a + byte) % mod;
        b = (b + a) % mod;
    }
    return b << 16 | a;
}

std::vector<std::uint8_t> png_encode_indexed(std::uint32_t width, std::uint32_t height,
                                             std::span<const std::uint8_t> pixels,
                                             std::span<const PngPaletteEntry> palette)
{
    if (!sizes_fit(width, height, 1, pixels.size())) return {};
    if (palette.empty() || palette.size() > 256) return {};
    for (std::uint8_t p : pixels)
        if (p >= palette.size()) return {};
    return encode(width, height, 3, 1, pixels, palette);
}

std::vector<std::uint8_t> png_encode_rgb(std::uint32_t width, std::uint32_t height,
                                         std::span<const std::uint8_t> rgb)
{
    if (!sizes_fit(width, height, 3, rgb.size())) return {};
    return encode(width, height, 2, 3, rgb, {});
}

std::vector<std::uint8_t> png_encode_frame_buffer(std::span<const std::uint8_t> frame)
{
    constexpr std::size_t screen = std::size_t{PNG_LCD_WIDTH} * PNG_LCD_HEIGHT;
    if (frame.size() < screen) return {};
    std::array<PngPaletteEntry, 256> palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const UtilityRgb c = Utility_GetPaletteRgb(static_cast<std::uint8_t>(i));
        palette[i] = {c.r, c.g, c.b};
    }
    return png_encode_indexed(PNG_LCD_WIDTH, PNG_LCD_HEIGHT, frame.first(screen), palette);
}

std::vector<std::uint8_t> png_encode_frame_buffer16(std::span<const std::uint8_t> frame)
{
    constexpr std::size_t pixels = std::size_t{PNG_LCD_WIDTH} * PNG_LCD_HEIGHT;
    if (frame.size() < pixels * 2) return {};
    std::vector<std::uint8_t> rgb(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) {
        const unsigned v = frame[2 * i] | frame[2 * i + 1] << 8;
        const unsigned r = v >> 11, g = v >> 5 & 0x3F, b = v & 0x1F;
        // Widen each part to 8 bits with its top bits repeated, so full scale stays full.
        rgb[3 * i] = static_cast<std::uint8_t>(r << 3 | r >> 2);
        rgb[3 * i + 1] = static_cast<std::uint8_t>(g << 2 | g >> 4);
        rgb[3 * i + 2] = static_cast<std::uint8_t>(b << 3 | b >> 2);
    }
    return png_encode_rgb(PNG_LCD_WIDTH, PNG_LCD_HEIGHT, rgb);
}

bool png_write_file(const std::string& host_path, std::span<const std::uint8_t> png)
{
    if (png.empty()) return false;
    const std::string tmp = host_path + ".part";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(tmp.c_str(), host_path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace host
