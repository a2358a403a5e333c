// The host front panel as a local web page: a small HTTP server, bound to the
// loopback address only, that shows the live frame buffer and forwards key,
// knob and signal requests to the simulated board's control socket.
//
//   GET  /              the page
//   GET  /screen.png    the frame buffer through the capture palette
//   POST /key           name=<KEY>&action=click|press|release|hold&ms=<ms>
//   POST /knob          name=<KNOB>&detents=<+n|-n>
//   POST /signal        ch=1|2 and any of shape, freq, amp, offset, duty, noise
//   GET  /signal?ch=1   the channel's signal settings
//   GET  /status        "ok board=up lock=0|1" (1 while the PC holds the panel); 502 when the board is down
//   GET  /wave.csv?ch=CH1|CH2|MATH  the channel over the PC link as time, volts and raw sample
//   GET  /screen.png?download=1     the picture as a file to save
//   GET  /screen.png?after=N        the first picture newer than the one
//                                   numbered N, waiting at most half a second
//                                   (then the current one); every picture
//                                   carries its number in "X-Screen-Seq"
//
// Bodies are form-encoded (query parameters are accepted as well). A request
// the board carried out answers 200 with its reply line; a malformed one, or
// one the board refused, 400 with "error: <reason>" (nothing changed); an
// unreachable board 502.
//
// The page is for this host's browser only, and another site open in that
// browser must not reach it: a request whose Host names anything but the
// panel itself (a DNS-rebound name) is refused with 403, and so is a POST
// whose Origin (or, without one, Referer) is not the panel's own page, and
// any request a browser marks as made by another site's page
// (Sec-Fetch-Site cross-site or same-site) but a followed link to "/". Tools
// that send neither header (curl, the tests) are served as before. A refused
// request, or one whose length is stated twice, ends its connection: bytes
// after it are never taken as another request.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace host {

inline constexpr std::size_t WEB_PANEL_MAX_BODY = 4096;
// The most a request's line and headers take while the request waits for a
// worker; more is handed on as it is (and refused there).
inline constexpr std::size_t WEB_PANEL_MAX_HEAD = 16 * 1024;

// Whether the bytes a client sent so far hold a whole request to serve: its
// line, its headers and the body its Content-Length states; or so much, or a
// body of another kind, that waiting for more cannot help (it is served as it
// is, and refused). More bytes after a whole request never make it less whole.
bool web_panel_request_whole(std::string_view bytes);

// True for an address only this host can reach: "localhost", 127.0.0.0/8
// or ::1.
bool web_panel_is_loopback(std::string_view address);

// "" when a request may be served by the panel bound to `address` (a
// loopback address as start() keeps it) and `port`, else why not. `host`,
// `origin` and `referer` are the headers' values, empty when absent. Host must
// be "localhost" or the bound address, with the port when it carries one;
// every method but GET and HEAD changes state and must come with an Origin
// (or a Referer) of http://<such a host>:<port>, or with neither.
std::string web_panel_request_refusal(std::string_view method, std::string_view host, std::string_view origin,
                                      std::string_view referer, std::string_view address, int port);

// The request line sent to the control socket for one form, or "error: ..."
// when the form is malformed (unknown names, bad numbers, missing fields).
using WebForm = std::multimap<std::string, std::string>;
std::string web_panel_key_request(const WebForm& form);
std::string web_panel_knob_request(const WebForm& form);
std::string web_panel_signal_request(const WebForm& form, bool change);
// POST medium=usb|sd&state=in|out puts a simulated medium in or takes it out;
// GET (no fields) reports both.
std::string web_panel_media_request(const WebForm& form, bool change);

// A waveform over the instrument's PC link as CSV (see host/pc_wave_csv.h);
// "" when done, else why not.
std::string web_panel_wave_csv(int selector, std::string& csv);

// The page itself (kept in the program).
std::string_view web_panel_page();

class WebPanelServer {
public:
    // The control socket and frame buffer are host paths.
    WebPanelServer(std::string control_socket, std::string frame_buffer);
    ~WebPanelServer();
    WebPanelServer(const WebPanelServer&) = delete;
    WebPanelServer& operator=(const WebPanelServer&) = delete;

    // Binds to the address and port (0: any free one) and starts serving on
    // a thread of its own. "" on success, else the reason (a non-loopback
    // address is refused before anything is bound).
    std::string start(const std::string& address, int port);
    // Stops serving (joined). Does nothing when not running.
    void stop();
    int port() const { return m_port; }
    std::string address() const { return m_address; }

    // For tests: extra routes on the same server, added before start().
    httplib::Server& http() { return *m_http; }

    // The PNG of the current frame buffer; re-encoded only when its content
    // changed. Empty when the buffer cannot be read or is short. *seq (when
    // given) gets the picture's number, one more at each change of content.
    std::vector<std::uint8_t> screen_png(std::uint64_t* seq = nullptr);
    // The first picture numbered above `after`, looking at the frame buffer
    // every few milliseconds for at most `limitMs`; then the current one.
    std::vector<std::uint8_t> screen_png_after(std::uint64_t after, int limitMs, std::uint64_t* seq);
    // One request to the control socket (reconnecting when needed); "" when
    // the board did not answer.
    std::string forward(const std::string& line);

private:
    void add_routes();

    std::string m_socket;
    std::string m_frameBuffer;
    std::unique_ptr<httplib::Server> m_http;
    std::thread m_thread;
    std::string m_address;
    int m_port = 0;

    std::mutex m_screenLock;
    std::vector<std::uint8_t> m_lastFrame;
    std::vector<std::uint8_t> m_lastPng;
    std::uint64_t m_screenSeq = 0;

    std::mutex m_controlLock;
    struct Control;
    std::unique_ptr<Control> m_control;
};

}  // namespace host
