#include "board/board_root.h"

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
    how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<std::uint64_t>(mode) : 0;
    how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
    long fd = -1;
    for (int attempt = 0; attempt < 8; ++attempt) {
        fd = ::syscall(SYS_openat2, dir, rel.c_str(), &how, sizeof how);
        if (fd >= 0 || (errno != EAGAIN && errno != EINTR)) break;
    }
    const int saved = errno;
    ::close(dir);
    if (fd < 0 && saved == ENOSYS) {
        const std::string host = resolve(fw, true);
        if (host.empty()) {
            errno = ELOOP;
            return -1;
        }
        return ::open(host.c_str(), flags, mode);
    }
    errno = saved;
    return static_cast<int>(fd);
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
    int flags = 0;
    int fd = -1;
    switch (m.empty() ? 'r' : m.front()) {
    case 'r':
        if (!plus) {
            fd = open_file(fw);
            break;
        }
        flags = O_RDWR;
        break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
    }
    if (flags != 0 || plus) fd = open_in_root(fw, flags | O_NOCTTY, 0666);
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

std::optional<std::string> read_file(std::string_view fw, std::size_t max_bytes)
{
    const int fd = open_file(fw);
    if (fd < 0) return std::nullopt;
    std::string text;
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

}  // namespace board
