// Fuzzes the panel page's reading of what a client sends before a worker
// takes it: whether the bytes so far hold a whole request (never less whole
// with more bytes after it), and the checks of its Host, Origin and Referer
// (the input split at its first three line feeds; a Host that is taken holds
// no control byte).
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "host/web_panel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Whole at a cut: whole with everything after it as well.
    const std::size_t cut = all.empty() ? 0 : data[0] * all.size() / 255;
    if (host::web_panel_request_whole(all.substr(0, cut)) && !host::web_panel_request_whole(all)) __builtin_trap();

    std::string_view fields[3];
    std::string_view rest = all;
    for (std::string_view& f : fields) {
        const auto nl = rest.find('\n');
        f = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    }
    const char* method = data[0] % 2 == 0 ? "GET" : "POST";
    const char* bound = data[0] % 4 < 2 ? "127.0.0.1" : "::1";
    const std::string reason = host::web_panel_request_refusal(method, fields[0], fields[1], fields[2], bound, 8080);
    const bool control = std::any_of(fields[0].begin(), fields[0].end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    if (reason.empty() && control) __builtin_trap();
    return 0;
}
