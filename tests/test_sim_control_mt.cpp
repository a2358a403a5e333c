// The control socket: good and bad requests as another process sends them,
// line limits, ordering around "wait", and where the socket may be made.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/board_root.h"
#include "board/sim_control.h"
#include "board/sim_fpga.h"
#include "board/sim_panel.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
using board::SimControlClient;
using Words = std::vector<std::uint16_t>;

constexpr int kReplyMs = 5000;

struct Recorder {
    mutable std::mutex lock;
    Words words;
    board::SimPanel::WordSink sink()
    {
        return [this](std::uint16_t w) {
            std::lock_guard g(lock);
            words.push_back(w);
            return true;
        };
    }
    Words all() const
    {
        std::lock_guard g(lock);
        return words;
    }
};

constexpr board::PanelTiming kQuick{.click = 1ms, .settle = 1ms, .contact = 1ms, .detent = 8ms};

std::uint16_t w(int address, int level)
{
    return static_cast<std::uint16_t>(address << 1 | level);
}

// A raw connection for what the client helper never sends.
struct RawPeer {
    int fd = -1;
    std::string got;
    explicit RawPeer(const std::string& path)
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~RawPeer()
    {
        if (fd >= 0) ::close(fd);
    }
    void send(const std::string& bytes) const
    {
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // The next reply line; "" when the connection ends first.
    std::string line()
    {
        for (;;) {
            const auto nl = got.find('\n');
            if (nl != std::string::npos) {
                std::string l = got.substr(0, nl);
                got.erase(0, nl + 1);
                return l;
            }
            char buf[4096];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return {};
            got.append(buf, static_cast<std::size_t>(n));
        }
    }
};

class SimControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(board::sim_control_start(panel, fpga));
        ASSERT_EQ(client.connect(board::sim_control_socket_path()), "");
    }
    void TearDown() override { board::sim_control_stop(); }

    std::string ask(std::string_view request) { return client.request(request, kReplyMs); }

    testsupport::TempRoot root;
    board::SimFpga fpga;
    Recorder rec;
    board::SimPanel panel{rec.sink(), kQuick};
    SimControlClient client;
};

}  // namespace

TEST_F(SimControl, PanelRequestsBecomeKeyWords)
{
    EXPECT_EQ(ask("key RUN_STOP click"), "ok");
    EXPECT_EQ(ask("key single"), "ok");  // click is the default
    EXPECT_EQ(ask("KEY key_f1 press"), "ok");
    EXPECT_EQ(ask("key F1 release"), "ok");
    EXPECT_EQ(ask("key F2 hold 5"), "ok");
    EXPECT_EQ(ask("knob CH1_VOLT +1"), "ok");
    EXPECT_EQ(ask("knob ch1_volt -1 8"), "ok");
    EXPECT_EQ(ask("knob TIMEBASE 1"), "ok");
    EXPECT_EQ(ask("wait"), "ok");
    const Words expected = {
        w(24, 0), w(24, 1), w(0, 0),  w(0, 1),  w(19, 0), w(19, 1), w(27, 0), w(27, 1),
        w(44, 0), w(46, 0), w(44, 1), w(46, 1), w(46, 0), w(44, 0), w(46, 1), w(44, 1),
        w(12, 0), w(14, 0), w(12, 1), w(14, 1),
    };
    EXPECT_EQ(rec.all(), expected);
}

