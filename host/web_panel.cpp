#include "host/web_panel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "board/board_root.h"
#include "host/pc_client.h"
#include "host/pc_wave_csv.h"
#include "host/png_writer.h"
#include "host/regular_file.h"
#include "board/sim_control.h"
#include "board/sim_panel.h"

namespace host {

namespace {

constexpr int kReplyLimitMs = 5000;
// The longest a request for a newer screen picture waits for one.
constexpr int kScreenWaitMs = 500;
constexpr std::size_t kWorkers = 64;
// A client has this long to send one whole request (line, headers and body)
// and to take one whole answer, however it paces its bytes.
constexpr auto kRequestLimit = std::chrono::seconds(4);
constexpr auto kAnswerLimit = std::chrono::seconds(10);
// The longest single wait while an ended connection is drained.
constexpr auto kStopCheck = std::chrono::milliseconds(50);

using Clock = std::chrono::steady_clock;

// Waits until the socket is ready for `events`, at most `slice` and never past
// `deadline`; false when the time is up or the wait fails.
bool ready_by(int sock, short events, std::chrono::milliseconds slice, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd p{sock, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(std::min(left, slice).count()));
        if (n < 0 && errno == EINTR) continue;
        return n > 0;
    }
}

void ip_and_port(int sock, bool peer, std::string& ip, int& port)
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    auto* any = reinterpret_cast<sockaddr*>(&addr);
    if ((peer ? ::getpeername(sock, any, &len) : ::getsockname(sock, any, &len)) != 0) return;
    char text[NI_MAXHOST] = {};
    if (::getnameinfo(any, len, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0) ip = text;
    if (addr.ss_family == AF_INET) port = ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    if (addr.ss_family == AF_INET6) port = ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
}

// One client connection as the server reads and writes it: every wait is
// bounded by the per-call timeout and by the deadline of the request in hand,
// so a client that trickles its request or sips its answer loses the
// connection when the deadline passes.
class DeadlineStream final : public httplib::Stream {
public:
    // `bytes`: what the client sent already (read before a worker took it).
    DeadlineStream(int sock, std::chrono::milliseconds read_wait, std::chrono::milliseconds write_wait,
                   std::string bytes)
        : m_sock(sock), m_readWait(read_wait), m_writeWait(write_wait), m_buffer(std::move(bytes))
    {
    }

    // A new request: its reading starts now, its answer's time when the first
    // byte of the answer goes out.
    void begin_request()
    {
        m_readBy = Clock::now() + kRequestLimit;
        m_writeBy.reset();
    }
    bool has_buffered() const { return m_next < m_buffer.size(); }
    // What came beyond the request served (the start of the next one).
    std::string take_buffered() { return m_buffer.substr(std::min(m_next, m_buffer.size())); }
    // Whether a read or write ran out of time or failed: the server's error
    // answer may still go out, but the connection is not kept.
    bool failed() const { return m_failed; }

    bool is_readable() const override
    {
        return has_buffered() || ready_by(m_sock, POLLIN, m_readWait, m_readBy);
    }
    bool is_writable() const override
    {
        if (!m_writeBy) m_writeBy = Clock::now() + kAnswerLimit;
        return ready_by(m_sock, POLLOUT, m_writeWait, *m_writeBy);
    }

