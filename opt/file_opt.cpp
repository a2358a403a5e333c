#include "opt/file_opt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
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
    auto bytes = std::span(static_cast<const std::byte*>(data), static_cast<std::size_t>(length));
    while (!bytes.empty()) {
        const std::size_t piece = bytes.size() < FILE_OPT_WRITE_PIECE ? bytes.size() : FILE_OPT_WRITE_PIECE;
        if (!File_WriteAll(fd, bytes.first(piece))) return -1;
        bytes = bytes.subspan(piece);
    }
    return 0;
}

int closeFile(int fd)
{
    if (fd < 0) return -1;
    return ::close(fd) == 0 ? 0 : -1;
}

// A link in the last component is followed (its target under the root
// changes); a target that is not a regular file is refused. The content is
// replaced whole: a failure (a full disk, a power cut) leaves the file as it was.
int changeFileContent(const char* path, const void* data, long length)
{
    if (path == nullptr || data == nullptr || length <= 0) return -1;
    const std::string host = board::path(path);
    struct stat st{};
    if (host.empty() || !board::stat_path(path, st) || !S_ISREG(st.st_mode)) return -1;
    const auto bytes = std::span(static_cast<const std::byte*>(data), static_cast<std::size_t>(length));
    return File_ReplaceWhole(board::firmware_path(host), bytes) ? 0 : -1;
}

// ---------------------------------------------------------------- durable writes

namespace {

// The removable media's mount points, longest first: a path below one of them
// is written on that medium only.
constexpr std::string_view m_mountPoints[] = {"/mnt/udisk", "/mnt/sd", "/mnt"};

// The mount point a firmware path lies below, or "" for the internal memory.
std::string_view medium_of(const std::string& normal)
{
    for (std::string_view m : m_mountPoints)
        if (normal.size() > m.size() && normal.compare(0, m.size(), m) == 0 && normal[m.size()] == '/') return m;
    return {};
}

bool below(const std::string& host, const std::string& top)
{
    return host == top ||
           (host.size() > top.size() && host.compare(0, top.size(), top) == 0 && host[top.size()] == '/');
}

// Where an opened folder really is on the host.
std::string host_of(int dir)
{
    std::array<char, 4096> buf{};
    const std::string link = "/proc/self/fd/" + std::to_string(dir);
    const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size() - 1);
    return n > 0 ? std::string(buf.data(), static_cast<std::size_t>(n)) : std::string();
}

// The folder of path opened under the root and the name in it; invalid
// (errno EXDEV) when links in the folder path lead off the path's medium.
board::Entry medium_entry(std::string_view path)
{
    const std::string normal = board::normal_path(path);
    board::Entry e = board::entry(normal);
    if (!e.valid()) return e;
    const std::string_view medium = medium_of(normal);
    if (!medium.empty() && !below(host_of(e.dir()), board::path(medium))) {
        errno = EXDEV;
        return {};
    }
    return e;
}

}  // namespace

bool File_WriteAll(int fd, std::span<const std::byte> data)
{
    if (fd < 0) {
        errno = EBADF;
        return false;
    }
    return board::write_all(fd, data);
}

bool File_WriteAll(int fd, std::string_view text)
{
    return File_WriteAll(fd, std::as_bytes(std::span(text.data(), text.size())));
}

bool File_SaveTargetUsable(std::string_view path)
{
    struct stat st{};
    return board::replaceable(medium_entry(path), st);
}

bool File_WriteNew(std::string_view path, std::span<const std::byte> data, int mode)
{
    return board::write_fresh(medium_entry(path), data, mode);
}

bool File_ReplaceWhole(std::string_view path, std::span<const std::byte> data, int mode)
{
    return board::replace_whole(medium_entry(path), data, mode);
}

bool File_CopyWhole(std::string_view from, std::string_view to, std::size_t maxBytes)
{
    const std::optional<std::string> data = board::read_file(from, maxBytes);
    if (!data) return false;
    return File_ReplaceWhole(to, std::as_bytes(std::span(data->data(), data->size())));
}

int File_RemoveLeftovers()
{
    int removed = 0;
    const auto remove = [&removed](const std::string& path) {
        struct stat st{};
        if (!board::stat_path(path, st, false)) return;
        if (board::remove_tree(path) == 0) ++removed;
        else std::fprintf(stderr, "start: cannot remove the leftover %s\n", path.c_str());
    };
    for (const char* fixed : {"/tmpp", "/msg"}) remove(fixed);
    for (const std::string folder : {"/", "/param/sav/"}) {
        const auto names = board::folder_names(folder);
        if (!names) continue;
        for (const std::string& name : *names)
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) remove(folder + name);
    }
    return removed;
}
