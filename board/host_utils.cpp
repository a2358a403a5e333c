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
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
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

bool lexists(const std::string& host, struct stat* st = nullptr)
{
    struct stat local{};
    return ::lstat(host.c_str(), st ? st : &local) == 0;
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

bool copy_file(const std::string& src, const std::string& dst, std::string_view program, std::string_view shown,
               bool force = false)
{
    int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) {
        complain(program, "can't open " + in_quotes(shown) + ": " + error_text(errno));
        return false;
    }
    struct stat st{};
    ::fstat(in, &st);
    if (!S_ISREG(st.st_mode)) {
        complain(program, "can't copy " + in_quotes(shown) + ": not a regular file");
        ::close(in);
        return false;
    }
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
    int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0 && force && errno == EACCES && ::unlink(dst.c_str()) == 0)  // "cp -f" over a read-only file
        out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        complain(program, "can't create " + in_quotes(board::firmware_path(dst)) + ": " + error_text(errno));
        ::close(in);
        return false;
    }
    bool ok = true;
    std::array<char, 64 * 1024> buf{};
    for (;;) {
        ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    if (!ok) complain(program, "error copying " + in_quotes(shown) + ": " + error_text(errno));
    ::close(in);
    if (::close(out) != 0) ok = false;
    note_written(dst);
    return ok;
}

// Copies one directory entry (file, folder with its contents, link, pipe)
// without following links below the top.
bool copy_entry(const std::string& src, const std::string& dst_named, std::string_view program)
{
    // The destination folder may already hold links: each name is resolved
    // under the root again, followed for contents, kept for a link or pipe.
    const std::string dst_fw = board::firmware_path(dst_named);
    const std::string dst = board::path(dst_fw);
    const std::string dst_entry = board::entry_path(dst_fw);
    struct stat st{};
    if (::lstat(src.c_str(), &st) != 0) {
        complain(program, "can't stat " + in_quotes(board::firmware_path(src)) + ": " + error_text(errno));
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        std::array<char, 4096> target{};
        ssize_t n = ::readlink(src.c_str(), target.data(), target.size() - 1);
        if (n < 0) return false;
        ::unlink(dst_entry.c_str());
        return ::symlink(std::string(target.data(), static_cast<std::size_t>(n)).c_str(), dst_entry.c_str()) == 0;
    }
    if (S_ISFIFO(st.st_mode)) {
        ::unlink(dst_entry.c_str());
        return ::mkfifo(dst_entry.c_str(), st.st_mode & 07777) == 0;
    }
    if (!S_ISDIR(st.st_mode)) return copy_file(src, dst, program, board::firmware_path(src));
    if (::mkdir(dst.c_str(), (st.st_mode & 07777) | 0700) != 0 && !(errno == EEXIST && is_directory(dst))) {
        complain(program, "can't create directory " + in_quotes(board::firmware_path(dst)) + ": " + error_text(errno));
        return false;
    }
    DIR* dir = ::opendir(src.c_str());
    if (dir == nullptr) return false;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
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
// mv the name itself.
struct Target {
    std::string fw;
    bool into_dir = false;

    std::string for_source(const std::string& src_fw) const
    {
        return into_dir ? join(fw, base_name(src_fw)) : fw;
    }
};

std::optional<Target> target_of(UtilityCall& call)
{
    const std::string& target = call.operands().back();
    const std::string host = board::path(target);
    Target t{board::firmware_path(host)};
    t.into_dir = is_directory(host);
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
        std::string src_host = board::path(src);
        struct stat st{};
        if (::stat(src_host.c_str(), &st) != 0) {
            call.fail("can't stat " + in_quotes(src) + ": " + error_text(errno));
            continue;
        }
        std::string dst_host = board::path(target->for_source(board::firmware_path(board::entry_path(src))));
        struct stat dst_st{};
        if (::stat(dst_host.c_str(), &dst_st) == 0 && dst_st.st_dev == st.st_dev && dst_st.st_ino == st.st_ino) {
            call.fail(in_quotes(src) + " and " + in_quotes(board::firmware_path(dst_host)) + " are the same file");
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (!recursive) {
                call.fail("omitting directory " + in_quotes(src));
                continue;
            }
            if (inside(dst_host, src_host)) {
                call.fail("cannot copy a directory, " + in_quotes(src) + ", into itself");
                continue;
            }
            if (!copy_entry(src_host, dst_host, call.name)) call.status = 1;
        } else if (is_directory(dst_host)) {
            call.fail("cannot overwrite directory " + in_quotes(board::firmware_path(dst_host)));
        } else if (!copy_file(src_host, dst_host, call.name, src, call.has('f'))) {
            call.status = 1;
        }
    }
    return call.status;
}

