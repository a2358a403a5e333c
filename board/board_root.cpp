#include "board/board_root.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

namespace board {
namespace {

std::string m_root;
std::mutex m_root_lock;

// Lexically normalise a firmware path to "a/b/c" with no "." or ".." left;
// ".." at the top stays at the top, so nothing resolves outside the root.
std::string normalise(std::string_view p)
{
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < p.size()) {
        std::size_t j = p.find('/', i);
        if (j == std::string_view::npos) j = p.size();
        std::string_view part = p.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (auto part : parts) {
        out += '/';
        out += part;
    }
    return out;
}

// The components of a path, last first (the walk pops them from the back).
void push_components(std::string_view p, std::vector<std::string>& todo)
{
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= p.size()) {
        std::size_t j = p.find('/', i);
        if (j == std::string_view::npos) j = p.size();
        if (j > i) parts.emplace_back(p.substr(i, j - i));
        i = j + 1;
    }
    todo.insert(todo.end(), parts.rbegin(), parts.rend());
}

std::string joined(const std::vector<std::string>& parts)
{
    std::string out;
    for (const auto& part : parts) {
        out += '/';
        out += part;
    }
    return out;
}

// Walks the path one component at a time as the kernel's in-root resolution
// does: a link is read and its target walked in its place, an absolute target
// from the root again; ".." stops at the root. The result has no link in any
// component (but the last, when follow_last is false).
std::string resolve(std::string_view fw, bool follow_last)
{
    constexpr int kMaxLinks = 40;
    const std::string& top = m_root;
    std::vector<std::string> todo;
    push_components(fw, todo);
    std::vector<std::string> done;
    int links = 0;
    while (!todo.empty()) {
        std::string part = std::move(todo.back());
        todo.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            if (!done.empty()) done.pop_back();
            continue;
        }
        if (todo.empty() && !follow_last) {
            done.push_back(std::move(part));
            break;
        }
        const std::string host = top + joined(done) + "/" + part;
        struct stat st{};
        if (::lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            done.push_back(std::move(part));
            continue;
        }
        if (++links > kMaxLinks) return {};
        std::array<char, 4096> target{};
        const ssize_t n = ::readlink(host.c_str(), target.data(), target.size() - 1);
        if (n <= 0) return {};
        const std::string_view text(target.data(), static_cast<std::size_t>(n));
        if (text.front() == '/') done.clear();
        push_components(text, todo);
    }
    return top + joined(done);
}

