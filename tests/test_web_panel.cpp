// The front-panel web server: loopback-only binding, requests forwarded to the
// board's control socket, bad requests refused with nothing changed, and the
// live screen picture following the frame buffer.
#include <gtest/gtest.h>

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/png_writer.h"
#include "board/sim_control.h"
#include "board/sim_fpga.h"
#include "board/sim_panel.h"
#include "host/web_panel.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(WebPanelBind, OnlyLoopbackAddressesAreServed)
{
    struct Case {
        const char* address;
        bool loopback;
    };
    const Case cases[] = {
        {"127.0.0.1", true},  {"127.1.2.3", true}, {"::1", true},          {"localhost", true},
        {"0.0.0.0", false},   {"::", false},       {"192.168.1.5", false}, {"128.0.0.1", false},
        {"example.com", false}, {"", false},       {"127.0.0.1 ", false},  {"::ffff:10.0.0.1", false},
    };
    for (const Case& c : cases) EXPECT_EQ(host::web_panel_is_loopback(c.address), c.loopback) << c.address;

    testsupport::TempRoot root;
    for (const char* outside : {"0.0.0.0", "::", "10.1.2.3"}) {
        host::WebPanelServer server(board::sim_control_socket_path(), root.host("/dev/dso-lcd"));
        const std::string reason = server.start(outside, 0);
        EXPECT_NE(reason.find("refusing"), std::string::npos) << outside << ": " << reason;
        EXPECT_EQ(server.port(), 0) << "nothing was bound for " << outside;
    }

    // A port in use is reported, not silently shared.
    host::WebPanelServer first(board::sim_control_socket_path(), root.host("/dev/dso-lcd"));
    ASSERT_EQ(first.start("localhost", 0), "");
    EXPECT_EQ(first.address(), "127.0.0.1");
    host::WebPanelServer second(board::sim_control_socket_path(), root.host("/dev/dso-lcd"));
    EXPECT_NE(second.start("127.0.0.1", first.port()).find("cannot bind"), std::string::npos);
}

Bytes frame_pattern(std::uint8_t shift)
{
    Bytes fb(std::size_t{host::PNG_LCD_WIDTH} * host::PNG_LCD_HEIGHT);
    for (std::size_t i = 0; i < fb.size(); ++i)
        fb[i] = static_cast<std::uint8_t>(i % host::PNG_LCD_WIDTH + i / host::PNG_LCD_WIDTH * 7 + shift);
    return fb;
}

class WebPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No firmware reads the key words here: the panel plays its own clock.
        ASSERT_TRUE(panel.set_pacing(board::PanelPacing::raw));
        ASSERT_TRUE(board::sim_control_start(panel, fpga));
        ASSERT_EQ(server.start("127.0.0.1", 0), "");
        http = std::make_unique<httplib::Client>("127.0.0.1", server.port());
        http->set_read_timeout(10, 0);
    }
    void TearDown() override
    {
        server.stop();
        board::sim_control_stop();
    }

    httplib::Result post(const char* path, const std::string& body)
    {
        return http->Post(path, body, "application/x-www-form-urlencoded");
    }
    std::string signal_report(int ch)
    {
        auto r = http->Get(("/signal?ch=" + std::to_string(ch)).c_str());
        return r ? r->body : "";
    }
    std::vector<std::uint16_t> key_words()
    {
        EXPECT_TRUE(panel.wait_idle(std::chrono::seconds(10)));
        std::vector<std::uint16_t> words;
        while (fpga.key_words_waiting() > 0) words.push_back(fpga.read(board::fpga_reg::kKeyWord));
        return words;
    }
    void write_frame(const Bytes& fb) const { root.write_file("/dev/dso-lcd", std::string(fb.begin(), fb.end())); }

    testsupport::TempRoot root;
    board::SimFpga fpga;
    board::SimPanel panel{fpga, board::PanelTiming{std::chrono::milliseconds(2), std::chrono::milliseconds(1),
                                                   std::chrono::milliseconds(1), std::chrono::milliseconds(8)}};
    host::WebPanelServer server{board::sim_control_socket_path(), root.host("/dev/dso-lcd")};
    std::unique_ptr<httplib::Client> http;
};