TEST_F(SimControl, SignalRequestsSetAndReportTheSource)
{
    EXPECT_EQ(ask("signal 1 shape=square freq=2000 amp=0.5 offset=-0.25 duty=0.3 noise=0.01"),
              "ok shape=square freq=2000 amp=0.5 offset=-0.25 duty=0.3 noise=0.01");
    const board::SignalSource s = fpga.signal(0);
    EXPECT_EQ(s.shape, board::SignalShape::square);
    EXPECT_DOUBLE_EQ(s.frequency_hz, 2000);
    EXPECT_DOUBLE_EQ(s.amplitude_v, 0.5);
    EXPECT_DOUBLE_EQ(s.offset_v, -0.25);
    EXPECT_DOUBLE_EQ(s.duty, 0.3);
    EXPECT_DOUBLE_EQ(s.noise_v, 0.01);
    // Only the named properties change.
    EXPECT_EQ(ask("signal 1 FREQ=1e6"), "ok shape=square freq=1000000 amp=0.5 offset=-0.25 duty=0.3 noise=0.01");
    EXPECT_EQ(ask("signal 2 shape=DC offset=1.5").rfind("ok shape=dc freq=", 0), 0U);
    EXPECT_DOUBLE_EQ(fpga.signal(1).offset_v, 1.5);
    EXPECT_DOUBLE_EQ(fpga.signal(1).frequency_hz, board::SimFpga::default_signal(1).frequency_hz);
    EXPECT_EQ(fpga.signal(1).shape, board::SignalShape::dc);
    EXPECT_EQ(ask("signal 1"), "ok shape=square freq=1000000 amp=0.5 offset=-0.25 duty=0.3 noise=0.01");
}

TEST_F(SimControl, BadRequestsAreRefusedAndChangeNothing)
{
    const board::SignalSource before1 = fpga.signal(0);
    const board::SignalSource before2 = fpga.signal(1);
    const char* bad[] = {
        "key NOPE click",
        "key",
        "key RUN_STOP smash",
        "key RUN_STOP hold",
        "key RUN_STOP hold 1x",
        "key RUN_STOP hold -5",
        "key RUN_STOP hold 60001",
        "key RUN_STOP click extra",
        "key RUN_STOP release",  // not held
        "key CH1_VOLT click",    // a knob is no key
        "knob CH1_VOLT",
        "knob CH1_VOLT 0",
        "knob CH1_VOLT +1.5",
        "knob CH1_VOLT ++1",
        "knob CH1_VOLT +-1",
        "knob CH1_VOLT - 1",
        "knob CH1_VOLT 1 0",
        "knob CH1_VOLT 1 1001",
        "knob CH1_VOLT 99999999999",
        "knob CH1_VOLT 1 8 9",
        "knob WHEEL +1",
        "knob RUN_STOP +1",
        "signal",
        "signal 3",
        "signal 0 freq=1",
        "signal 1 freq",
        "signal 1 freq=",
        "signal 1 freq=abc",
        "signal 1 freq=1k",
        "signal 1 freq=nan",
        "signal 1 freq=inf",
        "signal 1 freq=1e999",
        "signal 1 freq=0x10",
        "signal 1 freq=0",
        "signal 1 freq=-5",
        "signal 1 amp=-1",
        "signal 1 noise=-0.1",
        "signal 1 duty=1.5",
        "signal 1 duty=-0.01",
        "signal 1 shape=saw",
        "signal 1 volume=3",
        "signal 1 freq=100 amp=-1",  // the good half is not applied either
        "signal 2 shape=square offset=x",
        "keys extra",
        "wait 99999999",
        "wait soon",
        "frobnicate",
    };
    for (const char* request : bad) {
        const std::string reply = ask(request);
        EXPECT_EQ(reply.rfind("error: ", 0), 0U) << request << " -> " << reply;
    }
    EXPECT_EQ(ask("wait"), "ok");
    EXPECT_TRUE(rec.all().empty());
    const board::SignalSource after1 = fpga.signal(0);
    const board::SignalSource after2 = fpga.signal(1);
    EXPECT_EQ(after1.frequency_hz, before1.frequency_hz);
    EXPECT_EQ(after1.amplitude_v, before1.amplitude_v);
    EXPECT_EQ(after1.duty, before1.duty);
    EXPECT_EQ(after1.shape, before1.shape);
    EXPECT_EQ(after2.shape, before2.shape);
    EXPECT_EQ(after2.offset_v, before2.offset_v);
    // The connection is still good after all that.
    EXPECT_EQ(ask("key MATH"), "ok");
}