int cmd_mv(UtilityCall& call)
{
    const auto target = target_of(call);
    if (!target) return call.status;
    for (const std::string& src : sources_of(call)) {
        std::string src_host = board::entry_path(src);
        if (!lexists(src_host)) {
            call.fail("can't rename " + in_quotes(src) + ": No such file or directory");
            continue;
        }
        if (src_host == board::path("/")) {
            call.fail("can't move " + in_quotes(src));
            continue;
        }
        std::string dst_host = board::entry_path(target->for_source(board::firmware_path(src_host)));
        if (dst_host == src_host) continue;
        if (::rename(src_host.c_str(), dst_host.c_str()) == 0) {
            note_written(dst_host);
            continue;
        }
        if (errno != EXDEV) {
            call.fail("can't rename " + in_quotes(src) + ": " + error_text(errno));
            continue;
        }
        // Another file system (the USB disk): copy, and remove the original
        // only once the copy is complete.
        std::error_code ec;
        if (is_directory(dst_host) && !std::filesystem::is_symlink(src_host, ec) && !is_directory(src_host)) {
            call.fail("cannot overwrite directory " + in_quotes(board::firmware_path(dst_host)));
            continue;
        }
        if (!copy_entry(src_host, dst_host, call.name)) {
            call.status = 1;
            continue;
        }
        std::filesystem::remove_all(src_host, ec);
        if (ec) call.fail("can't remove " + in_quotes(src) + ": " + ec.message());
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
        std::string host = board::entry_path(op);
        if (host == board::path("/")) {
            call.fail("refusing to remove " + in_quotes(op));
            continue;
        }
        struct stat st{};
        if (!lexists(host, &st)) {
            if (!force) call.fail("can't remove " + in_quotes(op) + ": No such file or directory");
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (!recursive) {
                call.fail("can't remove " + in_quotes(op) + ": Is a directory");
                continue;
            }
            std::error_code ec;
            std::filesystem::remove_all(host, ec);  // does not follow links
            if (ec) call.fail("can't remove " + in_quotes(op) + ": " + ec.message());
        } else if (::unlink(host.c_str()) != 0) {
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
    std::function<void(const std::string&, std::string_view)> change = [&](const std::string& host,
                                                                           std::string_view shown) {
        struct stat st{};
        if (::lstat(host.c_str(), &st) != 0) {
            call.fail("cannot access " + in_quotes(shown) + ": " + error_text(errno));
            return;
        }
        if (S_ISLNK(st.st_mode)) return;
        mode_t mode = 0;
        if (!apply_mode(mode_text, st.st_mode, mode)) {
            call.fail("invalid mode " + in_quotes(mode_text));
            return;
        }
        if (::chmod(host.c_str(), mode) != 0)
            call.fail("changing permissions of " + in_quotes(shown) + ": " + error_text(errno));
        if (recursive && S_ISDIR(st.st_mode)) {
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(host, ec))
                change(board::entry_path(board::firmware_path(e.path().string())),
                       board::firmware_path(e.path().string()));
        }
    };
    for (const auto& op : std::span<const std::string>(call.operands()).subspan(1))
        change(board::path(op), op);
    return call.status;
}

int cmd_mkdir(UtilityCall& call)
{
    for (const auto& op : call.operands()) {
        std::string host = board::path(op);
        if (call.has('p')) {
            std::error_code ec;
            std::filesystem::create_directories(host, ec);
            if (ec || !is_directory(host)) {
                call.fail("can't create directory " + in_quotes(op) + ": " +
                          (ec ? ec.message() : std::string("File exists")));
                continue;
            }
        } else if (::mkdir(host.c_str(), call.mode) != 0) {
            call.fail("can't create directory " + in_quotes(op) + ": " + error_text(errno));
            continue;
        }
        if (call.has('m')) ::chmod(host.c_str(), call.mode);
        note_written(host);
    }
    return call.status;
}

int cmd_touch(UtilityCall& call)
{
    for (const auto& op : call.operands()) {
        std::string host = board::path(op);
        if (!lexists(host)) {
            if (call.has('c')) continue;
            int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
            if (fd < 0) {
                call.fail("cannot touch " + in_quotes(op) + ": " + error_text(errno));
                continue;
            }
            ::close(fd);
            note_written(host);
            continue;
        }
        if (::utimensat(AT_FDCWD, host.c_str(), nullptr, 0) != 0)
            call.fail("setting times of " + in_quotes(op) + ": " + error_text(errno));
    }
    return call.status;
}

int cmd_mkfifo(UtilityCall& call)
{
    for (const auto& op : call.operands()) {
        std::string host = board::entry_path(op);
        if (::mkfifo(host.c_str(), call.mode) != 0)
            call.fail("cannot create fifo " + in_quotes(op) + ": " + error_text(errno));
        else if (call.has('m'))
            ::chmod(host.c_str(), call.mode);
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
        std::string host = board::path(op);
        if (is_directory(host)) {
            call.fail("read error: Is a directory");
            continue;
        }
        int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            call.fail("can't open " + in_quotes(op) + ": " + error_text(errno));
            continue;
        }
        struct stat st{};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            call.fail("can't read " + in_quotes(op) + ": not a regular file");
            ::close(fd);
            continue;
        }
        if (call.io.out >= 0 && same_file(fd, call.io.out)) {
            call.fail(in_quotes(op) + ": input file is output file");
            ::close(fd);
            continue;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (!pump(fd, call.io)) call.status = 1;
        ::close(fd);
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
    auto flush = [](const std::string& host) {
        int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return;
        ::fsync(fd);
        ::close(fd);
    };
    for (const auto& f : files) {
        struct stat st{};
        if (::lstat(f.c_str(), &st) != 0) continue;
        if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) flush(f);
        dirs.insert(std::filesystem::path(f).parent_path().string());
    }
    for (const auto& d : dirs) flush(d);
    if (whole) {
        int fd = ::open(board::path("/").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::syncfs(fd);
            ::close(fd);
        }
    }
    return 0;
}

