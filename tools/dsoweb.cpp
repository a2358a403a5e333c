// Serves the simulated board's front panel as a local web page:
//   dsoweb [--root DIR] [--address 127.0.0.1] [--port 8080]
// The page shows the live screen (DIR/dev/dso-lcd) and sends keys, knob
// detents and signal settings through the board's control socket. Only
// loopback addresses are served. DIR defaults to $DSO_ROOT. Ends on SIGINT or
// SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "board/board_root.h"
#include "board/sim_control.h"
#include "host/web_panel.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: dsoweb [--root DIR] [--address 127.0.0.1|::1|localhost] [--port N (0: any free)]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string root;
    std::string address = "127.0.0.1";
    long port = 8080;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            usage();
            return 0;
        }
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (arg == "--root") {
            root = value;
        } else if (arg == "--address") {
            address = value;
        } else if (arg == "--port") {
            char* end = nullptr;
            port = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || port < 0 || port > 65535) {
                std::fprintf(stderr, "dsoweb: --port wants 0..65535\n");
                return 2;
            }
        } else {
            return usage();
        }
    }
    if (!root.empty())
        board::set_root(root);
    else if (!board::set_root_from_env()) {
        std::fprintf(stderr, "dsoweb: give --root DIR or set DSO_ROOT\n");
        return 2;
    }

    // Signals are taken by sigwait below, so every thread must block them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    host::WebPanelServer server(board::sim_control_socket_path(), board::path("/dev/dso-lcd"));
    const std::string reason = server.start(address, static_cast<int>(port));
    if (!reason.empty()) {
        std::fprintf(stderr, "dsoweb: %s\n", reason.c_str());
        return 1;
    }
    const bool v6 = server.address().find(':') != std::string::npos;
    std::printf("front panel: http://%s%s%s:%d/\n", v6 ? "[" : "", server.address().c_str(), v6 ? "]" : "",
                server.port());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stop_signals, &sig);
    server.stop();
    return 0;
}
