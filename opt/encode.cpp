#include "opt/encode.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

std::uint8_t byte_at(const char* p, std::size_t i)
{
    return static_cast<std::uint8_t>(p[i]);
}

std::uint16_t unit_at(const char* p, std::size_t i)
{
    return static_cast<std::uint16_t>(byte_at(p, i) | byte_at(p, i + 1) << 8);
}

void put_unit(char* out, std::size_t at, std::uint16_t unit)
{
    out[at] = static_cast<char>(unit & 0xFF);
    out[at + 1] = static_cast<char>(unit >> 8);
}

// The conversions this thread has opened, kept until it exits: opening one
// allocates tens of kilobytes, and texts are converted on every drawn frame.
// A handle is never shared between threads.
class Converters {
public:
    Converters() = default;
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;
    ~Converters()
    {
        for (const Entry& e : m_open) libiconv_close(e.cd);
    }

    // The open conversion from `from` to `to`, or (iconv_t)-1. A failed open
    // is not kept, so it is tried again next time.
    iconv_t get(const char* to, const char* from)
    {
        for (const Entry& e : m_open)
            if (e.to == to && e.from == from) return e.cd;
        const iconv_t cd = libiconv_open(to, from);
        if (cd != kNone) m_open.push_back({to, from, cd});
        return cd;
    }

    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

private:
    struct Entry {
        std::string to, from;
        iconv_t cd;
    };
    std::vector<Entry> m_open;
};

}  // namespace

int code_convert(const char* to, const char* from, const char* in, std::size_t inlen, char* out,
                 std::size_t outsize)
{
    if (out == nullptr) return -1;
    std::memset(out, 0, outsize);
    if (to == nullptr || from == nullptr || (in == nullptr && inlen > 0)) return -1;
    thread_local Converters converters;
    const iconv_t cd = converters.get(to, from);
    if (cd == Converters::kNone) return -1;
    // Back to the initial state: the last text may have stopped part-way.
    libiconv(cd, nullptr, nullptr, nullptr, nullptr);
    // iconv takes non-const pointers but never writes through the input one.
    char* inp = const_cast<char*>(in);
    char* outp = out;
    std::size_t inleft = inlen, outleft = outsize;
    const std::size_t rc = libiconv(cd, &inp, &inleft, &outp, &outleft);
    return rc == static_cast<std::size_t>(-1) ? -1 : 0;
}

int u82g(const char* in, std::size_t inlen, char* out, std::size_t outsize)
{
    return code_convert("gb2312", "utf-8", in, inlen, out, outsize);
}

int g2u8(const char* in, std::size_t inlen, char* out, std::size_t outsize)
{
    return code_convert("utf-8", "gb2312", in, inlen, out, outsize);
}

int u82u(const char* in, std::size_t inlen, char* out, std::size_t outsize)
{
    if (outsize <= 1 || out == nullptr) return -1;
    if (in == nullptr) return 1;
    std::size_t pos = 0, at = 0;
    while (pos < inlen) {
        const std::uint8_t b0 = byte_at(in, pos);
        std::size_t n = 0;
        std::uint16_t unit = 0;
        if (b0 < 0x80) {
            n = 1;
            unit = b0;
        } else if (b0 >= 0xC0 && b0 <= 0xDF) {
            n = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            n = 3;
        } else if (b0 >= 0xF0 && b0 <= 0xF7) {
            n = 4;
        } else {
            return 1;  // a stray continuation byte or no UTF-8 at all: the text ends
        }
        if (n > inlen - pos) return 1;  // a sequence cut by the input's end
        const auto cont = [&](std::size_t k) { return static_cast<unsigned>(byte_at(in, pos + k) & 0x3F); };
        if (n == 2) unit = static_cast<std::uint16_t>((b0 & 0x1Fu) << 6 | cont(1));
        if (n == 3) unit = static_cast<std::uint16_t>((b0 & 0x0Fu) << 12 | cont(1) << 6 | cont(2));
        if (n == 4)
            unit = static_cast<std::uint16_t>((byte_at(in, pos + 1) & 0x0Fu) << 12 | cont(2) << 6 | cont(3));
        put_unit(out, at, unit);
        at += 2;
        pos += n;
        if (pos >= inlen) return 1;
        if (outsize - at < 2) return 0;
    }
    return 1;
}

int u2u8(const char* in, std::size_t inlen, char* out, std::size_t outsize)
{
    if (outsize <= 1 || out == nullptr) return -1;
    if (in == nullptr) return 1;
    std::size_t at = 0;
    // Whole units only: an odd last byte is no unit.
    for (std::size_t i = 0; i + 1 < inlen; i += 2) {
        const std::uint16_t u = unit_at(in, i);
        std::uint8_t seq[3];
        std::size_t n = 0;
        if (u < 0x80) {
            seq[n++] = static_cast<std::uint8_t>(u);
        } else if (u < 0x800) {
            seq[n++] = static_cast<std::uint8_t>(0xC0 | u >> 6);
            seq[n++] = static_cast<std::uint8_t>(0x80 | (u & 0x3F));
        } else {
            seq[n++] = static_cast<std::uint8_t>(0xE0 | u >> 12);
            seq[n++] = static_cast<std::uint8_t>(0x80 | ((u >> 6) & 0x3F));
            seq[n++] = static_cast<std::uint8_t>(0x80 | (u & 0x3F));
        }
        if (outsize - at < n) return 0;
        for (std::size_t k = 0; k < n; ++k) out[at++] = static_cast<char>(seq[k]);
    }
    return 1;
}

int strlen_u(const char* text)
{
    if (text == nullptr) return -1;
    int len = 0;
    while (unit_at(text, static_cast<std::size_t>(len)) != 0) len += 2;
    return len;
}

const char* strchr_u(const char* text, std::uint16_t ch)
{
    if (text == nullptr) return nullptr;
    for (std::size_t i = 0;; i += 2) {
        const std::uint16_t u = unit_at(text, i);
        if (u == ch) return text + i;
        if (u == 0) return nullptr;
    }
}
