/*
 * Lets another process work the simulated panel, signals, front end and media through one-line
 * requests on a Unix stream socket, each non-blank one answered with one line that begins "ok" or
 * "error:". A single server thread polls a wake pipe, the listening socket, the seated clients and
 * the newcomers waiting for a place. Received bytes collect in a client's input buffer, are cut
 * into lines, run through sim_control_handle and leave through its output buffer. A "wait" is the
 * exception: the server keeps it pending over many poll rounds so that other clients are still
 * served. The client class at the end sends a line and reads its reply under a deadline.
 */
#include "board/sim_control.h"
#include "board/sim_trigger.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "board/board_root.h"
#include "board/host.h"
#include "board/host_programs.h"
#include "board/sim_fpga.h"
#include "board/sim_media.h"
#include "board/sim_panel.h"

namespace board {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int m_defaultWaitMs = 10000;
constexpr int m_maxWaitMs = 60000;
// A client that does not read its replies is dropped past this much.
constexpr std::size_t m_maxOutput = 64 * 1024;
// How often a pending "wait" looks at the panel again.
constexpr int m_waitPollMs = 5;
// A connection that sends nothing for this long, or takes this long over one
// line, is closed: idle and slow clients cannot hold the places of others.
std::atomic<int> m_idleLimitMs{30000};
// A line begun must be whole within this (or the idle limit when shorter).
constexpr int m_lineLimitMs = 5000;
// A newcomer finding every place taken waits this long at most for one, and
// at most so many wait at a time (the rest are turned away).
constexpr int m_seatWaitMs = 10000;
constexpr std::size_t m_maxWaiting = 256;

// Kept free of line feeds: the reply to "help" must be one line like the others, or a client would
// take the rest for the answers to its next requests.
constexpr std::string_view m_helpText =
    "key <KEY> [click|press|release|hold <ms>]; knob <KNOB> <+n|-n> [<ms>]; "
    "signal <1|2> [shape=..] [freq=..] [amp=..] [offset=..] [duty=..] [noise=..]; keys; knobs; wait [<ms>]; "
    "panel [paced|raw] (the next action waits for the key scan's reads, or plays on its clock); "
    "writes <reg> (newest values written to an FPGA write register, oldest first); writes clear; "
    "fifo (FIFO data-port words read since power-on); pool (free and total sample buffers); "
    "display (display passes begun and done, done at the last key's end, keys handled); "
    "lock (1 while the PC holds the panel locked); printer <off|1010|1020|1022|model name>; "
    "media [usb|sd in|out] (the USB disk and SD card); "
    "frontend [lanes=<8 codes,comma-separated>] [zero=<CH1 word>,<CH2 word>] (the front end's calibration truth); help";

struct ShapeName {
    std::string_view name;
    SignalShape shape;
};
// Used in both directions: handle_signal looks up the shape for a name, signal_report the name for
// a shape. A new SignalShape needs an entry here, since signal_report shows "sine" for a shape it
// does not find.
constexpr ShapeName m_shapes[] = {
    {"sine", SignalShape::sine}, {"square", SignalShape::square}, {"triangle", SignalShape::triangle},
    {"pulse", SignalShape::pulse}, {"dc", SignalShape::dc},       {"noise", SignalShape::noise},
    {"ntsc", SignalShape::ntsc},   {"pal", SignalShape::pal},
};

// The cast matters: std::tolower is undefined for negative values, which a plain char can hold
// when a request carries bytes above 127.
std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Shows a word of the request in a reply without letting it break the line.
std::string shown(std::string_view word)
{
    std::string out = "\"";
    for (char c : word.substr(0, 40)) out += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    if (word.size() > 40) out += "...";
    return out + "\"";
}

// The words are views into `line`, so the caller must keep that text alive and unchanged while it
// uses them. A run of blanks counts as one separator, and a blank line gives an empty list.
std::vector<std::string_view> split_words(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        if (j > i) words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

// A whole decimal integer, with an optional sign.
std::optional<int> parse_int(std::string_view s)
{
    // std::from_chars takes a leading minus but no plus, so the plus is removed here. What follows
    // it must not be another sign: "+3" gives 3, while "+-3" and "++3" are refused.
    const bool plus = !s.empty() && s.front() == '+';
    if (plus) s.remove_prefix(1);
    if (s.empty() || s.front() == '+' || (plus && s.front() == '-')) return std::nullopt;
    int value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // A number followed by other text, such as "12ms", stops short of the end, and one too large
    // for int sets ec. Both are refused rather than cut down.
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// A whole finite decimal number.
std::optional<double> parse_number(std::string_view s)
{
    if (s.empty() || s.size() > 64) return std::nullopt;
    // std::strtod needs a terminated string, which a view into the request line is not.
    const std::string text(s);
    if (text.find_first_not_of("0123456789+-.eE") != std::string::npos) return std::nullopt;  // no nan, inf, hex
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // The end check refuses text of which only the front is a number: "1e" passes the character
    // filter, but strtod stops after the 1. ERANGE catches values such as 1e999.
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string error(std::string reason)
{
    return "error: " + reason;
}

std::string ok_or_error(const std::string& reason)
{
    return reason.empty() ? "ok" : error(reason);
}

// Writes the settings in the name=value form handle_signal reads, so the text after "ok " can be
// sent back as the arguments of a signal request.
std::string signal_report(const SignalSource& s)
{
    std::string_view shape = "sine";
    for (const ShapeName& n : m_shapes)
        if (n.shape == s.shape) shape = n.name;
    char text[256];
    std::snprintf(text, sizeof text, "ok shape=%.*s freq=%.9g amp=%.9g offset=%.9g duty=%.9g noise=%.9g",
                  static_cast<int>(shape.size()), shape.data(), s.frequency_hz, s.amplitude_v, s.offset_v, s.duty,
                  s.noise_v);
    return text;
}

// The key name is checked before the action, so an unknown key is reported first. The panel's
// methods return an empty string on success and otherwise the reason, which ok_or_error turns into
// the reply. A hold time is passed on as parsed, negative values too; only its form is checked
// here.
std::string handle_key(const std::vector<std::string_view>& w, SimPanel& panel)
{
    if (w.size() < 2) return error("key needs a key name (see \"keys\")");
    if (panel_find_key(w[1]) == nullptr) return error("unknown key " + shown(w[1]));
    const std::string action = w.size() > 2 ? lower(w[2]) : "click";
    if (action == "hold") {
        if (w.size() != 4) return error("hold needs the time in ms");
        const auto ms = parse_int(w[3]);
        if (!ms) return error("bad hold time " + shown(w[3]));
        return ok_or_error(panel.hold(w[1], *ms));
    }
    if (w.size() > 3) return error("too many words after " + shown(w[2]));
    if (action == "click") return ok_or_error(panel.click(w[1]));
    if (action == "press") return ok_or_error(panel.press(w[1]));
    if (action == "release") return ok_or_error(panel.release(w[1]));
    return error("unknown key action " + shown(w[2]) + " (click, press, release, hold <ms>)");
}

std::string handle_knob(const std::vector<std::string_view>& w, SimPanel& panel)
{
    if (w.size() < 3 || w.size() > 4) return error("knob needs a knob name and +n or -n");
    if (panel_find_knob(w[1]) == nullptr) return error("unknown knob " + shown(w[1]));
    const auto detents = parse_int(w[2]);
    if (!detents) return error("bad detent count " + shown(w[2]));
    int ms = 0;
    if (w.size() == 4) {
        const auto per = parse_int(w[3]);
        // An explicit 0 is refused because ms = 0 is what panel.turn gets when the request gives
        // no time, and the two could not be told apart.
        if (!per || *per == 0) return error("bad detent time " + shown(w[3]));
        ms = *per;
    }
    return ok_or_error(panel.turn(w[1], *detents, ms));
}

std::string handle_signal(const std::vector<std::string_view>& w, SimFpga& fpga)
{
    if (w.size() < 2) return error("signal needs the channel, 1 or 2");
    unsigned channel = 0;
    if (w[1] == "1")
        channel = 0;
    else if (w[1] == "2")
        channel = 1;
    else
        return error("unknown channel " + shown(w[1]) + " (1 or 2)");
    // The properties are applied to a copy and stored after the whole request has been read.
    // "signal 1 freq=1000 duty=2" therefore changes nothing: the bad duty returns before
    // set_signal is reached.
    SignalSource s = fpga.signal(channel);
    for (std::size_t i = 2; i < w.size(); ++i) {
        const std::size_t eq = w[i].find('=');
        if (eq == std::string_view::npos) return error("expected name=value, got " + shown(w[i]));
        const std::string name = lower(w[i].substr(0, eq));
        const std::string_view value = w[i].substr(eq + 1);
        if (name == "shape") {
            const std::string v = lower(value);
            const auto it = std::find_if(std::begin(m_shapes), std::end(m_shapes),
                                         [&](const ShapeName& n) { return n.name == v; });
            if (it == std::end(m_shapes))
                return error("unknown shape " + shown(value) + " (sine, square, triangle, pulse, dc, noise, ntsc, pal)");
            s.shape = it->shape;
            continue;
        }
        const auto number = parse_number(value);
        if (!number) return error("bad number " + shown(value) + " for " + name);
        const double v = *number;
        if (name == "freq") {
            if (!(v > 0)) return error("freq must be above 0 Hz");
            s.frequency_hz = v;
        } else if (name == "amp") {
            if (v < 0) return error("amp must not be negative");
            s.amplitude_v = v;
        } else if (name == "offset") {
            s.offset_v = v;
        } else if (name == "duty") {
            if (v < 0 || v > 1) return error("duty must lie in 0..1");
            s.duty = v;
        } else if (name == "noise") {
            if (v < 0) return error("noise must not be negative");
            s.noise_v = v;
        } else {
            return error("unknown signal property " + shown(name) + " (shape, freq, amp, offset, duty, noise)");
        }
    }
    // With the channel alone the request is a query. The reply is read back from the FPGA model in
    // both cases, so it shows the settings in force and not the ones asked for.
    if (w.size() > 2) fpga.set_signal(channel, s);
    return signal_report(fpga.signal(channel));
}

// Comma-separated whole numbers, exactly `count` of them.
std::optional<std::vector<int>> int_list(std::string_view s, std::size_t count)
{
    // An empty item fails in parse_int, so "1,,2" and "1,2," are refused. For the last item
    // `comma` is npos and substr takes the rest of the text.
    std::vector<int> out;
    for (;;) {
        const std::size_t comma = s.find(',');
        const auto v = parse_int(s.substr(0, comma));
        if (!v) return std::nullopt;
        out.push_back(*v);
        if (comma == std::string_view::npos) break;
        s.remove_prefix(comma + 1);
    }
    if (out.size() != count) return std::nullopt;
    return out;
}

// Uses the same lanes= and zero= lists that handle_frontend accepts, so a reported state can be
// saved and set again later.
std::string frontend_report(const FrontEndParams& p)
{
    std::string out = "ok lanes=";
    for (std::size_t i = 0; i < p.laneOffset.size(); ++i) out += (i ? "," : "") + std::to_string(p.laneOffset[i]);
    return out + " zero=" + std::to_string(p.offsetZeroWord[0]) + "," + std::to_string(p.offsetZeroWord[1]);
}

// The analogue errors calibration is to find: ADC lane offsets in codes and
// the offset-DAC word of 0 V per channel, in whole counts.
std::string handle_frontend(const std::vector<std::string_view>& w)
{
    SimFrontEnd& fe = sim_frontend();
    // Changed as a copy, as in handle_signal: a bad value later in the request leaves the front
    // end as it was.
    FrontEndParams p = fe.params();
    for (std::size_t i = 1; i < w.size(); ++i) {
        const std::size_t eq = w[i].find('=');
        if (eq == std::string_view::npos) return error("expected name=value, got " + shown(w[i]));
        const std::string name = lower(w[i].substr(0, eq));
        const std::string_view value = w[i].substr(eq + 1);
        if (name == "lanes") {
            // int_list returns exactly as many values as laneOffset has entries, so the copy below
            // cannot run past the array.
            const auto v = int_list(value, p.laneOffset.size());
            if (!v) return error("lanes takes 8 whole codes");
            for (int c : *v)
                if (c < -64 || c > 64) return error("a lane offset lies in -64..64");
            std::copy(v->begin(), v->end(), p.laneOffset.begin());
        } else if (name == "zero") {
            const auto v = int_list(value, 2);
            if (!v) return error("zero takes two whole DAC words");
            // Beyond the DAC's ends: a front end whose offset the DAC cannot cancel.
            for (int c : *v)
                if (c < -65536 || c > 131071) return error("a zero word lies in -65536..131071");
            p.offsetZeroWord = {(*v)[0], (*v)[1]};
        } else {
            return error("unknown front-end property " + shown(name) + " (lanes, zero)");
        }
    }
    if (w.size() > 1) fe.set_params(p);
    return frontend_report(fe.params());
}

// Builds "ok" followed by a blank and a name for each entry, the form that sim_control_reply_words
// takes apart on the client's side.
std::string name_list(bool keys)
{
    std::string out = "ok";
    if (keys)
        for (const PanelKey& k : panel_keys()) (out += ' ') += k.name;
    else
        for (const PanelKnob& k : panel_knobs()) (out += ' ') += k.name;
    return out;
}

// The time limit of a wait request, or the reason it is malformed.
std::optional<int> wait_limit(const std::vector<std::string_view>& w, std::string& reason)
{
    if (w.size() == 1) return m_defaultWaitMs;
    // More than one argument yields no value and so ends in the same error as a malformed or
    // out-of-range time. `reason` is set only when nothing is returned.
    const auto ms = w.size() == 2 ? parse_int(w[1]) : std::nullopt;
    if (!ms || *ms < 0 || *ms > m_maxWaitMs) {
        reason = error("wait takes one time in ms, 0.." + std::to_string(m_maxWaitMs));
        return std::nullopt;
    }
    return *ms;
}

// --- the server ---

struct Client {
    int fd = -1;
    pid_t peer = -1;  // the process that connected (its share is counted by it)
    // Received bytes not yet cut into lines. Requests that follow a pending "wait" stay here until
    // it is answered.
    std::string in;
    // Reply bytes the socket has not taken yet; while there are some, run() polls the client for
    // POLLOUT.
    std::string out;
    bool discarding = false;  // inside an over-long line, up to its end
    bool peerDone = false;    // the peer sent its last byte
    // Marks the connection to be dropped. The sweeps in run() do the closing and erasing, so
    // references and positions in m_clients hold while a round is being worked through.
    bool broken = false;
    // A "wait" is pending: no further input is polled for, no lines are taken, and the idle and
    // line limits do not apply.
    bool waiting = false;
    bool requested = false;  // has sent a whole request
    Clock::time_point waitUntil{};
    Clock::time_point lastRequest = Clock::now();  // the last whole line, or the connection
    std::optional<Clock::time_point> lineSince;    // when the line not yet whole began
};

// A connection accepted while every place was taken, not yet read.
struct Waiter {
    int fd = -1;
    pid_t peer = -1;
    Clock::time_point since = Clock::now();
    bool asks = false;  // its first request has come (unread)
};

// Owned through m_server and used in the order open(), start(), shut(). The client and waiter
// lists have no lock: they belong to the server thread while it runs, and shut() touches them
// after joining it. The panel and the FPGA are held by reference and must outlive the server,
// whose thread calls them.
class Server {
public:
    Server(SimPanel& panel, SimFpga& fpga) : m_panel(panel), m_fpga(fpga) {}
    ~Server() { shut(); }

    bool open(const std::string& path);
    void start() { m_thread = std::thread([this] { run(); }); }
    void shut();

private:
    void run();
    void accept_clients();
    void seat_waiters(const std::vector<pollfd>& polled, std::size_t first);
    Client* idle_holder();
    std::size_t live_clients() const;
    void read_client(Client& c);
    void take_lines(Client& c, bool at_end);
    void answer(Client& c, std::string_view line);
    void finish_wait(Client& c);
    void write_client(Client& c);

    SimPanel& m_panel;
    SimFpga& m_fpga;
    std::string m_path;
    int m_listen = -1;
    // A pipe that ends the poll: shut() writes a byte to [1], and run() returns when [0] reports
    // anything.
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::vector<Client> m_clients;
    std::vector<Waiter> m_waiters;
};

// Resetting the descriptor to -1 makes a second call harmless. shut() needs that, as the
// destructor runs it again after an explicit call, when the old number could already belong to
// another file.
void close_fd(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool fill_address(const std::string& path, sockaddr_un& addr)
{
    addr = {};
    addr.sun_family = AF_UNIX;
    // ">=" keeps room for the terminating zero that is copied with the path: with a sun_path of
    // 108 bytes the longest path that fits has 107.
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool Server::open(const std::string& path)
{
    sockaddr_un addr{};
    if (!fill_address(path, addr)) {
        std::fprintf(stderr, "sim control: socket path too long for a socket address (%zu bytes, at most %zu): %s\n",
                     path.size(), sizeof addr.sun_path - 1, path.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    struct stat st {};
    // lstat looks at the entry itself and does not follow a symbolic link, so a link at this path
    // counts as "not a socket" and is left alone.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            std::fprintf(stderr, "sim control: %s exists and is not a socket\n", path.c_str());
            return false;
        }
        // A socket left by an earlier run is removed; a live one is not ours.
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A connection is accepted only where a process still listens; on a socket file left
        // behind, connect fails and the file may be replaced.
        const bool live = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (probe >= 0) ::close(probe);
        if (live) {
            std::fprintf(stderr, "sim control: another server answers at %s\n", path.c_str());
            return false;
        }
        ::unlink(path.c_str());
    }
    // Non-blocking, because accept_clients() accepts until there is nothing left; a blocking
    // accept there would stall the thread that serves everyone.
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const bool bound = m_listen >= 0 && ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // A deep backlog: a burst of connections waits to be taken in turn
    // instead of failing to connect.
    if (!bound || ::listen(m_listen, SOMAXCONN) != 0 || ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        // The message comes before the clean-up, since unlink and close may overwrite errno.
        std::fprintf(stderr, "sim control: cannot listen at %s: %s\n", path.c_str(), std::strerror(errno));
        if (bound) ::unlink(path.c_str());  // only the file this call made
        close_fd(m_listen);
        close_fd(m_wake[0]);
        close_fd(m_wake[1]);
        return false;
    }
    // Set on success only. A failed open() leaves m_listen at -1, which keeps shut() from
    // unlinking a path this server never bound.
    m_path = path;
    return true;
}

void Server::shut()
{
    // The thread is stopped and joined before anything is closed, because run() uses these
    // descriptors and lists without a lock. The byte is never read back: one event on the pipe is
    // enough to end run().
    if (m_thread.joinable()) {
        const char byte = 1;
        while (::write(m_wake[1], &byte, 1) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    for (Client& c : m_clients) close_fd(c.fd);
    m_clients.clear();
    for (Waiter& w : m_waiters) close_fd(w.fd);
    m_waiters.clear();
    if (m_listen >= 0) ::unlink(m_path.c_str());
    close_fd(m_listen);
    close_fd(m_wake[0]);
    close_fd(m_wake[1]);
}

// The poll set has a fixed layout: the wake pipe at 0, the listening socket at 1, client i at 2 +
// i, then the waiters. A round serves the clients, marks the late ones, sweeps out the finished
// ones, seats waiters and accepts newcomers, in that order, so a place freed in a round can be
// given away in the same round.
void Server::run()
{
    std::vector<pollfd> fds;
    for (;;) {
        fds.clear();
        fds.push_back({m_wake[0], POLLIN, 0});
        fds.push_back({m_listen, POLLIN, 0});
        bool any_waiting = false;
        for (const Client& c : m_clients) {
            short events = 0;
            // While a wait is pending, later requests are left in the socket. Polling for them
            // would wake the loop again and again for input it does not take yet.
            if (!c.waiting && !c.peerDone) events |= POLLIN;
            if (!c.out.empty()) events |= POLLOUT;
            any_waiting = any_waiting || c.waiting;
            // A peer that has finished is only written to: polling it for
            // nothing would report its hang-up again and again.
            fds.push_back({c.peerDone && events == 0 ? -1 : c.fd, events, 0});
        }
        // Newcomers waiting for a place: whether their first request came.
        const std::size_t waiters_at = fds.size();
        // poll skips a negative descriptor but keeps its slot, so the positions still match
        // m_waiters. A waiter that has asked is not polled again, as its unread request would make
        // every poll return at once.
        for (const Waiter& w : m_waiters) fds.push_back({w.asks ? -1 : w.fd, POLLIN, 0});
        // A quarter of the shorter limit, so a late client is noticed soon after its time. With
        // the defaults min(30000, 5000) / 4 gives 1250, which the clamp brings down to 1000 ms.
        const int idle_check_ms = std::clamp(std::min(m_idleLimitMs.load(), m_lineLimitMs) / 4, 1, 1000);
        // The panel sends no event when it becomes idle, so a pending wait needs the short period.
        // With neither clients nor waiters no time limit is running, and poll may sleep until a
        // newcomer or the stop byte arrives.
        const int timeout = any_waiting ? m_waitPollMs
                            : !m_waiters.empty() ? std::min(idle_check_ms, 100)
                            : m_clients.empty()  ? -1
                                                 : idle_check_ms;
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            std::perror("sim control: poll");
            return;
        }
        if (fds[0].revents != 0) return;  // asked to stop
        // Clients are neither added nor erased inside this loop, so client i still belongs to
        // fds[i + 2].
        const std::size_t known = m_clients.size();
        for (std::size_t i = 0; i < known; ++i) {
            Client& c = m_clients[i];
            const short ev = fds[i + 2].revents;
            // Hang-ups and errors go through read_client too: recv then returns the remaining
            // bytes, the end of the stream or the error, and sets the matching flag.
            if (ev & (POLLIN | POLLHUP | POLLERR)) read_client(c);
            if (c.waiting) finish_wait(c);
            if (ev & POLLOUT) write_client(c);
        }
        // Closed first, so a client waiting at the door gets the place.
        const auto now = Clock::now();
        const auto idle_before = now - std::chrono::milliseconds(m_idleLimitMs.load());
        const auto line_before = now - std::chrono::milliseconds(std::min(m_idleLimitMs.load(), m_lineLimitMs));
        for (Client& c : m_clients) {
            if (!c.waiting && c.lastRequest < idle_before) c.broken = true;
            // The limit runs from the line's first byte, so sending one byte now and then does not
            // extend it.
            if (!c.broken && !c.waiting && c.lineSince && *c.lineSince < line_before) {
                c.out += "error: the request was not finished in time\n";
                write_client(c);
                c.broken = true;
            }
        }
        std::erase_if(m_clients, [](Client& c) {
            // A peer that has finished sending is kept until its pending wait is answered and its
            // replies are written, so it can close its sending side right after the last request
            // and still read the answer.
            const bool done = c.broken || (c.peerDone && !c.waiting && c.out.empty());
            if (done) close_fd(c.fd);
            return done;
        });
        // Has to come before accept_clients(): it matches m_waiters by position with the poll
        // results, and accepting may append waiters that were not polled. It also gives those
        // already waiting the first claim to free places.
        seat_waiters(fds, waiters_at);
        if (fds[1].revents & POLLIN) accept_clients();
        // Swept again for the connections that seat_waiters() and accept_clients() marked broken
        // to make room, so that they are closed now and not polled once more.
        std::erase_if(m_clients, [](Client& c) {
            const bool done = c.broken || (c.peerDone && !c.waiting && c.out.empty());
            if (done) close_fd(c.fd);
            return done;
        });
    }
}

// The kernel supplies the process id, so a client cannot choose it. Connections whose id cannot be
// read all get -1 and are counted together as one process.
pid_t peer_process(int fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return -1;
    return cred.pid;
}

// Takes over the descriptor and closes it. The message is sent without waiting and its failure is
// ignored, so a newcomer being turned away cannot hold up the loop; MSG_NOSIGNAL keeps a peer
// already gone from raising SIGPIPE.
void refuse(int fd, std::string_view line)
{
    (void)!::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
}

// Every process gets a share of the places: at most a fixed number each, and
// when all are taken a newcomer whose process holds fewer than the largest
// holder (by two or more) takes the place of that holder's quietest
// connection. So no group of busy clients keeps another process out, while a
// full table of one connection per process stays as it is.
void Server::accept_clients()
{
    // Empties the backlog in one round; accept4 fails with EAGAIN when no connection is left.
    for (;;) {
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        const pid_t peer = peer_process(fd);
        // The live connections of one process.
        const auto held_by = [this](pid_t p) {
            return static_cast<std::size_t>(std::count_if(m_clients.begin(), m_clients.end(),
                                                          [p](const Client& c) { return !c.broken && c.peer == p; }));
        };
        const auto waiting_of = [this](pid_t p) {
            return static_cast<std::size_t>(
                std::count_if(m_waiters.begin(), m_waiters.end(), [p](const Waiter& w) { return w.peer == p; }));
        };
        const std::size_t own = held_by(peer);
        // Waiting connections count towards the share as well, otherwise one process could fill
        // the queue at the door after filling its seats.
        if (own + waiting_of(peer) >= SIM_CONTROL_MAX_CLIENTS_PER_PEER) {
            refuse(fd, "error: too many connections from this process (at most " +
                           std::to_string(SIM_CONTROL_MAX_CLIENTS_PER_PEER) + ")\n");
            continue;
        }
        if (!m_waiters.empty()) {
            // Others wait already: in turn behind them.
            if (m_waiters.size() >= m_maxWaiting) {
                refuse(fd, "error: too many connections\n");
                continue;
            }
            m_waiters.push_back({fd, peer});
            continue;
        }
        if (live_clients() >= SIM_CONTROL_MAX_CLIENTS) {
            Client* victim = nullptr;
            std::size_t most = 0;
            for (Client& c : m_clients) {
                if (c.broken) continue;
                const std::size_t held = held_by(c.peer);
                // A holder gives way only if it keeps at least as many places as the newcomer's
                // process will then have. For a process with none, a holder of 1 is passed over
                // and a holder of 2 qualifies, leaving 1 and 1. The first holder to qualify has at
                // least 2, more than the starting `most` of 0, so `victim` is set by the first
                // test below before the others dereference it.
                if (held < most || held <= own + 1) continue;
                // Of the largest holder's, prefer one that is not in the
                // middle of a wait, then the quietest.
                if (held > most || (victim->waiting && !c.waiting) ||
                    (victim->waiting == c.waiting && c.lastRequest < victim->lastRequest))
                    victim = &c;
                most = held;
            }
            if (victim == nullptr) {
                // Every process holds its share: the newcomer waits for a
                // place (one that holds a place without asking gives it up
                // to a newcomer that asks).
                m_waiters.push_back({fd, peer});
                continue;
            }
            victim->out += "error: too many connections, this one closed to make room for another process\n";
            write_client(*victim);
            // The entry stays in m_clients until the sweep, but held_by and live_clients() skip it
            // from now on, so its place counts as free at once.
            victim->broken = true;
        }
        // Adding an element may move the whole vector, so `victim` must not be used from here on.
        Client& added = m_clients.emplace_back();
        added.fd = fd;
        added.peer = peer;
    }
}

// Counts instead of taking m_clients.size(), because broken connections remain in the list until
// the next sweep and would make the table look full.
std::size_t Server::live_clients() const
{
    return static_cast<std::size_t>(
        std::count_if(m_clients.begin(), m_clients.end(), [](const Client& c) { return !c.broken; }));
}

// The connection that has held its place longest without ever asking, or none.
Client* Server::idle_holder()
{
    // For a client without a request lastRequest is still the time it was seated, so the smallest
    // value marks the one that has held its place longest.
    Client* found = nullptr;
    for (Client& c : m_clients)
        if (!c.broken && !c.requested && (found == nullptr || c.lastRequest < found->lastRequest)) found = &c;
    return found;
}

// Newcomers in turn take the places that came free. One whose first request
// has come takes the place of a connection that only holds one; one that
// waited too long is turned away.
void Server::seat_waiters(const std::vector<pollfd>& polled, std::size_t first)
{
    // The results are matched by position, so this must be finished before the partition below
    // reorders the waiters.
    for (std::size_t i = 0; i < m_waiters.size() && first + i < polled.size(); ++i) {
        const short ev = polled[first + i].revents;
        if (ev & POLLIN) m_waiters[i].asks = true;
        if (ev & (POLLHUP | POLLERR | POLLNVAL)) m_waiters[i].asks = true;  // seated, read, closed
    }
    const auto too_old = Clock::now() - std::chrono::milliseconds(m_seatWaitMs);
    // Those that ask first, each group in the order they came.
    std::stable_partition(m_waiters.begin(), m_waiters.end(), [](const Waiter& w) { return w.asks; });
    std::vector<Waiter> still;
    for (Waiter& w : m_waiters) {
        // Asked again for each waiter, since seating one uses up a place. Giving up an idle holder
        // and seating the waiter in its stead leaves the number of live clients unchanged.
        bool seat = live_clients() < SIM_CONTROL_MAX_CLIENTS;
        if (!seat && w.asks) {
            if (Client* holder = idle_holder()) {
                holder->out += "error: too many connections, this one closed to make room for another\n";
                write_client(*holder);
                holder->broken = true;
                seat = true;
            }
        }
        if (seat) {
            Client& added = m_clients.emplace_back();
            added.fd = w.fd;
            added.peer = w.peer;
        } else if (w.since < too_old) {
            refuse(w.fd, "error: too many connections\n");
        } else {
            // The copy keeps `since`, so the waiting limit runs from the moment of arrival and not
            // from the latest round.
            still.push_back(w);
        }
    }
    m_waiters = std::move(still);
}

// Takes one buffer of at most 4096 bytes a round, so a client that sends a lot cannot keep the
// others from their turn. What is left in the socket makes the next poll report it again.
void Server::read_client(Client& c)
{
    char buf[4096];
    const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c.broken = true;
        return;
    }
    // Goes on after the end of the stream: the append adds nothing, but take_lines() must still
    // answer a last request that came without a line feed.
    if (n == 0) c.peerDone = true;
    c.in.append(buf, static_cast<std::size_t>(n));
    take_lines(c, c.peerDone);
    // The time of a line not yet whole counts from its first byte.
    const bool partial = (c.discarding || !c.in.empty()) && c.in.find('\n') == std::string::npos;
    // If the buffer still holds a line feed, whole requests are queued behind a pending wait; that
    // is not a slow line and must not be timed. An over-long line being discarded does count as
    // unfinished, although its bytes are no longer kept.
    if (!partial) c.lineSince.reset();
    else if (!c.lineSince) c.lineSince = Clock::now();
    write_client(c);
}

// Answers every whole line buffered, in order; stops at a "wait" that is
// still pending so later requests keep their place.
void Server::take_lines(Client& c, bool at_end)
{
    while (!c.waiting && !c.broken) {
        const std::size_t nl = c.in.find('\n');
        if (nl == std::string::npos) {
            // Keeps a line without an end from growing the buffer: once past the limit its bytes
            // are dropped as they arrive, and `discarding` makes sure the error is sent once.
            if (c.in.size() > SIM_CONTROL_MAX_LINE) {
                if (!c.discarding) c.out += "error: line too long (at most " + std::to_string(SIM_CONTROL_MAX_LINE) + " bytes)\n";
                c.discarding = true;
                c.in.clear();
            }
            if (at_end && !c.in.empty()) {  // a last request without its line feed
                const std::string line = std::move(c.in);
                c.in.clear();
                if (!c.discarding) answer(c, line);
                c.discarding = false;
            }
            return;
        }
        std::string line = c.in.substr(0, nl);
        // The line is copied out and removed before it is answered, because answer() can come back
        // into take_lines() through finish_wait() and work on the same buffer.
        c.in.erase(0, nl + 1);
        if (c.discarding) {
            c.discarding = false;  // the tail of a refused line
            continue;
        }
        // Reached when an over-long line and its line feed arrive before the check above has seen
        // the unfinished part. Nothing remains to be discarded then, so the next line is taken as
        // usual.
        if (line.size() > SIM_CONTROL_MAX_LINE) {
            c.out += "error: line too long (at most " + std::to_string(SIM_CONTROL_MAX_LINE) + " bytes)\n";
            continue;
        }
        // Noted before the line is looked at, so a blank line counts as a request too: it gets no
        // reply but restarts the idle time.
        c.lastRequest = Clock::now();
        c.requested = true;
        c.lineSince.reset();
        answer(c, line);
    }
}

void Server::answer(Client& c, std::string_view line)
{
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto words = split_words(line);
    if (words.empty()) return;
    // Handled here and not in sim_control_handle, which must answer at once. Here the request only
    // sets a deadline, and the thread goes on serving others until run() finds the panel idle or
    // the time over.
    if (lower(words[0]) == "wait") {
        std::string reason;
        const auto ms = wait_limit(words, reason);
        if (!ms) {
            c.out += reason + "\n";
            return;
        }
        c.waiting = true;
        c.waitUntil = Clock::now() + std::chrono::milliseconds(*ms);
        // An idle panel, or a time of 0, is answered immediately without another poll round.
        finish_wait(c);
        return;
    }
    c.out += sim_control_handle(line, m_panel, m_fpga) + "\n";
    if (c.out.size() > m_maxOutput) c.broken = true;
}

void Server::finish_wait(Client& c)
{
    // Read once, so that the decision to stop waiting and the reply agree. An idle panel gives
    // "ok" even when the deadline has passed as well.
    const bool idle = m_panel.idle();
    if (!idle && Clock::now() < c.waitUntil) return;
    c.waiting = false;
    // Restarts the idle time. A wait may last 60000 ms against an idle limit of 30000, so without
    // this the client would be dropped in the same round its wait ended.
    c.lastRequest = Clock::now();
    c.out += idle ? "ok\n" : "error: panel still busy\n";
    // Requests held back behind the wait are answered now, in their order. No new input may ever
    // arrive to trigger this.
    take_lines(c, c.peerDone);
    write_client(c);
}

// Sends as much as the socket takes and removes exactly that from the buffer. When the socket is
// full the rest stays, and run() calls again on POLLOUT; errors other than EINTR and a full socket
// mark the client as broken.
void Server::write_client(Client& c)
{
    while (!c.out.empty() && !c.broken) {
        const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) c.broken = true;
            return;
        }
        c.out.erase(0, static_cast<std::size_t>(n));
    }
}

// Guards the m_server pointer when start and stop are called from different threads. The server
// thread itself does not take it.
std::mutex m_serverLock;
std::unique_ptr<Server> m_server;

}  // namespace

void sim_control_set_idle_limit(int ms)
{
    // Values below 1 are raised to 1. The limit is atomic and read anew in each round of run(), so
    // a change takes effect without restarting the server.
    m_idleLimitMs = std::max(ms, 1);
}

std::string sim_control_socket_path()
{
    return entry_path(SIM_CONTROL_SOCKET);
}

// Runs one request and returns its reply without a line feed; it needs no running server. The verb
// is matched without regard to case, and a refused request comes back as an "error:" line.
std::string sim_control_handle(std::string_view request, SimPanel& panel, SimFpga& fpga)
{
    if (!request.empty() && request.back() == '\r') request.remove_suffix(1);
    if (request.size() > SIM_CONTROL_MAX_LINE)
        return error("line too long (at most " + std::to_string(SIM_CONTROL_MAX_LINE) + " bytes)");
    const auto w = split_words(request);
    if (w.empty()) return error("empty request");
    const std::string verb = lower(w[0]);
    if (verb == "key") return handle_key(w, panel);
    if (verb == "knob") return handle_knob(w, panel);
    if (verb == "signal") return handle_signal(w, fpga);
    if (verb == "frontend") return handle_frontend(w);
    if (verb == "keys" || verb == "knobs") {
        if (w.size() != 1) return error(verb + " takes no arguments");
        return name_list(verb == "keys");
    }
    // Cannot wait here: the time is checked for its form, and the reply gives the panel's state at
    // this moment. A wait that lasts is made by Server::answer().
    if (verb == "wait") {
        std::string reason;
        if (!wait_limit(w, reason)) return reason;
        return panel.idle() ? "ok" : "error: panel still busy";
    }
    if (verb == "panel") {
        if (w.size() > 2) return error("panel wants paced or raw");
        if (w.size() == 2) {
            const std::string mode = lower(w[1]);
            if (mode != "paced" && mode != "raw") return error("panel wants paced or raw");
            if (!panel.set_pacing(mode == "raw" ? PanelPacing::raw : PanelPacing::paced))
                return error("this panel cannot see the key buffer's reads");
        }
        return panel.pacing() == PanelPacing::raw ? "ok raw" : "ok paced";
    }
    if (verb == "writes") {
        if (w.size() != 2) return error("writes needs a register number or clear");
        if (lower(w[1]) == "clear") {
            fpga.clear_write_log();
            return "ok";
        }
        const auto reg = parse_int(w[1]);
        // Checked while still signed; cast first, a negative number would become a large register
        // index.
        if (!reg || *reg < 0 || *reg >= static_cast<int>(SimFpga::kRegisterCount))
            return error("bad register " + shown(w[1]));
        // The newest writes only, so the reply stays one short line.
        constexpr std::size_t kMaxValues = 256;
        const auto log = fpga.write_log(static_cast<unsigned>(*reg));
        std::string out = "ok";
        // Starts 256 entries before the end when there are more: with 300 values the first one
        // shown is at index 44. The order stays oldest first.
        for (std::size_t i = log.size() > kMaxValues ? log.size() - kMaxValues : 0; i < log.size(); ++i)
            out += " " + std::to_string(log[i].value);
        return out;
    }
    if (verb == "fifo") {
        if (w.size() != 1) return error("fifo takes no arguments");
        return "ok " + std::to_string(fpga.fifo_reads());
    }
    if (verb == "pool") {
        if (w.size() != 1) return error("pool takes no arguments");
        const auto report = ask_probe("pool");
        if (!report) return error("the firmware has no pool probe");
        return "ok " + *report;
    }
    if (verb == "display") {
        if (w.size() != 1) return error("display takes no arguments");
        const auto report = ask_probe("display");
        if (!report) return error("the firmware has no display probe");
        return "ok " + *report;
    }
    if (verb == "lock") {
        if (w.size() != 1) return error("lock takes no arguments");
        const auto report = ask_probe("panel-lock");
        if (!report) return error("the firmware has no panel-lock probe");
        return "ok " + *report;
    }
    if (verb == "printer") {
        // "printer off", "printer 1020" or "printer HP LaserJet 1020".
        if (w.size() < 2) return error("printer needs off, a model number or a model name");
        // "off" counts only as a single word; with more words after it the text is taken as a
        // model name.
        if (w.size() == 2 && lower(w[1]) == "off") {
            sim_detach_printer();
            return "ok";
        }
        std::string model;
        // split_words() cut the name at its blanks, so it is put together again with single ones.
        // The case stays as typed, unlike that of the verb.
        for (std::size_t i = 1; i < w.size(); ++i) model += (i > 1 ? " " : "") + std::string(w[i]);
        const bool number = model.size() == 4 && std::all_of(model.begin(), model.end(), [](char c) {
            return c >= '0' && c <= '9';
        });
        if (number) model = "HP LaserJet " + model;
        if (!sim_attach_printer(model)) return error("bad printer model " + shown(w[1]));
        return "ok";
    }
    if (verb == "media") {
        auto report = [] {
            return std::string("ok usb=") + (sim_media_present(SimMedium::usb) ? "in" : "out") +
                   " sd=" + (sim_media_present(SimMedium::sd) ? "in" : "out");
        };
        if (w.size() == 1) return report();
        if (w.size() != 3) return error("media wants usb|sd and in|out");
        const std::string which = lower(w[1]), how = lower(w[2]);
        if ((which != "usb" && which != "sd") || (how != "in" && how != "out"))
            return error("media wants usb|sd and in|out");
        const SimMedium medium = which == "usb" ? SimMedium::usb : SimMedium::sd;
        std::string why;
        if (!(how == "in" ? sim_media_insert(medium, &why) : sim_media_remove(medium, &why))) return error(why);
        // Asked again after the change, so the reply shows the state both media are really in.
        return report();
    }
    if (verb == "help") return "ok " + std::string(m_helpText);
    return error("unknown request " + shown(w[0]) + " (try \"help\")");
}

bool sim_control_start(SimPanel& panel, SimFpga& fpga)
{
    std::lock_guard lock(m_serverLock);
    // A second start reports success and leaves the running server as it is, without using the
    // panel and FPGA passed this time. To change them, stop the server first.
    if (m_server) return true;
    auto server = std::make_unique<Server>(panel, fpga);
    // m_server is set only after open() has succeeded, so a failed start leaves nothing behind and
    // can be tried again.
    if (!server->open(sim_control_socket_path())) return false;
    server->start();
    m_server = std::move(server);
    return true;
}

bool sim_control_start()
{
    return sim_control_start(sim_panel(), sim_fpga());
}

void sim_control_stop()
{
    std::unique_ptr<Server> server;
    {
        std::lock_guard lock(m_serverLock);
        // The server is moved out under the lock and destroyed after it is released, because its
        // destructor joins the thread and may have to wait for a request in progress. With no
        // server running this does nothing.
        server = std::move(m_server);
    }
    server.reset();
}

// --- client ---

std::vector<std::string> sim_control_reply_words(std::string_view reply)
{
    std::vector<std::string> words;
    // An error reply gives an empty list, and so does a bare "ok"; a caller that must tell them
    // apart has to look at the reply itself.
    if (!reply.starts_with("ok")) return words;
    std::istringstream in{std::string(reply.substr(2))};
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

SimControlClient::~SimControlClient()
{
    close();
}

void SimControlClient::close()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    // Bytes left from the old connection would otherwise be returned as the first reply on the
    // next one.
    m_pending.clear();
}

// Returns an empty string on success and the reason otherwise. An existing connection is closed
// first, so after a failure the client is unconnected and request() returns nothing.
std::string SimControlClient::connect(const std::string& socket_path)
{
    close();
    sockaddr_un addr{};
    if (!fill_address(socket_path, addr)) return "socket path too long: " + socket_path;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string("socket: ") + std::strerror(errno);
    // A server whose backlog stays full, or a peer that reads no request,
    // holds a connect or a send this long at most.
    const timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        const std::string reason = "cannot connect to " + socket_path + ": " + std::strerror(errno);
        ::close(fd);
        return reason;
    }
    m_fd = fd;
    // Remembered so that request() can connect again by itself when the server has closed an idle
    // connection.
    m_path = socket_path;
    return {};
}

// Returns the reply without its line feed, or an empty string when there is no connection, the
// exchange fails or the time runs out. The line must be one non-blank request: a blank one gets no
// reply, and one with a line feed inside produces several, of which the later ones would be
// returned by the following calls. A failed exchange closes the connection, so a late reply cannot
// be taken for that of the next request.
std::string SimControlClient::request(std::string_view line, int timeout_ms)
{
    if (m_fd < 0) return {};
    // The server closes a connection left idle too long: one found closed
    // before the request is made again.
    pollfd idle{m_fd, POLLIN, 0};
    char probe = 0;
    // A zero timeout only looks. A socket that is readable but yields no byte has been closed by
    // the peer; MSG_PEEK leaves a real byte in place for the loop below.
    if (m_pending.empty() && ::poll(&idle, 1, 0) > 0 && ::recv(m_fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) {
        const std::string path = m_path;
        if (!connect(path).empty()) return {};
    }
    std::string out(line);
    out += '\n';
    // send may take only part of the line, so it goes on from where the last call stopped.
    for (std::size_t sent = 0; sent < out.size();) {
        const ssize_t n = ::send(m_fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close();
            return {};
        }
        sent += static_cast<std::size_t>(n);
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
    for (;;) {
        // Looked for before polling, since an earlier read may already have brought this reply
        // along with another.
        const std::size_t nl = m_pending.find('\n');
        if (nl != std::string::npos) {
            std::string reply = m_pending.substr(0, nl);
            m_pending.erase(0, nl + 1);
            return reply;
        }
        // Worked out anew in each round, so a reply arriving in small pieces, or a signal, does
        // not extend the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{m_fd, POLLIN, 0};
        const int r = left > 0 ? ::poll(&p, 1, static_cast<int>(left)) : 0;
        if (r < 0 && errno == EINTR) continue;
        char buf[4096];
        const ssize_t n = r > 0 ? ::recv(m_fd, buf, sizeof buf, 0) : -1;
        // With no time left r is 0 and n becomes -1, so a timeout ends here just like a closed
        // connection. The size limit stops a peer that keeps sending without ever ending a line.
        if (n <= 0 || m_pending.size() > m_maxOutput) {
            close();
            return {};
        }
        m_pending.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace board
