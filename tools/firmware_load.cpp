// Measures the running firmware from outside, as a user's instruments would:
//   firmware_load [--root DIR] --pid PID [--seconds S] [--turns N] [--detent-ms MS] [--web PORT]
// 1. the share of one core the firmware process uses over S seconds (10) while
//    it runs at whatever signal the board has, from /proc/PID/stat, and the
//    thread wake-ups a second (context switches of all its threads);
// 2. the time from a CH1 volts/div knob request on sim/control to a screen
//    whose CH1 square levels moved, read from dev/dso-lcd, over N turns (20)
//    alternating one detent up and one down (detent time MS, 8 by default);
// 3. with --web, the distinct screen pictures a second the web page's server
//    hands to a client that asks as the page does, beside the distinct
//    screens a second the frame buffer itself shows in the same seconds;
// 4. the same core share over S seconds after RUN_STOP, then RUN_STOP again.
// It prints each figure on its own line; exit 0 when every part was measured.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "board/board_root.h"
#include "board/sim_control.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 800, kHeight = 480;
constexpr std::uint8_t kCh1TraceColour = 35;
constexpr int kWaveLeft = 16, kWaveRight = 656, kWaveTop = 30, kWaveBottom = 446;

struct CpuSample {
    double cpuSeconds = 0;
    std::uint64_t switches = 0;
    Clock::time_point at;
};

// User and system time of the whole process (all threads).
double process_cpu_seconds(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    std::vector<std::string> f;
    while (rest >> field) f.push_back(field);
    // After the name: state is field 3, utime 14 and stime 15 (1-based).
    if (f.size() < 13) return -1;
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (std::stod(f[11]) + std::stod(f[12])) / ticks;
}

std::uint64_t context_switches(int pid)
{
    std::uint64_t total = 0;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(dir + "/" + e->d_name + "/status");
        std::string key;
        while (in >> key) {
            if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
                std::uint64_t n = 0;
                in >> n;
                total += n;
            }
        }
    }
    closedir(d);
    return total;
}

CpuSample sample(int pid) { return {process_cpu_seconds(pid), context_switches(pid), Clock::now()}; }

