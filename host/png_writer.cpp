#include "host/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>

#include "opt/utility_opt_palette.h"

namespace host {
namespace {

// Largest image side we accept: keeps every size computation far from overflow.
constexpr std::uint32_t m_maxSide = 1U << 15;

// libpng's output callback: appends to the vector behind the write struct. An
// allocation failure becomes libpng's own error (and so a refused image).
void append_output(png_structp png, png_bytep data, png_size_t len)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bool appended = true;
    try {
        out->insert(out->end(), data, data + len);
    } catch (...) {
        appended = false;
    }
    if (!appended) png_error(png, "out of memory");
}

void flush_output(png_structp) {}

// What one libpng run writes: the image header, palette, row pointers and
// the vector that takes the file.
struct PngJob {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int colour_type = 0;
    std::span<const png_color> palette;
    png_bytepp rows = nullptr;
    std::vector<std::uint8_t>* out = nullptr;
};

// libpng reports a failure by jumping back here, so this frame holds nothing
// that needs destroying. Rows are stored unfiltered: the screen is a palette
// image, for which filtering only costs; compression is libpng's default.
bool write_png(const PngJob& job)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, job.out, append_output, flush_output);
    png_set_IHDR(png, info, job.width, job.height, 8, job.colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!job.palette.empty()) png_set_PLTE(png, info, job.palette.data(), static_cast<int>(job.palette.size()));
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_rows(png, info, job.rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::vector<std::uint8_t> encode(std::uint32_t width, std::uint32_t height, int colour_type,
                                 std::size_t bytes_per_pixel, std::span<const std::uint8_t> pixels,
                                 std::span<const PngPaletteEntry> palette)
{
    std::vector<png_color> plte(palette.size());
    for (std::size_t i = 0; i < palette.size(); ++i) plte[i] = {palette[i][0], palette[i][1], palette[i][2]};
    // libpng reads the rows through non-const pointers but does not write them.
    std::vector<png_bytep> rows(height);
    const std::size_t row_bytes = std::size_t{width} * bytes_per_pixel;
    for (std::uint32_t y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(pixels.data() + y * row_bytes);
    std::vector<std::uint8_t> out;
    const PngJob job{width, height, colour_type, plte, rows.data(), &out};
    if (!write_png(job)) return {};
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
    return static_cast<std::uint32_t>(::crc32_z(crc, data.data(), data.size()));
}

std::uint32_t png_adler32(std::span<const std::uint8_t> data, std::uint32_t adler)
{
    return static_cast<std::uint32_t>(::adler32_z(adler, data.data(), data.size()));
}

std::vector<std::uint8_t> png_encode_indexed(std::uint32_t width, std::uint32_t height,
                                             std::span<const std::uint8_t> pixels,
                                             std::span<const PngPaletteEntry> palette)
{
    if (!sizes_fit(width, height, 1, pixels.size())) return {};
    if (palette.empty() || palette.size() > 256) return {};
    for (std::uint8_t p : pixels)
        if (p >= palette.size()) return {};
    return encode(width, height, PNG_COLOR_TYPE_PALETTE, 1, pixels, palette);
}

std::vector<std::uint8_t> png_encode_rgb(std::uint32_t width, std::uint32_t height,
                                         std::span<const std::uint8_t> rgb)
{
    if (!sizes_fit(width, height, 3, rgb.size())) return {};
    return encode(width, height, PNG_COLOR_TYPE_RGB, 3, rgb, {});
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