    ssize_t read(char* ptr, size_t size) override
    {
        if (!has_buffered()) {
            if (!is_readable()) {
                m_failed = true;
                return -1;
            }
            m_buffer.resize(kReadPiece);
            ssize_t n = 0;
            do n = ::recv(m_sock, m_buffer.data(), m_buffer.size(), 0);
            while (n < 0 && errno == EINTR);
            m_buffer.resize(static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
            m_next = 0;
            if (n <= 0) {
                m_failed = true;
                return n;
            }
        }
        const std::size_t count = std::min(size, m_buffer.size() - m_next);
        std::copy_n(m_buffer.data() + m_next, count, ptr);
        m_next += count;
        return static_cast<ssize_t>(count);
    }
    ssize_t write(const char* ptr, size_t size) override
    {
        ssize_t n = -1;
        if (is_writable()) {
            do n = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
            while (n < 0 && errno == EINTR);
        }
        if (n <= 0) m_failed = true;
        return n;
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { ip_and_port(m_sock, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { ip_and_port(m_sock, false, ip, port); }
    int socket() const override { return m_sock; }

private:
    int m_sock;
    std::chrono::milliseconds m_readWait;
    std::chrono::milliseconds m_writeWait;
    Clock::time_point m_readBy = Clock::now() + kRequestLimit;
    mutable std::optional<Clock::time_point> m_writeBy;
    static constexpr std::size_t kReadPiece = 4096;
    std::string m_buffer;
    std::size_t m_next = 0;
    bool m_failed = false;
};

// Set by a refusal made before the request's body was read: the connection
// ends after the answer, so the unread bytes are never served as a request.
// The refusal runs on the thread that serves the connection.
thread_local bool t_endConnection = false;

// How long and how much an ended connection is still read from after its
// answer, so that closing with unread bytes does not reset the connection
// before the client has read why.
constexpr auto kDrainLimit = std::chrono::seconds(1);
constexpr std::size_t kDrainBytes = 64 * 1024;

void drain_and_close(int sock)
{
    ::shutdown(sock, SHUT_WR);
    const auto by = Clock::now() + kDrainLimit;
    std::array<char, 4096> sink{};
    for (std::size_t taken = 0; taken < kDrainBytes && ready_by(sock, POLLIN, kStopCheck, by);) {
        const ssize_t n = ::recv(sock, sink.data(), sink.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        taken += static_cast<std::size_t>(n);
    }
    ::close(sock);
}

// Connections waiting for their request at a time; past it the one that has
// waited longest goes.
constexpr std::size_t kWaitingMax = 512;

// The panel's HTTP server. A connection waits for its request without a
// worker: one thread watches every waiting connection and hands a request to
// a worker only once it is whole, so clients that trickle their bytes, or
// connect and say nothing, hold no worker while others are answered. Each
// request is then served through a DeadlineStream; a kept-alive connection
// goes back to wait for its next one.
class PanelHttp final : public httplib::Server {
public:
    ~PanelHttp() override { finish(); }

    // After the bind: a deep backlog, so a burst of connections is taken in
    // turn instead of being refused; then the gate and its workers run.
    void begin(std::size_t workers)
    {
        ::listen(svr_sock_, SOMAXCONN);
        if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) m_wake[0] = m_wake[1] = -1;
        m_workers = std::make_unique<httplib::ThreadPool>(workers);
        m_stopping = false;
        m_gate = std::thread([this] { run_gate(); });
    }
    // After the listener stopped: the waiting connections are closed, the
    // requests in hand finish within their limits.
    void finish()
    {
        if (!m_gate.joinable()) return;
        {
            std::lock_guard lock(m_lock);
            m_stopping = true;
        }
        wake();
        m_gate.join();
        m_workers->shutdown();
        m_workers.reset();
        for (int& fd : m_wake) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    }

private:
    struct Waiting {
        int sock = -1;
        std::string bytes;      // what came so far
        Clock::time_point by;   // closed when its request is not whole by then
        std::size_t left = 0;   // requests it may still make
        bool begun = false;     // the request's first byte came
    };

    bool process_and_close_socket(int sock) override
    {
        admit({sock, {}, Clock::now() + kRequestLimit, keep_alive_max_count_, true});
        return true;
    }

    void wake() const
    {
        const char byte = 1;
        if (m_wake[1] >= 0) (void)!::write(m_wake[1], &byte, 1);
    }

    void admit(Waiting w)
    {
        {
            std::lock_guard lock(m_lock);
            if (!m_stopping) {
                m_incoming.push_back(std::move(w));
                w.sock = -1;
            }
        }
        if (w.sock >= 0) {
            ::shutdown(w.sock, SHUT_RDWR);
            ::close(w.sock);
            return;
        }
        wake();
    }

    static void close_waiting(Waiting& w)
    {
        ::shutdown(w.sock, SHUT_RDWR);
        ::close(w.sock);
        w.sock = -1;
    }

    void dispatch(Waiting& w)
    {
        auto held = std::make_shared<Waiting>(std::move(w));
        w.sock = -1;
        m_workers->enqueue([this, held] { serve(std::move(*held)); });
    }

    void run_gate()
    {
        std::vector<Waiting> waiting;
        std::vector<pollfd> fds;
        std::array<char, 4096> buf{};
        for (;;) {
            {
                std::lock_guard lock(m_lock);
                if (m_stopping) break;
                for (Waiting& w : m_incoming) waiting.push_back(std::move(w));
                m_incoming.clear();
            }
            // A kept-alive connection may have brought its next request along.
            for (Waiting& w : waiting)
                if (!w.bytes.empty() && web_panel_request_whole(w.bytes)) dispatch(w);
            std::erase_if(waiting, [](const Waiting& w) { return w.sock < 0; });
            while (waiting.size() > kWaitingMax) {
                const auto oldest = std::min_element(waiting.begin(), waiting.end(),
                                                     [](const Waiting& a, const Waiting& b) { return a.by < b.by; });
                close_waiting(*oldest);
                waiting.erase(oldest);
            }
            fds.clear();
            fds.push_back({m_wake[0], POLLIN, 0});
            auto next = Clock::now() + std::chrono::seconds(1);
            for (const Waiting& w : waiting) {
                fds.push_back({w.sock, POLLIN, 0});
                next = std::min(next, w.by);
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
            if (::poll(fds.data(), fds.size(), static_cast<int>(std::max<long>(left.count(), 0))) < 0 &&
                errno != EINTR)
                break;
            if (fds[0].revents & POLLIN)
                while (::read(m_wake[0], buf.data(), buf.size()) > 0) {
                }
            const auto now = Clock::now();
            for (std::size_t i = 0; i < waiting.size(); ++i) {
                Waiting& w = waiting[i];
                if (fds[i + 1].revents != 0) {
                    const ssize_t n = ::recv(w.sock, buf.data(), buf.size(), MSG_DONTWAIT);
                    if (n > 0) {
                        if (!w.begun) w.by = now + kRequestLimit;  // from the first byte of a kept-alive one
                        w.begun = true;
                        w.bytes.append(buf.data(), static_cast<std::size_t>(n));
                        if (web_panel_request_whole(w.bytes)) {
                            dispatch(w);
                            continue;
                        }
                    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                        close_waiting(w);
                        continue;
                    }
                }
                if (now >= w.by) close_waiting(w);
            }
            std::erase_if(waiting, [](const Waiting& w) { return w.sock < 0; });
        }
        for (Waiting& w : waiting) close_waiting(w);
        std::lock_guard lock(m_lock);
        for (Waiting& w : m_incoming) close_waiting(w);
        m_incoming.clear();
    }

    void serve(Waiting w)
    {
        using std::chrono::milliseconds;
        using std::chrono::seconds;
        using std::chrono::microseconds;
        const auto read_wait = std::chrono::duration_cast<milliseconds>(seconds(read_timeout_sec_) +
                                                                        microseconds(read_timeout_usec_));
        const auto write_wait = std::chrono::duration_cast<milliseconds>(seconds(write_timeout_sec_) +
                                                                         microseconds(write_timeout_usec_));
        DeadlineStream stream(w.sock, read_wait, write_wait, std::move(w.bytes));
        stream.begin_request();
        bool closed = false;
        t_endConnection = false;
        const bool ok = process_request(stream, w.left <= 1, closed, nullptr);
        if (t_endConnection) return drain_and_close(w.sock);
        if (!ok || closed || stream.failed() || w.left <= 1) {
            ::shutdown(w.sock, SHUT_RDWR);
            ::close(w.sock);
            return;
        }
        // Kept alive: it waits for its next request without a worker.
        admit({w.sock, stream.take_buffered(), Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_),
               w.left - 1, false});
    }

    std::mutex m_lock;
    std::vector<Waiting> m_incoming;
    bool m_stopping = true;
    int m_wake[2] = {-1, -1};
    std::thread m_gate;
    std::unique_ptr<httplib::ThreadPool> m_workers;
};
constexpr std::array<std::string_view, 6> kShapes = {"sine", "square", "triangle", "pulse", "dc", "noise"};
constexpr std::array<std::string_view, 5> kSignalNumbers = {"freq", "amp", "offset", "duty", "noise"};

std::string error(std::string_view reason) { return "error: " + std::string(reason); }

const std::string* field(const WebForm& form, const std::string& name)
{
    const auto it = form.find(name);
    return it == form.end() ? nullptr : &it->second;
}

// A whole decimal integer, optionally signed; nothing else around it.
bool parse_int(std::string_view text, long& out)
{
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// A finite number written plainly (no blanks, no hex, no inf/nan).
bool parse_number(const std::string& text, double& out)
{
    if (text.empty() || text.size() > 32) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(out);
}

std::string format_number(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding of one form word; false on a broken escape.
bool form_decode(std::string_view in, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '+') {
            out += ' ';
        } else if (in[i] == '%') {
            if (i + 2 >= in.size()) return false;
            const int hi = hex_digit(in[i + 1]);
            const int lo = hex_digit(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += in[i];
        }
    }
    return true;
}

// Parses "a=1&b=2" strictly: every pair has exactly one '=' and a name.
bool parse_form(std::string_view text, WebForm& form)
{
    while (!text.empty()) {
        const auto amp = text.find('&');
        const std::string_view pair = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        if (eq == 0 || eq == std::string_view::npos || pair.find('=', eq + 1) != std::string_view::npos) return false;
        std::string name, value;
        if (!form_decode(pair.substr(0, eq), name) || !form_decode(pair.substr(eq + 1), value)) return false;
        form.emplace(std::move(name), std::move(value));
    }
    return true;
}

// The fields of the query and, for a POST, of the form-encoded body; false
// when either is malformed.
bool form_of(const httplib::Request& req, WebForm& form)
{
    const auto q = req.target.find('?');
    if (q != std::string::npos && !parse_form(std::string_view(req.target).substr(q + 1), form)) return false;
    return req.method != "POST" || parse_form(req.body, form);
}

bool duplicated(const WebForm& form)
{
    for (auto it = form.begin(); it != form.end(); ++it)
        if (form.count(it->first) > 1) return true;
    return false;
}

void reply_text(httplib::Response& res, int status, const std::string& text)
{
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(text + "\n", "text/plain; charset=utf-8");
}

}  // namespace

std::string web_panel_wave_csv(int selector, std::string& csv)
{
    // One PC-link exchange at a time from this server.
    static std::mutex link;
    std::lock_guard hold(link);
    PcClient pc;
    std::string error;
    if (!pc.connect(board::root(), &error)) return "the instrument's PC link cannot be reached: " + error;
    const auto settings = pc.read_setup();
    if (!settings) return "the instrument does not answer the settings read";
    // The layout is a few kilobytes, and a regular file (never waited on).
    const auto layoutBytes = read_regular_file(board::path("/protocol.inf"), 1u << 20, &error);
    if (!layoutBytes) return "the settings layout cannot be read: " + error;
    const std::string layout(layoutBytes->begin(), layoutBytes->end());
    const auto scale = pc_wave_scale(layout, *settings, selector);
    if (!scale) return "the settings read gives no scale for this channel";
    const auto wave = pc.read_wave(selector);
    if (!wave) return pc.last_error().empty() ? "the channel is off or has no data" : pc.last_error();
    csv = pc_wave_csv(*wave, *scale);
    return "";
}

namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Whether a host name from a header names the bound address: "localhost",
// the address itself, or for IPv6 the address in brackets (compared as
// addresses, so any spelling of it).
bool names_bound_address(std::string_view name, std::string_view bound)
{
    // The whole name is compared: a NUL or another control byte inside it
    // would end the text the address parser sees early.
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        return false;
    if (equal_ignoring_case(name, "localhost")) return true;
    const std::string boundText(bound);
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        const std::string inner(name.substr(1, name.size() - 2));
        in6_addr a{}, b{};
        return ::inet_pton(AF_INET6, inner.c_str(), &a) == 1 && ::inet_pton(AF_INET6, boundText.c_str(), &b) == 1 &&
               IN6_ARE_ADDR_EQUAL(&a, &b);
    }
    const std::string text(name);
    in_addr a{}, b{};
    return ::inet_pton(AF_INET, text.c_str(), &a) == 1 && ::inet_pton(AF_INET, boundText.c_str(), &b) == 1 &&
           a.s_addr == b.s_addr;
}

// Splits "name[:port]" ("[v6]:port" for IPv6); -1 for no port. False when
// the text is no such authority.
bool split_authority(std::string_view text, std::string_view& name, long& port)
{
    port = -1;
    std::string_view rest;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos) return false;
        name = text.substr(0, close + 1);
        rest = text.substr(close + 1);
    } else {
        const auto colon = text.find(':');
        name = text.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : text.substr(colon);
    }
    if (name.empty()) return false;
    if (rest.empty()) return true;
    rest.remove_prefix(1);  // the colon
    if (rest.empty() || rest.size() > 5 || rest.front() == '+' || rest.front() == '-') return false;
    long value = 0;
    if (!parse_int(rest, value)) return false;
    port = value;
    return true;
}

// Whether "http://<authority>..." is this panel's own page; the authority
// ends at the first of "/?#" (an Origin has none of them).
bool is_own_page(std::string_view url, std::string_view bound, int port)
{
    constexpr std::string_view scheme = "http://";
    if (url.size() < scheme.size() || !equal_ignoring_case(url.substr(0, scheme.size()), scheme)) return false;
    url.remove_prefix(scheme.size());
    std::string_view name;
    long given = 0;
    if (!split_authority(url.substr(0, url.find_first_of("/?#")), name, given)) return false;
    return names_bound_address(name, bound) && (given < 0 ? 80 : given) == port;
}

}  // namespace

std::string web_panel_request_refusal(std::string_view method, std::string_view host, std::string_view origin,
                                      std::string_view referer, std::string_view address, int port)
{
    if (!host.empty()) {
        std::string_view name;
        long given = 0;
        if (!split_authority(host, name, given) || !names_bound_address(name, address) || (given >= 0 && given != port))
            return "this panel answers only to its own address, not to Host \"" + std::string(host) + "\"";
    }
    if (method == "GET" || method == "HEAD") return "";
    if (!origin.empty()) {
        if (is_own_page(origin, address, port)) return "";
        return "changes come only from the panel's own page, not from \"" + std::string(origin) + "\"";
    }
    if (!referer.empty() && !is_own_page(referer, address, port))
        return "changes come only from the panel's own page, not from \"" + std::string(referer) + "\"";
    return "";
}

bool web_panel_request_whole(std::string_view b)
{
    // The end of the headers, an empty line, looked for within the first
    // WEB_PANEL_MAX_HEAD bytes only: more bytes never make a request less whole.
    const std::string_view head = b.substr(0, WEB_PANEL_MAX_HEAD);
    std::size_t end = std::string_view::npos;
    for (std::size_t i = head.find('\n'); i != std::string_view::npos && end == std::string_view::npos;
         i = head.find('\n', i + 1)) {
        if (i + 1 < head.size() && head[i + 1] == '\n') end = i + 2;
        else if (i + 2 < head.size() && head[i + 1] == '\r' && head[i + 2] == '\n') end = i + 3;
    }
    if (end == std::string_view::npos) return b.size() >= WEB_PANEL_MAX_HEAD;
    std::size_t body = 0;
    for (std::size_t at = 0; at < end;) {
        const std::size_t nl = head.find('\n', at);
        const std::string_view line = head.substr(at, nl - at);
        at = nl + 1;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, colon);
        if (equal_ignoring_case(name, "transfer-encoding")) return true;
        if (!equal_ignoring_case(name, "content-length")) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        std::size_t n = 0;
        const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        if (ec != std::errc() || ptr != value.data() + value.size() || n > WEB_PANEL_MAX_BODY) return true;
        body = std::max(body, n);
    }
    return b.size() >= end + body;
}

