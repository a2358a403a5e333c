// The simulated board's control interface: a UNIX stream socket at
// "/sim/control" under the board root, through which another process works
// the front panel and sets the input signals while the firmware runs.
//
// Protocol: one request per line (line feed, an optional carriage return
// before it is ignored; at most SIM_CONTROL_MAX_LINE bytes), words separated by
// blanks; each request gets exactly one reply line, "ok" or "ok <report>" when
// it was carried out, "error: <reason>" when it was refused, in which case
// nothing changed. Blank lines are no request and get no reply. Key and knob
// names are those of board/sim_panel.h, any letter case, "KEY_" prefix
// optional.
//
//   key <KEY> [click]             press, hold 60 ms, release
//   key <KEY> press | release     close or open the key's contact
//   key <KEY> hold <ms>           press, hold 0..60000 ms, release
//   knob <KNOB> <+n|-n> [<ms>]    n detents right (+) or left (-), 1..1000,
//                                 optionally <ms> per detent (8..1000)
//   signal <1|2> [shape=<sine|square|triangle|pulse|dc|noise>] [freq=<Hz>]
//          [amp=<V>] [offset=<V>] [duty=<0..1>] [noise=<V>]
//                                 changes the named properties of CH1 or CH2;
//                                 with none it only reports; the reply reports
//                                 all of them in the same form
//   keys                          "ok <every key name>"
//   knobs                         "ok <every knob name>"
//   wait [<ms>]                   replies once every queued panel action has
//                                 played and, paced, its words were read by
//                                 the firmware (at most <ms>, default 10000,
//                                 up to 60000; "error: panel still busy" after)
//   panel [paced|raw]             "ok paced" or "ok raw": paced, the next press
//                                 or detent waits until the key scan has read
//                                 the one before (at most 15 s); raw plays the
//                                 panel's own clock (scanner tests)
//   media [usb|sd in|out]         puts the simulated USB disk or SD card in or
//                                 takes it out (board/sim_media.h); replies
//                                 "ok usb=<in|out> sd=<in|out>"
//   pool                          "ok <free> <total>": the firmware's sample-buffer
//                                 pool, from the probe the firmware registers
//                                 (board/host.h); an error without one
//   display                       "ok <begun> <done> <key> <keys>": the
//                                 firmware's display passes begun and done, the
//                                 passes done when the last panel key's handler
//                                 ended, and the keys handled (its display
//                                 probe); an error without one
//   help                          "ok <the request words>"
//
// Panel actions are queued: their "ok" means accepted, not yet played.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace board {

class SimPanel;
class SimFpga;

inline constexpr const char* SIM_CONTROL_SOCKET = "/sim/control";
inline constexpr std::size_t SIM_CONTROL_MAX_LINE = 1024;
// Connections at a time, and of those at most so many from one process;
// when all are taken, a process holding fewer than the largest holder gets
// the place of that holder's quietest connection (closed with an error line);
// otherwise the newcomer waits for a place, and once it asks it takes the
// place of the connection that has held one longest without asking.
inline constexpr std::size_t SIM_CONTROL_MAX_CLIENTS = 64;
inline constexpr std::size_t SIM_CONTROL_MAX_CLIENTS_PER_PEER = 16;

// Starts the server thread on the board's panel and FPGA (sim_panel(),
// sim_fpga()), or on the given ones, which must outlive the server. False
// (with the reason on stderr) when the socket cannot be made: the path does
// not fit a socket address, another server answers there, or a system call
// failed. Starting a running server again changes nothing and returns true.
bool sim_control_start();
bool sim_control_start(SimPanel& panel, SimFpga& fpga);

// Ends the server thread (joined), closes every connection and removes the
// socket file. Does nothing when it is not running.
void sim_control_stop();

// How long a connection may stay without a whole request before the server
// closes it (30 s unless set; a pending "wait" does not count).
void sim_control_set_idle_limit(int ms);

// The host path of the socket of the current board root.
std::string sim_control_socket_path();

// One request as the server carries it out (without the line feed), for the
// tools and tests; a "wait" request answers at once with whether the panel is
// idle. Returns the reply line without its line feed.
std::string sim_control_handle(std::string_view request, SimPanel& panel, SimFpga& fpga);

// The words after "ok" of a reply ("ok 547 550" -> {"547", "550"}); none for
// a refusal or no reply.
std::vector<std::string> sim_control_reply_words(std::string_view reply);

// The client side, as the tools use it: one connection, one request at a time.
class SimControlClient {
public:
    SimControlClient() = default;
    ~SimControlClient();
    SimControlClient(const SimControlClient&) = delete;
    SimControlClient& operator=(const SimControlClient&) = delete;

    // Connects to the socket at a host path; "" on success, else the reason.
    std::string connect(const std::string& socket_path);
    // Sends one request line and waits at most timeout_ms for its reply; the
    // reply without its line feed, or "" when none came (connection lost or
    // time up: the connection is then closed).
    std::string request(std::string_view line, int timeout_ms);
    bool connected() const { return m_fd >= 0; }
    void close();

private:
    int m_fd = -1;
    std::string m_path;  // for a new connection after the server closed an idle one
    std::string m_pending;  // bytes read past the last reply
};

}  // namespace board