TEST_F(SimControl, NameListsAndHelp)
{
    const std::string keys = ask("keys");
    EXPECT_EQ(keys.rfind("ok F0 F1 F2", 0), 0U) << keys;
    EXPECT_NE(keys.find(" RUN_STOP "), std::string::npos);
    EXPECT_NE(keys.find(" TIMEBASE_PUSH"), std::string::npos);
    EXPECT_EQ(ask("knobs"), "ok CH1_POS CH2_POS HORIZ_POS TRIG_LEVEL MULTI CH1_VOLT CH2_VOLT TIMEBASE");
    EXPECT_EQ(ask("help").rfind("ok key <KEY>", 0), 0U);
}

TEST_F(SimControl, LinesAreBoundedAndEveryRequestGetsOneReplyInOrder)
{
    RawPeer peer(board::sim_control_socket_path());
    ASSERT_GE(peer.fd, 0);
    // Over-long, in one piece and across several sends; then a good request.
    peer.send(std::string(5000, 'A') + "\nknobs\n");
    EXPECT_EQ(peer.line().rfind("error: line too long", 0), 0U);
    EXPECT_EQ(peer.line().rfind("ok CH1_POS", 0), 0U);
    peer.send(std::string(800, 'B'));
    peer.send(std::string(800, 'B'));
    peer.send("key RUN_STOP click\n");  // the tail of the long line, not a request
    peer.send("signal 2\n");
    EXPECT_EQ(peer.line().rfind("error: line too long", 0), 0U);
    EXPECT_EQ(peer.line().rfind("ok shape=", 0), 0U);
    // The longest line that is accepted, and one byte more.
    std::string longest = "key RUN_STOP click";
    longest.resize(board::SIM_CONTROL_MAX_LINE, ' ');
    peer.send(longest + "\n" + longest + " \n");
    EXPECT_EQ(peer.line(), "ok");
    EXPECT_EQ(peer.line().rfind("error: line too long", 0), 0U);
    // Blank lines get no reply; CR LF endings are fine; several per send.
    peer.send("\n  \r\nkey F3\r\nbogus\r\nknob MULTI -1\n");
    EXPECT_EQ(peer.line(), "ok");
    EXPECT_EQ(peer.line().rfind("error: unknown request", 0), 0U);
    EXPECT_EQ(peer.line(), "ok");
    // A wait answers once the panel has played, and later requests wait their turn.
    peer.send("knob CH2_POS +3\nwait\nkey F4\n");
    EXPECT_EQ(peer.line(), "ok");
    EXPECT_EQ(peer.line(), "ok");
    const Words at_wait = rec.all();  // F4 may already be on its way
    ASSERT_GE(at_wait.size(), 2U + 2 + 4 + 12);
    EXPECT_EQ(at_wait[19], w(62, 1)) << "the last detent played before the wait answered";
    EXPECT_EQ(peer.line(), "ok");
    // A last request without its line feed is answered when the peer finishes.
    peer.send("key F5");
    ::shutdown(peer.fd, SHUT_WR);
    EXPECT_EQ(peer.line(), "ok");
    EXPECT_EQ(peer.line(), "");  // then the server closes
    EXPECT_EQ(ask("wait"), "ok");
    EXPECT_EQ(rec.all().size(), 2U + 2 + 4 + 12 + 2 + 2);
}