bool web_panel_is_loopback(std::string_view address)
{
    if (address == "localhost") return true;
    const std::string text(address);
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

std::string web_panel_key_request(const WebForm& form)
{
    if (duplicated(form)) return error("a field is given twice");
    const std::string* name = field(form, "name");
    if (name == nullptr) return error("no key name");
    const board::PanelKey* key = board::panel_find_key(*name);
    if (key == nullptr) return error("unknown key \"" + *name + "\"");
    const std::string* action = field(form, "action");
    const std::string act = action == nullptr ? "click" : *action;
    std::string line = "key " + std::string(key->name) + " ";
    if (act == "click" || act == "press" || act == "release") {
        if (field(form, "ms") != nullptr) return error("only a hold takes a time");
        return line + act;
    }
    if (act != "hold") return error("unknown key action \"" + act + "\" (click, press, release or hold)");
    const std::string* ms = field(form, "ms");
    long value = 0;
    if (ms == nullptr || !parse_int(*ms, value) || value < 0 || value > board::PANEL_MAX_HOLD_MS)
        return error("a hold wants ms=0.." + std::to_string(board::PANEL_MAX_HOLD_MS));
    return line + "hold " + std::to_string(value);
}

std::string web_panel_knob_request(const WebForm& form)
{
    if (duplicated(form)) return error("a field is given twice");
    const std::string* name = field(form, "name");
    if (name == nullptr) return error("no knob name");
    const board::PanelKnob* knob = board::panel_find_knob(*name);
    if (knob == nullptr) return error("unknown knob \"" + *name + "\"");
    const std::string* detents = field(form, "detents");
    long n = 0;
    if (detents == nullptr || !parse_int(*detents, n) || n == 0 || n < -board::PANEL_MAX_DETENTS ||
        n > board::PANEL_MAX_DETENTS)
        return error("detents wants +1..+" + std::to_string(board::PANEL_MAX_DETENTS) + " or -1..-" +
                     std::to_string(board::PANEL_MAX_DETENTS));
    std::string line = "knob " + std::string(knob->name) + " " + (n > 0 ? "+" : "") + std::to_string(n);
    if (const std::string* ms = field(form, "ms")) {
        long per = 0;
        if (!parse_int(*ms, per) || per < board::PANEL_MIN_DETENT_MS || per > board::PANEL_MAX_DETENT_MS)
            return error("ms wants " + std::to_string(board::PANEL_MIN_DETENT_MS) + ".." +
                         std::to_string(board::PANEL_MAX_DETENT_MS) + " per detent");
        line += " " + std::to_string(per);
    }
    return line;
}

std::string web_panel_media_request(const WebForm& form, bool change)
{
    if (duplicated(form)) return error("a field is given twice");
    if (!change) return form.empty() ? std::string("media") : error("media is changed by POST");
    const std::string* which = field(form, "medium");
    const std::string* how = field(form, "state");
    if (which == nullptr || (*which != "usb" && *which != "sd")) return error("medium wants usb or sd");
    if (how == nullptr || (*how != "in" && *how != "out")) return error("state wants in or out");
    if (form.size() != 2) return error("media takes medium and state");
    return "media " + *which + " " + *how;
}

std::string web_panel_signal_request(const WebForm& form, bool change)
{
    if (duplicated(form)) return error("a field is given twice");
    const std::string* ch = field(form, "ch");
    if (ch == nullptr || (*ch != "1" && *ch != "2")) return error("ch wants 1 or 2");
    std::string line = "signal " + *ch;
    for (const auto& [name, value] : form) {
        if (name == "ch") continue;
        if (!change) return error("a signal is changed by POST");
        if (name == "shape") {
            bool known = false;
            for (const auto s : kShapes) known = known || value == s;
            if (!known) return error("unknown shape \"" + value + "\" (sine, square, triangle, pulse, dc, noise)");
            line += " shape=" + value;
            continue;
        }
        bool numeric = false;
        for (const auto n : kSignalNumbers) numeric = numeric || name == n;
        if (!numeric) return error("unknown signal setting \"" + name + "\"");
        double v = 0;
        if (!parse_number(value, v)) return error(name + " wants a number");
        line += " " + name + "=" + format_number(v);
    }
    return line;
}

struct WebPanelServer::Control {
    board::SimControlClient client;
};

WebPanelServer::WebPanelServer(std::string control_socket, std::string frame_buffer)
    : m_socket(std::move(control_socket)),
      m_frameBuffer(std::move(frame_buffer)),
      m_http(std::make_unique<PanelHttp>()),
      m_control(std::make_unique<Control>())
{
    // Address reuse lets a restart bind past old connections; no port
    // sharing, so a second server on a port in use fails instead of quietly
    // taking half the connections.
    m_http->set_socket_options([](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    m_http->set_payload_max_length(WEB_PANEL_MAX_BODY);
    // The listener's own tasks only hand each connection to the gate, which
    // waits for its request without holding a worker (PanelHttp).
    m_http->new_task_queue = [] { return new httplib::ThreadPool(2); };
    m_http->set_read_timeout(2, 0);
    m_http->set_write_timeout(5, 0);
    m_http->set_keep_alive_timeout(1);
    m_http->set_keep_alive_max_count(20);
    // A reply goes out as its header and its body: without this the body
    // waits for the client's delayed acknowledgement (tens of milliseconds),
    // which alone would hold the live screen near 25 pictures a second.
    m_http->set_tcp_nodelay(true);
    // A request whose length is stated twice is ambiguous: refused before its
    // body is read.
    // Both refusals come before the body is read, so the connection ends
    // with them.
    m_http->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value_count("Content-Length") > 1 ||
            (req.has_header("Content-Length") && req.has_header("Transfer-Encoding"))) {
            t_endConnection = true;
            reply_text(res, 400, "error: the request states its length more than once");
            res.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }
        // A header given twice could be read either way: refused as well.
        std::string reason;
        for (const char* name : {"Host", "Origin", "Referer"}) {
            if (req.get_header_value_count(name) > 1) reason = std::string("the request names its ") + name + " twice";
        }
        if (reason.empty())
            reason = web_panel_request_refusal(req.method, req.get_header_value("Host"), req.get_header_value("Origin"),
                                               req.get_header_value("Referer"), m_address, m_port);
        // A browser says where a request comes from: a read made by another
        // site's page (an image or script pointed at the panel, which sends no
        // Origin and can hide its Referer) is refused too, only following a
        // link to the page itself is not.
        const std::string site = req.get_header_value("Sec-Fetch-Site");
        if (reason.empty() && (equal_ignoring_case(site, "cross-site") || equal_ignoring_case(site, "same-site")) &&
            !(req.method == "GET" && req.path == "/" && req.get_header_value("Sec-Fetch-Mode") == "navigate"))
            reason = "requests of another site's page are not served";
        if (reason.empty()) return httplib::Server::HandlerResponse::Unhandled;
        t_endConnection = true;
        reply_text(res, 403, "error: " + reason);
        res.set_header("Connection", "close");
        return httplib::Server::HandlerResponse::Handled;
    });
    add_routes();
}

