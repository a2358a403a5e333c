// Works the simulated board from another process, through its control socket:
//   dsopanel [--root DIR] key RUN_STOP click
//   dsopanel [--root DIR] knob CH1_VOLT -3
//   dsopanel [--root DIR] signal 1 shape=sine freq=1000
//   dsopanel [--root DIR] -          (requests from standard input, one a line)
// DIR defaults to $DSO_ROOT. Prints each reply; exits 0 when every request was
// carried out, 1 when one was refused, 2 when the board could not be reached.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "board/board_root.h"
#include "board/sim_control.h"

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: dsopanel [--root DIR] REQUEST...   (e.g. key RUN_STOP click, knob CH1_VOLT -3,\n"
                 "                                          signal 1 shape=sine freq=1000, keys, knobs, wait, help)\n"
                 "       dsopanel [--root DIR] -            requests from standard input, one a line\n");
    return 2;
}

// Long enough for any reply; a "wait" gets its own limit on top.
int reply_limit_ms(std::string_view request)
{
    constexpr int base = 5000;
    const auto at = request.find_first_not_of(" \t");
    if (at == std::string_view::npos || request.substr(at, 4) != "wait") return base;
    int wait_ms = 10000;
    const auto num = request.find_first_of("0123456789", at);
    if (num != std::string_view::npos) {
        wait_ms = 0;
        for (auto i = num; i < request.size() && request[i] >= '0' && request[i] <= '9' && wait_ms <= 60000; ++i)
            wait_ms = wait_ms * 10 + (request[i] - '0');
    }
    return base + std::min(wait_ms, 60000);
}

// Sends one request and prints its reply; 0 carried out, 1 refused, 2 no reply.
int send_one(board::SimControlClient& client, const std::string& request)
{
    const std::string reply = client.request(request, reply_limit_ms(request));
    if (reply.empty()) {
        std::fprintf(stderr, "dsopanel: no reply from the board\n");
        return 2;
    }
    std::printf("%s\n", reply.c_str());
    return reply.rfind("ok", 0) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    int i = 1;
    std::string root;
    if (i + 1 < argc && std::string_view(argv[i]) == "--root") {
        root = argv[i + 1];
        i += 2;
    }
    if (i >= argc) return usage();
    if (std::string_view(argv[i]) == "-h" || std::string_view(argv[i]) == "--help") {
        usage();
        return 0;
    }
    if (!root.empty())
        board::set_root(root);
    else if (!board::set_root_from_env()) {
        std::fprintf(stderr, "dsopanel: give --root DIR or set DSO_ROOT\n");
        return 2;
    }

    board::SimControlClient client;
    const std::string reason = client.connect(board::sim_control_socket_path());
    if (!reason.empty()) {
        std::fprintf(stderr, "dsopanel: %s (is the simulated board running?)\n", reason.c_str());
        return 2;
    }

    if (std::string_view(argv[i]) == "-" && i + 1 == argc) {
        int result = 0;
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;  // no request, no reply
            const int r = send_one(client, line);
            if (r == 2) return 2;
            result = std::max(result, r);
        }
        return result;
    }

    std::string request;
    for (; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word.find_first_of("\r\n") != std::string_view::npos) {
            std::fprintf(stderr, "dsopanel: a request is one line\n");
            return 2;
        }
        if (!request.empty()) request += ' ';
        request += word;
    }
    return send_one(client, request);
}
