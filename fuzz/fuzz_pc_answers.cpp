// Fuzzes the PC side's reading of the instrument's answers: the input is an
// operation (first byte) and the messages the instrument sends (each a 16-bit
// little-endian length and its bytes). Every answer the client takes stays
// within its bounds: the settings are exactly the layout's size, a screen
// exactly one, a file read and a waveform no larger than their limits, a
// clock a date and a time; a streamed file read hands on no more than it takes.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/pc_client.h"

namespace {

constexpr std::size_t kLayoutTotal = 568;  // the shipped settings layout's [TOTAL]

// A listening link socket of our own, made once.
const std::string& link_path()
{
    static const std::string path = [] {
        char dir[] = "/tmp/fuzz-pc-answers-XXXXXX";
        if (::mkdtemp(dir) == nullptr) std::abort();
        return std::string(dir) + "/usb_char";
    }();
    return path;
}

int listener()
{
    static const int fd = [] {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", link_path().c_str());
        const int s = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 1) != 0)
            std::abort();
        return s;
    }();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const int listen = listener();
    host::PcClient pc;
    if (!pc.peer().connect_socket(link_path())) return 0;
    const int inst = ::accept4(listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (inst < 0) return 0;
    // Everything the instrument says is queued first; then its side stops
    // sending, so the client reads what is there and sees the end at once.
    for (std::size_t at = 1; at + 2 <= size;) {
        const std::size_t n = std::min<std::size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
        at += 2;
        if (n > 0 && ::send(inst, data + at, n, MSG_NOSIGNAL | MSG_DONTWAIT) != static_cast<ssize_t>(n)) break;
        at += n;
    }
    ::shutdown(inst, SHUT_WR);
    switch (data[0] % 8) {
    case 0:
        if (auto s = pc.snapshot(); s && s->size() != host::PC_SCREEN_BYTES) __builtin_trap();
        break;
    case 1:
        if (data[0] / 8 % 2 == 0) {
            if (auto f = pc.read_file("/f"); f && f->size() > host::PC_READ_FILE_MAX) __builtin_trap();
        } else {
            // Streamed: the sink never sees more than the limit, and a read
            // that is taken gave the sink exactly its size.
            std::size_t seen = 0;
            const auto n = pc.read_file_to("/f", [&seen](std::span<const std::uint8_t> bytes) {
                seen += bytes.size();
                return seen <= host::PC_READ_FILE_MAX;
            });
            if (seen > host::PC_READ_FILE_MAX || (n && *n != seen)) __builtin_trap();
        }
        break;
    case 2:
        if (auto c = pc.get_clock(); c && (c->year < host::PC_CLOCK_MIN_YEAR || c->year > host::PC_CLOCK_MAX_YEAR ||
                                          c->month < 1 || c->month > 12 || c->day < 1 || c->day > 31 ||
                                          c->hour > 23 || c->minute > 59 || c->second > 59))
            __builtin_trap();
        break;
    case 3:
        if (auto w = pc.read_wave(data[0] / 8 % 4); w && w->size() > host::PC_WAVE_MAX_SAMPLES) __builtin_trap();
        break;
    case 4:
        if (pc.press_virtual_key(1) >= host::PC_MENU_COUNT) __builtin_trap();
        break;
    case 5:
        if (pc.lock_panel(true) > 1) __builtin_trap();
        break;
    case 6: {
        const std::uint8_t setup[] = {1, 2, 3};
        const int r = pc.write_setup(setup);
        if (r != -1 && r != 0 && r != 255) __builtin_trap();
        break;
    }
    default:
        if (auto s = pc.read_setup(kLayoutTotal); s && s->size() != kLayoutTotal) __builtin_trap();
        (void)pc.ping();
        break;
    }
    ::close(inst);
    return 0;
}
