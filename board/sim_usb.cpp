/*
 * Serves a simulated USB character device from a UNIX socket that keeps message borders. One link
 * object, shared by all open handles, owns the listening socket and the single current PC
 * connection; each handle keeps its own message buffer, read position and idle count. A read takes
 * one message from the link and hands it out in pieces, while a write goes straight to the link.
 * Installing listens first and then registers a factory that holds the link, so handles opened
 * earlier outlive an uninstall but then find no connection.
 */
#include "board/sim_usb.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "board/board_root.h"
#include "board/devices.h"
#include "board/sim_log.h"

namespace board {
namespace {

constexpr unsigned long kArmRequest = 0x8E03;
// Larger than any PC transfer the firmware accepts, so nothing is cut.
constexpr std::size_t kMaxMessage = 1u << 16;
// How long a write waits for a PC that does not read before the link drops it.
constexpr int kSendWaitMs = 1000;

void log(const char* op, unsigned long request = 0, std::int64_t value = 0, std::vector<std::uint8_t> bytes = {})
{
    sim_log_add({kSimUsbPath, op, request, value, std::move(bytes)});
}

// The socket side shared by every open handle.
class UsbLink {
public:
    // Handles share the link, so this may run long after sim_usb_uninstall; both descriptors are
    // -1 by then and nothing is closed twice.
    ~UsbLink() { close_all(); }

    bool listen_at(const std::string& socket_path, std::string* error)
    {
        sockaddr_un addr{};
        // The address needs room for the terminating zero, hence >=: with Linux's 108-byte
        // sun_path a path may have 107 characters.
        if (socket_path.size() >= sizeof addr.sun_path) {
            if (error) *error = "USB link socket path too long (" + std::to_string(socket_path.size()) +
                                " bytes, at most " + std::to_string(sizeof addr.sun_path - 1) + "): " + socket_path;
            return false;
        }
        struct stat st{};
        // lstat does not follow a symbolic link, so a link at this path counts as "not a socket"
        // and is kept, whatever it points to.
        if (::lstat(socket_path.c_str(), &st) == 0) {
            if (!S_ISSOCK(st.st_mode)) {
                if (error) *error = "not a socket, left alone: " + socket_path;
                return false;
            }
            ::unlink(socket_path.c_str());  // a stale socket of an earlier run
        }
        // The listening socket must not block: accept_pending calls accept4 until it fails, with
        // m_lock held, and would otherwise hang there once no PC is waiting.
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            if (error) *error = std::string("socket: ") + std::strerror(errno);
            return false;
        }
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size() + 1);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
            if (error) *error = "bind/listen " + socket_path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        std::lock_guard lock(m_lock);
        // Stored only after bind and listen worked. After a failure m_listen stays -1, so
        // close_all does not unlink a path this link never served.
        m_listen = fd;
        m_path = socket_path;
        return true;
    }

    void close_all()
    {
        std::lock_guard lock(m_lock);
        if (m_conn >= 0) ::close(m_conn);
        // The file is removed only while this link still listens, so a second call cannot delete
        // the socket file of a newer link.
        if (m_listen >= 0) {
            ::close(m_listen);
            ::unlink(m_path.c_str());
        }
        m_conn = m_listen = -1;
    }

