// Text encodings: texts are stored as UTF-8 and drawn as GB2312 (English and
// Chinese) or as 16-bit code units stored low byte first (every other
// language). The converters never write a terminating zero: callers hand in
// a zero-filled buffer larger than the output size they pass.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <cstdint>

// The converter of the platform library under the names this firmware uses.
inline iconv_t libiconv_open(const char* tocode, const char* fromcode)
{
    return iconv_open(tocode, fromcode);
}
inline std::size_t libiconv(iconv_t cd, char** inbuf, std::size_t* inleft, char** outbuf, std::size_t* outleft)
{
    return iconv(cd, inbuf, inleft, outbuf, outleft);
}
inline int libiconv_close(iconv_t cd)
{
    return iconv_close(cd);
}

// Converts `inlen` bytes from encoding `from` to encoding `to` into `out`,
// which is first zero-filled over `outsize` bytes. A character that does not
// fit, or an invalid one, ends the conversion there (the rest is dropped).
// 0 when everything was converted; -1 when the converter can't be opened or
// the conversion stopped early.
int code_convert(const char* to, const char* from, const char* in, std::size_t inlen, char* out,
                 std::size_t outsize);
int u82g(const char* in, std::size_t inlen, char* out, std::size_t outsize);  // UTF-8 to GB2312
int g2u8(const char* in, std::size_t inlen, char* out, std::size_t outsize);  // GB2312 to UTF-8

// UTF-8 to 16-bit units, one per character (beyond U+FFFF: the low 16 bits).
// 1 when all input was taken (or an invalid lead byte ended the text), 0 when
// the output filled up first, -1 when the output size is 1 or less.
int u82u(const char* in, std::size_t inlen, char* out, std::size_t outsize);
// 16-bit units to UTF-8: 1 when all input was converted, 0 when the next
// character did not fit, -1 when the output size is 1 or less.
int u2u8(const char* in, std::size_t inlen, char* out, std::size_t outsize);

// Bytes of a 16-bit text up to its zero unit; -1 for no text.
int strlen_u(const char* text);
// The first unit equal to `ch` before the zero unit, or null.
const char* strchr_u(const char* text, std::uint16_t ch);
