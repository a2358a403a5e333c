/*
 * Reads a whole regular file under a size limit, rewrites one in place, or builds a replacement
 * that takes its name in one step. The two free functions open first and then check the descriptor
 * itself, so what was checked is what gets read or written. A StagedFile goes through open(),
 * write() as often as needed, then commit(); a failed write or commit discards the temporary, and
 * only a new open() starts again.
 */
#include "host/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "board/board_root.h"

namespace host {
namespace {

// Owns one descriptor, so every early return in the functions below closes it; a negative value
// means there is nothing to close.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // Closes now, so a failing close (a late write error) is seen.
    bool close()
    {
        const int fd = m_fd;
        // Given up before the close: the destructor would otherwise close the same number again,
        // by then perhaps another file's.
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool say(std::string* error, const std::string& path, const std::string& why)
{
    if (error != nullptr) *error = path + ": " + why;
    return false;
}

// Why a path did not open: a pipe without a writer or reader, a device or a
// folder is named for what it is.
bool open_failed(std::string* error, const std::string& path, int err)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return say(error, path, "not a regular file");
    return say(error, path, std::strerror(err));
}

bool is_regular(int fd, const std::string& path, std::string* error, struct stat& st)
{
    if (::fstat(fd, &st) != 0) return say(error, path, std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return say(error, path, "not a regular file");
    return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> read_regular_file(const std::string& path, std::size_t limit,
                                                           std::string* error)
{
    // Without O_NONBLOCK, opening a pipe that has no writer would wait here, before the type check
    // is reached.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        open_failed(error, path, errno);
        return std::nullopt;
    }
    struct stat st {};
    if (!is_regular(fd.get(), path, error, st)) return std::nullopt;
    if (static_cast<std::uintmax_t>(st.st_size) > limit) {
        say(error, path, "larger than " + std::to_string(limit) + " bytes");
        return std::nullopt;
    }
    // Read to the end, not only the size fstat saw: a file that grows past the
    // limit meanwhile is refused as well.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(st.st_size) + 1);
    // The buffer has one spare byte: a 10-byte file fills 10 of 11, and the next read returns 0
    // without a resize.
    std::size_t got = 0;
    for (;;) {
        if (got == data.size()) {
            // With limit 100 the buffer grows to 101 bytes at most, and filling the 101st proves
            // the file too long.
            if (got > limit) {
                say(error, path, "larger than " + std::to_string(limit) + " bytes");
                return std::nullopt;
            }
            data.resize(std::min(limit + 1, got + 64 * 1024));
        }
        const ssize_t n = ::read(fd.get(), data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            say(error, path, std::strerror(errno));
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    data.resize(got);
    return data;
}

bool write_regular_file(const std::string& path, std::span<const std::uint8_t> bytes, std::string* error)
{
    // Not truncated on open: what is there is looked at first.
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644));
    if (fd.get() < 0) return open_failed(error, path, errno);
    struct stat st {};
    if (!is_regular(fd.get(), path, error, st)) return false;
    // From here the old content is gone, and a failed write leaves the file empty or partly
    // written; StagedFile avoids that.
    if (::ftruncate(fd.get(), 0) != 0 || !board::write_all(fd.get(), std::as_bytes(bytes)))
        return say(error, path, std::strerror(errno));
    if (!fd.close()) return say(error, path, std::strerror(errno));
    return true;
}

StagedFile::~StagedFile() { drop(); }

void StagedFile::drop()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_temp.empty()) ::unlink(m_temp.c_str());
    m_temp.clear();
}

bool StagedFile::open(const std::string& path, std::string* error)
{
    drop();
    m_shown = path;
    m_target = path;
    struct stat st {};
    mode_t mode = 0644;  // a new file, as the writer above makes one
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return say(error, path, "not a regular file");
        mode = st.st_mode & 07777;
        // Written beside the file a link leads to, so the rename replaces it.
        std::error_code ec;
        const auto real = std::filesystem::canonical(path, ec);
        if (ec) return say(error, path, ec.message());
        m_target = real.string();
    }
    // Kept in the target's directory because rename cannot cross file systems; mkstemp replaces
    // the X's within temp itself.
    std::string temp = m_target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return say(error, path, std::string("cannot make a file beside it: ") + std::strerror(errno));
    m_fd = fd;
    m_temp = temp;
    // mkstemp makes the file with mode 0600, so the wanted permissions are set explicitly.
    if (::fchmod(m_fd, mode) != 0) {
        // Saved first, as the close and unlink in drop() may overwrite errno.
        const int err = errno;
        drop();
        return say(error, path, std::strerror(err));
    }
    return true;
}

bool StagedFile::write(std::span<const std::uint8_t> bytes, std::string* error)
{
    if (m_fd < 0) return say(error, m_shown, "not open");
    if (board::write_all(m_fd, std::as_bytes(bytes))) return true;
    const int err = errno;
    drop();
    return say(error, m_shown, std::strerror(err));
}

bool StagedFile::commit(std::string* error)
{
    if (m_fd < 0) return say(error, m_shown, "not open");
    const int fd = m_fd;
    m_fd = -1;
    // The rename runs only after close succeeds, so a late write error leaves the target as it
    // was.
    if (::close(fd) != 0 || ::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        const int err = errno;
        drop();
        return say(error, m_shown, std::strerror(err));
    }
    // The rename used up this name; clearing it keeps drop() from unlinking it.
    m_temp.clear();
    return true;
}

}  // namespace host
