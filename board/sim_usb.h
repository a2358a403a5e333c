// The USB device-link stand-in: "/dev/misc/usb_char" is served from a
// SOCK_SEQPACKET UNIX socket listening at dev/misc/usb_char in the board root;
// the PC side (board/pc_usb_peer.h, the PC client) connects there. One socket
// message is one transfer of the PC.
//
// Reading: a handle hands out the bytes of one PC message, as many per read as
// asked (byte-wise on the older kernel, the whole message on the newer one).
// After a message's last byte the line stays idle for the next
// kSimUsbIdleReads reads of that handle: the PC's turnaround is longer than
// the driver's retry window, so two requests never run together. An idle read
// returns 0, or -1 with EAGAIN on a non-blocking handle; it never blocks.
// wait_readable waits for a message at most its timeout.
// Writing: each write becomes one message to the PC (at most the write limit
// of bytes per write); with no PC connected a write fails with EIO.
// The terminal-attribute calls, input flush, non-blocking mode and the
// arming request 0x8E03 are accepted and logged (board/sim_log.h); messages
// and writes are logged with their length, not their bytes.
#pragma once

#include <cstddef>
#include <string>

namespace board {

inline constexpr const char* kSimUsbPath = "/dev/misc/usb_char";
inline constexpr int kSimUsbIdleReads = 4;

// Starts listening for the current root and registers the device. False, with
// the reason in *error, when the socket cannot be made (e.g. its path is too
// long for a UNIX socket address).
bool sim_usb_install(std::string* error = nullptr);
// Unregisters, closes the sockets and removes the socket file.
void sim_usb_uninstall();

// Host path of the listening socket for a board root directory.
std::string sim_usb_socket_path(const std::string& root_dir);

// At most this many bytes are taken per write (0: no limit), to exercise the
// firmware's partial-write handling.
void sim_usb_set_write_limit(std::size_t bytes);

}  // namespace board
