// Readers of the source fonts the font tables are generated from: X11 PCF
// files (plain or gzip-compressed) and GNU Unifont ".hex" files. Used by the
// generator and by the tests that compare drawn text with the source glyphs.
// Header-only so that the generator, which runs before the firmware library
// is built, needs nothing of it.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fontsrc {

// One glyph in its font's cell: `width` is the advance, rows run from the
// font's ascent line down; pixel (x, y) is ink[y * width + x].
struct Glyph {
    int width = 0;
    int height = 0;
    int ascent = 0;  // rows above the baseline
    std::vector<std::uint8_t> ink;

    bool at(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && ink[static_cast<std::size_t>(y * width + x)] != 0;
    }
};

struct Font {
    std::string name;
    int ascent = 0;
    int descent = 0;
    std::map<std::uint32_t, Glyph> glyphs;  // by Unicode code point

    const Glyph* find(std::uint32_t code) const
    {
        auto it = glyphs.find(code);
        return it == glyphs.end() ? nullptr : &it->second;
    }
};

inline std::vector<std::uint8_t> read_file_inflated(const std::string& path)
{
    gzFile file = gzopen(path.c_str(), "rb");  // reads plain files unchanged
    if (file == nullptr) throw std::runtime_error("cannot open " + path);
    std::vector<std::uint8_t> data;
    std::uint8_t chunk[65536];
    for (;;) {
        int n = gzread(file, chunk, sizeof chunk);
        if (n < 0) {
            gzclose(file);
            throw std::runtime_error("cannot read " + path);
        }
        if (n == 0) break;
        data.insert(data.end(), chunk, chunk + n);
    }
    gzclose(file);
    return data;
}

namespace detail {

constexpr std::uint32_t PCF_ACCELERATORS = 1u << 1;
constexpr std::uint32_t PCF_METRICS = 1u << 2;
constexpr std::uint32_t PCF_BITMAPS = 1u << 3;
constexpr std::uint32_t PCF_BDF_ENCODINGS = 1u << 5;
constexpr std::uint32_t PCF_BDF_ACCELERATORS = 1u << 8;
constexpr std::uint32_t PCF_COMPRESSED_METRICS = 0x100;

// Bounds-checked reads in the byte order a table's format names.
class Reader {
public:
    Reader(const std::vector<std::uint8_t>& data, std::size_t pos) : m_data(&data), m_pos(pos) {}
    void big_endian(bool on) { m_big = on; }
    std::size_t pos() const { return m_pos; }
    void seek(std::size_t pos) { m_pos = pos; }
    std::uint8_t u8()
    {
        need(1);
        return (*m_data)[m_pos++];
    }
    std::uint32_t u16()
    {
        need(2);
        std::uint32_t a = (*m_data)[m_pos], b = (*m_data)[m_pos + 1];
        m_pos += 2;
        return m_big ? (a << 8 | b) : (b << 8 | a);
    }
    std::int32_t s16() { return static_cast<std::int16_t>(static_cast<std::uint16_t>(u16())); }
    std::uint32_t u32()
    {
        need(4);
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint32_t byte = (*m_data)[m_pos + static_cast<std::size_t>(i)];
            v |= m_big ? byte << (8 * (3 - i)) : byte << (8 * i);
        }
        m_pos += 4;
        return v;
    }
    std::int32_t s32() { return static_cast<std::int32_t>(u32()); }

private:
    void need(std::size_t n) const
    {
        if (m_pos > m_data->size() || m_data->size() - m_pos < n) throw std::runtime_error("PCF file truncated");
    }
    const std::vector<std::uint8_t>* m_data;
    std::size_t m_pos;
    bool m_big = false;
};

struct Metric {
    int lsb, rsb, width, ascent, descent;
};

}  // namespace detail

// Which code points a reader keeps (empty: all of them).
using CodeFilter = std::function<bool(std::uint32_t)>;