WebPanelServer::~WebPanelServer() { stop(); }

std::string WebPanelServer::start(const std::string& address, int port)
{
    if (m_thread.joinable()) return "";
    if (!web_panel_is_loopback(address))
        return "refusing to serve on " + address + ": the panel is for this host only (use 127.0.0.1, ::1 or localhost)";
    if (port < 0 || port > 65535) return "port " + std::to_string(port) + " is out of range";
    const std::string host = address == "localhost" ? "127.0.0.1" : address;
    if (port == 0) {
        m_port = m_http->bind_to_any_port(host.c_str());
        if (m_port <= 0) return "cannot bind to " + host;
    } else {
        if (!m_http->bind_to_port(host.c_str(), port))
            return "cannot bind to " + host + " port " + std::to_string(port) + " (in use?)";
        m_port = port;
    }
    m_address = host;
    static_cast<PanelHttp&>(*m_http).begin(kWorkers);
    m_thread = std::thread([this] { m_http->listen_after_bind(); });
    // Bounded wait until the listener runs, so a stop right after start is seen.
    for (int i = 0; i < 2000 && !m_http->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return "";
}

void WebPanelServer::stop()
{
    if (!m_thread.joinable()) return;
    m_http->stop();
    m_thread.join();
    static_cast<PanelHttp&>(*m_http).finish();
}

std::vector<std::uint8_t> WebPanelServer::screen_png_after(std::uint64_t after, int limitMs, std::uint64_t* seq)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::clamp(limitMs, 0, 2000));
    for (;;) {
        std::uint64_t n = 0;
        auto png = screen_png(&n);
        if (seq != nullptr) *seq = n;
        // A buffer being recreated (short) is waited out like an unchanged one.
        if ((!png.empty() && n > after) || std::chrono::steady_clock::now() >= limit) return png;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
}