    // One message of the PC, without waiting; false when none is there.
    bool take_message(std::vector<std::uint8_t>& out)
    {
        std::lock_guard lock(m_lock);
        accept_pending();
        if (m_conn < 0) return false;
        // A receive discards whatever part of a message does not fit, so the buffer has full size
        // before the call and is cut to the real length after it.
        out.resize(kMaxMessage);
        ssize_t n = ::recv(m_conn, out.data(), out.size(), MSG_DONTWAIT);
        if (n > 0) {
            out.resize(static_cast<std::size_t>(n));
            return true;
        }
        // An empty transfer reads as 0 like a closed link: only a hang-up
        // ends the connection.
        if ((n == 0 && peer_hung_up()) || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            drop_peer();
        // The buffer still has its full receive size here; left so, it would look like 65536 bytes
        // of data.
        out.clear();
        return false;
    }

    // >0 a message waits, 0 none within the timeout, <0 poll failed.
    int wait_message(int timeout_ms)
    {
        using clock = std::chrono::steady_clock;
        // A negative timeout counts as 0, so it cannot turn into poll's endless wait.
        const auto deadline = clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
        for (;;) {
            int conn = -1;
            int listening = -1;
            {
                // The lock covers only the copying of the descriptors. Holding it during poll
                // would block every send for the whole timeout.
                std::lock_guard lock(m_lock);
                accept_pending();
                conn = m_conn;
                listening = m_listen;
            }
            std::array<pollfd, 2> fds{};
            nfds_t count = 0;
            // The connection goes in first, so fds[0] belongs to it whenever conn >= 0.
            if (conn >= 0) fds[count++] = {conn, POLLIN, 0};
            if (listening >= 0) fds[count++] = {listening, POLLIN, 0};
            // Once the link is closed there is nothing to wait for, and the call returns at once
            // instead of using up the timeout.
            if (count == 0) return 0;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
            int rc = ::poll(fds.data(), count, static_cast<int>(std::max<long long>(left.count(), 0)));
            if (rc < 0 && errno != EINTR) return -1;
            if (rc == 0) return 0;
            // Input is tested before hang-up, so messages the PC sent just before closing are
            // still delivered.
            if (conn >= 0 && (fds[0].revents & POLLIN)) return 1;
            if (conn >= 0 && (fds[0].revents & (POLLHUP | POLLERR))) {
                std::lock_guard lock(m_lock);
                // Another thread may have accepted a newer PC while poll ran without the lock; the
                // comparison keeps that connection from being dropped.
                if (m_conn == conn) drop_peer();
            }
            // Otherwise a new PC connected: take it and wait on, within the bound.
            if (clock::now() >= deadline) return 0;
        }
    }

    ssize_t send(const void* buf, std::size_t len)
    {
        std::lock_guard lock(m_lock);
        accept_pending();
        if (m_conn < 0) {
            errno = EIO;
            return -1;
        }
        // The shortened length is what the caller gets back: with a limit of 512, a write of 2048
        // bytes sends one 512-byte message and returns 512.
        if (m_write_limit > 0) len = std::min(len, m_write_limit);
        // A PC that does not read fills the link: after kSendWaitMs without
        // room it is dropped, so no sender waits on it for long.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSendWaitMs);
        // The lock is held through the whole loop, so m_conn cannot be replaced under it; other
        // calls on the link wait that long too.
        for (;;) {
            // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE that would end the
            // process. MSG_DONTWAIT is needed because accepted sockets are in blocking mode.
            ssize_t n = ::send(m_conn, buf, len, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n >= 0) return n;
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Only a vanished peer costs the connection. Other errors, such as a message too
                // large for the socket, keep it, yet the caller sees EIO in both cases.
                if (errno == EPIPE || errno == ECONNRESET) drop_peer();
                errno = EIO;
                return -1;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                     std::chrono::steady_clock::now());
            pollfd pfd{m_conn, POLLOUT, 0};
            if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) == 0) {
                drop_peer();
                errno = EIO;
                return -1;
            }
        }
    }

    void set_write_limit(std::size_t bytes)
    {
        std::lock_guard lock(m_lock);
        m_write_limit = bytes;
    }

private:
    // Takes every waiting connection; the newest PC wins.
    void accept_pending()
    {
        if (m_listen < 0) return;
        for (;;) {
            int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            // Unread messages of the replaced PC are lost with its connection.
            if (m_conn >= 0) ::close(m_conn);
            m_conn = fd;
        }
    }

    bool peer_hung_up() const
    {
        // Asks with timeout 0 whether the peer has closed its end. An empty message from a live PC
        // gives false, so it is swallowed and the connection stays.
        pollfd pfd{m_conn, POLLRDHUP, 0};
        return ::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
    }

    // Call with m_lock held.
    void drop_peer()
    {
        if (m_conn >= 0) ::close(m_conn);
        m_conn = -1;
    }

    std::mutex m_lock;
    int m_listen = -1;
    int m_conn = -1;
    std::string m_path;
    std::size_t m_write_limit = 0;
};

// A message belongs to the handle that took it; other handles on the same link do not see it. The
// buffer and position have no lock of their own.
class UsbDevice : public SimDevice {
public:
    UsbDevice(std::shared_ptr<UsbLink> link, int flags) : m_link(std::move(link)), m_nonblocking(flags & O_NONBLOCK)
    {
        log("open");
    }
    ~UsbDevice() override { log("close"); }