// Reads a PCF font whose encoding is Unicode (ISO10646-1).
inline Font load_pcf(const std::string& path, const CodeFilter& keep = {})
{
    using namespace detail;
    const std::vector<std::uint8_t> data = read_file_inflated(path);
    Reader head(data, 0);
    if (head.u32() != 0x70636601u) throw std::runtime_error(path + ": not a PCF font");
    const std::uint32_t tables = head.u32();
    if (tables > 64) throw std::runtime_error(path + ": bad table count");
    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> toc;  // type -> format, offset
    for (std::uint32_t i = 0; i < tables; ++i) {
        std::uint32_t type = head.u32(), format = head.u32();
        head.u32();  // size
        std::uint32_t offset = head.u32();
        toc[type] = {format, offset};
    }
    auto open_table = [&](std::uint32_t type) -> std::optional<Reader> {
        auto it = toc.find(type);
        if (it == toc.end()) return std::nullopt;
        Reader r(data, it->second.second);
        std::uint32_t format = r.u32();  // always least significant byte first
        r.big_endian((format & 4u) != 0);
        return r;
    };
    auto table_format = [&](std::uint32_t type) { return toc.at(type).first; };

    Font font;
    font.name = path;
    {
        std::optional<Reader> acc = open_table(PCF_BDF_ACCELERATORS);
        if (!acc) acc = open_table(PCF_ACCELERATORS);
        if (!acc) throw std::runtime_error(path + ": no accelerators");
        for (int i = 0; i < 8; ++i) acc->u8();
        font.ascent = acc->s32();
        font.descent = acc->s32();
    }

    std::vector<Metric> metrics;
    {
        std::optional<Reader> r = open_table(PCF_METRICS);
        if (!r) throw std::runtime_error(path + ": no metrics");
        if (table_format(PCF_METRICS) & PCF_COMPRESSED_METRICS) {
            std::uint32_t n = r->u16();
            for (std::uint32_t i = 0; i < n; ++i) {
                Metric m{};
                m.lsb = r->u8() - 0x80;
                m.rsb = r->u8() - 0x80;
                m.width = r->u8() - 0x80;
                m.ascent = r->u8() - 0x80;
                m.descent = r->u8() - 0x80;
                metrics.push_back(m);
            }
        } else {
            std::uint32_t n = r->u32();
            if (n > 1000000) throw std::runtime_error(path + ": bad metric count");
            for (std::uint32_t i = 0; i < n; ++i) {
                Metric m{};
                m.lsb = r->s16();
                m.rsb = r->s16();
                m.width = r->s16();
                m.ascent = r->s16();
                m.descent = r->s16();
                r->u16();  // attributes
                metrics.push_back(m);
            }
        }
    }

    std::optional<Reader> bits = open_table(PCF_BITMAPS);
    if (!bits) throw std::runtime_error(path + ": no bitmaps");
    const std::uint32_t bitmap_format = table_format(PCF_BITMAPS);
    const std::uint32_t glyph_count = bits->u32();
    if (glyph_count != metrics.size()) throw std::runtime_error(path + ": bitmap and metric counts differ");
    std::vector<std::uint32_t> offsets(glyph_count);
    for (auto& o : offsets) o = bits->u32();
    std::uint32_t sizes[4];
    for (auto& s : sizes) s = bits->u32();
    const std::size_t bitmap_base = bits->pos();
    const std::uint32_t pad = 1u << (bitmap_format & 3u);
    const bool msb_byte = (bitmap_format & 4u) != 0;
    const bool msb_bit = (bitmap_format & 8u) != 0;
    const std::uint32_t unit = 1u << ((bitmap_format >> 4) & 3u);
    const std::size_t bitmap_end = bitmap_base + sizes[bitmap_format & 3u];
    if (bitmap_end > data.size()) throw std::runtime_error(path + ": bitmaps truncated");

    auto pixel = [&](std::size_t row_start, int bit) {
        std::size_t byte = static_cast<std::size_t>(bit / 8);
        if (msb_byte != msb_bit && unit > 1) {  // bytes swapped within each scan unit
            std::size_t in_unit = byte % unit;
            byte = byte - in_unit + (unit - 1 - in_unit);
        }
        std::size_t at = row_start + byte;
        if (at >= bitmap_end) throw std::runtime_error(path + ": glyph outside the bitmaps");
        int shift = msb_bit ? 7 - bit % 8 : bit % 8;
        return (data[at] >> shift) & 1;
    };
    auto make_glyph = [&](std::uint32_t index) {
        const Metric& m = metrics[index];
        Glyph g;
        g.width = m.width;
        g.height = font.ascent + font.descent;
        g.ascent = font.ascent;
        if (g.width < 0 || g.width > 256 || g.height <= 0 || g.height > 256)
            throw std::runtime_error(path + ": glyph size out of range");
        g.ink.assign(static_cast<std::size_t>(g.width * g.height), 0);
        const int ink_w = m.rsb - m.lsb;
        const std::size_t stride = ((static_cast<std::size_t>(std::max(ink_w, 0)) + 7) / 8 + pad - 1) / pad * pad;
        for (int row = 0; row < m.ascent + m.descent; ++row) {
            const int y = font.ascent - m.ascent + row;
            const std::size_t row_start = bitmap_base + offsets[index] + static_cast<std::size_t>(row) * stride;
            for (int col = 0; col < ink_w; ++col) {
                const int x = m.lsb + col;
                if (x < 0 || x >= g.width || y < 0 || y >= g.height) continue;
                if (pixel(row_start, col)) g.ink[static_cast<std::size_t>(y * g.width + x)] = 1;
            }
        }
        return g;
    };

    std::optional<Reader> enc = open_table(PCF_BDF_ENCODINGS);
    if (!enc) throw std::runtime_error(path + ": no encodings");
    const std::uint32_t min2 = enc->u16(), max2 = enc->u16(), min1 = enc->u16(), max1 = enc->u16();
    enc->u16();  // default char
    if (max2 < min2 || max1 < min1) throw std::runtime_error(path + ": bad encoding range");
    for (std::uint32_t b1 = min1; b1 <= max1; ++b1) {
        for (std::uint32_t b2 = min2; b2 <= max2; ++b2) {
            const std::uint32_t index = enc->u16();
            if (index == 0xFFFF) continue;
            if (index >= glyph_count) throw std::runtime_error(path + ": glyph index out of range");
            if (keep && !keep(b1 << 8 | b2)) continue;
            font.glyphs.emplace(b1 << 8 | b2, make_glyph(index));
        }
    }
    return font;
}

