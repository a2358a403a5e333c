// Generates the compiled-in font tables (fonts/gui_font.h) from freely
// licensed bitmap fonts: Terminus for Latin and Cyrillic, WenQuanYi for the
// Chinese, Japanese and Korean ranges, GNU Unifont for whatever those two
// lack. Run by the build; the output depends only on the source fonts.
//
//   mkfonts OUT.cpp TERMINUS_DIR WQY_PCF UNIFONT_HEX
#include "fonts/font_source.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using fontsrc::Font;

constexpr int kCommonSlots = 6;  // GUI_FONT_COMMON_SLOTS
// The common-symbol node's glyphs in symbol-map order; the sixth is drawn for
// a character found nowhere.
constexpr std::array<std::uint32_t, kCommonSlots> kCommonCodes = {0x2299, 0x25CB, 0x221E, 0x25C6, 0x2260, 0xFFFD};

struct Range {
    std::uint16_t first;
    std::uint16_t last;
    int width;
    std::vector<const Font*> chain;  // first source that has the glyph wins
    bool gb2312 = false;             // codes are GB2312 byte pairs
};

struct FontPlan {
    std::string name;
    int ysize;
    int ydist;
    std::vector<Range> ranges;
    int common_count;  // 0: no common-symbol node (GB2312 and ASCII-only fonts)
    int common_width;
    std::vector<const Font*> common_chain;
};

// GB2312 byte pair to Unicode, through the C library's converter.
class Gb2312 {
public:
    Gb2312()
    {
        m_cd = iconv_open("UCS-4LE", "GB2312");
        if (m_cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv has no GB2312");
    }
    ~Gb2312() { iconv_close(m_cd); }
    Gb2312(const Gb2312&) = delete;
    Gb2312& operator=(const Gb2312&) = delete;

    // 0 when the pair is not a GB2312 character.
    std::uint32_t to_unicode(std::uint16_t code)
    {
        char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        unsigned char out[8] = {};
        char* inp = in;
        char* outp = reinterpret_cast<char*>(out);
        std::size_t inleft = 2, outleft = sizeof out;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(m_cd, &inp, &inleft, &outp, &outleft) == static_cast<std::size_t>(-1) || inleft != 0 ||
            outleft != 4)
            return 0;
        return static_cast<std::uint32_t>(out[0]) | static_cast<std::uint32_t>(out[1]) << 8 |
               static_cast<std::uint32_t>(out[2]) << 16 | static_cast<std::uint32_t>(out[3]) << 24;
    }

private:
    iconv_t m_cd;
};

struct Entry {
    int xsize = 0;
    int bytes_per_line = 0;
    long offset = -1;  // into the bitmap blob; -1: no glyph
};

class Emitter {
public:
    // Packs a cell into MSB-first rows and returns its blob offset; equal
    // bitmaps are stored once.
    long add(const fontsrc::Cell& cell)
    {
        const int bpl = (cell.width + 7) / 8;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(bpl * cell.rows), 0);
        for (int y = 0; y < cell.rows; ++y)
            for (int x = 0; x < cell.width; ++x)
                if (cell.at(x, y)) bytes[static_cast<std::size_t>(y * bpl + x / 8)] |= 0x80 >> (x % 8);
        auto [it, fresh] = m_seen.emplace(bytes, static_cast<long>(m_blob.size()));
        if (fresh) m_blob.insert(m_blob.end(), bytes.begin(), bytes.end());
        return it->second;
    }
    const std::vector<std::uint8_t>& blob() const { return m_blob; }

private:
    std::vector<std::uint8_t> m_blob;
    std::map<std::vector<std::uint8_t>, long> m_seen;
};

Entry make_entry(Emitter& emitter, const std::vector<const Font*>& chain, std::uint32_t code, int width, int rows)
{
    if (code == 0) return {};
    for (const Font* source : chain) {
        const fontsrc::Glyph* glyph = source->find(code);
        if (glyph == nullptr) continue;
        const fontsrc::Cell cell = fontsrc::fit_glyph(*glyph, width, rows, fontsrc::cell_top(*chain[0], *source, rows));
        return Entry{width, (width + 7) / 8, emitter.add(cell)};
    }
    return {};
}

void write_entries(std::ostream& out, const std::vector<Entry>& entries)
{
    int column = 0;
    for (const Entry& e : entries) {
        if (e.offset < 0)
            out << "{0,0,0,0,nullptr},";
        else
            out << '{' << e.xsize << ',' << e.xsize << ',' << e.bytes_per_line << ",0,kBits+" << e.offset << "},";
        if (++column == 8) {
            out << '\n';
            column = 0;
        }
    }
    out << '\n';
}