std::string kernel_release()
{
    std::ifstream in(board::path("/sim/kernel_release"));
    std::string line;
    if (!std::getline(in, line)) line.clear();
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

std::string long_line(const std::string& host, const std::string& shown)
{
    struct stat st{};
    if (::lstat(host.c_str(), &st) != 0) return shown + "\n";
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
        ssize_t n = ::readlink(host.c_str(), target.data(), target.size() - 1);
        if (n > 0) line += " -> " + std::string(target.data(), static_cast<std::size_t>(n));
    }
    return line + "\n";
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
        std::string host = board::entry_path(op);
        struct stat st{};
        if (::lstat(host.c_str(), &st) != 0) {
            call.fail("cannot access " + in_quotes(op) + ": No such file or directory", 2);
            continue;
        }
        bool dir = S_ISDIR(st.st_mode) || (S_ISLNK(st.st_mode) && !long_form && is_directory(board::path(op)));
        (dir && !no_descend ? dirs : files).push_back(op);
    }
    std::sort(files.begin(), files.end());
    std::sort(dirs.begin(), dirs.end());
    std::string text;
    for (const auto& f : files) text += long_form ? long_line(board::entry_path(f), f) : f + "\n";
    const bool headers = named && (files.size() + dirs.size() > 1);
    bool first_group = files.empty();
    for (const auto& d : dirs) {
        std::string host = board::path(d);
        std::vector<std::string> names;
        if (all) {
            names.emplace_back(".");
            names.emplace_back("..");
        }
        DIR* dp = ::opendir(host.c_str());
        if (dp == nullptr) {
            call.fail("can't open " + in_quotes(d) + ": " + error_text(errno), 2);
            continue;
        }
        while (dirent* e = ::readdir(dp)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            if (name[0] == '.' && !all && !almost_all) continue;
            names.push_back(std::move(name));
        }
        ::closedir(dp);
        std::sort(names.begin(), names.end());
        if (headers) {
            if (!first_group) text += "\n";
            text += d + ":\n";
        }
        first_group = false;
        if (long_form) {
            unsigned long long blocks = 0;  // in KiB, as ls counts them
            for (const auto& n : names) {
                struct stat st{};
                if (::lstat(join(host, n).c_str(), &st) == 0)
                    blocks += static_cast<unsigned long long>(st.st_blocks) / 2;
            }
            text += "total " + std::to_string(blocks) + "\n";
        }
        for (const auto& n : names) text += long_form ? long_line(join(host, n), n) : n + "\n";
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
        std::ifstream in(board::path("/sim/mounts"));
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
        if (::statvfs(board::path(r.mount_point).c_str(), &vfs) != 0 &&
            ::statvfs(board::path("/").c_str(), &vfs) != 0)
            continue;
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
