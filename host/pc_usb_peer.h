// The PC end of the simulated USB device link (board/sim_usb.h): connects to
// the link's socket, sends one transfer per message and receives the
// instrument's writes with a time limit. Used by the tests and the PC client.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace host {

class PcUsbPeer {
public:
    PcUsbPeer() = default;
    ~PcUsbPeer();
    PcUsbPeer(const PcUsbPeer&) = delete;
    PcUsbPeer& operator=(const PcUsbPeer&) = delete;

    // Connects to the link of the board root `root_dir` (host directory).
    // False, with the reason in *error, when it cannot.
    bool connect(const std::string& root_dir, std::string* error = nullptr);
    // Connects to the socket at a host path.
    bool connect_socket(const std::string& socket_path, std::string* error = nullptr);
    bool connected() const { return m_fd >= 0; }
    void close();

    // One transfer to the instrument; false when the link is gone.
    bool send(std::span<const std::uint8_t> bytes);
    bool send(const std::string& bytes);

    // The next write of the instrument, or nothing when none came within the
    // timeout or the link is gone.
    std::optional<std::vector<std::uint8_t>> receive(int timeout_ms);
    // The next write appended to `to` (no buffer of its own per write); false
    // when none came within the timeout or the link is gone.
    bool receive_append(std::vector<std::uint8_t>& to, int timeout_ms);
    // Writes of the instrument joined until `count` bytes arrived; fewer when
    // the time ran out (the whole wait is bounded by timeout_ms).
    std::vector<std::uint8_t> receive_bytes(std::size_t count, int timeout_ms);

private:
    int m_fd = -1;
    std::vector<std::uint8_t> m_scratch;  // one write as it comes, reused
};

}  // namespace host