void write_blob(std::ostream& out, const std::vector<std::uint8_t>& blob)
{
    out << "alignas(4) const std::uint8_t kBits[" << blob.size() + 1 << "] =\n\"";
    int column = 0;
    for (std::uint8_t b : blob) {
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\' && b != '?') {
            out << static_cast<char>(b);
            column += 1;
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\%03o", b);
            out << esc;
            column += 4;
        }
        if (column >= 120) {
            out << "\"\n\"";
            column = 0;
        }
    }
    out << "\";\n";
}

void emit_font(std::ostream& out, Emitter& emitter, Gb2312& gb, const FontPlan& plan)
{
    std::vector<Entry> entries;
    std::vector<std::array<long, 3>> nodes;  // first, last, entry offset
    for (const Range& range : plan.ranges) {
        nodes.push_back({range.first, range.last, static_cast<long>(entries.size())});
        for (std::uint32_t code = range.first; code <= range.last; ++code) {
            const std::uint32_t unicode = range.gb2312 ? gb.to_unicode(static_cast<std::uint16_t>(code)) : code;
            Entry e = make_entry(emitter, range.chain, unicode, range.width, plan.ysize);
            if (e.offset < 0 && code < 0x80) {  // every ASCII slot draws, if only as a blank
                fontsrc::Cell blank{range.width, plan.ysize,
                                    std::vector<std::uint8_t>(static_cast<std::size_t>(range.width * plan.ysize), 0)};
                e = Entry{range.width, (range.width + 7) / 8, emitter.add(blank)};
            }
            entries.push_back(e);
        }
    }
    if (plan.common_count > 0) {
        nodes.push_back({0, 0, static_cast<long>(entries.size())});
        for (int i = 0; i < kCommonSlots; ++i) {
            entries.push_back(i < plan.common_count ? make_entry(emitter, plan.common_chain,
                                                                 kCommonCodes[static_cast<std::size_t>(i)],
                                                                 plan.common_width, plan.ysize)
                                                    : Entry{});
        }
    }

    out << "\n// " << plan.name << ": " << nodes.size() << " nodes\n";
    out << "const GuiCharInfo kChars_" << plan.name << "[] = {\n";
    write_entries(out, entries);
    out << "};\n";
    out << "const GuiFontProp kNodes_" << plan.name << "[" << nodes.size() << "] = {\n";
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        char head[64];
        std::snprintf(head, sizeof head, "{0x%04lX,0x%04lX,", nodes[i][0], nodes[i][1]);
        out << head << "kChars_" << plan.name << '+' << nodes[i][2] << ',';
        if (i + 1 < nodes.size())
            out << "&kNodes_" << plan.name << '[' << i + 1 << "]},\n";
        else
            out << "nullptr},\n";
    }
    out << "};\n";
}