// A raw TCP connection to the panel, for what a well-behaved client never sends.
struct RawHttp {
    int fd = -1;
    explicit RawHttp(int port)
    {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~RawHttp()
    {
        if (fd >= 0) ::close(fd);
    }
    // Everything the server sends until it closes or 10 s pass.
    std::string exchange(const std::string& bytes) const
    {
        (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        std::string got;
        timeval limit{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char buf[4096];
        for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) {
            got.append(buf, static_cast<std::size_t>(n));
            if (got.find("\r\n\r\n") != std::string::npos && got.find("error:") != std::string::npos) break;
        }
        return got;
    }
};

// Everything the server sends on a raw connection until it closes it; "" and
// a failed expectation when it is still open after 10 s.
std::string until_closed(const RawHttp& raw, const std::string& bytes)
{
    (void)!::send(raw.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    timeval limit{10, 0};
    ::setsockopt(raw.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string got;
    char buf[4096];
    ssize_t n = 0;
    while ((n = ::recv(raw.fd, buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<std::size_t>(n));
    EXPECT_EQ(n, 0) << "the server kept the connection open after: " << got;
    return got;
}

std::size_t count_of(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A request that the page's own browser could send, and what another site or
// a rebound name makes it send instead.
TEST(WebPanelOrigin, OnlyThePanelsOwnHostAndPageAreServed)
{
    struct Case {
        const char* method;
        std::string_view host;
        const char* origin;
        const char* referer;
        const char* bound;
        bool served;
    };
    const Case cases[] = {
        // Tools: no Host port, or no headers at all.
        {"POST", "", "", "", "127.0.0.1", true},
        {"POST", "127.0.0.1", "", "", "127.0.0.1", true},
        {"GET", "127.0.0.1:8080", "", "", "127.0.0.1", true},
        {"GET", "LocalHost:8080", "", "", "127.0.0.1", true},
        {"GET", "[::1]:8080", "", "", "::1", true},
        {"GET", "[0:0:0:0:0:0:0:1]:8080", "", "", "::1", true},
        // The page itself.
        {"POST", "127.0.0.1:8080", "http://127.0.0.1:8080", "http://127.0.0.1:8080/", "127.0.0.1", true},
        {"POST", "localhost:8080", "http://localhost:8080", "", "127.0.0.1", true},
        {"POST", "[::1]:8080", "http://[::1]:8080", "", "::1", true},
        {"POST", "127.0.0.1:8080", "", "http://127.0.0.1:8080/?x=1", "127.0.0.1", true},
        // A page of another site on the same host can read nothing by name.
        {"GET", "evil.example:8080", "", "", "127.0.0.1", false},
        {"GET", "evil.example", "", "", "127.0.0.1", false},
        {"GET", "127.0.0.2:8080", "", "", "127.0.0.1", false},
        {"GET", "127.0.0.1:8081", "", "", "127.0.0.1", false},
        {"GET", "127.0.0.1:", "", "", "127.0.0.1", false},
        {"GET", "127.0.0.1:8080:1", "", "", "127.0.0.1", false},
        {"GET", "127.0.0.1:08080x", "", "", "127.0.0.1", false},
        {"GET", "2130706433:8080", "", "", "127.0.0.1", false},
        {"GET", "[::1]:8080", "", "", "127.0.0.1", false},
        {"GET", "localhost.evil.example:8080", "", "", "127.0.0.1", false},
        // The whole header counts, not the text before a NUL in it.
        {"GET", std::string_view("127.0.0.1\0.evil.example:8080", 28), "", "", "127.0.0.1", false},
        {"GET", std::string_view("[::1\0]:8080", 11), "", "", "::1", false},
        {"GET", std::string_view("localhost\0:8080", 15), "", "", "127.0.0.1", false},
        // ... and changes nothing with a form or text/plain POST.
        {"POST", "127.0.0.1:8080", "http://evil.example", "", "127.0.0.1", false},
        {"POST", "127.0.0.1:8080", "null", "", "127.0.0.1", false},
        {"POST", "127.0.0.1:8080", "https://127.0.0.1:8080", "", "127.0.0.1", false},
        {"POST", "127.0.0.1:8080", "http://127.0.0.1:9090", "", "127.0.0.1", false},
        {"POST", "127.0.0.1:8080", "http://127.0.0.1", "", "127.0.0.1", false},
        {"POST", "127.0.0.1:8080", "http://127.0.0.1:8080.evil.example", "", "127.0.0.1", false},
        {"POST", "127.0.0.1:8080", "http://evil.example", "http://127.0.0.1:8080/", "127.0.0.1", false},
        {"POST", "127.0.0.1:8080", "", "http://evil.example/page", "127.0.0.1", false},
        {"POST", "127.0.0.1:8080", "", "http://127.0.0.1:8080@evil.example/", "127.0.0.1", false},
        {"PUT", "127.0.0.1:8080", "http://evil.example", "", "127.0.0.1", false},
        // A read from another site's page is only ever answered to the Host check.
        {"GET", "127.0.0.1:8080", "http://evil.example", "", "127.0.0.1", true},
    };
    for (const Case& c : cases) {
        const std::string reason =
            host::web_panel_request_refusal(c.method, c.host, c.origin, c.referer, c.bound, 8080);
        EXPECT_EQ(reason.empty(), c.served) << c.method << " Host=" << c.host << " Origin=" << c.origin
                                            << " Referer=" << c.referer << " bound " << c.bound << ": " << reason;
    }
}

// What a client has sent so far is handed to a worker once it is a whole
// request, or once waiting for more cannot help.
TEST(WebPanelRequest, AWorkerTakesARequestOnceItIsWhole)
{
    const std::string big(host::WEB_PANEL_MAX_HEAD, 'x');
    struct Case {
        std::string bytes;
        bool whole;
    };
    const Case cases[] = {
        {"", false},
        {"GET / HTTP/1.1\r\nHost: 127.0.0.1", false},
        {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n", false},
        {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", true},
        {"GET / HTTP/1.1\nHost: 127.0.0.1\n\n", true},
        {"POST /key HTTP/1.1\r\nContent-Length: 5\r\n\r\nname", false},
        {"POST /key HTTP/1.1\r\ncontent-length:5\r\n\r\nname=", true},
        {"POST /key HTTP/1.1\r\nContent-Length: 99999\r\n\r\n", true},  // too long: refused at once
        {"POST /key HTTP/1.1\r\nContent-Length: 5x\r\n\r\n", true},
        {"POST /key HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nX-Long: " + big, true},  // headers beyond the bound: refused at once
        {"GET / HTTP/1.1\r\nX-Long: " + big + "\r\nContent-Length: 9\r\n\r\n", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::web_panel_request_whole(c.bytes), c.whole) << c.bytes.substr(0, 80);
}

TEST_F(WebPanel, ForeignOriginsAndHostsAreRefusedAndChangeNothing)
{
    const std::string own = "http://127.0.0.1:" + std::to_string(server.port());
    const std::string before = signal_report(1);
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"Origin", "http://evil.example"}, {"Origin", "null"}, {"Referer", "http://evil.example/x.html"}}) {
        // The form a cross-site page submits, and the text/plain one.
        for (const char* type : {"application/x-www-form-urlencoded", "text/plain"}) {
            auto r = http->Post("/key", httplib::Headers{{name, value}}, "name=RUN_STOP&action=click", type);
            ASSERT_TRUE(r) << name << ": " << value;
            EXPECT_EQ(r->status, 403) << name << ": " << value << " -> " << r->body;
            r = http->Post("/signal", httplib::Headers{{name, value}}, "ch=1&freq=5", type);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, 403) << r->body;
        }
    }
    EXPECT_TRUE(key_words().empty()) << "a foreign page pressed a key";
    EXPECT_EQ(signal_report(1), before);

    // A rebound name reads nothing.
    write_frame(frame_pattern(1));
    for (const char* path : {"/", "/screen.png", "/status", "/signal?ch=1"}) {
        auto r = http->Get(path, httplib::Headers{{"Host", "evil.example:" + std::to_string(server.port())}});
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 403) << path;
        EXPECT_EQ(r->body.rfind("error: ", 0), 0U) << path << ": " << r->body.substr(0, 80);
    }

    // A read another site's page makes (an image pointed at the panel) is
    // refused; following a link to the page is not, nor the page's own reads.
    struct Fetch {
        const char* path;
        const char* site;
        const char* mode;
        int status;
    };
    const Fetch fetches[] = {
        {"/wave.csv?ch=CH9", "cross-site", "no-cors", 403}, {"/status", "same-site", "cors", 403},
        {"/screen.png", "cross-site", "navigate", 403},     {"/", "cross-site", "navigate", 200},
        {"/status", "same-origin", "cors", 200},            {"/", "none", "navigate", 200},
        {"/status", "Cross-Site", "cors", 403},             {"/wave.csv?ch=CH9", "SAME-SITE", "no-cors", 403},
    };
    for (const Fetch& f : fetches) {
        auto got = http->Get(f.path, httplib::Headers{{"Sec-Fetch-Site", f.site}, {"Sec-Fetch-Mode", f.mode}});
        ASSERT_TRUE(got) << f.path;
        EXPECT_EQ(got->status, f.status) << f.path << " " << f.site << " " << f.mode;
    }

    // The page's own requests still work.
    auto r = http->Post("/key", httplib::Headers{{"Origin", own}, {"Referer", own + "/"}},
                        "name=RUN_STOP&action=click", "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(key_words().size(), 2U);
    r = http->Get("/screen.png", httplib::Headers{{"Host", "localhost:" + std::to_string(server.port())}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body.substr(0, 80);
}

// A refusal made before the body is read ends the connection: the bytes after
// it (here a whole second request) are never served.
TEST_F(WebPanel, BytesAfterARefusedRequestAreNotServed)
{
    const std::string smuggled =
        "POST /key HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: 26\r\n\r\nname=run_stop&action=click";
    const std::string heads[] = {
        "POST /key HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n",
        "POST /key HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\nContent-Length: 5\r\n\r\n",
        "POST /key HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://evil.example\r\nContent-Length: 5\r\n\r\n",
    };
    for (const std::string& head : heads) {
        RawHttp raw(server.port());
        ASSERT_GE(raw.fd, 0);
        const std::string reply = until_closed(raw, head + "0\r\n\r\n" + smuggled);
        EXPECT_EQ(count_of(reply, "HTTP/1.1 "), 1U) << head << " -> " << reply;
        EXPECT_TRUE(reply.rfind("HTTP/1.1 400", 0) == 0 || reply.rfind("HTTP/1.1 403", 0) == 0) << reply;
    }
    EXPECT_TRUE(key_words().empty()) << "a request smuggled behind a refused one pressed a key";
}

// Two different lengths make the body ambiguous: refused, and no key pressed.
TEST_F(WebPanel, TwoContentLengthHeadersAreRefused)
{
    RawHttp raw(server.port());
    ASSERT_GE(raw.fd, 0);
    const std::string reply = raw.exchange(
        "POST /key HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: 26\r\nContent-Length: 13\r\n\r\nname=run_stop&action=click");
    EXPECT_EQ(reply.rfind("HTTP/1.1 400", 0), 0u) << reply;
    EXPECT_TRUE(key_words().empty());
}

// Connections that send nothing do not keep the page from others.
TEST_F(WebPanel, IdleConnectionsDoNotStallOtherClients)
{
    std::vector<std::unique_ptr<RawHttp>> idle;
    for (int i = 0; i < 40; ++i) idle.push_back(std::make_unique<RawHttp>(server.port()));
    httplib::Client other("127.0.0.1", server.port());
    other.set_connection_timeout(10, 0);
    other.set_read_timeout(10, 0);
    const auto r = other.Get("/media");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
}

// A client that trickles its request a byte at a time, each well inside the
// wait for the next byte, holds a worker only until the request's time is up:
// the server drops it while it still sends, and serves others meanwhile.
TEST_F(WebPanel, TricklingClientsAreDroppedWhileStillSending)
{
    struct Slow {
        std::unique_ptr<RawHttp> raw;
        bool ended = false;
    };
    std::vector<Slow> slow;
    for (int i = 0; i < 8; ++i) {
        slow.push_back({std::make_unique<RawHttp>(server.port())});
        ASSERT_GE(slow.back().raw->fd, 0);
        const std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
        ASSERT_EQ(::send(slow.back().raw->fd, head.data(), head.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(head.size()));
    }
    auto all_ended = [&slow] { return std::all_of(slow.begin(), slow.end(), [](const Slow& s) { return s.ended; }); };
    // A byte to every slow client each 300 ms until the server has closed
    // every one of them (or a minute passed).
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!all_ended() && std::chrono::steady_clock::now() < give_up) {
        for (Slow& s : slow) {
            if (s.ended) continue;
            char buf[4096];
            ssize_t n = 0;
            while ((n = ::recv(s.raw->fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) {}
            s.ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) ||
                      ::send(s.raw->fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_TRUE(all_ended()) << "every slow client is dropped while it still sends";
    const auto r = http->Get("/media");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
}

// Many clients that have begun a request and send no more hold no worker:
// another client is answered at once, while every one of them still holds
// its connection (their time is not up yet).
TEST_F(WebPanel, ClientsThatBeginARequestDoNotHoldUpOthers)
{
    std::vector<std::unique_ptr<RawHttp>> slow;
    const std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    for (int i = 0; i < 200; ++i) {
        slow.push_back(std::make_unique<RawHttp>(server.port()));
        ASSERT_GE(slow.back()->fd, 0);
        ASSERT_EQ(::send(slow.back()->fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    }
    httplib::Client other("127.0.0.1", server.port());
    other.set_connection_timeout(10, 0);
    other.set_read_timeout(10, 0);
    const auto r = other.Get("/media");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    // Nothing came on any of them yet: no answer, no close.
    std::size_t ended = 0;
    for (const auto& s : slow) {
        char c = 0;
        const ssize_t n = ::recv(s->fd, &c, 1, MSG_DONTWAIT | MSG_PEEK);
        ended += n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK) ? 1 : 0;
    }
    EXPECT_EQ(ended, 0u) << "the answer came only once slow clients were answered or dropped";
}

TEST_F(WebPanel, KeysKnobsAndSignalsReachTheBoard)
{
    const board::PanelKey* run = board::panel_find_key("RUN_STOP");
    ASSERT_NE(run, nullptr);
    auto r = post("/key", "name=run_stop&action=click");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(key_words(), (std::vector<std::uint16_t>{board::panel_contact_word(run->address, true),
                                                       board::panel_contact_word(run->address, false)}));

    r = post("/key", "name=F3&action=hold&ms=40");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(key_words().size(), 2U);

    const board::PanelKnob* volt = board::panel_find_knob("CH1_VOLT");
    ASSERT_NE(volt, nullptr);
    r = post("/knob", "name=CH1_VOLT&detents=%2B1");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    const auto right = board::panel_detent_words(*volt, true);
    EXPECT_EQ(key_words(), (std::vector<std::uint16_t>(right.begin(), right.end())));
    r = post("/knob", "name=CH1_VOLT&detents=-1");
    ASSERT_TRUE(r);
    const auto left = board::panel_detent_words(*volt, false);
    EXPECT_EQ(key_words(), (std::vector<std::uint16_t>(left.begin(), left.end())));

    r = post("/signal", "ch=2&shape=square&freq=2500&amp=1.5");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(fpga.signal(1).shape, board::SignalShape::square);
    EXPECT_DOUBLE_EQ(fpga.signal(1).frequency_hz, 2500.0);
    EXPECT_NE(signal_report(2).find("shape=square"), std::string::npos);
}

TEST_F(WebPanel, BadRequestsAreRefusedAndChangeNothing)
{
    struct Case {
        const char* path;
        const char* body;
        const char* says;  // part of the reason
    };
    const Case cases[] = {
        {"/key", "name=NO_SUCH_KEY", "unknown key"},
        {"/key", "", "no key name"},
        {"/key", "name=CH1_VOLT", "unknown key"},  // a knob is no key
        {"/key", "name=RUN_STOP&action=smash", "unknown key action"},
        {"/key", "name=RUN_STOP&action=hold", "hold wants"},
        {"/key", "name=RUN_STOP&action=hold&ms=2s", "hold wants"},
        {"/key", "name=RUN_STOP&action=hold&ms=60001", "hold wants"},
        {"/key", "name=RUN_STOP&action=click&ms=5", "only a hold"},
        {"/key", "name=RUN_STOP%0Akey%20CH1", "unknown key"},  // a second request smuggled in
        {"/key", "name=RUN_STOP&name=CH1", "twice"},
        {"/knob", "name=CH1_VOLT", "detents wants"},
        {"/knob", "name=CH1_VOLT&detents=0", "detents wants"},
        {"/knob", "name=CH1_VOLT&detents=1.5", "detents wants"},
        {"/knob", "name=CH1_VOLT&detents=1001", "detents wants"},
        {"/knob", "name=CH1_VOLT&detents=%2B1&ms=1001", "ms wants"},
        {"/knob", "name=RUN_STOP&detents=1", "unknown knob"},
        {"/signal", "freq=10", "ch wants"},
        {"/signal", "ch=3&freq=10", "ch wants"},
        {"/signal", "ch=1&shape=saw", "unknown shape"},
        {"/signal", "ch=1&freq=abc", "freq wants a number"},
        {"/signal", "ch=1&freq=1e999", "freq wants a number"},
        {"/signal", "ch=1&freq=10%20amp%3D3", "freq wants a number"},
        {"/signal", "ch=1&freq=10=3", "malformed"},
        {"/signal", "ch=1&freq=%2", "malformed"},
        {"/key", "name=RUN%ZZSTOP", "malformed"},
        {"/signal", "ch=1&volume=3", "unknown signal setting"},
        {"/signal", "ch=1&freq=100&duty=7", "duty"},  // refused by the board itself
    };
    const std::string before1 = signal_report(1);
    const std::string before2 = signal_report(2);
    ASSERT_EQ(before1.rfind("ok", 0), 0U) << before1;
    for (const Case& c : cases) {
        auto r = post(c.path, c.body);
        ASSERT_TRUE(r) << c.path << " " << c.body;
        EXPECT_EQ(r->status, 400) << c.path << " " << c.body;
        EXPECT_EQ(r->body.rfind("error: ", 0), 0U) << r->body;
        EXPECT_NE(r->body.find(c.says), std::string::npos) << c.body << " -> " << r->body;
    }
    EXPECT_TRUE(key_words().empty()) << "a refused request moved the panel";
    EXPECT_EQ(signal_report(1), before1);
    EXPECT_EQ(signal_report(2), before2);

    // A read cannot change a signal, and an oversized body is turned away.
    auto r = http->Get("/signal?ch=1&freq=5");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
    r = post("/signal", "ch=1&freq=5&" + std::string(host::WEB_PANEL_MAX_BODY, 'x'));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413);
    EXPECT_EQ(signal_report(1), before1);
}

TEST_F(WebPanel, ScreenPictureFollowsTheFrameBuffer)
{
    auto r = http->Get("/screen.png");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503) << "no frame buffer yet";

    const Bytes first = frame_pattern(0);
    write_frame(first);
    r = http->Get("/screen.png?t=1");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "image/png");
    const Bytes png1(r->body.begin(), r->body.end());
    EXPECT_EQ(png1, host::png_encode_frame_buffer(first));

    // One changed pixel is a new picture, never the cached one.
    Bytes second = first;
    second[479 * 800 + 799] ^= 0x55;
    write_frame(second);
    r = http->Get("/screen.png?t=2");
    ASSERT_TRUE(r);
    EXPECT_EQ(Bytes(r->body.begin(), r->body.end()), host::png_encode_frame_buffer(second));

    // A short buffer (the LCD being recreated) is no picture, not half a one.
    write_frame(Bytes(100, 1));
    r = http->Get("/screen.png?t=3");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503);
}

// A named pipe in place of the frame buffer is never waited on.
TEST_F(WebPanel, AFrameBufferThatIsNoFileIsNotWaitedOn)
{
    std::filesystem::create_directories(root.host("/dev"));
    ASSERT_EQ(::mkfifo(root.host("/dev/dso-lcd").c_str(), 0600), 0);
    auto r = http->Get("/screen.png");
    ASSERT_TRUE(r) << "no answer: the page waited on the pipe";
    EXPECT_EQ(r->status, 503);
}

// The page asks for the first picture newer than the one it shows: the server
// waits (bounded) for the frame buffer to change instead of the page polling.
TEST_F(WebPanel, NewerScreenPictureIsWaitedForAndNumbered)
{
    const std::string fbPath = root.host("/dev/dso-lcd");
    auto replace_frame = [&](const Bytes& fb) {
        // Whole at once, as the server may read at any moment.
        const std::string tmp = fbPath + ".new";
        {
            std::ofstream out(tmp, std::ios::binary);
            out.write(reinterpret_cast<const char*>(fb.data()), static_cast<std::streamsize>(fb.size()));
        }
        std::filesystem::rename(tmp, fbPath);
    };
    const Bytes first = frame_pattern(3);
    replace_frame(first);
    auto r = http->Get("/screen.png");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    const std::string seq1 = r->get_header_value("X-Screen-Seq");
    ASSERT_FALSE(seq1.empty());

    // Nothing changes: the wait ends at its limit with the same picture.
    r = http->Get(("/screen.png?after=" + seq1).c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("X-Screen-Seq"), seq1);
    EXPECT_EQ(Bytes(r->body.begin(), r->body.end()), host::png_encode_frame_buffer(first));

    // A change while the request waits is the answer.
    Bytes second = first;
    second[12345] ^= 0x0F;
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        replace_frame(second);
    });
    r = http->Get(("/screen.png?after=" + seq1).c_str());
    writer.join();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    const std::string seq2 = r->get_header_value("X-Screen-Seq");
    EXPECT_GT(std::stoull(seq2), std::stoull(seq1));
    EXPECT_EQ(Bytes(r->body.begin(), r->body.end()), host::png_encode_frame_buffer(second));

    // Asking after an older number gives the newest picture.
    r = http->Get(("/screen.png?after=" + seq1).c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->get_header_value("X-Screen-Seq"), seq2);

    for (const char* bad : {"", "x", "-1", "1x", "99999999999999999999999"}) {
        SCOPED_TRACE(bad);
        r = http->Get((std::string("/screen.png?after=") + bad).c_str());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400);
    }
}

TEST_F(WebPanel, PageHoldsEveryKeyAndKnob)
{
    auto r = http->Get("/");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // The page builds its controls from these literals.
    for (const auto& key : board::panel_keys())
        EXPECT_NE(r->body.find("\"" + std::string(key.name) + "\""), std::string::npos) << key.name;
    for (const auto& knob : board::panel_knobs())
        EXPECT_NE(r->body.find("\"" + std::string(knob.name) + "\""), std::string::npos) << knob.name;
}

TEST_F(WebPanel, UnreachableBoardIsReportedNotFaked)
{
    // Up (a board without firmware knows nothing of the panel lock), down, up again.
    auto s = http->Get("/status");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->status, 200);
    EXPECT_EQ(s->body, "ok board=up lock=?\n");
    board::sim_control_stop();
    auto r = post("/key", "name=RUN_STOP");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 502);
    EXPECT_EQ(r->body.rfind("error: ", 0), 0U);
    s = http->Get("/status");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->status, 502) << "the page must learn that the board is down";
    ASSERT_TRUE(board::sim_control_start(panel, fpga));
    s = http->Get("/status");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->status, 200) << "and that it came back";
}

TEST_F(WebPanel, PageOffersScreenshotCsvAndBoardState)
{
    auto r = http->Get("/");
    ASSERT_TRUE(r);
    for (const char* part : {"/screen.png?download=1", "/wave.csv?ch=", "/status", "id=\"board\""})
        EXPECT_NE(r->body.find(part), std::string::npos) << part;
    write_frame(frame_pattern(3));
    auto shot = http->Get("/screen.png?download=1");
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->status, 200);
    EXPECT_EQ(shot->get_header_value("Content-Disposition"), "attachment; filename=\"screen.png\"");
    EXPECT_EQ(shot->get_header_value("Content-Type"), "image/png");
    // No firmware behind the board: the CSV says why, and a bad channel is refused.
    auto csv = http->Get("/wave.csv?ch=CH1");
    ASSERT_TRUE(csv);
    EXPECT_EQ(csv->status, 503) << csv->body;
    csv = http->Get("/wave.csv?ch=CH9");
    ASSERT_TRUE(csv);
    EXPECT_EQ(csv->status, 400);
}

}  // namespace