TEST_F(SimControl, AWaitGivesUpAtItsLimitAndStopDoesNotHang)
{
    EXPECT_EQ(ask("key HELP hold 30000"), "ok");
    EXPECT_EQ(ask("wait 20"), "error: panel still busy");
    EXPECT_EQ(ask("wait 0"), "error: panel still busy");
    RawPeer waiter(board::sim_control_socket_path());
    waiter.send("wait 60000\n");
    board::sim_control_stop();  // with a wait pending: ends at once, closes the peers
    EXPECT_EQ(waiter.line(), "");
    EXPECT_FALSE(std::filesystem::exists(board::sim_control_socket_path()));
    EXPECT_EQ(client.request("keys", kReplyMs), "");
    EXPECT_FALSE(client.connected());
    panel.stop();
}

TEST_F(SimControl, ConnectionsBeyondTheLimitAreTurnedAway)
{
    std::vector<std::unique_ptr<SimControlClient>> more;
    for (std::size_t i = 1; i < board::SIM_CONTROL_MAX_CLIENTS_PER_PEER; ++i) {
        more.push_back(std::make_unique<SimControlClient>());
        ASSERT_EQ(more.back()->connect(board::sim_control_socket_path()), "");
        EXPECT_EQ(more.back()->request("knobs", kReplyMs).rfind("ok", 0), 0U);
    }
    RawPeer extra(board::sim_control_socket_path());
    EXPECT_EQ(extra.line().rfind("error: too many connections", 0), 0U);
    more.pop_back();
    EXPECT_EQ(ask("key F6"), "ok");  // the ones in stay served
    SimControlClient again;
    for (int tries = 0; tries < 100; ++tries) {  // room again once the server saw the close
        ASSERT_EQ(again.connect(board::sim_control_socket_path()), "");
        if (again.request("knobs", kReplyMs).rfind("ok", 0) == 0) break;
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(again.connected());
}

// A process apart from the test that keeps `count` connections busy with
// requests until told to stop; it reports how many were let in and, at the
// end (its exit code), how many were still served. The child makes system
// calls only: the test process has threads.
class BusyPeers {
public:
    BusyPeers(const std::string& path, int count)
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        int ready[2];
        int stop[2];
        if (::pipe(ready) != 0 || ::pipe(stop) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only its own two pipe ends: an end of another child's stop pipe
            // kept open here would keep that child from seeing its stop.
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != ready[1] && fd != stop[0]) ::close(fd);
            ::_exit(serve(addr, count, ready[1], stop[0]));
        }
        ::close(ready[1]);
        ::close(stop[0]);
        m_ready = ready[0];
        m_stop = stop[1];
    }
    ~BusyPeers() { finish(); }

    // How many connections were let in and answered a first request; -1 when
    // the child did not tell within 30 s.
    int admitted() const
    {
        pollfd p{m_ready, POLLIN, 0};
        unsigned char n = 0;
        if (::poll(&p, 1, 30000) != 1 || ::read(m_ready, &n, 1) != 1) return -1;
        return n;
    }
    // Stops the child; how many connections still answered at its end.
    int finish()
    {
        if (m_pid <= 0) return -1;
        ::close(m_stop);
        int status = 0;
        pid_t got = 0;
        for (int i = 0; i < 3000 && (got = ::waitpid(m_pid, &status, WNOHANG)) == 0; ++i)
            std::this_thread::sleep_for(10ms);
        if (got == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
        ::close(m_ready);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    // One request and its reply line on a connection; false when it is gone.
    static bool ask(int fd)
    {
        if (::send(fd, "knobs\n", 6, MSG_NOSIGNAL) != 6) return false;
        char c = 0;
        bool ok = false;
        bool first = true;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10000) != 1 || ::recv(fd, &c, 1, 0) != 1) return false;
            if (first) ok = c == 'o';
            first = false;
            if (c == '\n') return ok;
        }
    }
    static int serve(const sockaddr_un& addr, int count, int ready, int stop)
    {
        int fds[64];
        bool live[64] = {};
        count = count > 64 ? 64 : count;
        unsigned char in = 0;
        for (int i = 0; i < count; ++i) {
            fds[i] = ::socket(AF_UNIX, SOCK_STREAM, 0);
            live[i] = ::connect(fds[i], reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 && ask(fds[i]);
            in = static_cast<unsigned char>(in + (live[i] ? 1 : 0));
        }
        (void)!::write(ready, &in, 1);
        // Busy until the test closes its end of the stop pipe.
        for (;;) {
            pollfd p{stop, POLLIN, 0};
            if (::poll(&p, 1, 2) != 0) break;
            for (int i = 0; i < count; ++i)
                if (live[i]) live[i] = ask(fds[i]);
        }
        int still = 0;
        for (int i = 0; i < count; ++i) still += live[i] && ask(fds[i]) ? 1 : 0;
        return still;
    }

    pid_t m_pid = -1;
    int m_ready = -1;
    int m_stop = -1;
};