// Splits [first, last] into `parts` nodes of nearly equal size.
std::vector<Range> split(std::uint16_t first, std::uint16_t last, int parts, int width,
                         const std::vector<const Font*>& chain)
{
    std::vector<Range> ranges;
    const int total = last - first + 1;
    const int per = (total + parts - 1) / parts;
    for (int start = first; start <= last; start += per)
        ranges.push_back({static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(std::min<int>(start + per - 1, last)),
                          width, chain});
    return ranges;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s OUT.cpp TERMINUS_DIR WQY_PCF UNIFONT_HEX\n", argv[0]);
        return 2;
    }
    try {
        const std::string terminus_dir = argv[2];
        auto terminus = [&](int px) {
            return fontsrc::load_pcf(terminus_dir + "/ter-u" + std::to_string(px) + "n_unicode.pcf.gz");
        };
        const Font ter12 = terminus(12), ter16 = terminus(16), ter18 = terminus(18), ter20 = terminus(20),
                   ter24 = terminus(24), ter28 = terminus(28);
        const Font wqy = fontsrc::load_pcf(argv[3]);
        const Font uni = fontsrc::load_unifont_hex(argv[4]);

        const std::vector<const Font*> cjk = {&wqy, &uni};
        auto latin = [&](const Font& f) { return std::vector<const Font*>{&f, &uni}; };

        std::vector<FontPlan> fonts;
        {
            FontPlan cn{"gui_font_cn_20x20", 21, 21, {{0x20, 0x7F, 10, latin(ter20)}}, 0, 0, {}};
            for (int row = 0xA1; row <= 0xF7; ++row) {
                const auto first = static_cast<std::uint16_t>(row << 8 | 0xA1);
                const auto last = static_cast<std::uint16_t>(row << 8 | 0xFE);
                // Row 0xA8 holds pinyin letters and zhuyin: narrow glyphs.
                cn.ranges.push_back({first, last, row == 0xA8 ? 10 : 18,
                                     row == 0xA8 ? latin(ter20) : cjk, true});
            }
            fonts.push_back(cn);
        }
        fonts.push_back({"gui_font_asc_30x31", 29, 29, {{0x20, 0x7F, 14, latin(ter28)}}, 0, 0, {}});
        fonts.push_back({"gui_font_asc_22x24", 24, 24, {{0x20, 0x7F, 12, latin(ter24)}}, 0, 0, {}});
        fonts.push_back({"gui_font_asc_19x19", 18, 18, {{0x20, 0x7F, 10, latin(ter18)}}, 0, 0, {}});
        fonts.push_back({"gui_font_asc_16x17", 17, 17, {{0x20, 0x7F, 8, latin(ter16)}}, 0, 0, {}});
        {
            FontPlan tr{"gui_font_tridchn_19x21", 21, 21, {{0x20, 0x7F, 5, latin(ter12)}}, 4, 18, cjk};
            for (const Range& r : split(0x4E00, 0x9FA5, 20, 18, cjk)) tr.ranges.push_back(r);
            fonts.push_back(tr);
        }
        {
            FontPlan jp{"gui_font_Jap_19x21", 21, 21, {{0x20, 0x7F, 10, latin(ter20)}, {0x3040, 0x30FF, 18, cjk}}, 4, 18,
                        cjk};
            for (const Range& r : split(0x4E00, 0x9FA5, 20, 18, cjk)) jp.ranges.push_back(r);
            fonts.push_back(jp);
        }
        {
            FontPlan kr{"gui_font_kor_19x19", 19, 19, {{0x2E80, 0x2FDF, 18, cjk}, {0x3400, 0x4DBF, 18, cjk}}, 6, 18, cjk};
            for (const Range& r : split(0xAC00, 0xD7AF, 12, 18, cjk)) kr.ranges.push_back(r);
            fonts.push_back(kr);
        }
        fonts.push_back({"gui_font_ger_20x20", 18, 18, {{0x20, 0x7F, 10, latin(ter18)}, {0xC0, 0xFF, 10, latin(ter18)}},
                         6, 10, latin(ter18)});
        fonts.push_back({"gui_font_ger_22x24", 24, 24, {{0x20, 0x7F, 12, latin(ter24)}, {0xC0, 0xFF, 12, latin(ter24)}},
                         4, 12, latin(ter24)});
        fonts.push_back({"gui_font_rus_19x19", 20, 20,
                         {{0x20, 0x7F, 10, latin(ter20)}, {0x400, 0x50F, 10, latin(ter20)}}, 6, 10, latin(ter20)});
        fonts.push_back({"gui_font_rus_22x24", 24, 22,
                         {{0x20, 0x7F, 12, latin(ter24)}, {0x400, 0x50F, 12, latin(ter24)}}, 4, 12, latin(ter24)});

        Gb2312 gb;
        Emitter emitter;
        std::ostringstream tables;
        for (const FontPlan& plan : fonts) emit_font(tables, emitter, gb, plan);

        std::ostringstream out;
        out << "// Generated by tools/mkfonts.cpp from Terminus, WenQuanYi and GNU Unifont\n"
               "// (see fonts/LICENSES.md). Do not edit.\n"
               "#include \"fonts/gui_font.h\"\n\nnamespace {\n";
        write_blob(out, emitter.blob());
        out << tables.str();
        out << "}  // namespace\n\n";
        for (const FontPlan& plan : fonts)
            out << "const GuiFont " << plan.name << " = {" << plan.ysize << ", " << plan.ydist << ", 1, 1, kNodes_"
                << plan.name << "};\n";

        const std::string tmp = std::string(argv[1]) + ".tmp";
        {
            std::ofstream file(tmp, std::ios::binary);
            file << out.str();
            if (!file) throw std::runtime_error("cannot write " + tmp);
        }
        if (std::rename(tmp.c_str(), argv[1]) != 0) throw std::runtime_error(std::string("cannot write ") + argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkfonts: %s\n", e.what());
        return 1;
    }
    return 0;
}
