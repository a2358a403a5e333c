/*
 * Finds the model code from a marker file's name, derives the sample-rate and bandwidth classes
 * from it, and writes the code to a logo file. The results stay in file-level variables that the
 * getters and model checks read, so identification has to run before them; until then they give
 * the start values. Brand and designation are separate: they are read from the given path on each
 * call and not kept.
 */
#include "opt/kvx_type.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "board/board_root.h"
#include "opt/file_opt.h"
#include "opt/process.h"

namespace {

constexpr int kStartSps = 1;
constexpr int kStartBandWidth = 2;

std::array<char, KVX_TYPE_TEXT> m_strKvxType{"null"};
int m_maxSpsID = kStartSps;
int m_bandWidthID = kStartBandWidth;
// Shared scratch buffer: it holds the shell command first and then the listing that command
// produced.
std::array<char, 128> s_info{};

struct BandWidthCode {
    std::string_view digits;
    int id;
};
constexpr std::array<BandWidthCode, 7> kBandWidths = {{
    {"02", 0}, {"04", 1}, {"06", 2}, {"08", 3}, {"10", 4}, {"15", 5}, {"20", 6},
}};

void copy_bounded(char* target, std::size_t size, std::string_view text)
{
    // A null or zero-sized target is skipped, which lets callers ask for only one of two texts.
    // Otherwise the result is cut and always terminated: "pelrox" into 5 bytes becomes "pelr".
    if (target == nullptr || size == 0) return;
    const std::size_t n = std::min(text.size(), size - 1);
    if (n > 0) std::memcpy(target, text.data(), n);
    target[n] = '\0';
}

bool equals_code(const char* code)
{
    return std::strcmp(m_strKvxType.data(), code) == 0;
}

}  // namespace

int Init_KVX_Type()
{
    // The result of the identification is not passed on. Without a marker file the code held so
    // far is still published, and the return value tells only whether that worked.
    Init_KVX_TypeFromFile();
    return SyncKvxTypeToLogoFile();
}

int Init_KVX_TypeFromFile()
{
    s_info.fill('\0');
    std::snprintf(s_info.data(), s_info.size(), "ls %s > %s", "/kvx*", KVX_LISTING_FILE);
    Process_RunLine(s_info.data());

    s_info.fill('\0');
    std::size_t n = 0;
    // One byte less than the buffer is read, so the last one stays zero. A listing that cannot be
    // opened counts as empty, and the earlier values are kept.
    if (UniqueFile f{board::fopen(KVX_LISTING_FILE, "rb")})
        n = std::fread(s_info.data(), 1, s_info.size() - 1, f.get());
    if (n == 0) return 0;
    const std::string_view listing(s_info.data(), n);
    // The code ends with its line: a short name does not take in the next one.
    const std::string_view first = listing.substr(0, listing.find('\n'));

    m_strKvxType.fill('\0');
    // Drops the leading slash and keeps at most 8 characters: "/kvx4813r" gives "kvx4813r".
    const std::string_view name = first.empty() ? first : first.substr(1);
    if (!name.empty()) std::memcpy(m_strKvxType.data(), name.data(), std::min(name.size(), KVX_CODE_LEN));

    // Searches the whole listing, not just its first line; kvx4 wins over kvx3, and kvx3 over
    // kvx1. With no match the class is 1.
    if (listing.find("/kvx4") != std::string_view::npos)
        m_maxSpsID = 1;
    else if (listing.find("/kvx3") != std::string_view::npos)
        m_maxSpsID = 0;
    else if (listing.find("/kvx1") != std::string_view::npos)
        m_maxSpsID = 2;
    else
        m_maxSpsID = 1;

    // Characters 5 and 6 follow the slash, "kvx" and one digit: "/kvx4103" gives "10" and so id 4.
    // Digits not in the table, or a shorter name, leave the id unchanged.
    if (first.size() >= 7) {
        const std::string_view digits = first.substr(5, 2);
        for (const auto& bw : kBandWidths)
            if (bw.digits == digits) m_bandWidthID = bw.id;
    }
    return 1;
}

int SyncKvxTypeToLogoFile()
{
    // The file is removed and created anew, so the appended code is its whole content.
    DeleteFile(KVX_LOGO_FILE);
    if (CreateFile(KVX_LOGO_FILE) != 0) return -1;
    return AddStrToFile(KVX_LOGO_FILE, m_strKvxType.data()) == 1 ? 0 : -1;
}

const char* GetKVXTypeStr()
{
    return m_strKvxType.data();
}

int GetKVXSps()
{
    return m_maxSpsID;
}

int GetKVXBandWidth()
{
    return m_bandWidthID;
}

int Kvx_Check4813R()
{
    return equals_code("kvx4813r") ? 1 : 0;
}

int Kvx_Check8256R()
{
    return equals_code("kvx8256r") ? 1 : 0;
}

int Kvx_Check2718R()
{
    return equals_code("kvx2718r") ? 1 : 0;
}

int Kvx_Check5924R()
{
    return equals_code("kvx5924r") ? 1 : 0;
}

int SepBrandAndType(char* brandTarget, std::size_t brandSize, char* typeTarget, std::size_t typeSize,
                    const char* path)
{
    if (path == nullptr) return -1;
    UniqueFile f(board::fopen(path, "rb"));
    if (!f) return -1;
    std::array<char, KVX_BRAND_FILE_MAX + 1> buf{};
    // The buffer holds one byte more than the limit, so a read of 101 bytes reveals a file that is
    // too long, while exactly 100 are accepted.
    const std::size_t n = std::fread(buf.data(), 1, buf.size(), f.get());
    if (n > KVX_BRAND_FILE_MAX) return -1;

    std::string_view line(buf.data(), n);
    // The line ends at a line feed; a carriage return or a zero byte ends the text too.
    line = line.substr(0, std::min(line.find_first_of(std::string_view("\r\n\0", 3)), line.size()));
    // Only the first underscore separates: "a_b_c" gives brand "a" and type "b_c". Without one the
    // whole line is the brand and the type is empty.
    const std::size_t underscore = line.find('_');
    const std::string_view brand = line.substr(0, underscore);
    const std::string_view type =
        underscore == std::string_view::npos ? std::string_view() : line.substr(underscore + 1);
    copy_bounded(brandTarget, brandSize, brand);
    copy_bounded(typeTarget, typeSize, type);
    return 0;
}

void GetBrand(char* target, std::size_t targetSize, const char* path)
{
    if (SepBrandAndType(target, targetSize, nullptr, 0, path) != 0)
        copy_bounded(target, targetSize, KVX_DEFAULT_BRAND);
}

void GetType(char* target, std::size_t targetSize, const char* path)
{
    if (SepBrandAndType(nullptr, 0, target, targetSize, path) != 0)
        copy_bounded(target, targetSize, KVX_DEFAULT_TYPE);
}

void Kvx_ResetType()
{
    m_strKvxType.fill('\0');
    copy_bounded(m_strKvxType.data(), m_strKvxType.size(), "null");
    m_maxSpsID = kStartSps;
    m_bandWidthID = kStartBandWidth;
}

void Kvx_SetTypeStr(const char* code)
{
    // Replaces only the code, cut to 31 characters; the sample-rate and bandwidth classes keep
    // their values.
    m_strKvxType.fill('\0');
    copy_bounded(m_strKvxType.data(), m_strKvxType.size(), code != nullptr ? code : "null");
}