// Reads a Unifont ".hex" file (code:bitmap, 8x16 or 16x16 glyphs), keeping
// only the Basic Multilingual Plane.
inline Font load_unifont_hex(const std::string& path, const CodeFilter& keep = {})
{
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) throw std::runtime_error("cannot open " + path);
    Font font;
    font.name = path;
    font.ascent = 14;
    font.descent = 2;
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        unsigned long code = 0;
        char hex[200] = {};
        if (std::sscanf(line, "%lx:%199[0-9A-Fa-f]", &code, hex) != 2 || code > 0xFFFF) continue;
        if (keep && !keep(static_cast<std::uint32_t>(code))) continue;
        const std::string digits(hex);
        if (digits.size() != 32 && digits.size() != 64) continue;
        Glyph g;
        g.width = digits.size() == 32 ? 8 : 16;
        g.height = 16;
        g.ascent = 14;
        g.ink.assign(static_cast<std::size_t>(g.width * 16), 0);
        const int digits_per_row = g.width / 4;
        for (int y = 0; y < 16; ++y) {
            for (int d = 0; d < digits_per_row; ++d) {
                const char h = digits[static_cast<std::size_t>(y * digits_per_row + d)];
                const int v = h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10;
                for (int b = 0; b < 4; ++b)
                    if (v & (8 >> b)) g.ink[static_cast<std::size_t>(y * g.width + d * 4 + b)] = 1;
            }
        }
        font.glyphs.emplace(static_cast<std::uint32_t>(code), std::move(g));
    }
    std::fclose(file);
    return font;
}

// A glyph placed into a table cell of `width` x `rows` pixels. The glyph's
// ascent line goes to row `top` (kept inside the cell where the glyph fits);
// a glyph narrower than the cell is centred, a wider one first loses blank
// columns at its sides and is then squeezed by merging columns.
struct Cell {
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> ink;  // rows x width

    bool at(int x, int y) const { return ink[static_cast<std::size_t>(y * width + x)] != 0; }
};

// Row of a glyph's ascent line in a cell of `rows`: the range's first source
// font is centred, glyphs of its fallbacks share its baseline.
inline int cell_top(const Font& primary, const Font& source, int rows)
{
    const int baseline = (rows - (primary.ascent + primary.descent)) / 2 + primary.ascent;
    return baseline - source.ascent;
}

inline Cell fit_glyph(const Glyph& src, int width, int rows, int top)
{
    int first_col = 0, last_col = src.width - 1;  // inclusive
    auto blank_col = [&](int x) {
        for (int y = 0; y < src.height; ++y)
            if (src.at(x, y)) return false;
        return true;
    };
    while (last_col - first_col + 1 > width && last_col >= first_col && blank_col(last_col)) --last_col;
    while (last_col - first_col + 1 > width && last_col >= first_col && blank_col(first_col)) ++first_col;
    const int used = std::max(last_col - first_col + 1, 0);
    top = std::clamp(top, 0, std::max(rows - src.height, 0));

    Cell cell;
    cell.width = width;
    cell.rows = rows;
    cell.ink.assign(static_cast<std::size_t>(width * rows), 0);
    for (int y = 0; y < src.height; ++y) {
        const int row = top + y;
        if (row < 0 || row >= rows) continue;
        for (int c = 0; c < used; ++c) {
            if (!src.at(first_col + c, y)) continue;
            const int x = used > width ? c * width / used : (width - used) / 2 + c;
            cell.ink[static_cast<std::size_t>(row * width + x)] = 1;
        }
    }
    return cell;
}

}  // namespace fontsrc