    ssize_t read(void* buf, std::size_t len) override
    {
        // An empty request neither uses up an idle read nor fetches a message.
        if (len == 0) return 0;
        if (m_pos >= m_message.size()) {
            // Idle reads are counted even when the next message already waits. For a 10-byte
            // message read 8 bytes at a time, the calls give 8 and 2, then four idle results, and
            // the seventh asks the link again.
            if (m_idle_reads > 0) {
                --m_idle_reads;
                return idle();
            }
            if (!m_link->take_message(m_message)) {
                m_message.clear();
                m_pos = 0;
                return idle();
            }
            m_pos = 0;
            log("message", 0, static_cast<std::int64_t>(m_message.size()));
        }
        std::size_t n = std::min(len, m_message.size() - m_pos);
        std::memcpy(buf, m_message.data() + m_pos, n);
        m_pos += n;
        if (m_pos >= m_message.size()) m_idle_reads = kSimUsbIdleReads;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const void* buf, std::size_t len) override
    {
        // The caller's bytes go out as they are; the log keeps only their count
        // (a 2M waveform is thousands of packets).
        ssize_t n = m_link->send(buf, len);
        // A failed write leaves no log entry.
        if (n > 0) log("write", 0, n);
        return n;
    }

    int ioctl(unsigned long request, std::uintptr_t arg) override
    {
        // Logged before the request is judged, so refused requests show up in the log too.
        log("ioctl", request, static_cast<std::int64_t>(arg));
        if (request == kArmRequest) return 0;
        errno = ENOTTY;
        return -1;
    }

    int wait_readable(int timeout_ms) override
    {
        // The rest of a message held by this handle counts as readable at once. m_idle_reads is
        // not consulted, so a result of 1 can still be followed by idle reads.
        if (m_pos < m_message.size()) return 1;
        return m_link->wait_message(timeout_ms);
    }

    int tcgetattr(struct termios* attrs) override
    {
        *attrs = m_attrs;
        return 0;
    }

    int tcsetattr(int when, const struct termios* attrs) override
    {
        // The attributes are only kept for tcgetattr; VTIME and the rest do not change how reads
        // behave.
        m_attrs = *attrs;
        log("tcsetattr", static_cast<unsigned long>(when), attrs->c_cc[VTIME]);
        return 0;
    }

    int tcflush(int queue) override
    {
        log("tcflush", 0, queue);
        // Drops what this handle has already taken. Messages still queued in the socket and the
        // idle count stay as they are.
        if (queue == TCIFLUSH || queue == TCIOFLUSH) {
            m_message.clear();
            m_pos = 0;
        }
        return 0;
    }

    int set_nonblocking(bool on) override
    {
        m_nonblocking = on;
        log("nonblocking", 0, on ? 1 : 0);
        return 0;
    }

private:
    ssize_t idle() const
    {
        if (!m_nonblocking) return 0;
        errno = EAGAIN;
        return -1;
    }

    std::shared_ptr<UsbLink> m_link;
    bool m_nonblocking;
    struct termios m_attrs{};
    std::vector<std::uint8_t> m_message;
    std::size_t m_pos = 0;
    int m_idle_reads = 0;
};

// Guards only the pointer below; the link protects its own state with a separate lock.
std::mutex m_lock;
std::shared_ptr<UsbLink> m_link;

}  // namespace

std::string sim_usb_socket_path(const std::string& root_dir)
{
    return root_dir + kSimUsbPath;
}

bool sim_usb_install(std::string* error)
{
    sim_usb_uninstall();  // an earlier link must not remove the new socket file
    auto link = std::make_shared<UsbLink>();
    // On failure nothing is registered, and the earlier link is already gone.
    if (!link->listen_at(entry_path(kSimUsbPath), error)) return false;
    {
        std::lock_guard lock(m_lock);
        m_link = link;
    }
    register_device(kSimUsbPath, [link](int flags) { return std::make_unique<UsbDevice>(link, flags); });
    return true;
}

void sim_usb_uninstall()
{
    // Unregistering comes first, so no new handle is opened on a link about to close.
    unregister_device(kSimUsbPath);
    std::shared_ptr<UsbLink> link;
    {
        std::lock_guard lock(m_lock);
        link = std::move(m_link);
    }
    // Closed explicitly, because open handles may still share the link and dropping this pointer
    // alone would leave its sockets open.
    if (link) link->close_all();
}

void sim_usb_set_write_limit(std::size_t bytes)
{
    std::lock_guard lock(m_lock);
    // Does nothing without an installed link. The limit lives in the link, so a new install starts
    // unlimited.
    if (m_link) m_link->set_write_limit(bytes);
}

}  // namespace board