// openat2 under the root: the kernel keeps every component (links and ".."
// included) inside it. Falls back to the walk when the kernel lacks the call.
int open_in_root(std::string_view fw, int flags, int mode)
{
    flags |= O_CLOEXEC;
    const std::string rel = "." + normalise(fw);
    const int dir = ::open(m_root.empty() ? "/" : m_root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    // O_TMPFILE holds the O_DIRECTORY bit: only the whole of it asks for a mode.
    const bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    how.mode = creates ? static_cast<std::uint64_t>(mode) : 0;
    how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
    long fd = -1;
    for (int attempt = 0; attempt < 8; ++attempt) {
        fd = ::syscall(SYS_openat2, dir, rel.c_str(), &how, sizeof how);
        if (fd >= 0 || (errno != EAGAIN && errno != EINTR)) break;
    }
    const int saved = errno;
    ::close(dir);
    if (fd < 0 && saved == ENOSYS) {
        const std::string host = resolve(fw, (flags & O_NOFOLLOW) == 0);
        if (host.empty()) {
            errno = ELOOP;
            return -1;
        }
        return ::open(host.c_str(), flags, mode);
    }
    errno = saved;
    return static_cast<int>(fd);
}

// Removes what has the entry's name unless it is a folder: a file, link,
// pipe, device or socket.
void remove_non_folder(const Entry& at)
{
    struct ::stat st{};
    if (at.valid() && !at.is_root() && ::fstatat(at.dir(), at.name(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(st.st_mode))
        ::unlinkat(at.dir(), at.name(), 0);
}

// Makes an open read descriptor a regular file's, or closes it.
int only_regular(int fd)
{
    if (fd < 0) return -1;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

}  // namespace

void set_root(std::string_view host_dir)
{
    std::error_code ec;
    auto abs = std::filesystem::absolute(std::filesystem::path(host_dir), ec).lexically_normal().string();
    while (abs.size() > 1 && abs.back() == '/') abs.pop_back();
    if (abs == "/") abs.clear();
    std::lock_guard lock(m_root_lock);
    m_root = abs;
}

bool set_root_from_env()
{
    const char* env = std::getenv("DSO_ROOT");
    if (env == nullptr || *env == '\0') return false;
    set_root(env);
    return true;
}

const std::string& root()
{
    return m_root;
}

std::string path(std::string_view firmware_path)
{
    return resolve(firmware_path, true);
}

std::string lexical_path(std::string_view firmware_path)
{
    return m_root + normalise(firmware_path);
}

std::string entry_path(std::string_view firmware_path)
{
    return resolve(firmware_path, false);
}

std::string firmware_path(std::string_view host_path)
{
    if (m_root.empty()) return std::string(host_path);
    if (host_path.size() >= m_root.size() && host_path.substr(0, m_root.size()) == m_root &&
        (host_path.size() == m_root.size() || host_path[m_root.size()] == '/')) {
        std::string rest(host_path.substr(m_root.size()));
        return rest.empty() ? std::string("/") : rest;
    }
    return std::string(host_path);
}

std::FILE* fopen(std::string_view fw, const char* mode)
{
    const std::string_view m(mode);
    const bool plus = m.find('+') != std::string_view::npos;
    int fd = -1;
    switch (m.empty() ? 'r' : m.front()) {
    case 'r': fd = plus ? open_in_root(fw, O_RDWR | O_NOCTTY, 0) : open_file(fw); break;
    case 'w': {
        // A fresh file: whatever has the name but a folder goes first, so
        // nothing is written through a link and no pipe is waited on.
        if (plus) {
            errno = EINVAL;
            return nullptr;
        }
        const Entry at = entry(fw);
        remove_non_folder(at);
        fd = create_fresh(at, 0666);
        break;
    }
    case 'a':
        // Appended to only as a regular file of that very name: a link there
        // is not followed and a pipe is not waited on.
        fd = only_regular(
            open_in_root(fw, (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666));
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        break;
    default: errno = EINVAL; return nullptr;
    }
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, mode);
    if (f == nullptr) ::close(fd);
    return f;
}

int open(std::string_view fw, int flags, int mode)
{
    return open_in_root(fw, flags, mode);
}

bool exists(std::string_view fw)
{
    const int fd = open_in_root(fw, O_PATH, 0);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

int open_file(std::string_view fw)
{
    return only_regular(open_in_root(fw, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0));
}

int open_host_file(const std::string& host_path)
{
    return only_regular(::open(host_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

int open_state(std::string_view fw, int flags, int mode)
{
    const int fd = open_in_root(fw, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, mode);
    if (fd < 0) {
        // A socket cannot be opened at all; a folder not for writing.
        if (errno == ENXIO || errno == EISDIR) errno = EINVAL;
        return -1;
    }
    return only_regular(fd);
}

int open_own_state(std::string_view fw, int flags, int mode)
{
    const int fd = open_state(fw, flags | O_CREAT, mode);
    if (fd >= 0 || (errno != ELOOP && errno != EINVAL)) return fd;
    struct ::stat st{};
    if (!stat_path(fw, st, false)) return -1;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    if (const int err = unlink_entry(fw); err != 0 && err != ENOENT) {
        errno = err;
        return -1;
    }
    std::fprintf(stderr, "board: %.*s was no file of its own (a link, pipe, device or socket): made anew\n",
                 static_cast<int>(fw.size()), fw.data());
    return open_state(fw, flags | O_CREAT | O_EXCL, mode);
}

Entry::~Entry()
{
    if (m_dir >= 0) ::close(m_dir);
}

Entry::Entry(Entry&& other) noexcept : m_dir(std::exchange(other.m_dir, -1)), m_name(std::move(other.m_name)) {}

Entry& Entry::operator=(Entry&& other) noexcept
{
    if (this != &other) {
        if (m_dir >= 0) ::close(m_dir);
        m_dir = std::exchange(other.m_dir, -1);
        m_name = std::move(other.m_name);
    }
    return *this;
}

Entry entry(std::string_view fw)
{
    const std::string normal = normalise(fw);
    if (normal.empty()) return Entry(open_in_root("/", O_PATH | O_DIRECTORY, 0), ".");
    const auto slash = normal.rfind('/');
    return Entry(open_in_root(std::string_view(normal).substr(0, slash), O_PATH | O_DIRECTORY, 0),
                 normal.substr(slash + 1));
}

bool stat_path(std::string_view fw, struct ::stat& st, bool follow)
{
    const int fd = open_in_root(fw, O_PATH | (follow ? 0 : O_NOFOLLOW), 0);
    if (fd < 0) return false;
    const bool ok = ::fstat(fd, &st) == 0;
    ::close(fd);
    return ok;
}

std::string normal_path(std::string_view fw)
{
    std::string normal = normalise(fw);
    return normal.empty() ? std::string("/") : normal;
}

int unlink_entry(std::string_view fw)
{
    const Entry e = entry(fw);
    if (!e.valid()) return errno;
    if (e.is_root()) return EBUSY;
    return ::unlinkat(e.dir(), e.name(), 0) == 0 ? 0 : errno;
}

int rename_entry(std::string_view from, std::string_view to)
{
    const Entry a = entry(from);
    if (!a.valid()) return errno;
    const Entry b = entry(to);
    if (!b.valid()) return errno;
    if (a.is_root() || b.is_root()) return EBUSY;
    return ::renameat(a.dir(), a.name(), b.dir(), b.name()) == 0 ? 0 : errno;
}

int remove_tree(std::string_view fw)
{
    const Entry e = entry(fw);
    if (!e.valid()) return errno == ENOENT ? 0 : errno;
    if (e.is_root()) return EBUSY;
    struct ::stat st{};
    if (::fstatat(e.dir(), e.name(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(e.dir(), e.name(), 0) == 0 || errno == ENOENT ? 0 : errno;
    std::vector<std::string> names;
    {
        const int fd = ::openat(e.dir(), e.name(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
        if (dir == nullptr) {
            const int err = errno;
            if (fd >= 0) ::close(fd);
            return err;
        }
        while (const dirent* d = ::readdir(dir)) {
            const std::string_view name = d->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
        ::closedir(dir);
    }
    const std::string base = normal_path(fw);
    int first = 0;
    for (const auto& name : names)
        if (const int err = remove_tree(base + "/" + name); err != 0 && first == 0) first = err;
    if (::unlinkat(e.dir(), e.name(), AT_REMOVEDIR) != 0 && first == 0) first = errno;
    return first;
}

std::optional<std::vector<std::string>> folder_names(std::string_view fw)
{
    const int fd = open_in_root(fw, O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0) return std::nullopt;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

namespace {

// The rest of an open regular file, closed after; nullopt when the
// descriptor is -1, a read fails or the file holds more than max_bytes.
std::optional<std::string> read_whole(int fd, std::size_t max_bytes)
{
    if (fd < 0) return std::nullopt;
    // Too large already: refused before a byte is read. The reads below are
    // bounded as well, for a file that grows meanwhile.
    struct stat st{};
    if (::fstat(fd, &st) != 0 || static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
        ::close(fd);
        return std::nullopt;
    }
    std::string text;
    text.reserve(static_cast<std::size_t>(st.st_size));
    std::array<char, 16 * 1024> buf{};
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || text.size() + static_cast<std::size_t>(n) > max_bytes) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buf.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

}  // namespace

std::optional<std::string> read_file(std::string_view fw, std::size_t max_bytes)
{
    return read_whole(open_file(fw), max_bytes);
}

std::optional<std::string> read_state(std::string_view fw, std::size_t max_bytes)
{
    return read_whole(open_state(fw, O_RDONLY), max_bytes);
}

bool write_all(int fd, std::span<const std::byte> data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data = data.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

bool replaceable(const Entry& at, struct ::stat& st)
{
    if (!at.valid()) return false;
    if (at.is_root()) {
        errno = EISDIR;
        return false;
    }
    st = {};
    if (::fstatat(at.dir(), at.name(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        st.st_mode = 0;
        return errno == ENOENT;
    }
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return true;
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
}

namespace {

bool sync_close(int fd)
{
    bool ok = ::fsync(fd) == 0;
    const int saved = errno;
    if (::close(fd) != 0) return false;
    errno = saved;
    return ok;
}

}  // namespace

int create_fresh(const Entry& at, int mode)
{
    struct ::stat st{};
    if (!replaceable(at, st)) return -1;
    if (st.st_mode != 0 && ::unlinkat(at.dir(), at.name(), 0) != 0 && errno != ENOENT) return -1;
    return ::openat(at.dir(), at.name(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
}

bool write_fresh(const Entry& at, std::span<const std::byte> data, int mode)
{
    const int fd = create_fresh(at, mode);
    if (fd < 0) return false;
    const bool written = write_all(fd, data);
    int saved = errno;
    if (sync_close(fd) && written) return true;
    if (written) saved = errno;
    ::unlinkat(at.dir(), at.name(), 0);
    errno = saved;
    return false;
}

bool replace_whole(const Entry& at, std::span<const std::byte> data, int mode)
{
    struct ::stat st{};
    if (!replaceable(at, st)) return false;
    if (S_ISREG(st.st_mode)) mode = static_cast<int>(st.st_mode & 07777);
    const std::string temp = std::string(at.name()) + ".tmp";
    const Entry beside(::openat(at.dir(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC), temp);
    // The temporary name is the writer's own: a pipe or device left there
    // goes like a file or link (a folder stays and refuses the write).
    remove_non_folder(beside);
    if (!write_fresh(beside, data, mode)) return false;
    if (::renameat(at.dir(), temp.c_str(), at.dir(), at.name()) == 0) {
        // The rename itself outlives a power cut only once the folder is flushed.
        const int folder = ::openat(at.dir(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) sync_close(folder);
        return true;
    }
    const int saved = errno;
    ::unlinkat(at.dir(), temp.c_str(), 0);
    errno = saved;
    return false;
}

bool replace_text(std::string_view fw, std::string_view text)
{
    return replace_whole(entry(fw), std::as_bytes(std::span(text.data(), text.size())));
}

}  // namespace board
