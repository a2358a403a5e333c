// The host shell: command lines split into argument vectors and pipelines,
// the file utilities (host_utils.cpp) and program stand-ins run in-process,
// other programs spawned by argument vector. No line ever reaches a shell.
#include "board/host_shell.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "board/board_root.h"
#include "board/devices.h"
#include "board/host.h"
#include "board/host_programs.h"
#include "board/sim_video.h"

extern char** environ;

namespace board::shell {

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

bool is_directory(const std::string& host)
{
    struct stat st{};
    return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace board::shell

namespace board {
namespace {

using namespace shell;

// The newest commands only: the firmware runs some every few seconds for as
// long as it is on.
std::mutex m_history_lock;
std::deque<CommandRecord> m_history;

std::mutex m_child_lock;
std::set<pid_t> m_children;
bool m_ending = false;  // under m_child_lock: the process is ending, nothing new starts

void record(std::vector<std::string> argv, std::string output, int status, std::string_view line = {})
{
    std::lock_guard lock(m_history_lock);
    if (m_history.size() >= kCommandHistoryLimit) m_history.pop_front();
    m_history.push_back(CommandRecord{std::move(argv), std::move(output), status, std::string(line)});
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

// The programs the firmware names by a path on the instrument, and the host
// program each one is here. The print filters are part of a root (made by
// scripts/root.d/60-printer.sh): they start only while the root has an entry
// of their name, as the instrument prints only with its filters installed;
// what starts is the host's program all the same.
struct ProgramPath {
    std::string_view board;
    std::string_view host;
    bool installed;
};
constexpr ProgramPath kProgramPaths[] = {
    {"/usr/gpg149arm/bin/gpg", "gpg", false},
    {"/usr/lib/cups/filter/imagetoraster", "/usr/lib/cups/filter/imagetoraster", true},
    {"/usr/lib/cups/filter/rastertohp", "/usr/lib/cups/filter/hpcups", true},
};

// The host program to start for a program name; empty when it is not there.
std::string host_program(const std::string& name)
{
    if (name.find('/') == std::string::npos) return name;
    const std::string normal = board::normal_path(name);
    for (const ProgramPath& p : kProgramPaths) {
        if (p.board != normal) continue;
        struct stat st{};
        if (p.installed && !board::stat_path(normal, st, false)) return {};
        return std::string(p.host);
    }
    return base_name(normal);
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

    // Nothing under the root is ever started: a file there may have come
    // from a package or the PC. The board's programs named by a path are the
    // host's by the fixed table; any other program is the host's of its name.
    const std::string program = host_program(argv[0]);
    const bool search = program.find('/') == std::string::npos;
    if (program.empty()) {
        result.status = 127;
        complain("sh", argv[0] + ": not found");
        return result;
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
    if (m_ending) {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attrs);
        result.status = 126;
        complain("sh", argv[0] + ": not started, the board is going down");
        return result;
    }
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
int open_output(const CommandOutput& out)
{
    int flags = O_WRONLY | O_CREAT | (out.append ? O_APPEND : O_TRUNC);
    struct stat st{};
    bool fifo = board::stat_path(out.path, st) && S_ISFIFO(st.st_mode);
    if (fifo) flags = O_WRONLY | O_NONBLOCK;
    // A link at the target is replaced, never written through: a redirect
    // onto a medium must not reach the instrument's own files.
    struct stat own{};
    if (!fifo && board::stat_path(out.path, own, false) && S_ISLNK(own.st_mode)) board::unlink_entry(out.path);
    if (!fifo) flags |= O_NOFOLLOW;
    int fd = board::dev_open(out.path, flags);
    if (fd < 0) {
        complain("sh", "can't create " + out.path + ": " + error_text(errno));
        return -1;
    }
    if (fifo) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!fifo) note_written(out.path);
    return fd;
}

struct DevFd {
    int fd = -1;
    ~DevFd()
    {
        if (fd >= 0) board::dev_close(fd);
    }
};

// One line's stages while they run: what was opened and started, and what
// is waited for.
struct RunningStages {
    explicit RunningStages(std::size_t n) : statuses(n, 0), pids(n, -1), read_ends(n), write_ends(n) {}
    std::vector<int> statuses;
    std::vector<pid_t> pids;
    DevFd sink;
    // Stage i reads read_ends[i] (host descriptor) and writes to the next
    // stage's input, or, for the last stage, to the sink.
    std::vector<Fd> read_ends, write_ends;
    Fd input_write;
    std::vector<std::thread> workers;
    // The media player's frames reach the board's screen through this while it runs.
    std::vector<std::unique_ptr<SimVideoOut>> video_outs;
    Fd last_pump;  // an outside last stage writes here; the runner copies it into the sink
};

// The sink and the pipes between the stages; false with every stage's status set.
bool open_stages(const std::vector<Stage>& stages, const CommandOutput& out, RunningStages& run)
{
    for (const auto& s : stages) {
        if (s.argv.empty()) {
            std::fill(run.statuses.begin(), run.statuses.end(), -1);
            return false;
        }
    }
    if (!out.path.empty()) {
        run.sink.fd = open_output(out);
        if (run.sink.fd < 0) {
            std::fill(run.statuses.begin(), run.statuses.end(), 1);
            return false;
        }
    }
    const std::size_t n = stages.size();
    bool piped = !out.input.empty() ? make_pipe(run.read_ends[0], run.input_write) : true;
    for (std::size_t i = 0; piped && i + 1 < n; ++i) piped = make_pipe(run.read_ends[i + 1], run.write_ends[i]);
    if (!piped) std::fill(run.statuses.begin(), run.statuses.end(), -1);
    return piped;
}

// Feeds the input and starts every stage: utilities and stand-ins on threads
// (or at once when alone), outside programs as children.
void spawn_stages(const std::vector<Stage>& stages, const CommandOutput& out, CommandScope scope, RunningStages& run)
{
    if (run.input_write.fd >= 0) {
        // Fed from its own thread: the input may be larger than a pipe holds.
        run.workers.emplace_back([w = std::move(run.input_write), text = out.input]() mutable {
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
    const std::size_t n = stages.size();
    auto& statuses = run.statuses;
    for (std::size_t i = 0; i < n; ++i) {
        const Stage& s = stages[i];
        bool last = i + 1 == n;
        std::string name = base_name(s.argv[0]);
        const Utility* utility = find_utility(name);
        board::HostProgramMain stand_in = utility ? nullptr : board::find_host_program(s.argv[0]);
        if (utility || stand_in) {
            int in = run.read_ends[i].fd;
            int outfd = last ? run.sink.fd : run.write_ends[i].fd;
            auto body = [&statuses, i, utility, stand_in, argv = s.argv, in, outfd]() {
                Io io{in, outfd};
                statuses[i] = utility ? run_utility(*utility, argv, io) : stand_in(argv, outfd);
            };
            if (n == 1) {
                body();
                run.read_ends[i].reset();
            } else {
                // Own the pipe ends so the next stage sees the end of input
                // as soon as this one is done.
                run.workers.emplace_back(
                    [body, r = std::move(run.read_ends[i]), w = std::move(run.write_ends[i])]() mutable {
                        SigpipeHold worker_hold;
                        body();
                        w.reset();
                        r.reset();
                    });
            }
            continue;
        }
        if (scope == CommandScope::utilities) {
            complain("sh", s.argv[0] + ": not found");
            statuses[i] = 127;
            run.read_ends[i].reset();
            run.write_ends[i].reset();
            continue;
        }
        Fd pump_read, pump_write;
        int outfd = run.write_ends[i].fd;
        if (last && run.sink.fd >= 0) {
            if (!make_pipe(pump_read, pump_write)) {
                statuses[i] = -1;
                continue;
            }
            outfd = pump_write.fd;
        }
        std::vector<std::string> argv = s.argv;
        if (sim_video_is_player(argv)) {
            run.video_outs.push_back(std::make_unique<SimVideoOut>());
            argv = run.video_outs.back()->player_argv(s.argv);
        }
        Spawned child = spawn(argv, s.env, run.read_ends[i].fd, outfd);
        run.read_ends[i].reset();
        run.write_ends[i].reset();
        pump_write.reset();
        if (child.pid < 0) {
            statuses[i] = child.status;
            continue;
        }
        run.pids[i] = child.pid;
        if (last) run.last_pump = std::move(pump_read);
    }
}

// Copies an outside last stage's output into the sink (within its byte
// limit), then waits for the children and the threads, all by the deadline.
void wait_stages(const std::vector<Stage>& stages, const CommandOutput& out, Clock::time_point deadline,
                 RunningStages& run)
{
    bool cut = false;
    if (run.last_pump.fd >= 0) {
        Io io{-1, run.sink.fd};
        std::array<char, 16 * 1024> buf{};
        std::uint64_t copied = 0;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            pollfd p{run.last_pump.fd, POLLIN, 0};
            int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) continue;
            ssize_t got = ::read(run.last_pump.fd, buf.data(), buf.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            copied += static_cast<std::uint64_t>(got);
            if (out.limit_bytes > 0 && copied > out.limit_bytes) {
                // Not reaped yet, so the number is still this child's.
                complain("sh", stages.back().argv[0] + ": output beyond " + std::to_string(out.limit_bytes) +
                                   " bytes: stopped");
                if (run.pids.back() > 0) ::kill(run.pids.back(), SIGKILL);
                cut = true;
                break;
            }
            emit(io, std::string_view(buf.data(), static_cast<std::size_t>(got)));
        }
        run.last_pump.reset();
    }
    for (std::size_t i = 0; i < stages.size(); ++i)
        if (run.pids[i] > 0) run.statuses[i] = wait_child(run.pids[i], deadline);
    if (cut) run.statuses.back() = kCommandOutputLimitStatus;
    for (auto& w : run.workers) w.join();
    run.workers.clear();
}

int run_stages(const std::vector<Stage>& stages, const CommandOutput& out, CommandScope scope = CommandScope::any,
               std::string_view line = {})
{
    SigpipeHold hold;
    const int limit = out.time_limit_s > 0 ? out.time_limit_s : kCommandTimeLimitSeconds;
    const auto deadline = Clock::now() + std::chrono::seconds(limit);
    RunningStages run(stages.size());
    if (open_stages(stages, out, run)) {
        spawn_stages(stages, out, scope, run);
        wait_stages(stages, out, deadline, run);
    }
    for (std::size_t i = 0; i < stages.size(); ++i)
        record(stages[i].argv, i + 1 == stages.size() ? out.path : std::string(), run.statuses[i], line);
    if (out.stage_status != nullptr) *out.stage_status = run.statuses;
    return run.statuses.back();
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

bool refuse_line(std::string_view why, std::string_view line)
{
    complain("sh", std::string(why) + ": " + std::string(line));
    return false;
}

enum class TokenKind { word, out, append, discard, error_to_out, pipe, then, if_ok, if_failed, end };

struct LineToken {
    TokenKind kind = TokenKind::end;
    Word word;
};

// Cuts a command line into words (quotes removed, wildcards noted) and the
// operators this runner knows; anything else is refused with a message.
class LineLexer {
public:
    explicit LineLexer(std::string_view line) : m_line(line) {}

    // The next token; false (after the message) on what the runner will not do.
    bool next(LineToken& t)
    {
        for (; m_at < m_line.size(); ++m_at) {
            const char c = m_line[m_at];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                if (!m_in_word) continue;
                ++m_at;
                return take_word(t);
            }
            if (c == '\'') {
                const auto close = m_line.find('\'', m_at + 1);
                if (close == std::string_view::npos) return refuse_line("unterminated quote", m_line);
                m_in_word = true;
                for (std::size_t k = m_at + 1; k < close; ++k) add(m_line[k], true);
                m_at = close;
                continue;
            }
            if (c == '"') {
                if (!double_quoted()) return false;
                continue;
            }
            if (c == '\\') {
                if (m_at + 1 < m_line.size()) add(m_line[++m_at], true);
                continue;
            }
            if (c == '#' && !m_in_word) {
                m_at = m_line.size();
                break;
            }
            if (c == '>') return redirection(t);
            if (c == '|' || c == ';' || c == '&') return m_in_word ? take_word(t) : separator(t);
            if (c == '$' || c == '`' || c == '(' || c == ')' || c == '<')
                return refuse_line("unsupported shell syntax", m_line);
            add(c, false);
        }
        if (m_in_word) return take_word(t);
        t = LineToken{};
        return true;
    }

private:
    void add(char c, bool quoted_char)
    {
        m_in_word = true;
        m_word.text += c;
        if (quoted_char) {
            m_word.pattern += escape_pattern(std::string_view(&c, 1));
        } else {
            m_word.pattern += c;
            if (c == '*' || c == '?' || c == '[') m_word.wildcard = true;
        }
    }

    bool take_word(LineToken& t)
    {
        t = LineToken{TokenKind::word, std::move(m_word)};
        m_word = Word{};
        m_in_word = false;
        return true;
    }

    // From the opening quote to the closing one, left on it.
    bool double_quoted()
    {
        m_in_word = true;
        std::size_t k = m_at + 1;
        for (; k < m_line.size() && m_line[k] != '"'; ++k) {
            char q = m_line[k];
            if (q == '$' || q == '`') return refuse_line("expansion is not supported", m_line);
            if (q == '\\' && k + 1 < m_line.size() && std::strchr("\"\\$`", m_line[k + 1]) != nullptr) q = m_line[++k];
            add(q, true);
        }
        if (k >= m_line.size()) return refuse_line("unterminated quote", m_line);
        m_at = k;
        return true;
    }

    // ">" or ">>"; a word "2" right before it makes it the error output's.
    bool redirection(LineToken& t)
    {
        const bool to_stderr = m_in_word && m_word.text == "2" && !m_word.wildcard && m_word.pattern == "2";
        if (m_in_word && !to_stderr) return take_word(t);  // the ">" is taken next time
        m_in_word = false;
        m_word = Word{};
        const bool twice = m_at + 1 < m_line.size() && m_line[m_at + 1] == '>';
        if (twice) ++m_at;
        if (to_stderr && m_at + 1 < m_line.size() && m_line[m_at + 1] == '&') {
            m_at += 3;  // "2>&1": error output is not captured anyway
            t = LineToken{TokenKind::error_to_out, {}};
            return true;
        }
        ++m_at;
        t = LineToken{to_stderr ? TokenKind::discard : twice ? TokenKind::append : TokenKind::out, {}};
        return true;
    }

    bool separator(LineToken& t)
    {
        const char c = m_line[m_at];
        const bool twice = m_at + 1 < m_line.size() && m_line[m_at + 1] == c;
        if (c == '&' && !twice) return refuse_line("background commands are not supported", m_line);
        m_at += twice ? 2 : 1;
        t = LineToken{c == '|'   ? (twice ? TokenKind::if_failed : TokenKind::pipe)
                      : c == '&' ? TokenKind::if_ok
                                 : TokenKind::then,
                      {}};
        return true;
    }

    std::string_view m_line;
    std::size_t m_at = 0;
    Word m_word;
    bool m_in_word = false;
};

// Splits a line into commands; false (with a message) on anything this runner
// will not do for a shell.
bool parse_line(std::string_view line, std::vector<LineCommand>& commands)
{
    commands.assign(1, LineCommand{});
    commands.back().stages.emplace_back();
    enum class Pending { none, out, append, discard } pending = Pending::none;
    auto fail = [&](std::string_view why) { return refuse_line(why, line); };
    auto end_stage = [&]() -> bool {
        if (pending != Pending::none) return fail("missing redirection target");
        const LineStage& st = commands.back().stages.back();
        if (st.words.empty() && st.env.empty()) return fail("empty command");
        return true;
    };
    auto redirect = [&](Pending to) {
        if (pending != Pending::none) return fail("missing redirection target");
        pending = to;
        return true;
    };
    auto next_command = [&](LineCommand::Run when) {
        if (!end_stage()) return false;
        LineCommand next;
        next.when = when;
        next.stages.emplace_back();
        commands.push_back(std::move(next));
        return true;
    };

    LineLexer lexer(line);
    for (LineToken t; lexer.next(t);) {
        LineStage& st = commands.back().stages.back();
        bool ok = true;
        switch (t.kind) {
        case TokenKind::word:
            if (pending == Pending::out || pending == Pending::append) {
                st.out = t.word.text;
                st.append = pending == Pending::append;
            } else if (pending == Pending::discard) {
                // "2>/dev/null": error output is not captured anyway
            } else if (st.words.empty() && is_assignment(t.word)) {
                st.env.push_back(t.word.text);
            } else {
                st.words.push_back(std::move(t.word));
            }
            pending = Pending::none;
            break;
        case TokenKind::out: ok = redirect(Pending::out); break;
        case TokenKind::append: ok = redirect(Pending::append); break;
        case TokenKind::discard: ok = redirect(Pending::discard); break;
        case TokenKind::error_to_out: ok = redirect(Pending::none); break;
        case TokenKind::pipe:
            ok = end_stage();
            if (ok && !st.out.empty()) return fail("redirection inside a pipe");
            if (ok) commands.back().stages.emplace_back();
            break;
        case TokenKind::then: ok = next_command(LineCommand::Run::always); break;
        case TokenKind::if_ok: ok = next_command(LineCommand::Run::if_ok); break;
        case TokenKind::if_failed: ok = next_command(LineCommand::Run::if_failed); break;
        case TokenKind::end:
            if (pending != Pending::none) return fail("missing redirection target");
            // A trailing ";" leaves an empty last command: drop it; a blank line has none.
            if (!commands.empty() && commands.back().stages.size() == 1 && commands.back().stages[0].words.empty() &&
                commands.back().stages[0].env.empty() && commands.back().when == LineCommand::Run::always)
                commands.pop_back();
            for (const auto& cmd : commands)
                for (const auto& stage : cmd.stages)
                    if (stage.words.empty() && (cmd.stages.size() > 1 || stage.env.empty())) return fail("empty command");
            return true;
        }
        if (!ok) return false;
    }
    return false;
}

// Whether a pattern holds a wildcard not escaped by a backslash.
bool has_wildcard(std::string_view pattern)
{
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\') ++i;
        else if (pattern[i] == '*' || pattern[i] == '?' || pattern[i] == '[') return true;
    }
    return false;
}

// A pattern without wildcards as the name it stands for.
std::string unescaped(std::string_view pattern)
{
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
        out += pattern[i];
    }
    return out;
}

std::vector<std::string> expand(const Word& w)
{
    if (!w.wildcard) return {w.text};
    std::vector<std::string> found = glob_paths(w.pattern);
    if (found.empty()) return {w.text};  // as a shell does: the pattern itself
    return found;
}

}  // namespace

int run_command(std::span<const std::string> argv, const CommandOutput& out)
{
    std::vector<Stage> stages(1);
    stages[0].argv.assign(argv.begin(), argv.end());
    stages[0].env = out.env;
    return run_stages(stages, out);
}

int run_pipeline(std::span<const std::vector<std::string>> stages, const CommandOutput& out)
{
    std::vector<Stage> list;
    for (const auto& s : stages) list.push_back(Stage{s, out.env});
    if (list.empty()) return -1;
    return run_stages(list, out);
}

// Wildcards are matched by walking the folders of the root, each listed
// through the kernel's resolution under it, so a link (or one swapped in
// while the walk runs) never lists a host folder outside the root.
std::vector<std::string> glob_paths(std::string_view pattern)
{
    if (pattern.empty()) return {};
    const bool relative = pattern[0] != '/';
    std::vector<std::string> parts;
    {
        const std::string normal = board::normal_path(pattern);
        for (std::size_t i = 1; i < normal.size();) {
            std::size_t j = normal.find('/', i);
            if (j == std::string::npos) j = normal.size();
            parts.push_back(normal.substr(i, j - i));
            i = j + 1;
        }
    }
    std::vector<std::string> found{""};
    for (std::size_t k = 0; k < parts.size() && !found.empty(); ++k) {
        const std::string& part = parts[k];
        std::vector<std::string> next;
        if (!has_wildcard(part)) {
            const std::string name = unescaped(part);
            for (const auto& f : found) next.push_back(f + "/" + name);
        } else {
            for (const auto& f : found) {
                const auto names = board::folder_names(f.empty() ? "/" : f);
                if (!names) continue;
                for (const auto& name : *names)
                    if (::fnmatch(part.c_str(), name.c_str(), FNM_PERIOD) == 0) next.push_back(f + "/" + name);
            }
        }
        // Every step but the last goes into a folder; the last must name something.
        const bool last = k + 1 == parts.size();
        std::erase_if(next, [last](const std::string& fw) {
            struct stat st{};
            return last ? !board::stat_path(fw, st, false) : !(board::stat_path(fw, st) && S_ISDIR(st.st_mode));
        });
        found = std::move(next);
    }
    std::sort(found.begin(), found.end());
    for (auto& fw : found) {
        if (fw.empty()) fw = "/";
        else if (relative) fw.erase(0, 1);
    }
    return found;
}

int run_command_line(std::string_view line, CommandScope scope)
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
        CommandOutput out;
        out.path = cmd.stages.back().out;
        out.append = cmd.stages.back().append;
        status = run_stages(stages, out, scope, line);
    }
    return status;
}

std::vector<CommandRecord> command_history()
{
    std::lock_guard lock(m_history_lock);
    return {m_history.begin(), m_history.end()};
}

void clear_command_history()
{
    std::lock_guard lock(m_history_lock);
    m_history.clear();
}

void stop_commands()
{
    std::lock_guard lock(m_child_lock);
    for (pid_t pid : m_children) ::kill(pid, SIGTERM);
}

namespace shell {

void end_programs(std::chrono::milliseconds limit)
{
    const auto running = [] {
        std::lock_guard lock(m_child_lock);
        return m_children.size();
    };
    // Each program is reaped by the thread that waits for it, which takes it
    // off the running set first.
    const auto wait_out = [&running](std::chrono::milliseconds within) {
        const auto by = Clock::now() + within;
        while (running() > 0 && Clock::now() < by) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    {
        std::lock_guard lock(m_child_lock);
        m_ending = true;
        for (pid_t pid : m_children) ::kill(pid, SIGTERM);
    }
    wait_out(limit);
    {
        std::lock_guard lock(m_child_lock);
        for (pid_t pid : m_children) {
            complain("sh", "killing a program that did not end with the board");
            ::kill(pid, SIGKILL);
        }
    }
    wait_out(limit);
}

}  // namespace shell

}  // namespace board