bool report_cpu(int pid, int seconds, const char* what)
{
    const CpuSample a = sample(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const CpuSample b = sample(pid);
    if (a.cpuSeconds < 0 || b.cpuSeconds < 0) return false;
    const double wall = std::chrono::duration<double>(b.at - a.at).count();
    std::printf("%s: %.2f %% of one core over %.1f s, %.0f thread wake-ups a second\n", what,
                100.0 * (b.cpuSeconds - a.cpuSeconds) / wall, wall, static_cast<double>(b.switches - a.switches) / wall);
    return true;
}

// The rows of the square's two levels: the rows with the most CH1 trace ink
// in the upper and the lower half of the wave area (-1 when none is clear).
std::pair<int, int> square_levels(const std::uint8_t* s)
{
    std::vector<int> ink(kWaveBottom, 0);
    for (int y = kWaveTop; y < kWaveBottom; ++y)
        for (int x = kWaveLeft; x < kWaveRight; ++x) ink[static_cast<std::size_t>(y)] += s[y * kWidth + x] == kCh1TraceColour;
    const auto busiest = [&](int from, int to) {
        int best = from;
        for (int y = from; y < to; ++y)
            if (ink[static_cast<std::size_t>(y)] > ink[static_cast<std::size_t>(best)]) best = y;
        return ink[static_cast<std::size_t>(best)] > 100 ? best : -1;
    };
    int high = -1, low = -1, total = 0;
    for (int y = kWaveTop; y < kWaveBottom; ++y) total += ink[static_cast<std::size_t>(y)];
    if (total == 0) return {-1, -1};
    // The middle of the ink splits the two levels.
    int seen = 0, middle = kWaveTop;
    for (int y = kWaveTop; y < kWaveBottom && seen * 2 < total; ++y) {
        seen += ink[static_cast<std::size_t>(y)];
        middle = y;
    }
    high = busiest(kWaveTop, middle + 1);
    low = busiest(middle + 1, kWaveBottom);
    return {high, low};
}

bool moved(std::pair<int, int> a, std::pair<int, int> b)
{
    return b.first > 0 && b.second > 0 && (std::abs(a.first - b.first) >= 4 || std::abs(a.second - b.second) >= 4);
}

// One keep-alive connection asking for screen pictures as the page does.
class PictureClient {
public:
    explicit PictureClient(int port) : m_port(port) { open(); }
    ~PictureClient()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    PictureClient(const PictureClient&) = delete;
    PictureClient& operator=(const PictureClient&) = delete;
    // The number of the next picture after `after`; -1 when the exchange
    // failed on a fresh connection too (the server closes kept-alive ones
    // after a number of requests).
    long long next(long long after)
    {
        const long long n = exchange(after);
        if (n >= 0) return n;
        open();
        return exchange(after);
    }

private:
    void open()
    {
        if (m_fd >= 0) ::close(m_fd);
        m_buf.clear();
        const int port = m_port;
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd >= 0 && connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        timeval tv{5, 0};
        if (m_fd >= 0) setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    long long exchange(long long after)
    {
        if (m_fd < 0) return -1;
        const std::string req = "GET /screen.png?after=" + std::to_string(after) +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n";
        if (send(m_fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) return -1;
        std::size_t headEnd;
        while ((headEnd = m_buf.find("\r\n\r\n")) == std::string::npos)
            if (!fill()) return -1;
        const std::string head = m_buf.substr(0, headEnd);
        const auto field = [&](const char* name) -> long long {
            const auto at = head.find(name);
            if (at == std::string::npos) return -1;
            return std::atoll(head.c_str() + at + std::strlen(name));
        };
        const long long length = field("Content-Length: ");
        const long long seq = field("X-Screen-Seq: ");
        if (length < 0) return -1;
        const std::size_t total = headEnd + 4 + static_cast<std::size_t>(length);
        while (m_buf.size() < total)
            if (!fill()) return -1;
        m_buf.erase(0, total);
        return seq;
    }
    bool fill()
    {
        char chunk[65536];
        const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        m_buf.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    int m_port = 0;
    int m_fd = -1;
    std::string m_buf;
};

bool report_web(int port, const std::uint8_t* screen, int seconds)
{
    PictureClient web(port);
    std::atomic<bool> done{false};
    long long fbChanges = 0;
    // The reference: the frame buffer's own changes, looked at every half millisecond.
    std::thread watch([&] {
        std::vector<std::uint8_t> last(screen, screen + kWidth * kHeight), now(last.size());
        while (!done.load()) {
            std::copy(screen, screen + now.size(), now.begin());
            if (now != last) {
                ++fbChanges;
                last.swap(now);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    long long seq = 0, pictures = 0;
    bool ok = true;
    while (Clock::now() < end) {
        const long long n = web.next(seq);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n != seq) ++pictures;
        seq = n;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    done = true;
    watch.join();
    if (!ok) {
        std::fprintf(stderr, "firmware_load: the web page's server did not answer on port %d\n", port);
        return false;
    }
    std::printf("web page: %.1f distinct screens a second; the frame buffer changed %.1f times a second\n",
                static_cast<double>(pictures) / wall, static_cast<double>(fbChanges) / wall);
    return true;
}

int usage()
{
    std::fprintf(stderr, "usage: firmware_load [--root DIR] --pid PID [--seconds S] [--turns N] [--detent-ms MS] [--web PORT]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string root;
    int pid = 0, seconds = 10, turns = 20, detentMs = 8, webPort = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view k = argv[i];
        const std::string v = argv[i + 1];
        try {
            if (k == "--root") root = v;
            else if (k == "--pid") pid = std::stoi(v);
            else if (k == "--seconds") seconds = std::clamp(std::stoi(v), 1, 600);
            else if (k == "--turns") turns = std::clamp(std::stoi(v), 1, 1000);
            else if (k == "--detent-ms") detentMs = std::clamp(std::stoi(v), 8, 1000);
            else if (k == "--web") webPort = std::clamp(std::stoi(v), 1, 65535);
            else return usage();
        } catch (const std::exception&) {
            return usage();
        }
    }
    if (pid <= 0) return usage();
    if (!root.empty()) board::set_root(root);
    else if (!board::set_root_from_env()) return usage();

    board::SimControlClient client;
    const std::string reason = client.connect(board::sim_control_socket_path());
    if (!reason.empty()) {
        std::fprintf(stderr, "firmware_load: %s\n", reason.c_str());
        return 2;
    }
    const std::string fbPath = board::path("/dev/dso-lcd");
    const int fd = ::open(fbPath.c_str(), O_RDONLY);
    if (fd < 0) {
        std::fprintf(stderr, "firmware_load: cannot open %s\n", fbPath.c_str());
        return 2;
    }
    void* map = mmap(nullptr, kWidth * kHeight, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (map == MAP_FAILED) return 2;
    const auto* screen = static_cast<const std::uint8_t*>(map);
    std::vector<std::uint8_t> copy(kWidth * kHeight);
    auto levels = [&] {
        std::copy(screen, screen + copy.size(), copy.begin());
        return square_levels(copy.data());
    };

    // The square must be on the screen first.
    const auto shownBy = Clock::now() + std::chrono::seconds(60);
    while (levels().first < 0 && Clock::now() < shownBy) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (levels().first < 0) {
        std::fprintf(stderr, "firmware_load: no CH1 square on the screen\n");
        return 1;
    }
    bool ok = report_cpu(pid, seconds, "running");

    std::vector<double> ms;
    for (int t = 0; t < turns; ++t) {
        // An irregular pause, so that the turns fall anywhere in the display's cycle.
        std::this_thread::sleep_for(std::chrono::milliseconds(250 + (t * 37) % 200));
        const auto before = levels();
        const std::string request = std::string("knob CH1_VOLT ") + (t % 2 == 0 ? "+1 " : "-1 ") + std::to_string(detentMs);
        const auto start = Clock::now();
        if (client.request(request, 5000).rfind("ok", 0) != 0) {
            std::fprintf(stderr, "firmware_load: the board refused %s\n", request.c_str());
            return 1;
        }
        const auto limit = start + std::chrono::seconds(3);
        bool seen = false;
        while (Clock::now() < limit && !(seen = moved(before, levels())))
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        if (seen) ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    if (ms.empty()) {
        ok = false;
    } else {
        std::sort(ms.begin(), ms.end());
        std::printf("knob to changed trace: median %.1f ms, min %.1f, max %.1f over %zu turns (detent %d ms)\n",
                    ms[ms.size() / 2], ms.front(), ms.back(), ms.size(), detentMs);
    }

    if (webPort != 0) ok = report_web(webPort, screen, std::min(seconds, 5)) && ok;

    client.request("key RUN_STOP", 5000);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ok = report_cpu(pid, seconds, "stopped") && ok;
    client.request("key RUN_STOP", 5000);
    munmap(map, kWidth * kHeight);
    return ok ? 0 : 1;
}
