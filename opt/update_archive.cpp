#include "opt/update_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "board/board_root.h"
#include "opt/utility_opt_update.h"

namespace {

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// One pass over an archive's members with the archive library (tar in all its
// forms, nothing compressed: the package's compressed layer is opened before).
class Reader {
public:
    Reader() : m_a(archive_read_new())
    {
        if (m_a) archive_read_support_format_tar(m_a.get());
    }
    bool open_memory(std::span<const std::byte> data)
    {
        return m_a && archive_read_open_memory(m_a.get(), data.data(), data.size()) == ARCHIVE_OK;
    }
    bool open_fd(int fd) { return m_a && archive_read_open_fd(m_a.get(), fd, 64 * 1024) == ARCHIVE_OK; }

    // 1 with the next member, 0 at the end, -1 when the archive is broken.
    int next(UpdateMember& m)
    {
        archive_entry* e = nullptr;
        const int r = archive_read_next_header(m_a.get(), &e);
        if (r == ARCHIVE_EOF) return 0;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return -1;
        const char* name = archive_entry_pathname(e);
        m = UpdateMember{};
        m.name = name != nullptr ? name : "";
        m.size = archive_entry_size_is_set(e) != 0 && archive_entry_size(e) > 0
                     ? static_cast<std::uint64_t>(archive_entry_size(e))
                     : 0;
        m_perm = static_cast<int>(archive_entry_perm(e) & 0777);
        if (const char* hard = archive_entry_hardlink(e)) {
            m.kind = UpdateMember::Kind::hardlink;
            m.link = hard;
            return 1;
        }
        switch (archive_entry_filetype(e)) {
        case AE_IFREG: m.kind = UpdateMember::Kind::file; break;
        case AE_IFDIR: m.kind = UpdateMember::Kind::folder; break;
        case AE_IFLNK: {
            m.kind = UpdateMember::Kind::symlink;
            const char* target = archive_entry_symlink(e);
            m.link = target != nullptr ? target : "";
            break;
        }
        default: m.kind = UpdateMember::Kind::other; break;
        }
        return 1;
    }
    int perm() const { return m_perm; }

