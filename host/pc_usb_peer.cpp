/*
 * Carries whole messages over a UNIX sequenced-packet socket held in one descriptor, where -1
 * means no link. Every receive ends in receive_append, which waits with poll and then reads one
 * message; receive_bytes repeats that against a single deadline. A failed send or receive leaves
 * the descriptor open, so connected() stays true until close().
 */
#include "host/pc_usb_peer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "board/sim_usb.h"

namespace host {
namespace {

// The kernel drops whatever part of a message does not fit the read buffer, so this must cover the
// longest single write.
constexpr std::size_t kMaxMessage = 1u << 16;

}  // namespace

PcUsbPeer::~PcUsbPeer()
{
    close();
}

bool PcUsbPeer::connect(const std::string& root_dir, std::string* error)
{
    return connect_socket(board::sim_usb_socket_path(root_dir), error);
}

bool PcUsbPeer::connect_socket(const std::string& socket_path, std::string* error)
{
    // An earlier link goes first, so a failed attempt leaves the peer unconnected.
    close();
    sockaddr_un addr{};
    // An equal size is refused too: the copy below needs one more byte for the terminating zero.
    if (socket_path.size() >= sizeof addr.sun_path) {
        if (error) *error = "socket path too long for a UNIX socket: " + socket_path;
        return false;
    }
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error) *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (error) *error = "connect " + socket_path + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void PcUsbPeer::close()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

bool PcUsbPeer::send(std::span<const std::uint8_t> bytes)
{
    if (m_fd < 0) return false;
    // Without MSG_NOSIGNAL, writing to a closed link would raise SIGPIPE and by default end the
    // process.
    ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return n == static_cast<ssize_t>(bytes.size());
}

bool PcUsbPeer::send(const std::string& bytes)
{
    return send(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<std::uint8_t>> PcUsbPeer::receive(int timeout_ms)
{
    std::vector<std::uint8_t> buf;
    if (!receive_append(buf, timeout_ms)) return std::nullopt;
    return buf;
}

bool PcUsbPeer::receive_append(std::vector<std::uint8_t>& to, int timeout_ms)
{
    if (m_fd < 0) return false;
    pollfd pfd{m_fd, POLLIN, 0};
    int rc;
    do {
        // A negative timeout would make poll wait forever; clamped to 0 it checks once.
        rc = ::poll(&pfd, 1, std::max(timeout_ms, 0));
    } while (rc < 0 && errno == EINTR);
    if (rc <= 0 || !(pfd.revents & POLLIN)) return false;
    m_scratch.resize(kMaxMessage);
    const ssize_t n = ::recv(m_fd, m_scratch.data(), m_scratch.size(), MSG_DONTWAIT);
    if (n <= 0) return false;
    to.insert(to.end(), m_scratch.begin(), m_scratch.begin() + n);
    return true;
}

std::vector<std::uint8_t> PcUsbPeer::receive_bytes(std::size_t count, int timeout_ms)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
    std::vector<std::uint8_t> out;
    while (out.size() < count) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        // Zero milliseconds left still allows one last poll.
        if (left < 0) break;
        auto part = receive(static_cast<int>(left));
        if (!part) break;
        // Messages are never split, so the result can exceed count: asked for 10, writes of 6 and
        // 8 bytes give 14.
        out.insert(out.end(), part->begin(), part->end());
    }
    return out;
}

}  // namespace host
