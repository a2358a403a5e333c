// The host shell's file utilities: cp, mv, rm, mkdir, ls, df, sync, chmod,
// touch, mkfifo, uname, cat, echo, true and false as system calls on board
// paths. Their complaints go to standard error, as the real ones' do.
#include "board/host_shell.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "board/board_root.h"
#include "board/host_programs.h"

namespace board::shell {
namespace {

// Host paths the commands wrote since the last "sync": that is all "sync"
// flushes (a whole-disk sync would stall the display's mapped frame buffer).
std::mutex m_sync_lock;
std::set<std::string> m_unsynced;
constexpr std::size_t kUnsyncedLimit = 4096;
bool m_sync_whole_root = false;

std::string join(std::string_view dir, std::string_view name)
{
    std::string out(dir);
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

// Every call below reaches files through board::open (the kernel resolves the
// path under the root) or through a board::Entry (a folder so opened and a
// name in it), never through a host path string: a link swapped in between a
// check and the call cannot lead outside the root.

// An open descriptor, closed when it goes.
struct OwnedFd {
    int fd = -1;
    explicit OwnedFd(int f = -1) : fd(f) {}
    ~OwnedFd()
    {
        if (fd >= 0) ::close(fd);
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    void reset(int f)
    {
        if (fd >= 0) ::close(fd);
        fd = f;
    }
    explicit operator bool() const { return fd >= 0; }
};

// The name of an open descriptor for the calls that take only a name (chmod
// and utimensat of a descriptor opened with O_PATH).
std::string fd_name(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// The names in an open folder but "." and ".."; false when it cannot be read.
bool names_in(int folder, std::vector<std::string>& names)
{
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return false;
    }
    while (dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return true;
}

bool lstat_at(const board::Entry& e, struct stat& st)
{
    return e.valid() && ::fstatat(e.dir(), e.name(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool is_folder(const std::string& fw)
{
    struct stat st{};
    return board::stat_path(fw, st) && S_ISDIR(st.st_mode);
}

// chmod of a firmware path (a link in its last component is followed when
// `follow`); false and errno on failure.
bool chmod_path(const std::string& fw, mode_t mode, bool follow = true)
{
    const OwnedFd fd(board::open(fw, O_PATH | (follow ? 0 : O_NOFOLLOW)));
    return fd && ::chmod(fd_name(fd.fd).c_str(), mode) == 0;
}


// Short options as the utilities take them: "-rf", "-r -f", options after
// operands ("rm x -rf"), "--" ends them. `with_value` options take the next
// argument ("-m 755").
struct Options {
    std::string flags;
    std::vector<std::pair<char, std::string>> values;
    std::vector<std::string> operands;
    char unknown = 0;

    bool has(char c) const { return flags.find(c) != std::string::npos; }
    std::string value(char c) const
    {
        for (auto it = values.rbegin(); it != values.rend(); ++it)
            if (it->first == c) return it->second;
        return {};
    }
};

Options parse_options(std::span<const std::string> argv, std::string_view known, std::string_view with_value = {})
{
    Options o;
    bool only_operands = false;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (only_operands || a.size() < 2 || a[0] != '-') {
            o.operands.push_back(a);
            continue;
        }
        if (a == "--") {
            only_operands = true;
            continue;
        }
        for (std::size_t k = 1; k < a.size(); ++k) {
            char c = a[k];
            if (with_value.find(c) != std::string_view::npos) {
                std::string v = a.substr(k + 1);
                if (v.empty() && i + 1 < argv.size()) v = argv[++i];
                o.values.emplace_back(c, v);
                o.flags += c;
                break;
            }
            if (known.find(c) == std::string_view::npos) {
                if (o.unknown == 0) o.unknown = c;
                continue;
            }
            o.flags += c;
        }
    }
    return o;
}

// ---------------------------------------------------------------- copying

// Everything from one descriptor to the other (short writes and interrupted
// calls go on); false and errno on the first failure.
bool copy_bytes(int in, int out)
{
    std::array<char, 64 * 1024> buf{};
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0;
        if (!board::write_all(out, std::as_bytes(std::span(buf.data(), static_cast<std::size_t>(n))))) return false;
    }
}

// Copies a regular file onto the name dst. The copy is made under a fresh
// temporary name beside it, flushed and renamed over the name itself: a link
// of that name is replaced, never written through; a full medium or a cut
// copy leaves the old file whole. A folder, pipe or device there is refused.
bool copy_file(const std::string& src, const std::string& dst, std::string_view program, std::string_view shown,
               bool force = false)
{
    const OwnedFd in(board::open(src, O_RDONLY | O_NONBLOCK | O_NOCTTY));
    if (!in) {
        complain(program, "can't open " + in_quotes(shown) + ": " + error_text(errno));
        return false;
    }
    struct stat st{};
    if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        complain(program, "can't copy " + in_quotes(shown) + ": not a regular file");
        return false;
    }
    ::fcntl(in.fd, F_SETFL, ::fcntl(in.fd, F_GETFL) & ~O_NONBLOCK);
    const std::string dst_shown = board::normal_path(dst);
    const board::Entry to = board::entry(dst);
    struct stat old{};
    const bool had = to.valid() && ::fstatat(to.dir(), to.name(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!to.valid() || to.is_root()) {
        complain(program, "can't create " + in_quotes(dst_shown) + ": " + error_text(to.valid() ? EISDIR : errno));
        return false;
    }
    if (had && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) {
        complain(program, "can't create " + in_quotes(dst_shown) + ": not a regular file");
        return false;
    }
    struct stat now{};
    if (board::stat_path(dst, now) && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
        complain(program, in_quotes(shown) + " and " + in_quotes(dst_shown) + " are the same file");
        return false;
    }
    // An existing file keeps its mode; "cp -f" replaces a read-only one.
    const bool writable = had && S_ISREG(old.st_mode) && ::faccessat(to.dir(), to.name(), W_OK, AT_EACCESS) == 0;
    if (had && S_ISREG(old.st_mode) && !writable && !force) {
        complain(program, "can't create " + in_quotes(dst_shown) + ": " + error_text(EACCES));
        return false;
    }
    const mode_t mode = (writable ? old.st_mode : st.st_mode) & 07777;
    const std::string temp = std::string(to.name()) + ".cp-tmp";
    ::unlinkat(to.dir(), temp.c_str(), 0);  // a leftover of a cut copy, or a link planted there
    OwnedFd out(::openat(to.dir(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode));
    bool ok = static_cast<bool>(out) && copy_bytes(in.fd, out.fd) && ::fsync(out.fd) == 0;
    int err = errno;
    if (out && ::close(std::exchange(out.fd, -1)) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::renameat(to.dir(), temp.c_str(), to.dir(), to.name()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        complain(program, "error copying " + in_quotes(shown) + " to " + in_quotes(dst_shown) + ": " + error_text(err));
        ::unlinkat(to.dir(), temp.c_str(), 0);
        return false;
    }
    note_written(dst);
    return true;
}

// Copies one directory entry (file, folder with its contents, link, pipe)
// without following links below the top. Both are firmware paths; a name
// already in the destination folder is followed for contents (under the
// root), replaced when it is a link or pipe.
bool copy_entry(const std::string& src, const std::string& dst, std::string_view program)
{
    const board::Entry from = board::entry(src);
    struct stat st{};
    if (!lstat_at(from, st)) {
        complain(program, "can't stat " + in_quotes(board::normal_path(src)) + ": " + error_text(errno));
        return false;
    }
    if (S_ISLNK(st.st_mode) || S_ISFIFO(st.st_mode)) {
        const board::Entry to = board::entry(dst);
        if (!to.valid()) return false;
        ::unlinkat(to.dir(), to.name(), 0);
        if (S_ISFIFO(st.st_mode)) return ::mkfifoat(to.dir(), to.name(), st.st_mode & 07777) == 0;
        std::array<char, 4096> target{};
        const ssize_t n = ::readlinkat(from.dir(), from.name(), target.data(), target.size() - 1);
        return n >= 0 && ::symlinkat(target.data(), to.dir(), to.name()) == 0;
    }
    if (!S_ISDIR(st.st_mode)) return copy_file(src, dst, program, board::normal_path(src));
    const board::Entry to = board::entry(dst);
    if (!to.valid() ||
        (::mkdirat(to.dir(), to.name(), (st.st_mode & 07777) | 0700) != 0 && !(errno == EEXIST && is_folder(dst)))) {
        complain(program, "can't create directory " + in_quotes(board::normal_path(dst)) + ": " + error_text(errno));
        return false;
    }
    std::vector<std::string> names;
    {
        const OwnedFd folder(::openat(from.dir(), from.name(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder || !names_in(folder.fd, names)) return false;
    }
    bool ok = true;
    for (const auto& name : names) ok = copy_entry(join(src, name), join(dst, name), program) && ok;
    note_written(dst);
    return ok;
}

bool inside(const std::string& host, const std::string& dir)
{
    return host.size() > dir.size() && host.compare(0, dir.size(), dir) == 0 && host[dir.size()] == '/';
}

bool parse_octal(std::string_view text, mode_t& mode)
{
    if (text.empty() || text.size() > 4) return false;
    mode_t m = 0;
    for (char c : text) {
        if (c < '0' || c > '7') return false;
        m = m * 8 + static_cast<mode_t>(c - '0');
    }
    mode = m;
    return true;
}

// Octal ("755") or symbolic ("u+x,go-w", "+x", "a=rw") modes.
bool apply_mode(std::string_view text, mode_t current, mode_t& result)
{
    if (parse_octal(text, result)) return true;
    mode_t mode = current & 07777;
    while (!text.empty()) {
        auto comma = text.find(',');
        std::string_view clause = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        mode_t who = 0;
        std::size_t k = 0;
        for (; k < clause.size(); ++k) {
            char c = clause[k];
            if (c == 'u') who |= 04700;
            else if (c == 'g') who |= 02070;
            else if (c == 'o') who |= 01007;
            else if (c == 'a') who |= 07777;
            else break;
        }
        if (who == 0) who = 07777;
        if (k >= clause.size()) return false;
        char op = clause[k++];
        if (op != '+' && op != '-' && op != '=') return false;
        mode_t bits = 0;
        for (; k < clause.size(); ++k) {
            char c = clause[k];
            if (c == 'r') bits |= 0444;
            else if (c == 'w') bits |= 0222;
            else if (c == 'x') bits |= 0111;
            else if (c == 's') bits |= 06000;
            else if (c == 't') bits |= 01000;
            else return false;
        }
        bits &= who;
        if (op == '+') mode |= bits;
        else if (op == '-') mode &= ~bits;
        else mode = (mode & ~who) | bits;
    }
    result = mode;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- one call

// One call of a utility: its parsed arguments, its streams and its status. A
// complaint through fail() marks the call failed and lets it go on with the
// next operand, as the real utilities do.
struct UtilityCall {
    std::string_view name;
    Options opts;
    Io& io;
    mode_t mode = 0;  // the -m mode, or the utility's default
    int status = 0;

    bool has(char c) const { return opts.has(c); }
    const std::vector<std::string>& operands() const { return opts.operands; }
    void fail(std::string_view text, int code = 1)
    {
        complain(name, text);
        status = code;
    }
};

// How a utility reads its arguments.
enum class UtilityParse {
    options,     // short options anywhere, "--" ends them (parse_options)
    mode_first,  // chmod: "-R" before the mode; a symbolic "-w" is the mode
    echo_words,  // echo: leading words of n, e and E only are options
    none,        // every argument is an operand
};

struct Utility {
    std::string_view name;
    int (*run)(UtilityCall&);
    UtilityParse parse = UtilityParse::options;
    std::string_view options{};        // the short options it knows
    std::string_view value_options{};  // those taking a value ("m": -m MODE)
    mode_t default_mode = 0;           // the mode when -m is not given
    std::size_t min_operands = 0;      // fewer: the `missing` complaint, status 1
    std::string_view missing{};
    char waives_missing = 0;           // an option that makes no operands fine (rm -f)
};

namespace {

Options parse_mode_first(std::span<const std::string> argv)
{
    Options o;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        if (argv[i] == "-R" && o.operands.empty()) o.flags += 'R';
        else if (argv[i] != "-f" && argv[i] != "-v") o.operands.push_back(argv[i]);
    }
    return o;
}

Options parse_echo_words(std::span<const std::string> argv)
{
    Options o;
    std::size_t i = 1;
    for (; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (a.size() < 2 || a[0] != '-' || a.find_first_not_of("neE", 1) != std::string::npos) break;
        o.flags += a.substr(1);
    }
    o.operands.assign(argv.begin() + static_cast<std::ptrdiff_t>(i), argv.end());
    return o;
}

Options parse_arguments(const Utility& utility, std::span<const std::string> argv)
{
    switch (utility.parse) {
    case UtilityParse::options: return parse_options(argv, utility.options, utility.value_options);
    case UtilityParse::mode_first: return parse_mode_first(argv);
    case UtilityParse::echo_words: return parse_echo_words(argv);
    case UtilityParse::none: break;
    }
    Options o;
    if (!argv.empty()) o.operands.assign(argv.begin() + 1, argv.end());
    return o;
}

// ---------------------------------------------------------------- utilities

// The last operand of cp and mv: the folder each source goes into or, with
// one source, its new name. Unset (the call failed) when several sources
// name something that is not a folder.
// Kept as a firmware path: cp resolves the destination following a link,
// mv the name itself (a link there is replaced; "link/" names its folder).
struct Target {
    std::string fw;
    bool into_dir = false;

    std::string for_source(const std::string& src_fw) const
    {
        return into_dir ? join(fw, base_name(src_fw)) : fw;
    }
};

std::optional<Target> target_of(UtilityCall& call, bool follow_link = true)
{
    const std::string& target = call.operands().back();
    if (!target.empty() && target.back() == '/') follow_link = true;
    const std::string host = follow_link ? board::path(target) : board::entry_path(target);
    Target t{board::firmware_path(host)};
    if (follow_link) {
        t.into_dir = is_directory(host);
    } else {
        struct stat st{};
        t.into_dir = lstat_at(board::entry(t.fw), st) && S_ISDIR(st.st_mode);
    }
    if (call.operands().size() > 2 && !t.into_dir) {
        call.fail("target " + in_quotes(target) + " is not a directory");
        return std::nullopt;
    }
    return t;
}

// The sources of cp and mv: every operand but the last.
std::span<const std::string> sources_of(const UtilityCall& call)
{
    return std::span<const std::string>(call.operands()).first(call.operands().size() - 1);
}

int cmd_cp(UtilityCall& call)
{
    const bool recursive = call.has('r') || call.has('R') || call.has('a');
    const auto target = target_of(call);
    if (!target) return call.status;
    for (const std::string& src : sources_of(call)) {
        struct stat st{};
        if (!board::stat_path(src, st)) {
            call.fail("can't stat " + in_quotes(src) + ": " + error_text(errno));
            continue;
        }
        const std::string dst = target->for_source(board::firmware_path(board::entry_path(src)));
        const std::string dst_shown = board::firmware_path(board::path(dst));
        struct stat dst_st{};
        if (board::stat_path(dst, dst_st) && dst_st.st_dev == st.st_dev && dst_st.st_ino == st.st_ino) {
            call.fail(in_quotes(src) + " and " + in_quotes(dst_shown) + " are the same file");
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (!recursive) {
                call.fail("omitting directory " + in_quotes(src));
                continue;
            }
            const std::string src_resolved = board::path(src);
            if (inside(board::path(dst), src_resolved)) {
                call.fail("cannot copy a directory, " + in_quotes(src) + ", into itself");
                continue;
            }
            if (!copy_entry(board::firmware_path(src_resolved), dst, call.name)) call.status = 1;
        } else if (is_folder(dst)) {
            call.fail("cannot overwrite directory " + in_quotes(dst_shown));
        } else if (!copy_file(src, dst, call.name, src, call.has('f'))) {
            call.status = 1;
        }
    }
    return call.status;
}

int cmd_mv(UtilityCall& call)
{
    const auto target = target_of(call, false);
    if (!target) return call.status;
    for (const std::string& src : sources_of(call)) {
        const board::Entry from = board::entry(src);
        struct stat st{};
        if (!lstat_at(from, st)) {
            call.fail("can't rename " + in_quotes(src) + ": No such file or directory");
            continue;
        }
        if (from.is_root()) {
            call.fail("can't move " + in_quotes(src));
            continue;
        }
        const std::string src_fw = board::firmware_path(board::entry_path(src));
        const std::string dst = target->for_source(src_fw);
        if (board::entry_path(dst) == board::entry_path(src_fw)) continue;
        const board::Entry to = board::entry(dst);
        if (to.valid() && ::renameat(from.dir(), from.name(), to.dir(), to.name()) == 0) {
            note_written(dst);
            continue;
        }
        if (errno != EXDEV) {
            call.fail("can't rename " + in_quotes(src) + ": " + error_text(errno));
            continue;
        }
        // Another file system (the USB disk): copy, and remove the original
        // only once the copy is complete.
        struct stat dst_st{};
        const bool dst_is_folder = lstat_at(to, dst_st) && S_ISDIR(dst_st.st_mode);
        if (dst_is_folder && !S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode)) {
            call.fail("cannot overwrite directory " + in_quotes(board::normal_path(dst)));
            continue;
        }
        // A file is copied under a temporary name and renamed over the old one.
        if (!copy_entry(src_fw, dst, call.name)) {
            call.status = 1;
            continue;
        }
        if (const int err = board::remove_tree(src_fw); err != 0)
            call.fail("can't remove " + in_quotes(src) + ": " + error_text(err));
    }
    return call.status;
}

int cmd_rm(UtilityCall& call)
{
    const bool recursive = call.has('r') || call.has('R');
    const bool force = call.has('f');
    for (const auto& op : call.operands()) {
        std::string name = base_name(op);
        if (name == "." || name == "..") {
            call.fail("refusing to remove '.' or '..' directory: skipping " + in_quotes(op));
            continue;
        }
        const board::Entry e = board::entry(op);
        if (e.valid() && e.is_root()) {
            call.fail("refusing to remove " + in_quotes(op));
            continue;
        }
        struct stat st{};
        if (!lstat_at(e, st)) {
            if (!force) call.fail("can't remove " + in_quotes(op) + ": No such file or directory");
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (!recursive) {
                call.fail("can't remove " + in_quotes(op) + ": Is a directory");
                continue;
            }
            if (const int err = board::remove_tree(board::normal_path(op)); err != 0)
                call.fail("can't remove " + in_quotes(op) + ": " + error_text(err));
        } else if (::unlinkat(e.dir(), e.name(), 0) != 0) {
            call.fail("can't remove " + in_quotes(op) + ": " + error_text(errno));
        }
    }
    return call.status;
}

// The mode (first operand) applies to each file against its own current mode.
int cmd_chmod(UtilityCall& call)
{
    const bool recursive = call.has('R');
    const std::string& mode_text = call.operands()[0];
    std::function<void(const std::string&, std::string_view, bool)> change = [&](const std::string& fw,
                                                                                 std::string_view shown, bool follow) {
        const OwnedFd fd(board::open(fw, O_PATH | (follow ? 0 : O_NOFOLLOW)));
        struct stat st{};
        if (!fd || ::fstat(fd.fd, &st) != 0) {
            call.fail("cannot access " + in_quotes(shown) + ": " + error_text(errno));
            return;
        }
        if (S_ISLNK(st.st_mode)) return;
        mode_t mode = 0;
        if (!apply_mode(mode_text, st.st_mode, mode)) {
            call.fail("invalid mode " + in_quotes(mode_text));
            return;
        }
        if (::chmod(fd_name(fd.fd).c_str(), mode) != 0)
            call.fail("changing permissions of " + in_quotes(shown) + ": " + error_text(errno));
        std::vector<std::string> names;
        if (recursive && S_ISDIR(st.st_mode) && names_in(fd.fd, names))
            for (const auto& name : names) {
                const std::string child = join(board::normal_path(fw), name);
                change(child, child, false);
            }
    };
    for (const auto& op : std::span<const std::string>(call.operands()).subspan(1)) change(op, op, true);
    return call.status;
}

// Creates every missing folder of the path in turn; 0 or the errno.
int make_folders(const std::string& fw)
{
    const std::string normal = board::normal_path(fw);
    for (std::size_t at = 1;;) {
        const std::size_t slash = normal.find('/', at);
        const board::Entry e = board::entry(normal.substr(0, slash));
        if (!e.valid()) return errno;
        if (::mkdirat(e.dir(), e.name(), 0777) != 0 && errno != EEXIST) return errno;
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    return is_folder(normal) ? 0 : EEXIST;
}

int cmd_mkdir(UtilityCall& call)
{
    for (const auto& op : call.operands()) {
        if (call.has('p')) {
            if (const int err = make_folders(op); err != 0) {
                call.fail("can't create directory " + in_quotes(op) + ": " + error_text(err));
                continue;
            }
        } else {
            const board::Entry e = board::entry(op);
            if (!e.valid() || ::mkdirat(e.dir(), e.name(), call.mode) != 0) {
                call.fail("can't create directory " + in_quotes(op) + ": " + error_text(errno));
                continue;
            }
        }
        if (call.has('m')) chmod_path(op, call.mode);
        note_written(op);
    }
    return call.status;
}

int cmd_touch(UtilityCall& call)
{
    for (const auto& op : call.operands()) {
        if (const OwnedFd fd(board::open(op, O_PATH)); fd) {
            if (::utimensat(AT_FDCWD, fd_name(fd.fd).c_str(), nullptr, 0) != 0)
                call.fail("setting times of " + in_quotes(op) + ": " + error_text(errno));
            continue;
        }
        if (errno == ENOENT && call.has('c')) continue;
        const OwnedFd made(board::open(op, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY, 0666));
        if (!made) {
            call.fail("cannot touch " + in_quotes(op) + ": " + error_text(errno));
            continue;
        }
        note_written(op);
    }
    return call.status;
}

int cmd_mkfifo(UtilityCall& call)
{
    for (const auto& op : call.operands()) {
        const board::Entry e = board::entry(op);
        if (!e.valid() || ::mkfifoat(e.dir(), e.name(), call.mode) != 0)
            call.fail("cannot create fifo " + in_quotes(op) + ": " + error_text(errno));
        else if (call.has('m'))
            chmod_path(op, call.mode, false);
    }
    return call.status;
}

bool pump(int in, const Io& io)
{
    std::array<char, 16 * 1024> buf{};
    for (;;) {
        ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0;
        if (!emit(io, std::string_view(buf.data(), static_cast<std::size_t>(n)))) return false;
    }
}

bool same_file(int a, int b)
{
    struct stat sa{}, sb{};
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && S_ISREG(sb.st_mode) && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

int cmd_cat(UtilityCall& call)
{
    std::vector<std::string> ops = call.operands();
    if (ops.empty()) ops.push_back("-");
    for (const auto& op : ops) {
        if (op == "-") {
            if (call.io.in >= 0 && !pump(call.io.in, call.io)) call.status = 1;
            continue;
        }
        const OwnedFd fd(board::open(op, O_RDONLY | O_NONBLOCK | O_NOCTTY));
        if (!fd) {
            call.fail("can't open " + in_quotes(op) + ": " + error_text(errno));
            continue;
        }
        struct stat st{};
        if (::fstat(fd.fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            call.fail("read error: Is a directory");
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            call.fail("can't read " + in_quotes(op) + ": not a regular file");
            continue;
        }
        if (call.io.out >= 0 && same_file(fd.fd, call.io.out)) {
            call.fail(in_quotes(op) + ": input file is output file");
            continue;
        }
        ::fcntl(fd.fd, F_SETFL, ::fcntl(fd.fd, F_GETFL) & ~O_NONBLOCK);
        if (!pump(fd.fd, call.io)) call.status = 1;
    }
    return call.status;
}

// -n: no newline; -e and -E turn escapes on and off (the last one counts).
int cmd_echo(UtilityCall& call)
{
    bool newline = true, escapes = false;
    for (char c : call.opts.flags) {
        if (c == 'n') newline = false;
        else escapes = c == 'e';
    }
    std::string text;
    for (std::size_t k = 0; k < call.operands().size(); ++k) {
        if (k > 0) text += ' ';
        text += call.operands()[k];
    }
    if (escapes) {
        std::string out;
        for (std::size_t k = 0; k < text.size(); ++k) {
            if (text[k] != '\\' || k + 1 >= text.size()) {
                out += text[k];
                continue;
            }
            char c = text[++k];
            if (c == 'n') out += '\n';
            else if (c == 't') out += '\t';
            else if (c == '\\') out += '\\';
            else if (c == 'c') {
                newline = false;
                break;
            } else {
                out += '\\';
                out += c;
            }
        }
        text = std::move(out);
    }
    if (newline) text += '\n';
    return emit(call.io, text) ? 0 : 1;
}

int cmd_sync(UtilityCall&)
{
    std::set<std::string> files;
    bool whole = false;
    {
        std::lock_guard lock(m_sync_lock);
        files.swap(m_unsynced);
        whole = m_sync_whole_root;
        m_sync_whole_root = false;
    }
    std::set<std::string> dirs;
    auto flush = [](const std::string& fw) {
        const OwnedFd fd(board::open(fw, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
        struct stat st{};
        if (fd && ::fstat(fd.fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) ::fsync(fd.fd);
    };
    for (const auto& f : files) {
        flush(f);
        dirs.insert(board::normal_path(f + "/.."));
    }
    for (const auto& d : dirs) flush(d);
    if (whole) {
        const OwnedFd fd(board::open("/", O_RDONLY | O_DIRECTORY));
        if (fd) ::syncfs(fd.fd);
    }
    return 0;
}

std::string kernel_release()
{
    const auto text = board::read_state("/sim/kernel_release", 4096);
    std::string line = text ? text->substr(0, text->find('\n')) : std::string();
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line.empty() ? std::string("2.6.30.4") : line;
}

int cmd_uname(UtilityCall& call)
{
    const std::string flags = call.opts.flags.empty() ? std::string("s") : call.opts.flags;
    const bool all = call.has('a');
    const std::array<std::pair<char, std::string>, 5> fields = {{
        {'s', "Linux"},
        {'n', "dso"},
        {'r', kernel_release()},
        {'v', "#1 PREEMPT"},
        {'m', "armv5tejl"},
    }};
    std::string line;
    for (const auto& [flag, text] : fields) {
        if (!all && flags.find(flag) == std::string::npos) continue;
        if (!line.empty()) line += ' ';
        line += text;
    }
    if (all) line += " GNU/Linux";
    return emit(call.io, line + "\n") ? 0 : 1;
}

std::string mode_string(mode_t m)
{
    std::string s = "?---------";
    s[0] = S_ISDIR(m) ? 'd' : S_ISLNK(m) ? 'l' : S_ISFIFO(m) ? 'p' : S_ISCHR(m) ? 'c' : S_ISBLK(m) ? 'b'
           : S_ISSOCK(m) ? 's' : '-';
    const char* rwx = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i)
        if (m & (0400 >> i)) s[static_cast<std::size_t>(i + 1)] = rwx[i];
    return s;
}

// The long listing line of a name in an open folder.
std::string long_line(int folder, const char* name, const std::string& shown)
{
    struct stat st{};
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return shown + "\n";
    std::tm tm{};
    std::time_t t = st.st_mtime + static_cast<std::time_t>(board::clock_offset());
    gmtime_r(&t, &tm);
    char when[32];
    std::strftime(when, sizeof when, "%b %e %H:%M", &tm);
    char head[128];
    std::snprintf(head, sizeof head, "%s %4lu root     root     %10lld %s ", mode_string(st.st_mode).c_str(),
                  static_cast<unsigned long>(st.st_nlink), static_cast<long long>(st.st_size), when);
    std::string line = head + shown;
    if (S_ISLNK(st.st_mode)) {
        std::array<char, 4096> target{};
        const ssize_t n = ::readlinkat(folder, name, target.data(), target.size() - 1);
        if (n > 0) line += " -> " + std::string(target.data(), static_cast<std::size_t>(n));
    }
    return line + "\n";
}

// Whether an open folder is the root's own.
bool at_root(int folder)
{
    struct stat here{}, top{};
    return ::fstat(folder, &here) == 0 && board::stat_path("/", top) && here.st_dev == top.st_dev &&
           here.st_ino == top.st_ino;
}

// One name per line, as a listing into a file has it; operands are shown as
// the firmware named them, so "ls /mnt/udisk/*.set" lists firmware paths.
int cmd_ls(UtilityCall& call)
{
    const bool long_form = call.has('l');
    const bool all = call.has('a');
    const bool almost_all = call.has('A');
    const bool no_descend = call.has('d');
    std::vector<std::string> ops = call.operands();
    const bool named = !ops.empty();
    if (ops.empty()) ops.push_back(".");
    std::vector<std::string> files, dirs;
    for (const auto& op : ops) {
        struct stat st{};
        if (!board::stat_path(op, st, false)) {
            call.fail("cannot access " + in_quotes(op) + ": No such file or directory", 2);
            continue;
        }
        bool dir = S_ISDIR(st.st_mode) || (S_ISLNK(st.st_mode) && !long_form && is_folder(op));
        (dir && !no_descend ? dirs : files).push_back(op);
    }
    std::sort(files.begin(), files.end());
    std::sort(dirs.begin(), dirs.end());
    std::string text;
    for (const auto& f : files) {
        const board::Entry e = board::entry(f);
        text += long_form && e.valid() ? long_line(e.dir(), e.name(), f) : f + "\n";
    }
    const bool headers = named && (files.size() + dirs.size() > 1);
    bool first_group = files.empty();
    for (const auto& d : dirs) {
        const OwnedFd folder(board::open(d, O_RDONLY | O_DIRECTORY));
        std::vector<std::string> found;
        if (!folder || !names_in(folder.fd, found)) {
            call.fail("can't open " + in_quotes(d) + ": " + error_text(errno), 2);
            continue;
        }
        std::vector<std::string> names;
        if (all) {
            names.emplace_back(".");
            names.emplace_back("..");
        }
        for (auto& name : found)
            if (name[0] != '.' || all || almost_all) names.push_back(std::move(name));
        std::sort(names.begin(), names.end());
        // The root's ".." is the root itself, not the host folder above it.
        const bool root_folder = at_root(folder.fd);
        auto stated = [&](const std::string& n) { return root_folder && n == ".." ? "." : n.c_str(); };
        if (headers) {
            if (!first_group) text += "\n";
            text += d + ":\n";
        }
        first_group = false;
        if (long_form) {
            unsigned long long blocks = 0;  // in KiB, as ls counts them
            for (const auto& n : names) {
                struct stat st{};
                if (::fstatat(folder.fd, stated(n), &st, AT_SYMLINK_NOFOLLOW) == 0)
                    blocks += static_cast<unsigned long long>(st.st_blocks) / 2;
            }
            text += "total " + std::to_string(blocks) + "\n";
        }
        for (const auto& n : names) text += long_form ? long_line(folder.fd, stated(n), n) : n + "\n";
    }
    if (!emit(call.io, text)) return 2;
    return call.status;
}

std::string human_size(unsigned long long bytes)
{
    static constexpr std::array<char, 6> kUnits = {'K', 'M', 'G', 'T', 'P', 'E'};
    if (bytes < 1024) return std::to_string(bytes);
    double v = static_cast<double>(bytes);
    std::size_t unit = 0;
    v /= 1024.0;
    while (v >= 1024.0 && unit + 1 < kUnits.size()) {
        v /= 1024.0;
        ++unit;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, v < 10.0 ? "%.1f%c" : "%.0f%c", v, kUnits[unit]);
    return buf;
}

struct DfRow {
    std::string device;
    std::string mount_point;
};

// The root file system, then what the simulated board has mounted (the SD
// card shows as an "mmcblk" device, the USB disk as "sd").
int cmd_df(UtilityCall& call)
{
    const bool human = call.has('h');
    std::vector<DfRow> rows{{"/dev/root", "/"}};
    {
        std::istringstream in(board::read_state("/sim/mounts", 64 * 1024).value_or(""));
        std::string device, mount_point;
        while (in >> device >> mount_point) rows.push_back({device, mount_point});
    }
    if (!call.operands().empty()) {
        std::vector<DfRow> chosen;
        for (const auto& op : call.operands()) {
            const DfRow* best = &rows[0];
            std::string host = board::path(op);
            for (const auto& r : rows) {
                std::string mp = board::path(r.mount_point);
                if ((host == mp || inside(host, mp)) && mp.size() > board::path(best->mount_point).size()) best = &r;
            }
            chosen.push_back(*best);
        }
        rows = std::move(chosen);
    }
    char line[256];
    std::snprintf(line, sizeof line, "%-20s %9s %9s %9s %4s %s\n", "Filesystem", human ? "Size" : "1K-blocks", "Used",
                  "Available", "Use%", "Mounted on");
    std::string text = line;
    for (const auto& r : rows) {
        struct statvfs vfs{};
        auto state_of = [&vfs](const std::string& fw) {
            const OwnedFd fd(board::open(fw, O_PATH));
            return fd && ::fstatvfs(fd.fd, &vfs) == 0;
        };
        if (!state_of(r.mount_point) && !state_of("/")) continue;
        unsigned long long unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
        unsigned long long size = vfs.f_blocks * unit, avail = vfs.f_bavail * unit;
        unsigned long long used = (vfs.f_blocks - vfs.f_bfree) * unit;
        unsigned use = used + avail ? static_cast<unsigned>((used * 100 + used + avail - 1) / (used + avail)) : 0;
        std::string use_text = std::to_string(use) + "%";
        if (human)
            std::snprintf(line, sizeof line, "%-20s %9s %9s %9s %4s %s\n", r.device.c_str(), human_size(size).c_str(),
                          human_size(used).c_str(), human_size(avail).c_str(), use_text.c_str(),
                          r.mount_point.c_str());
        else
            std::snprintf(line, sizeof line, "%-20s %9llu %9llu %9llu %4s %s\n", r.device.c_str(), size / 1024,
                          used / 1024, avail / 1024, use_text.c_str(), r.mount_point.c_str());
        text += line;
    }
    return emit(call.io, text) ? 0 : 1;
}

int cmd_true(UtilityCall&) { return 0; }
int cmd_false(UtilityCall&) { return 1; }

constexpr std::string_view kMissingFile = "missing file operand";
constexpr std::string_view kMissing = "missing operand";

// What each utility takes; run_utility checks it before the body runs.
const Utility kUtilities[] = {
    {"cp", cmd_cp, UtilityParse::options, "rRfapdvPL", {}, 0, 2, kMissingFile},
    {"mv", cmd_mv, UtilityParse::options, "fiv", {}, 0, 2, kMissingFile},
    {"rm", cmd_rm, UtilityParse::options, "rRfiv", {}, 0, 1, kMissing, 'f'},
    {"mkdir", cmd_mkdir, UtilityParse::options, "pv", "m", 0777, 1, kMissing},
    {"ls", cmd_ls, UtilityParse::options, "1aAldFC"},
    {"df", cmd_df, UtilityParse::options, "hkPTa"},
    {"sync", cmd_sync, UtilityParse::none},
    {"chmod", cmd_chmod, UtilityParse::mode_first, {}, {}, 0, 2, kMissing},
    {"touch", cmd_touch, UtilityParse::options, "cam", {}, 0, 1, kMissingFile},
    {"mkfifo", cmd_mkfifo, UtilityParse::options, "", "m", 0666, 1, kMissing},
    {"uname", cmd_uname, UtilityParse::options, "asnrvmpio"},
    {"cat", cmd_cat, UtilityParse::options, "u"},
    {"echo", cmd_echo, UtilityParse::echo_words},
    {"true", cmd_true, UtilityParse::none},
    {"false", cmd_false, UtilityParse::none},
};

}  // namespace

void note_written(const std::string& host)
{
    std::lock_guard lock(m_sync_lock);
    if (m_unsynced.size() >= kUnsyncedLimit) {
        m_sync_whole_root = true;
        return;
    }
    m_unsynced.insert(host);
}

const Utility* find_utility(std::string_view name)
{
    for (const auto& u : kUtilities)
        if (u.name == name) return &u;
    return nullptr;
}

// The prologue every utility shares: arguments, an unknown option, the -m
// mode, too few operands. The body runs only when all of them are right.
int run_utility(const Utility& utility, std::span<const std::string> argv, Io& io)
{
    UtilityCall call{utility.name, parse_arguments(utility, argv), io};
    if (call.opts.unknown) {
        complain(utility.name, std::string("invalid option -- '") + call.opts.unknown + "'");
        return 1;
    }
    call.mode = utility.default_mode;
    if (call.has('m') && utility.value_options.find('m') != std::string_view::npos &&
        !apply_mode(call.opts.value('m'), utility.default_mode, call.mode)) {
        complain(utility.name, "invalid mode " + in_quotes(call.opts.value('m')));
        return 1;
    }
    const bool waived = utility.waives_missing != 0 && call.has(utility.waives_missing);
    if (call.operands().size() < utility.min_operands && !waived) {
        complain(utility.name, utility.missing);
        return 1;
    }
    return utility.run(call);
}

}  // namespace board::shell