// Processes that fill every place with busy connections do not lock another
// process out: the newcomer takes a place of the largest holder, and each
// busy process keeps all but the places it gave up.
TEST_F(SimControl, BusyProcessesShareThePlacesWithANewcomer)
{
    constexpr int kPerPeer = static_cast<int>(board::SIM_CONTROL_MAX_CLIENTS_PER_PEER);
    const int groups = static_cast<int>(board::SIM_CONTROL_MAX_CLIENTS / board::SIM_CONTROL_MAX_CLIENTS_PER_PEER);
    // The test's own connection asks first: one that only holds its place
    // would give it up to a newcomer that asks.
    ASSERT_EQ(ask("knobs").rfind("ok", 0), 0U);
    std::vector<std::unique_ptr<BusyPeers>> busy;
    int admitted = 0;
    for (int g = 0; g < groups; ++g) {
        busy.push_back(std::make_unique<BusyPeers>(board::sim_control_socket_path(), kPerPeer));
        const int n = busy.back()->admitted();
        ASSERT_GE(n, kPerPeer - 1) << "busy process " << g;
        admitted += n;
    }
    // With the test's own connection every place is taken.
    ASSERT_EQ(admitted + 1, static_cast<int>(board::SIM_CONTROL_MAX_CLIENTS));

    constexpr int kNewcomers = 3;
    std::vector<std::unique_ptr<SimControlClient>> newcomers;
    for (int i = 0; i < kNewcomers; ++i) {
        newcomers.push_back(std::make_unique<SimControlClient>());
        ASSERT_EQ(newcomers.back()->connect(board::sim_control_socket_path()), "");
        EXPECT_EQ(newcomers.back()->request("knobs", kReplyMs).rfind("ok", 0), 0U) << "newcomer " << i;
    }
    EXPECT_EQ(ask("key F6"), "ok") << "the test's first connection stays served";
    int still = 0;
    for (auto& b : busy) {
        const int n = b->finish();
        EXPECT_GE(n, kPerPeer - 1 - kNewcomers) << "a busy process lost more than its share";
        still += n;
    }
    EXPECT_EQ(still, admitted - kNewcomers) << "one place given up per newcomer";
}

// Processes that each hold one connection without asking anything, more of
// them than there are places, connected when the constructor returns; they
// end when the test closes its end of the stop pipe. The children make system
// calls only: the test process has threads.
class IdleHolders {
public:
    IdleHolders(const std::string& path, int processes)
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        int stop[2];
        int ready[2];
        if (::pipe(stop) != 0 || ::pipe(ready) != 0) return;
        for (int i = 0; i < processes; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                for (int fd = 3; fd < 1024; ++fd)
                    if (fd != stop[0] && fd != ready[1]) ::close(fd);
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                (void)!::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
                (void)!::write(ready[1], "r", 1);
                char c = 0;
                (void)!::read(stop[0], &c, 1);
                ::_exit(0);
            }
            if (pid > 0) m_pids.push_back(pid);
        }
        ::close(stop[0]);
        ::close(ready[1]);
        m_stop = stop[1];
        // Each connect has gone out (and is ahead of any the test makes next).
        for (std::size_t got = 0; got < m_pids.size();) {
            pollfd p{ready[0], POLLIN, 0};
            char buf[64];
            const ssize_t n = ::poll(&p, 1, 30000) == 1 ? ::read(ready[0], buf, sizeof buf) : 0;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        ::close(ready[0]);
    }
    ~IdleHolders()
    {
        ::close(m_stop);
        for (const pid_t pid : m_pids) {
            int status = 0;
            pid_t got = 0;
            for (int i = 0; i < 500 && (got = ::waitpid(pid, &status, WNOHANG)) == 0; ++i) std::this_thread::sleep_for(10ms);
            if (got == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
            }
        }
    }

