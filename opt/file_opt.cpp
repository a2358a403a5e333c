#include "opt/file_opt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "board/board_root.h"

namespace {

// Lines are read in chunks of this size, as the tagged-text files expect.
constexpr int m_lineChunk = 1024;

bool usable_path(const char* path)
{
    if (path == nullptr || *path == '\0') return false;
    return std::strlen(path) <= FILE_OPT_PATH_MAX;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

const char* skip_blanks(const char* s)
{
    while (is_blank(*s)) ++s;
    return s;
}

// Appends a chunk to the destination, keeping room for the terminator.
void append_bounded(std::span<char> dst, std::size_t& used, std::string_view chunk)
{
    const std::size_t room = dst.size() - 1 - used;
    const std::size_t n = chunk.size() < room ? chunk.size() : room;
    std::memcpy(dst.data() + used, chunk.data(), n);
    used += n;
    dst[used] = '\0';
}

// The tag matches when the text begins with its first character, holds its
// last character somewhere and begins with the whole tag.
bool line_has_tag(const char* text, const char* tag, std::size_t tagLen)
{
    if (text[0] != tag[0]) return false;
    if (std::strchr(text, tag[tagLen - 1]) == nullptr) return false;
    return std::strncmp(text, tag, tagLen) == 0;
}

}  // namespace

int CheckFileIsExist(const char* path)
{
    if (path == nullptr) return 0;
    std::FILE* fp = board::fopen(path, "r+b");
    if (fp == nullptr) return 0;
    std::fclose(fp);
    return 1;
}

long get_filesize(std::FILE* fp)
{
    if (fp == nullptr) return -1;
    const long here = std::ftell(fp);
    if (here < 0) return -1;
    if (std::fseek(fp, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(fp);
    std::fseek(fp, here, SEEK_SET);
    return size;
}

int AddStrToFile(const char* path, const char* text)
{
    if (path == nullptr || text == nullptr) return 0;
    std::FILE* fp = board::fopen(path, "a+");
    if (fp == nullptr) return 0;
    const std::size_t len = std::strlen(text);
    const bool written = std::fwrite(text, 1, len, fp) == len;
    const bool closed = std::fclose(fp) == 0;
    return written && closed ? 1 : 0;
}

int DeleteFile(const char* path)
{
    if (!usable_path(path)) return -1;
    // The name itself: a link is removed, not what it leads to. Like
    // "rm -rf", never the root itself.
    return board::remove_tree(path) == 0 ? 0 : -1;
}

int CreateFile(const char* path)
{
    if (!usable_path(path)) return -1;
    const int fd = board::open(path, O_WRONLY | O_CREAT | O_NOCTTY, 0644);
    if (fd < 0) return -1;
    const int stamped = ::futimens(fd, nullptr);
    const int closed = ::close(fd);
    return stamped == 0 && closed == 0 ? 0 : -1;
}

int ReadFileTextToBuf(const char* path, std::span<char> buffer)
{
    if (path == nullptr || buffer.empty() || CheckFileIsExist(path) == 0) return 0;
    std::FILE* fp = board::fopen(path, "rb");
    if (fp == nullptr) return 0;
    const long size = get_filesize(fp);
    int result = 0;
    if (size > 0) {
        const std::size_t want = static_cast<std::size_t>(size) < buffer.size()
                                     ? static_cast<std::size_t>(size)
                                     : buffer.size();
        result = std::fread(buffer.data(), 1, want, fp) > 0 ? 1 : 0;
    }
    std::fclose(fp);
    return result;
}

void GetCustomStr(const char* source, char* destination, int count)
{
    if (source == nullptr || destination == nullptr || count <= 0 || count > 255) return;
    std::memcpy(destination, source, static_cast<std::size_t>(count));
}

int GetFileTargetContext(std::FILE* fp, const char* tag, std::span<char> destination)
{
    if (fp == nullptr || tag == nullptr || *tag == '\0' || destination.empty()) return 0;
    const std::size_t tagLen = std::strlen(tag);
    char line[m_lineChunk];
    while (std::fgets(line, sizeof line, fp) != nullptr) {
        const char* text = skip_blanks(line);
        if (!line_has_tag(text, tag, tagLen)) continue;

        const char* value = skip_blanks(std::strchr(text, tag[tagLen - 1]) + 1);
        std::size_t used = 0;
        destination[0] = '\0';
        std::string_view chunk(value);
        // A line longer than the chunk goes on in the next reads up to its end.
        while (true) {
            const std::size_t eol = chunk.find('\n');
            if (eol != std::string_view::npos) {
                append_bounded(destination, used, chunk.substr(0, eol));
                return 1;
            }
            append_bounded(destination, used, chunk);
            if (std::fgets(line, sizeof line, fp) == nullptr) return 1;
            chunk = std::string_view(line);
        }
    }
    return 0;
}

int clearFile(const char* path)
{
    if (path == nullptr) return -1;
    return board::open(path, O_WRONLY | O_TRUNC | O_NOCTTY);
}

int doChangeFileContent(int fd, const void* data, long length)
{
    if (fd < 0 || data == nullptr || length <= 0) return -1;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t left = static_cast<std::size_t>(length);
    while (left > 0) {
        const std::size_t piece = left < FILE_OPT_WRITE_PIECE ? left : FILE_OPT_WRITE_PIECE;
        const ssize_t n = ::write(fd, bytes, piece);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) return -1;
        bytes += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

int closeFile(int fd)
{
    if (fd < 0) return -1;
    return ::close(fd) == 0 ? 0 : -1;
}

// The new content goes to a fresh name beside the file, is flushed and then
// renamed over it: a failure (a full disk, a power cut) leaves the file as it
// was. A link in the last component is followed (its target under the root
// changes); a target that is not a regular file is refused.
int changeFileContent(const char* path, const void* data, long length)
{
    if (path == nullptr || data == nullptr || length <= 0) return -1;
    const std::string host = board::path(path);
    struct stat st{};
    if (host.empty() || !board::stat_path(path, st) || !S_ISREG(st.st_mode)) return -1;
    const std::string target = board::firmware_path(host);
    const std::string temp = target + ".new";
    board::unlink_entry(temp);
    const int fd = board::open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY,
                             static_cast<int>(st.st_mode & 07777));
    if (fd < 0) return -1;
    const bool written = doChangeFileContent(fd, data, length) == 0 && ::fsync(fd) == 0;
    const bool closed = closeFile(fd) == 0;
    if (!written || !closed || board::rename_entry(temp, target) != 0) {
        board::unlink_entry(temp);
        return -1;
    }
    return 0;
}
