#include "opt/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "board/board_root.h"
#include "board/devices.h"
#include "board/host_programs.h"

extern char** environ;

namespace {

// The newest commands only: the firmware runs some every few seconds for as
// long as it is on.
std::mutex m_history_lock;
std::deque<ProcessRecord> m_history;

// Host paths the runner wrote since the last "sync": that is all "sync" flushes
// (a whole-disk sync would stall the display's mapped frame buffer).
std::mutex m_sync_lock;
std::set<std::string> m_unsynced;
constexpr std::size_t kUnsyncedLimit = 4096;
bool m_sync_whole_root = false;

std::mutex m_child_lock;
std::set<pid_t> m_children;

// ---------------------------------------------------------------- helpers

void record(std::vector<std::string> argv, std::string output, int status, std::string_view line = {})
{
    std::lock_guard lock(m_history_lock);
    if (m_history.size() >= kProcessHistoryLimit) m_history.pop_front();
    m_history.push_back(ProcessRecord{std::move(argv), std::move(output), status, std::string(line)});
}

void note_written(const std::string& host)
{
    std::lock_guard lock(m_sync_lock);
    if (m_unsynced.size() >= kUnsyncedLimit) {
        m_sync_whole_root = true;
        return;
    }
    m_unsynced.insert(host);
}

void complain(std::string_view program, std::string_view text)
{
    std::string line;
    line.reserve(program.size() + text.size() + 3);
    line.append(program).append(": ").append(text).append("\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string in_quotes(std::string_view name)
{
    return "'" + std::string(name) + "'";
}

std::string error_text(int err)
{
    return std::strerror(err);
}

// Where a command's standard input comes from and its output goes.
struct Io {
    int in = -1;   // host descriptor; -1: empty input
    int out = -1;  // device-facade descriptor; -1: discarded
};

bool emit(const Io& io, std::string_view text)
{
    while (io.out >= 0 && !text.empty()) {
        ssize_t n = board::dev_write(io.out, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string base_name(std::string_view p)
{
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    auto slash = p.rfind('/');
    return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

std::string join(std::string_view dir, std::string_view name)
{
    std::string out(dir);
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

bool is_directory(const std::string& host)
{
    struct stat st{};
    return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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

int bad_option(std::string_view program, char c)
{
    complain(program, std::string("invalid option -- '") + c + "'");
    return 1;
}

// ---------------------------------------------------------------- copying

bool copy_file(const std::string& src, const std::string& dst, std::string_view program, std::string_view shown,
               bool force = false)
{
    int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        complain(program, "can't open " + in_quotes(shown) + ": " + error_text(errno));
        return false;
    }
    struct stat st{};
    ::fstat(in, &st);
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
bool copy_entry(const std::string& src, const std::string& dst, std::string_view program)
{
    struct stat st{};
    if (::lstat(src.c_str(), &st) != 0) {
        complain(program, "can't stat " + in_quotes(board::firmware_path(src)) + ": " + error_text(errno));
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        std::array<char, 4096> target{};
        ssize_t n = ::readlink(src.c_str(), target.data(), target.size() - 1);
        if (n < 0) return false;
        ::unlink(dst.c_str());
        return ::symlink(std::string(target.data(), static_cast<std::size_t>(n)).c_str(), dst.c_str()) == 0;
    }
    if (S_ISFIFO(st.st_mode)) {
        ::unlink(dst.c_str());
        return ::mkfifo(dst.c_str(), st.st_mode & 07777) == 0;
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

// ---------------------------------------------------------------- utilities

int cmd_cp(std::span<const std::string> argv, Io&)
{
    Options o = parse_options(argv, "rRfapdvPL");
    if (o.unknown) return bad_option("cp", o.unknown);
    bool recursive = o.has('r') || o.has('R') || o.has('a');
    if (o.operands.size() < 2) {
        complain("cp", "missing file operand");
        return 1;
    }
    const std::string& target = o.operands.back();
    std::string target_host = board::path(target);
    bool into_dir = is_directory(target_host);
    if (o.operands.size() > 2 && !into_dir) {
        complain("cp", "target " + in_quotes(target) + " is not a directory");
        return 1;
    }
    int status = 0;
    for (std::size_t i = 0; i + 1 < o.operands.size(); ++i) {
        const std::string& src = o.operands[i];
        std::string src_host = board::path(src);
        struct stat st{};
        if (::stat(src_host.c_str(), &st) != 0) {
            complain("cp", "can't stat " + in_quotes(src) + ": " + error_text(errno));
            status = 1;
            continue;
        }
        std::string dst_host = into_dir ? join(target_host, base_name(src_host)) : target_host;
        struct stat dst_st{};
        if (::stat(dst_host.c_str(), &dst_st) == 0 && dst_st.st_dev == st.st_dev && dst_st.st_ino == st.st_ino) {
            complain("cp", in_quotes(src) + " and " + in_quotes(board::firmware_path(dst_host)) + " are the same file");
            status = 1;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (!recursive) {
                complain("cp", "omitting directory " + in_quotes(src));
                status = 1;
                continue;
            }
            if (inside(dst_host, src_host)) {
                complain("cp", "cannot copy a directory, " + in_quotes(src) + ", into itself");
                status = 1;
                continue;
            }
            if (!copy_entry(src_host, dst_host, "cp")) status = 1;
        } else if (is_directory(dst_host)) {
            complain("cp", "cannot overwrite directory " + in_quotes(board::firmware_path(dst_host)));
            status = 1;
        } else if (!copy_file(src_host, dst_host, "cp", src, o.has('f'))) {
            status = 1;
        }
    }
    return status;
}

int cmd_mv(std::span<const std::string> argv, Io&)
{
    Options o = parse_options(argv, "fiv");
    if (o.unknown) return bad_option("mv", o.unknown);
    if (o.operands.size() < 2) {
        complain("mv", "missing file operand");
        return 1;
    }
    const std::string& target = o.operands.back();
    std::string target_host = board::path(target);
    bool into_dir = is_directory(target_host);
    if (o.operands.size() > 2 && !into_dir) {
        complain("mv", "target " + in_quotes(target) + " is not a directory");
        return 1;
    }
    int status = 0;
    for (std::size_t i = 0; i + 1 < o.operands.size(); ++i) {
        const std::string& src = o.operands[i];
        std::string src_host = board::path(src);
        if (!lexists(src_host)) {
            complain("mv", "can't rename " + in_quotes(src) + ": No such file or directory");
            status = 1;
            continue;
        }
        if (src_host == board::path("/")) {
            complain("mv", "can't move " + in_quotes(src));
            status = 1;
            continue;
        }
        std::string dst_host = into_dir ? join(target_host, base_name(src_host)) : target_host;
        if (dst_host == src_host) continue;
        if (::rename(src_host.c_str(), dst_host.c_str()) == 0) {
            note_written(dst_host);
            continue;
        }
        if (errno != EXDEV) {
            complain("mv", "can't rename " + in_quotes(src) + ": " + error_text(errno));
            status = 1;
            continue;
        }
        // Another file system (the USB disk): copy, and remove the original
        // only once the copy is complete.
        std::error_code ec;
        if (is_directory(dst_host) && !std::filesystem::is_symlink(src_host, ec) && !is_directory(src_host)) {
            complain("mv", "cannot overwrite directory " + in_quotes(board::firmware_path(dst_host)));
            status = 1;
            continue;
        }
        if (!copy_entry(src_host, dst_host, "mv")) {
            status = 1;
            continue;
        }
        std::filesystem::remove_all(src_host, ec);
        if (ec) {
            complain("mv", "can't remove " + in_quotes(src) + ": " + ec.message());
            status = 1;
        }
    }
    return status;
}

int cmd_rm(std::span<const std::string> argv, Io&)
{
    Options o = parse_options(argv, "rRfiv");
    if (o.unknown) return bad_option("rm", o.unknown);
    bool recursive = o.has('r') || o.has('R');
    bool force = o.has('f');
    if (o.operands.empty() && !force) {
        complain("rm", "missing operand");
        return 1;
    }
    int status = 0;
    for (const auto& op : o.operands) {
        std::string name = base_name(op);
        if (name == "." || name == "..") {
            complain("rm", "refusing to remove '.' or '..' directory: skipping " + in_quotes(op));
            status = 1;
            continue;
        }
        std::string host = board::path(op);
        if (host == board::path("/")) {
            complain("rm", "refusing to remove " + in_quotes(op));
            status = 1;
            continue;
        }
        struct stat st{};
        if (!lexists(host, &st)) {
            if (!force) {
                complain("rm", "can't remove " + in_quotes(op) + ": No such file or directory");
                status = 1;
            }
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (!recursive) {
                complain("rm", "can't remove " + in_quotes(op) + ": Is a directory");
                status = 1;
                continue;
            }
            std::error_code ec;
            std::filesystem::remove_all(host, ec);  // does not follow links
            if (ec) {
                complain("rm", "can't remove " + in_quotes(op) + ": " + ec.message());
                status = 1;
            }
        } else if (::unlink(host.c_str()) != 0) {
            complain("rm", "can't remove " + in_quotes(op) + ": " + error_text(errno));
            status = 1;
        }
    }
    return status;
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

int cmd_chmod(std::span<const std::string> argv, Io&)
{
    // A symbolic "-w" is a mode, not an option: take the first operand-like
    // word after the options as the mode.
    bool recursive = false;
    std::vector<std::string> words;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        if (argv[i] == "-R" && words.empty()) recursive = true;
        else if (argv[i] != "-f" && argv[i] != "-v") words.push_back(argv[i]);
    }
    if (words.size() < 2) {
        complain("chmod", "missing operand");
        return 1;
    }
    int status = 0;
    std::function<void(const std::string&, std::string_view)> change = [&](const std::string& host,
                                                                           std::string_view shown) {
        struct stat st{};
        if (::lstat(host.c_str(), &st) != 0) {
            complain("chmod", "cannot access " + in_quotes(shown) + ": " + error_text(errno));
            status = 1;
            return;
        }
        if (S_ISLNK(st.st_mode)) return;
        mode_t mode = 0;
        if (!apply_mode(words[0], st.st_mode, mode)) {
            complain("chmod", "invalid mode " + in_quotes(words[0]));
            status = 1;
            return;
        }
        if (::chmod(host.c_str(), mode) != 0) {
            complain("chmod", "changing permissions of " + in_quotes(shown) + ": " + error_text(errno));
            status = 1;
        }
        if (recursive && S_ISDIR(st.st_mode)) {
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(host, ec))
                change(e.path().string(), board::firmware_path(e.path().string()));
        }
    };
    for (std::size_t i = 1; i < words.size(); ++i) change(board::path(words[i]), words[i]);
    return status;
}

int cmd_mkdir(std::span<const std::string> argv, Io&)
{
    Options o = parse_options(argv, "pv", "m");
    if (o.unknown) return bad_option("mkdir", o.unknown);
    mode_t mode = 0777;
    if (o.has('m') && !apply_mode(o.value('m'), 0777, mode)) {
        complain("mkdir", "invalid mode " + in_quotes(o.value('m')));
        return 1;
    }
    if (o.operands.empty()) {
        complain("mkdir", "missing operand");
        return 1;
    }
    int status = 0;
    for (const auto& op : o.operands) {
        std::string host = board::path(op);
        if (o.has('p')) {
            std::error_code ec;
            std::filesystem::create_directories(host, ec);
            if (ec || !is_directory(host)) {
                complain("mkdir", "can't create directory " + in_quotes(op) + ": " +
                                      (ec ? ec.message() : std::string("File exists")));
                status = 1;
                continue;
            }
        } else if (::mkdir(host.c_str(), mode) != 0) {
            complain("mkdir", "can't create directory " + in_quotes(op) + ": " + error_text(errno));
            status = 1;
            continue;
        }
        if (o.has('m')) ::chmod(host.c_str(), mode);
        note_written(host);
    }
    return status;
}

int cmd_touch(std::span<const std::string> argv, Io&)
{
    Options o = parse_options(argv, "cam");
    if (o.unknown) return bad_option("touch", o.unknown);
    if (o.operands.empty()) {
        complain("touch", "missing file operand");
        return 1;
    }
    int status = 0;
    for (const auto& op : o.operands) {
        std::string host = board::path(op);
        if (!lexists(host)) {
            if (o.has('c')) continue;
            int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
            if (fd < 0) {
                complain("touch", "cannot touch " + in_quotes(op) + ": " + error_text(errno));
                status = 1;
                continue;
            }
            ::close(fd);
            note_written(host);
            continue;
        }
        if (::utimensat(AT_FDCWD, host.c_str(), nullptr, 0) != 0) {
            complain("touch", "setting times of " + in_quotes(op) + ": " + error_text(errno));
            status = 1;
        }
    }
    return status;
}

int cmd_mkfifo(std::span<const std::string> argv, Io&)
{
    Options o = parse_options(argv, "", "m");
    if (o.unknown) return bad_option("mkfifo", o.unknown);
    mode_t mode = 0666;
    if (o.has('m') && !apply_mode(o.value('m'), 0666, mode)) {
        complain("mkfifo", "invalid mode " + in_quotes(o.value('m')));
        return 1;
    }
    if (o.operands.empty()) {
        complain("mkfifo", "missing operand");
        return 1;
    }
    int status = 0;
    for (const auto& op : o.operands) {
        std::string host = board::path(op);
        if (::mkfifo(host.c_str(), mode) != 0) {
            complain("mkfifo", "cannot create fifo " + in_quotes(op) + ": " + error_text(errno));
            status = 1;
        } else if (o.has('m')) {
            ::chmod(host.c_str(), mode);
        }
    }
    return status;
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

int cmd_cat(std::span<const std::string> argv, Io& io)
{
    Options o = parse_options(argv, "u");
    if (o.unknown) return bad_option("cat", o.unknown);
    if (o.operands.empty()) o.operands.push_back("-");
    int status = 0;
    for (const auto& op : o.operands) {
        if (op == "-") {
            if (io.in >= 0 && !pump(io.in, io)) status = 1;
            continue;
        }
        std::string host = board::path(op);
        if (is_directory(host)) {
            complain("cat", "read error: Is a directory");
            status = 1;
            continue;
        }
        int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            complain("cat", "can't open " + in_quotes(op) + ": " + error_text(errno));
            status = 1;
            continue;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (!pump(fd, io)) status = 1;
        ::close(fd);
    }
    return status;
}

int cmd_echo(std::span<const std::string> argv, Io& io)
{
    bool newline = true, escapes = false;
    std::size_t i = 1;
    for (; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (a.size() < 2 || a[0] != '-' || a.find_first_not_of("neE", 1) != std::string::npos) break;
        for (char c : std::string_view(a).substr(1)) {
            if (c == 'n') newline = false;
            else if (c == 'e') escapes = true;
            else escapes = false;
        }
    }
    std::string text;
    for (std::size_t k = i; k < argv.size(); ++k) {
        if (k > i) text += ' ';
        text += argv[k];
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
    return emit(io, text) ? 0 : 1;
}

int cmd_sync(std::span<const std::string>, Io&)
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

int cmd_uname(std::span<const std::string> argv, Io& io)
{
    Options o = parse_options(argv, "asnrvmpio");
    if (o.unknown) return bad_option("uname", o.unknown);
    std::string flags = o.flags.empty() ? std::string("s") : o.flags;
    bool all = o.has('a');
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
    return emit(io, line + "\n") ? 0 : 1;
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
int cmd_ls(std::span<const std::string> argv, Io& io)
{
    Options o = parse_options(argv, "1aAldFC");
    if (o.unknown) return bad_option("ls", o.unknown);
    bool long_form = o.has('l');
    bool all = o.has('a');
    bool almost_all = o.has('A');
    bool no_descend = o.has('d');
    std::vector<std::string> ops = o.operands;
    bool named = !ops.empty();
    if (ops.empty()) ops.push_back(".");
    std::vector<std::string> files, dirs;
    int status = 0;
    for (const auto& op : ops) {
        std::string host = board::path(op);
        struct stat st{};
        if (::lstat(host.c_str(), &st) != 0) {
            complain("ls", "cannot access " + in_quotes(op) + ": No such file or directory");
            status = 2;
            continue;
        }
        bool dir = S_ISDIR(st.st_mode) || (S_ISLNK(st.st_mode) && !long_form && is_directory(host));
        (dir && !no_descend ? dirs : files).push_back(op);
    }
    std::sort(files.begin(), files.end());
    std::sort(dirs.begin(), dirs.end());
    std::string text;
    for (const auto& f : files) text += long_form ? long_line(board::path(f), f) : f + "\n";
    bool headers = named && (files.size() + dirs.size() > 1);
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
            complain("ls", "can't open " + in_quotes(d) + ": " + error_text(errno));
            status = 2;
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
                if (::lstat(join(host, n).c_str(), &st) == 0) blocks += static_cast<unsigned long long>(st.st_blocks) / 2;
            }
            text += "total " + std::to_string(blocks) + "\n";
        }
        for (const auto& n : names) text += long_form ? long_line(join(host, n), n) : n + "\n";
    }
    if (!emit(io, text)) return 2;
    return status;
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
int cmd_df(std::span<const std::string> argv, Io& io)
{
    Options o = parse_options(argv, "hkPTa");
    if (o.unknown) return bad_option("df", o.unknown);
    bool human = o.has('h');
    std::vector<DfRow> rows{{"/dev/root", "/"}};
    {
        std::ifstream in(board::path("/sim/mounts"));
        std::string device, mount_point;
        while (in >> device >> mount_point) rows.push_back({device, mount_point});
    }
    if (!o.operands.empty()) {
        std::vector<DfRow> chosen;
        for (const auto& op : o.operands) {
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
    return emit(io, text) ? 0 : 1;
}

int cmd_true(std::span<const std::string>, Io&) { return 0; }
int cmd_false(std::span<const std::string>, Io&) { return 1; }

using Utility = int (*)(std::span<const std::string>, Io&);

Utility find_utility(std::string_view name)
{
    struct Entry {
        std::string_view name;
        Utility run;
    };
    static constexpr Entry kUtilities[] = {
        {"cp", cmd_cp},         {"mv", cmd_mv},       {"rm", cmd_rm},     {"mkdir", cmd_mkdir},
        {"ls", cmd_ls},         {"df", cmd_df},       {"sync", cmd_sync}, {"chmod", cmd_chmod},
        {"touch", cmd_touch},   {"mkfifo", cmd_mkfifo}, {"uname", cmd_uname}, {"cat", cmd_cat},
        {"echo", cmd_echo},     {"true", cmd_true},   {"false", cmd_false},
    };
    for (const auto& e : kUtilities)
        if (e.name == name) return e.run;
    return nullptr;
}

// ---------------------------------------------------------------- outside programs

// An argument naming a firmware path reaches the host program as the host
// path: "/tmp/x" and "file=/tmp/fifofile" both.
std::string host_argument(const std::string& arg)
{
    auto mapped = [](std::string_view fw) {
        std::string host = board::path(fw);
        if (fw.size() > 1 && fw.back() == '/') host += '/';
        return host;
    };
    if (!arg.empty() && arg[0] == '/') return mapped(arg);
    auto eq = arg.find('=');
    if (eq != std::string::npos && eq > 0 && eq + 1 < arg.size() && arg[eq + 1] == '/' &&
        std::all_of(arg.begin(), arg.begin() + static_cast<std::ptrdiff_t>(eq),
                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }))
        return arg.substr(0, eq + 1) + mapped(std::string_view(arg).substr(eq + 1));
    return arg;
}

struct Spawned {
    pid_t pid = -1;
    int status = 0;  // set when the start failed
};

Spawned spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env, int in_fd, int out_fd)
{
    Spawned result;
    std::vector<std::string> args;
    args.reserve(argv.size());
    args.push_back(argv[0]);
    for (std::size_t i = 1; i < argv.size(); ++i) args.push_back(host_argument(argv[i]));
    std::vector<char*> cargs;
    for (auto& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);

    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string_view entry = *e;
        bool replaced = std::any_of(extra_env.begin(), extra_env.end(), [&](const std::string& x) {
            auto eq = x.find('=');
            return eq != std::string::npos && entry.substr(0, eq + 1) == std::string_view(x).substr(0, eq + 1);
        });
        if (!replaced) env.emplace_back(entry);
    }
    for (const auto& x : extra_env) env.push_back(host_argument(x));
    std::vector<char*> cenv;
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    // A program named by a path is looked for in the board root first (a
    // stand-in placed there), then by its name on the host.
    std::string program = argv[0];
    bool search = true;
    if (program.find('/') != std::string::npos) {
        std::string host = board::path(program);
        if (::access(host.c_str(), X_OK) == 0 && !is_directory(host)) {
            program = host;
            search = false;
        } else {
            program = base_name(program);
        }
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in_fd >= 0) posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string cwd = board::path("/");
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawnattr_t attrs;
    posix_spawnattr_init(&attrs);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attrs, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attrs, &none);
    posix_spawnattr_setflags(&attrs, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::lock_guard lock(m_child_lock);
    int err = search ? posix_spawnp(&result.pid, program.c_str(), &actions, &attrs, cargs.data(), cenv.data())
                     : posix_spawn(&result.pid, program.c_str(), &actions, &attrs, cargs.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attrs);
    if (err != 0) {
        result.pid = -1;
        result.status = (err == ENOENT || err == ENOTDIR) ? 127 : 126;
        complain("sh", argv[0] + (result.status == 127 ? ": not found" : ": " + error_text(err)));
        return result;
    }
    m_children.insert(result.pid);
    return result;
}

int exit_status(int raw)
{
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

using Clock = std::chrono::steady_clock;

// Waits for a child until the deadline; past it the child is killed.
int wait_child(pid_t pid, Clock::time_point deadline)
{
    // The pid leaves the running set before it is reaped, so a stop request
    // can never signal a process that reused the number.
    auto pause = std::chrono::microseconds(100);
    for (;;) {
        siginfo_t info{};
        int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (r == 0 && info.si_pid == pid) break;
        if (r < 0 && errno != EINTR) break;
        if (Clock::now() >= deadline) {
            complain("sh", "killing a program that did not end in time");
            ::kill(pid, SIGKILL);
            break;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
    {
        std::lock_guard lock(m_child_lock);
        m_children.erase(pid);
    }
    int raw = 0;
    pid_t r;
    while ((r = ::waitpid(pid, &raw, 0)) < 0 && errno == EINTR) {
    }
    return r == pid ? exit_status(raw) : -1;
}

// ---------------------------------------------------------------- running

// A write into a pipe whose reader has gone must fail with EPIPE, not end the
// firmware: the signal is held back in this thread while commands run, and one
// raised meanwhile is taken off again before the old mask returns.
class SigpipeHold {
public:
    SigpipeHold()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
        sigset_t pending;
        sigpending(&pending);
        m_was_pending = sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeHold()
    {
        sigset_t pending;
        sigpending(&pending);
        if (!m_was_pending && sigismember(&pending, SIGPIPE) == 1) {
            timespec zero{};
            sigtimedwait(&m_pipe, nullptr, &zero);
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    SigpipeHold(const SigpipeHold&) = delete;
    SigpipeHold& operator=(const SigpipeHold&) = delete;

private:
    sigset_t m_pipe{};
    sigset_t m_old{};
    bool m_was_pending = false;
};

struct Stage {
    std::vector<std::string> argv;
    std::vector<std::string> env;
};

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Fd& operator=(Fd&& o) noexcept
    {
        if (this != &o) {
            reset();
            fd = o.fd;
            o.fd = -1;
        }
        return *this;
    }
    ~Fd() { reset(); }
    void reset()
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

bool make_pipe(Fd& read_end, Fd& write_end)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read_end = Fd(fds[0]);
    write_end = Fd(fds[1]);
    return true;
}

// Opens the redirection target. A named pipe without a reader would block
// the caller for ever: that fails at once instead, as a write nobody reads.
int open_output(const ProcessOutput& out)
{
    std::string host = board::path(out.path);
    int flags = O_WRONLY | O_CREAT | (out.append ? O_APPEND : O_TRUNC);
    struct stat st{};
    bool fifo = ::stat(host.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    if (fifo) flags = O_WRONLY | O_NONBLOCK;
    int fd = board::dev_open(out.path, flags);
    if (fd < 0) {
        complain("sh", "can't create " + out.path + ": " + error_text(errno));
        return -1;
    }
    if (fifo) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!fifo) note_written(host);
    return fd;
}

struct DevFd {
    int fd = -1;
    ~DevFd()
    {
        if (fd >= 0) board::dev_close(fd);
    }
};

int run_stages(const std::vector<Stage>& stages, const ProcessOutput& out, ProcessScope scope = ProcessScope::any,
               std::string_view line = {})
{
    SigpipeHold hold;
    const int limit = out.time_limit_s > 0 ? out.time_limit_s : kProcessTimeLimitSeconds;
    const auto deadline = Clock::now() + std::chrono::seconds(limit);
    std::vector<int> statuses(stages.size(), 0);
    auto record_all = [&] {
        for (std::size_t i = 0; i < stages.size(); ++i)
            record(stages[i].argv, i + 1 == stages.size() ? out.path : std::string(), statuses[i], line);
    };
    for (const auto& s : stages) {
        if (s.argv.empty()) {
            std::fill(statuses.begin(), statuses.end(), -1);
            record_all();
            return -1;
        }
    }

    DevFd sink;
    if (!out.path.empty()) {
        sink.fd = open_output(out);
        if (sink.fd < 0) {
            std::fill(statuses.begin(), statuses.end(), 1);
            record_all();
            return 1;
        }
    }

    // Stage i reads inputs[i] (host descriptor) and writes to the next stage's
    // input, or, for the last stage, to the sink.
    const std::size_t n = stages.size();
    std::vector<Fd> read_ends(n), write_ends(n);
    Fd input_write;
    bool piped = !out.input.empty() ? make_pipe(read_ends[0], input_write) : true;
    for (std::size_t i = 0; piped && i + 1 < n; ++i) piped = make_pipe(read_ends[i + 1], write_ends[i]);
    if (!piped) {
        std::fill(statuses.begin(), statuses.end(), -1);
        record_all();
        return -1;
    }
    std::vector<std::thread> workers;
    if (input_write.fd >= 0) {
        // Fed from its own thread: the input may be larger than a pipe holds.
        workers.emplace_back([w = std::move(input_write), text = out.input]() mutable {
            SigpipeHold worker_hold;
            std::string_view rest = text;
            while (!rest.empty()) {
                ssize_t put = ::write(w.fd, rest.data(), rest.size());
                if (put < 0 && errno == EINTR) continue;
                if (put <= 0) break;
                rest.remove_prefix(static_cast<std::size_t>(put));
            }
        });
    }
    std::vector<pid_t> pids(n, -1);
    Fd last_pump;  // an outside last stage writes here; the runner copies it into the sink
    for (std::size_t i = 0; i < n; ++i) {
        const Stage& s = stages[i];
        bool last = i + 1 == n;
        std::string name = base_name(s.argv[0]);
        Utility utility = find_utility(name);
        board::HostProgramMain stand_in = utility ? nullptr : board::find_host_program(s.argv[0]);
        if (utility || stand_in) {
            int in = read_ends[i].fd;
            int outfd = last ? sink.fd : write_ends[i].fd;
            auto body = [&statuses, i, utility, stand_in, argv = s.argv, in, outfd]() {
                Io io{in, outfd};
                statuses[i] = utility ? utility(argv, io) : stand_in(argv, outfd);
            };
            if (n == 1) {
                body();
                read_ends[i].reset();
            } else {
                // Own the pipe ends so the next stage sees the end of input
                // as soon as this one is done.
                workers.emplace_back([body, r = std::move(read_ends[i]), w = std::move(write_ends[i])]() mutable {
                    SigpipeHold worker_hold;
                    body();
                    w.reset();
                    r.reset();
                });
            }
            continue;
        }
        if (scope == ProcessScope::utilities) {
            complain("sh", s.argv[0] + ": not found");
            statuses[i] = 127;
            read_ends[i].reset();
            write_ends[i].reset();
            continue;
        }
        Fd pump_read, pump_write;
        int outfd = write_ends[i].fd;
        if (last && sink.fd >= 0) {
            if (!make_pipe(pump_read, pump_write)) {
                statuses[i] = -1;
                continue;
            }
            outfd = pump_write.fd;
        }
        Spawned child = spawn(s.argv, s.env, read_ends[i].fd, outfd);
        read_ends[i].reset();
        write_ends[i].reset();
        pump_write.reset();
        if (child.pid < 0) {
            statuses[i] = child.status;
            continue;
        }
        pids[i] = child.pid;
        if (last) last_pump = std::move(pump_read);
    }

    if (last_pump.fd >= 0) {
        Io io{-1, sink.fd};
        std::array<char, 16 * 1024> buf{};
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            pollfd p{last_pump.fd, POLLIN, 0};
            int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) continue;
            ssize_t got = ::read(last_pump.fd, buf.data(), buf.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            emit(io, std::string_view(buf.data(), static_cast<std::size_t>(got)));
        }
        last_pump.reset();
    }
    for (std::size_t i = 0; i < n; ++i)
        if (pids[i] > 0) statuses[i] = wait_child(pids[i], deadline);
    for (auto& w : workers) w.join();
    record_all();
    return statuses.back();
}

// ---------------------------------------------------------------- command lines

struct Word {
    std::string text;     // after quote removal
    std::string pattern;  // for glob(): quoted wildcard characters escaped
    bool wildcard = false;
};

struct LineStage {
    std::vector<std::string> env;
    std::vector<Word> words;
    std::string out;
    bool append = false;
};

struct LineCommand {
    std::vector<LineStage> stages;
    enum class Run { always, if_ok, if_failed } when = Run::always;
};

std::string escape_pattern(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '*' || c == '?' || c == '[' || c == '\\' || c == ']') out += '\\';
        out += c;
    }
    return out;
}

bool is_assignment(const Word& w)
{
    auto eq = w.text.find('=');
    if (eq == std::string::npos || eq == 0 || w.wildcard) return false;
    if (std::isdigit(static_cast<unsigned char>(w.text[0]))) return false;
    return std::all_of(w.text.begin(), w.text.begin() + static_cast<std::ptrdiff_t>(eq),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Splits a line into commands; false (with a message) on anything this runner
// will not do for a shell.
bool parse_line(std::string_view line, std::vector<LineCommand>& commands)
{
    commands.assign(1, LineCommand{});
    commands.back().stages.emplace_back();
    enum class Pending { none, out, append, discard } pending = Pending::none;
    Word word;
    bool in_word = false;

    auto fail = [&](std::string_view why) {
        complain("sh", std::string(why) + ": " + std::string(line));
        return false;
    };
    auto finish_word = [&]() -> bool {
        if (!in_word) return true;
        in_word = false;
        LineStage& st = commands.back().stages.back();
        if (pending == Pending::out || pending == Pending::append) {
            st.out = word.text;
            st.append = pending == Pending::append;
        } else if (pending == Pending::discard) {
            // "2>/dev/null": error output is not captured anyway
        } else if (st.words.empty() && is_assignment(word)) {
            st.env.push_back(word.text);
        } else {
            st.words.push_back(word);
        }
        pending = Pending::none;
        word = Word{};
        return true;
    };
    auto add = [&](char c, bool quoted_char) {
        in_word = true;
        word.text += c;
        if (quoted_char) {
            word.pattern += escape_pattern(std::string_view(&c, 1));
        } else {
            word.pattern += c;
            if (c == '*' || c == '?' || c == '[') word.wildcard = true;
        }
    };
    auto end_stage = [&]() -> bool {
        if (pending != Pending::none) return fail("missing redirection target");
        const LineStage& st = commands.back().stages.back();
        if (st.words.empty() && st.env.empty()) return fail("empty command");
        return true;
    };

    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            finish_word();
            continue;
        }
        if (c == '\'') {
            auto close = line.find('\'', i + 1);
            if (close == std::string_view::npos) return fail("unterminated quote");
            in_word = true;
            for (std::size_t k = i + 1; k < close; ++k) add(line[k], true);
            i = close;
            continue;
        }
        if (c == '"') {
            in_word = true;
            std::size_t k = i + 1;
            for (; k < line.size() && line[k] != '"'; ++k) {
                char q = line[k];
                if (q == '$' || q == '`') return fail("expansion is not supported");
                if (q == '\\' && k + 1 < line.size() && std::strchr("\"\\$`", line[k + 1]) != nullptr) q = line[++k];
                add(q, true);
            }
            if (k >= line.size()) return fail("unterminated quote");
            i = k;
            continue;
        }
        if (c == '\\') {
            if (i + 1 < line.size()) add(line[++i], true);
            continue;
        }
        if (c == '#' && !in_word) break;
        if (c == '>') {
            bool to_stderr = in_word && word.text == "2" && !word.wildcard && word.pattern == "2";
            if (to_stderr) {
                in_word = false;
                word = Word{};
            } else {
                finish_word();
            }
            if (pending != Pending::none) return fail("missing redirection target");
            bool twice = i + 1 < line.size() && line[i + 1] == '>';
            if (twice) ++i;
            if (to_stderr) {
                if (i + 1 < line.size() && line[i + 1] == '&') {
                    i += 2;  // "2>&1": error output is not captured anyway
                    continue;
                }
                pending = Pending::discard;
            } else {
                pending = twice ? Pending::append : Pending::out;
            }
            continue;
        }
        if (c == '|' || c == ';' || c == '&') {
            finish_word();
            bool twice = i + 1 < line.size() && line[i + 1] == c;
            if (c == '&' && !twice) return fail("background commands are not supported");
            if (!end_stage()) return false;
            if (c == '|' && !twice) {
                if (!commands.back().stages.back().out.empty()) return fail("redirection inside a pipe");
                commands.back().stages.emplace_back();
                continue;
            }
            if (twice) ++i;
            LineCommand next;
            next.when = c == ';' ? LineCommand::Run::always
                        : c == '&' ? LineCommand::Run::if_ok
                                   : LineCommand::Run::if_failed;
            next.stages.emplace_back();
            commands.push_back(std::move(next));
            continue;
        }
        if (c == '$' || c == '`' || c == '(' || c == ')' || c == '<') return fail("unsupported shell syntax");
        add(c, false);
    }
    finish_word();
    if (pending != Pending::none) return fail("missing redirection target");
    // A trailing ";" leaves an empty last command: drop it; a blank line has none.
    if (!commands.empty() && commands.back().stages.size() == 1 && commands.back().stages[0].words.empty() &&
        commands.back().stages[0].env.empty() && commands.back().when == LineCommand::Run::always)
        commands.pop_back();
    for (const auto& cmd : commands)
        for (const auto& st : cmd.stages)
            if (st.words.empty() && (cmd.stages.size() > 1 || st.env.empty())) return fail("empty command");
    return true;
}

std::string escaped_root()
{
    return escape_pattern(board::path("/"));
}

std::vector<std::string> expand(const Word& w)
{
    if (!w.wildcard) return {w.text};
    std::vector<std::string> found = Process_Glob(w.pattern);
    if (found.empty()) return {w.text};  // as a shell does: the pattern itself
    return found;
}

}  // namespace

// ---------------------------------------------------------------- interface

int Process_Run(std::span<const std::string> argv, const ProcessOutput& out)
{
    std::vector<Stage> stages(1);
    stages[0].argv.assign(argv.begin(), argv.end());
    stages[0].env = out.env;
    return run_stages(stages, out);
}

int Process_Run(std::initializer_list<std::string_view> argv, const ProcessOutput& out)
{
    std::vector<std::string> args(argv.begin(), argv.end());
    return Process_Run(std::span<const std::string>(args), out);
}

int Process_RunPipe(std::span<const std::vector<std::string>> stages, const ProcessOutput& out)
{
    std::vector<Stage> list;
    for (const auto& s : stages) list.push_back(Stage{s, out.env});
    if (list.empty()) return -1;
    return run_stages(list, out);
}

std::vector<std::string> Process_Glob(std::string_view pattern)
{
    if (pattern.empty()) return {};
    bool relative = pattern[0] != '/';
    // The pattern as a path below the root; ".." cannot climb out of it.
    std::string below = board::path(pattern).substr(board::path("/").size());
    if (below.empty()) below = "/";
    std::string host_pattern = escaped_root() + below;
    glob_t g{};
    std::vector<std::string> result;
    if (::glob(host_pattern.c_str(), 0, nullptr, &g) == 0) {
        for (std::size_t i = 0; i < g.gl_pathc; ++i) {
            std::string fw = board::firmware_path(g.gl_pathv[i]);
            if (fw.empty() || fw[0] != '/') continue;  // not below the root
            if (relative) fw.erase(0, 1);
            result.push_back(std::move(fw));
        }
    }
    ::globfree(&g);
    return result;
}

int Process_RunLine(std::string_view line)
{
    return Process_RunLine(line, ProcessScope::any);
}

int Process_RunLine(std::string_view line, ProcessScope scope)
{
    std::vector<LineCommand> commands;
    if (!parse_line(line, commands)) {
        record({}, {}, -1, line);
        return -1;
    }
    int status = 0;
    if (commands.empty()) return 0;  // a blank line or a comment
    for (const auto& cmd : commands) {
        if (cmd.when == LineCommand::Run::if_ok && status != 0) continue;
        if (cmd.when == LineCommand::Run::if_failed && status == 0) continue;
        std::vector<Stage> stages;
        for (const auto& st : cmd.stages) {
            Stage s;
            s.env = st.env;
            for (const auto& w : st.words)
                for (auto& a : expand(w)) s.argv.push_back(std::move(a));
            stages.push_back(std::move(s));
        }
        if (stages.size() == 1 && stages[0].argv.empty()) {
            status = 0;  // a bare assignment
            continue;
        }
        ProcessOutput out;
        out.path = cmd.stages.back().out;
        out.append = cmd.stages.back().append;
        status = run_stages(stages, out, scope, line);
    }
    return status;
}

std::vector<ProcessRecord> Process_History()
{
    std::lock_guard lock(m_history_lock);
    return {m_history.begin(), m_history.end()};
}

void Process_ClearHistory()
{
    std::lock_guard lock(m_history_lock);
    m_history.clear();
}

void Process_StopAll()
{
    std::lock_guard lock(m_child_lock);
    for (pid_t pid : m_children) ::kill(pid, SIGTERM);
}