private:
    std::vector<pid_t> m_pids;
    int m_stop = -1;
};

// A flood of processes that connect and ask nothing takes every place; a
// client that asks still gets in and is answered (one that only holds a place
// gives it up), and the one that asked before keeps being served.
TEST_F(SimControl, AFloodOfSilentConnectionsDoesNotKeepAClientOut)
{
    ASSERT_EQ(ask("knobs").rfind("ok", 0), 0U);
    IdleHolders flood(board::sim_control_socket_path(), static_cast<int>(board::SIM_CONTROL_MAX_CLIENTS) + 16);
    for (int i = 0; i < 3; ++i) {
        SimControlClient newcomer;
        ASSERT_EQ(newcomer.connect(board::sim_control_socket_path()), "") << "newcomer " << i;
        EXPECT_EQ(newcomer.request("knobs", kReplyMs).rfind("ok", 0), 0U) << "newcomer " << i;
    }
    EXPECT_EQ(ask("key F6"), "ok");
}

// Connections that never send a whole request (idle ones, and one that sends
// a byte now and then without ending its line) are closed after the idle
// limit, so a newcomer is served instead of being turned away for good.
TEST_F(SimControl, IdleAndSlowConnectionsAreClosedAndOthersGetIn)
{
    board::sim_control_set_idle_limit(300);
    std::vector<std::unique_ptr<RawPeer>> idle;
    for (std::size_t i = 1; i < board::SIM_CONTROL_MAX_CLIENTS_PER_PEER; ++i)
        idle.push_back(std::make_unique<RawPeer>(board::sim_control_socket_path()));
    RawPeer& slow = *idle.back();
    bool served = false;
    for (int tries = 0; tries < 400 && !served; ++tries) {
        (void)!::send(slow.fd, "k", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        SimControlClient newcomer;
        served = newcomer.connect(board::sim_control_socket_path()).empty() &&
                 newcomer.request("knobs", kReplyMs).rfind("ok", 0) == 0;
        if (!served) std::this_thread::sleep_for(25ms);
    }
    EXPECT_TRUE(served);
    EXPECT_EQ(slow.line(), "");  // closed, the slow line never answered
    board::sim_control_set_idle_limit(30000);
}

// A line trickled a byte at a time is closed once it has taken too long,
// well before the idle limit of a connection that sends nothing.
TEST_F(SimControl, ALineThatIsNeverFinishedEndsItsConnection)
{
    RawPeer slow(board::sim_control_socket_path());
    ASSERT_GE(slow.fd, 0);
    bool open = true;
    for (int i = 0; i < 300 && open; ++i) {  // 15 s of bytes at most, half the idle limit
        open = ::send(slow.fd, "k", 1, MSG_NOSIGNAL) == 1;
        pollfd p{slow.fd, POLLIN, 0};
        open = open && ::poll(&p, 1, 50) == 0;
    }
    EXPECT_EQ(slow.line(), "error: the request was not finished in time");
    EXPECT_EQ(ask("knobs").rfind("ok", 0), 0U);
}

TEST(SimControlSocket, RefusesPathsItCannotOwn)
{
    testsupport::TempRoot root;
    board::SimFpga fpga;
    board::SimPanel panel([](std::uint16_t) { return true; }, kQuick);
    const std::string path = board::sim_control_socket_path();

    // A file that is not a socket is left alone.
    root.write_file(board::SIM_CONTROL_SOCKET, "mine");
    EXPECT_FALSE(board::sim_control_start(panel, fpga));
    EXPECT_EQ(root.read_file(board::SIM_CONTROL_SOCKET), "mine");
    std::filesystem::remove(path);

    // Another live server keeps its socket.
    const int other = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(other, 1), 0);
    EXPECT_FALSE(board::sim_control_start(panel, fpga));
    EXPECT_TRUE(std::filesystem::exists(path));
    // Once it is gone its leftover socket file is replaced.
    ::close(other);
    ASSERT_TRUE(board::sim_control_start(panel, fpga));
    EXPECT_TRUE(board::sim_control_start(panel, fpga)) << "a second start is harmless";
    SimControlClient c;
    ASSERT_EQ(c.connect(path), "");
    EXPECT_EQ(c.request("key F0", kReplyMs), "ok");
    board::sim_control_stop();
    board::sim_control_stop();

    // A root so deep that the socket path does not fit a socket address.
    std::string deep = root.dir();
    while (deep.size() < sizeof(addr.sun_path)) deep += "/a-long-folder-name";
    std::filesystem::create_directories(deep);
    board::set_root(deep);
    EXPECT_FALSE(board::sim_control_start(panel, fpga));
    board::set_root(root.dir());
}