    // The member's data into a fresh file, holes kept; false on a broken
    // archive, a block past the member's size or a failed write.
    bool copy_to(int fd, std::uint64_t size)
    {
        for (;;) {
            const void* buf = nullptr;
            std::size_t n = 0;
            la_int64_t offset = 0;
            const int r = archive_read_data_block(m_a.get(), &buf, &n, &offset);
            if (r == ARCHIVE_EOF) break;
            if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return false;
            if (offset < 0 || static_cast<std::uint64_t>(offset) > size || n > size - static_cast<std::uint64_t>(offset))
                return false;
            const auto* p = static_cast<const char*>(buf);
            for (std::size_t done = 0; done < n;) {
                const ssize_t w = ::pwrite(fd, p + done, n - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) return false;
                done += static_cast<std::size_t>(w);
            }
        }
        return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    }

private:
    std::unique_ptr<archive, ArchiveFree> m_a;
    int m_perm = 0644;
};

std::string parent_of(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Writes members below one folder. Every folder on a member's way is opened
// from the one before without following a link (a link there refuses the
// member), and a name is replaced only when it is a file or a link.
class Writer {
public:
    explicit Writer(int top) : m_top(top) {}

    bool put(Reader& reader, const UpdateMember& m, const std::string& path)
    {
        if (path.empty()) return m.kind == UpdateMember::Kind::folder;
        std::string leaf;
        const Descriptor dir(open_parent(path, leaf));
        if (!dir.valid()) return false;
        switch (m.kind) {
        case UpdateMember::Kind::folder: {
            if (::mkdirat(dir.get(), leaf.c_str(), 0755) == 0) return true;
            struct stat st{};
            return errno == EEXIST && ::fstatat(dir.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                   S_ISDIR(st.st_mode);
        }
        case UpdateMember::Kind::file: {
            if (!clear_name(dir.get(), leaf)) return false;
            const Descriptor fd(::openat(dir.get(), leaf.c_str(),
                                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                                         reader.perm()));
            return fd.valid() && reader.copy_to(fd.get(), m.size);
        }
        case UpdateMember::Kind::symlink:
            return clear_name(dir.get(), leaf) && ::symlinkat(m.link.c_str(), dir.get(), leaf.c_str()) == 0;
        case UpdateMember::Kind::hardlink: {
            std::string from;
            if (!Update_MemberPath(m.link, from)) return false;
            std::string fromLeaf;
            const Descriptor fromDir(open_parent(from, fromLeaf, false));
            return fromDir.valid() && clear_name(dir.get(), leaf) &&
                   ::linkat(fromDir.get(), fromLeaf.c_str(), dir.get(), leaf.c_str(), 0) == 0;
        }
        case UpdateMember::Kind::other: return false;
        }
        return false;
    }

private:
    // The folder holding the path's last component, folders made on the way
    // when `make`; -1 when a component is a link or no folder.
    int open_parent(const std::string& path, std::string& leaf, bool make = true) const
    {
        int dir = ::fcntl(m_top, F_DUPFD_CLOEXEC, 0);
        std::size_t at = 0;
        for (;;) {
            const auto slash = path.find('/', at);
            if (slash == std::string::npos) break;
            const std::string part = path.substr(at, slash - at);
            at = slash + 1;
            if (dir < 0) return -1;
            if (make) ::mkdirat(dir, part.c_str(), 0755);
            const int next = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ::close(dir);
            dir = next;
        }
        leaf = path.substr(at);
        return dir;
    }

    // Frees a name for a new file or link: a file or link there goes; a
    // folder, pipe, device or socket (the guard's, in the work folder) stays
    // and refuses the member.
    static bool clear_name(int dir, const std::string& leaf)
    {
        struct stat st{};
        if (::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return false;
        return ::unlinkat(dir, leaf.c_str(), 0) == 0 || errno == ENOENT;
    }

    int m_top;
};

bool climbs_or_absolute(std::string_view text)
{
    std::string ignored;
    return !Update_MemberPath(text, ignored);
}

}  // namespace

bool Update_MemberPath(std::string_view name, std::string& path)
{
    path.clear();
    if (!name.empty() && name.front() == '/') return false;
    for (std::size_t at = 0; at <= name.size();) {
        auto slash = name.find('/', at);
        if (slash == std::string_view::npos) slash = name.size();
        const std::string_view part = name.substr(at, slash - at);
        at = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") return false;
        if (!path.empty()) path += '/';
        path += part;
    }
    return true;
}

bool UpdateMemberCheck::take(const UpdateMember& m, std::string& path)
{
    if (++m_count > m_members) return false;
    if (m.name.empty() || !Update_MemberPath(m.name, path)) return false;
    if (path.empty() && m.kind != UpdateMember::Kind::folder) return false;
    if (m.size > m_limit || m_total > m_limit - m.size) return false;
    m_total += m.size;
    // Nothing goes through or over a link an earlier member made.
    for (std::string up = path; !up.empty(); up = parent_of(up))
        if (m_links.count(up) != 0) return false;
    switch (m.kind) {
    case UpdateMember::Kind::file: m_files.insert(path); break;
    case UpdateMember::Kind::folder: break;
    case UpdateMember::Kind::symlink:
        // Only downwards: a target from the top or through ".." would lead a
        // later member or command line out of the folder.
        if (m.link.empty() || climbs_or_absolute(m.link)) return false;
        m_links.insert(path);
        break;
    case UpdateMember::Kind::hardlink: {
        std::string to;
        if (!Update_MemberPath(m.link, to) || m_files.count(to) == 0) return false;
        m_files.insert(path);
        break;
    }
    case UpdateMember::Kind::other: return false;
    }
    return true;
}

std::int64_t Update_CheckArchive(std::span<const std::byte> archive, std::uint64_t limit)
{
    Reader reader;
    if (!reader.open_memory(archive)) return -1;
    UpdateMemberCheck check(limit, UPDATE_MEMBER_LIMIT);
    UpdateMember m;
    std::string path;
    for (;;) {
        const int r = reader.next(m);
        if (r == 0) return static_cast<std::int64_t>(check.total());
        if (r < 0 || !check.take(m, path)) return -1;
    }
}

int Update_UnpackArchive(std::string_view archive, std::string_view work, std::uint64_t limit)
{
    // Every member is checked before the first one is written.
    {
        const Descriptor fd(board::open_file(archive));
        Reader reader;
        if (!fd.valid() || !reader.open_fd(fd.get())) return UPDATE_ERR_NO_MARKER;
        UpdateMemberCheck check(limit, UPDATE_MEMBER_LIMIT);
        UpdateMember m;
        std::string path;
        for (int r; (r = reader.next(m)) != 0;) {
            if (r < 0) return UPDATE_ERR_NO_MARKER;
            if (!check.take(m, path)) return UPDATE_ERR_NOT_DECRYPTED;
        }
    }
    const Descriptor fd(board::open_file(archive));
    const Descriptor top(board::open(work, O_RDONLY | O_DIRECTORY));
    Reader reader;
    if (!fd.valid() || !top.valid() || !reader.open_fd(fd.get())) return UPDATE_ERR_NO_MARKER;
    UpdateMemberCheck check(limit, UPDATE_MEMBER_LIMIT);
    Writer writer(top.get());
    UpdateMember m;
    std::string path;
    for (int r; (r = reader.next(m)) != 0;) {
        if (r < 0) return UPDATE_ERR_NO_MARKER;
        if (!check.take(m, path) || !writer.put(reader, m, path)) return UPDATE_ERR_NOT_DECRYPTED;
    }
    return 0;
}