std::vector<std::uint8_t> WebPanelServer::screen_png(std::uint64_t* seq)
{
    constexpr std::size_t screen = std::size_t{PNG_LCD_WIDTH} * PNG_LCD_HEIGHT;
    // A regular file of one screen (two during video playback, whose first
    // half is shown); anything else, a pipe above all, is never waited on.
    auto read = read_regular_file(m_frameBuffer, 2 * screen);
    if (!read || read->size() < screen) return {};
    std::vector<std::uint8_t> frame = std::move(*read);
    frame.resize(screen);
    std::lock_guard lock(m_screenLock);
    if (frame != m_lastFrame || m_lastPng.empty()) {
        m_lastPng = png_encode_frame_buffer(frame);
        m_lastFrame = std::move(frame);
        ++m_screenSeq;
    }
    if (seq != nullptr) *seq = m_screenSeq;
    return m_lastPng;
}

std::string WebPanelServer::forward(const std::string& line)
{
    std::lock_guard lock(m_controlLock);
    auto& client = m_control->client;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!client.connected() && !client.connect(m_socket).empty()) return "";
        const std::string reply = client.request(line, kReplyLimitMs);
        if (!reply.empty()) return reply;
        client.close();  // a stale connection (the board restarted): one more try
    }
    return "";
}