TEST(SimControlSocket, TheBoardServerWorksTheBoardPanelAndFpga)
{
    testsupport::TempRoot root;
    board::sim_fpga_reset();
    ASSERT_TRUE(board::sim_control_start());
    SimControlClient c;
    ASSERT_EQ(c.connect(board::sim_control_socket_path()), "");
    EXPECT_EQ(c.request("signal 2 amp=2", kReplyMs).rfind("ok", 0), 0U);
    EXPECT_DOUBLE_EQ(board::sim_fpga().signal(1).amplitude_v, 2.0);
    // Paced, a wait ends once the firmware read the words; there is none here.
    EXPECT_EQ(c.request("panel", kReplyMs), "ok paced");
    EXPECT_EQ(c.request("key AUTOSET", kReplyMs), "ok");
    EXPECT_EQ(c.request("wait 300", kReplyMs), "error: panel still busy");
    // The key stays closed until the scan that pops its close looks for
    // more (it has handled the close then), then for its click.
    EXPECT_EQ(board::sim_fpga().key_words_waiting(), 1U);
    EXPECT_EQ(board::sim_fpga().read(board::fpga_reg::kKeyWord) & 0xFF, 2);
    board::sim_fpga().read(board::fpga_reg::kStatus);
    EXPECT_EQ(c.request("wait 300", kReplyMs), "error: panel still busy");
    // A scan: the open, the status that ends it, and one more empty look.
    EXPECT_EQ(board::sim_fpga().key_words_waiting(), 1U);
    EXPECT_EQ(board::sim_fpga().read(board::fpga_reg::kKeyWord) & 0xFF, 3);
    for (int look = 0; look < 2; ++look) board::sim_fpga().read(board::fpga_reg::kStatus);
    EXPECT_EQ(c.request("wait", kReplyMs), "ok");
    EXPECT_EQ(c.request("panel raw", kReplyMs), "ok raw");
    EXPECT_EQ(c.request("key AUTOSET", kReplyMs), "ok");
    EXPECT_EQ(c.request("wait", kReplyMs), "ok");
    EXPECT_EQ(board::sim_fpga().key_words_waiting(), 2U);
    EXPECT_EQ(c.request("panel fast", kReplyMs).rfind("error:", 0), 0U);
    EXPECT_EQ(c.request("panel paced", kReplyMs), "ok paced");
    board::sim_control_stop();
    board::sim_fpga_reset();
}