void WebPanelServer::add_routes()
{
    auto send = [this](httplib::Response& res, const std::string& line) {
        if (line.rfind("error:", 0) == 0) return reply_text(res, 400, line);
        const std::string reply = forward(line);
        if (reply.empty()) return reply_text(res, 502, "error: the simulated board does not answer");
        reply_text(res, reply.rfind("ok", 0) == 0 ? 200 : 400, reply);
    };
    m_http->Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(std::string(web_panel_page()), "text/html; charset=utf-8");
    });
    m_http->Get("/screen.png", [this](const httplib::Request& req, httplib::Response& res) {
        std::uint64_t seq = 0;
        std::vector<std::uint8_t> png;
        if (req.has_param("after")) {
            const std::string text = req.get_param_value("after");
            std::uint64_t after = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), after);
            if (ec != std::errc() || end != text.data() + text.size() || text.empty())
                return reply_text(res, 400, "error: after must be a picture number");
            png = screen_png_after(after, kScreenWaitMs, &seq);
        } else {
            png = screen_png(&seq);
        }
        if (png.empty()) return reply_text(res, 503, "error: the frame buffer cannot be read");
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Screen-Seq", std::to_string(seq));
        // The page's screenshot button saves the picture as a file.
        if (req.has_param("download")) res.set_header("Content-Disposition", "attachment; filename=\"screen.png\"");
        res.set_content(std::string(png.begin(), png.end()), "image/png");
    });
    // Whether the board answers, and whether the PC holds the panel locked.
    m_http->Get("/status", [this](const httplib::Request&, httplib::Response& res) {
        const std::string reply = forward("lock");
        if (reply.empty()) return reply_text(res, 502, "error: the simulated board does not answer");
        const bool locked = reply == "ok 1";
        reply_text(res, 200, std::string("ok board=up lock=") + (reply.rfind("ok", 0) == 0 ? (locked ? "1" : "0") : "?"));
    });
    m_http->Get("/wave.csv", [](const httplib::Request& req, httplib::Response& res) {
        const auto selector = pc_wave_selector(req.get_param_value("ch"));
        if (!selector) return reply_text(res, 400, "error: ch must be CH1, CH2 or MATH");
        std::string csv;
        const std::string reason = web_panel_wave_csv(*selector, csv);
        if (!reason.empty()) return reply_text(res, 503, "error: " + reason);
        const std::string name = req.get_param_value("ch") + ".csv";
        res.set_header("Cache-Control", "no-store");
        res.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
        res.set_content(csv, "text/csv; charset=utf-8");
    });
    using Build = std::string (*)(const WebForm&);
    auto route = [send](Build build) {
        return [send, build](const httplib::Request& req, httplib::Response& res) {
            WebForm form;
            if (!form_of(req, form)) return reply_text(res, 400, "error: malformed form (want name=value&...)");
            send(res, build(form));
        };
    };
    m_http->Post("/key", route(web_panel_key_request));
    m_http->Post("/knob", route(web_panel_knob_request));
    m_http->Post("/signal", route([](const WebForm& f) { return web_panel_signal_request(f, true); }));
    m_http->Get("/signal", route([](const WebForm& f) { return web_panel_signal_request(f, false); }));
    m_http->Post("/media", route([](const WebForm& f) { return web_panel_media_request(f, true); }));
    m_http->Get("/media", route([](const WebForm& f) { return web_panel_media_request(f, false); }));
}

}  // namespace host
