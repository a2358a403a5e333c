/*
 * Carries newline-terminated text over local and IPv4 stream sockets, for clients and servers, and
 * keeps a registered link to a guard process on top of that. Writes go through send_line and line
 * reads through readline. platform_init connects, sends the registration lines and then starts the
 * heartbeat thread, which sends a line on each beat and, once the link is lost, registers again
 * through connect_guard. The client pointer is shared without a lock, so it relies on order: it is
 * set up before the thread starts, and Socket_StopGuardLink stops the thread before destroying it.
 */
#include "opt/socket.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "board/board_root.h"
#include "opt/device_event.h"
#include "opt/pthread_event.h"

namespace {

// Owned by this module. While the heartbeat thread runs, connect_guard may destroy and replace
// this client, so no other thread should use the pointer meanwhile.
UtilClientSocket* m_client = nullptr;
std::atomic<bool> m_connected{false};
std::string m_program;  // the first registration line

// The heartbeat thread; it stops at its sleep when asked (never cancelled).
pthread_t m_heartbeat = 0;

// Fills a local socket address; false (and a console line) when the path
// does not fit. The length handed to connect/bind is the real one.
bool make_local_address(const char* firmwarePath, sockaddr_un& out, socklen_t& length)
{
    const std::string host = board::path(firmwarePath);
    std::memset(&out, 0, sizeof out);
    out.sun_family = AF_UNIX;
    // The extra byte is the terminator, which has to fit as well because the whole string is
    // copied with it.
    if (host.size() + 1 > sizeof out.sun_path) {
        std::fprintf(stderr, "socket path too long for a local socket (%zu bytes, at most %zu): %s\n",
                     host.size(), sizeof out.sun_path - 1, host.c_str());
        return false;
    }
    std::memcpy(out.sun_path, host.c_str(), host.size() + 1);
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + host.size() + 1);
    return true;
}

// One send of the whole line; a closed peer gives an error, never SIGPIPE.
int send_line(int fd, const char* text, int length)
{
    if (fd < 0 || text == nullptr || length <= 0) return -1;
    SocketLineBuffer buffer;
    // The extra byte holds the newline, so text and line end leave from one buffer; no terminator
    // is sent.
    buffer.capacity = static_cast<std::size_t>(length) + 1;
    buffer.text = new (std::nothrow) char[buffer.capacity];
    if (buffer.text == nullptr) return -1;
    std::memcpy(buffer.text, text, static_cast<std::size_t>(length));
    buffer.text[length] = '\n';
    // A peer that does not read fills the socket: the line gives up after the
    // limit instead of holding the sender (the heartbeat thread) for good.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SOCKET_SEND_LIMIT_MS);
    std::size_t done = 0;
    bool failed = false;
    while (done < buffer.capacity) {
        // The send never blocks, so that waiting happens in the poll below, where the time left
        // can be applied. MSG_NOSIGNAL turns a closed peer into an error return.
        const ssize_t sent = ::send(fd, buffer.text + done, buffer.capacity - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            done += static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                 std::chrono::steady_clock::now());
        pollfd p{fd, POLLOUT, 0};
        // The order of the tests matters: poll runs just for a full socket with time left, and any
        // other send error ends the line at once. When poll reports room, the loop sends the
        // remainder.
        if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || left.count() <= 0 ||
            ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            // A timeout is given its own error number so that the caller's message names it; other
            // send errors keep theirs.
            if (sent >= 0 || errno == EAGAIN || errno == EWOULDBLOCK) errno = ETIMEDOUT;
            failed = true;
            break;
        }
    }
    delete[] buffer.text;
    // The count includes the newline, so "echo" returns 5. After a failure, part of the line may
    // already have gone out, and the stream may no longer stand at a line start.
    return failed ? -1 : static_cast<int>(done);
}

}  // namespace

int to_local_protocol(int localFlag)
{
    // Flag 1 gives 1 and flag 0 gives 2. Other flags give numbers that the client's create
    // function rejects.
    return 2 - localFlag;
}

UtilClientSocket* util_client_socket_create(int localFlag)
{
    const int family = to_local_protocol(localFlag);
    if (family != SOCKET_FAMILY_LOCAL && family != SOCKET_FAMILY_IPV4) return nullptr;
    const int fd = ::socket(family == SOCKET_FAMILY_LOCAL ? AF_UNIX : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    auto* client = new (std::nothrow) UtilClientSocket;
    if (client == nullptr) {
        ::close(fd);
        return nullptr;
    }
    client->fd = fd;
    client->family = family;
    return client;
}

// Returns 0 on success and -1 otherwise. A failure leaves the descriptor open, so the client still
// has to be destroyed by its owner.
int util_client_socket_connect(UtilClientSocket* client, const SocketPeerAddr* addr)
{
    if (client == nullptr || addr == nullptr || addr->text == nullptr) return -1;
    if (client->family == SOCKET_FAMILY_LOCAL) {
        socklen_t length = 0;
        if (!make_local_address(addr->text, client->local, length)) return -1;
        return ::connect(client->fd, reinterpret_cast<const sockaddr*>(&client->local), length);
    }
    if (client->family == SOCKET_FAMILY_IPV4) {
        std::memset(&client->ipv4, 0, sizeof client->ipv4);
        client->ipv4.sin_family = AF_INET;
        // inet_aton accepts numeric addresses; host names are not looked up.
        if (inet_aton(addr->text, &client->ipv4.sin_addr) == 0) return -1;
        client->ipv4.sin_port = htons(static_cast<std::uint16_t>(addr->port));
        return ::connect(client->fd, reinterpret_cast<const sockaddr*>(&client->ipv4), sizeof client->ipv4);
    }
    return -1;
}

int util_client_socket_write(UtilClientSocket* client, const char* text, int length)
{
    if (client == nullptr) return -1;
    return send_line(client->fd, text, length);
}

int util_client_socket_read(UtilClientSocket* client, char* buffer, int size)
{
    if (client == nullptr || buffer == nullptr || size <= 0) return -1;
    return readline(client->fd, buffer, size);
}

void util_client_socket_disconnect(UtilClientSocket* client)
{
    if (client == nullptr || client->fd < 0) return;
    ::close(client->fd);
    // Marking the descriptor as closed makes a second disconnect, or a destroy after a disconnect,
    // harmless to a descriptor that has since been reused.
    client->fd = -1;
}

void util_client_socket_destroy(UtilClientSocket* client)
{
    // A null client passes through both calls without effect, which connect_guard and
    // Socket_StopGuardLink rely on.
    util_client_socket_disconnect(client);
    delete client;
}

// Reads byte by byte so that nothing after the newline is taken from the socket. The newline is
// kept in the buffer. With size 8, "hello world" yields "hello w" and the rest stays for the next
// call. The result is 0 when the peer has closed before any byte, and -1 on an error, with the
// bytes read so far terminated in the buffer.
int readline(int fd, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0) return -1;
    int stored = 0;
    while (stored < size - 1) {
        char c;
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0) {
            if (errno == EINTR) continue;
            buffer[stored] = '\0';
            return -1;
        }
        if (got == 0) break;
        buffer[stored++] = c;
        if (c == '\n') break;
    }
    buffer[stored] = '\0';
    return stored;
}

UtilServerSocket* util_server_socket_create(const SocketPeerAddr* addr, int localFlag)
{
    const int family = to_local_protocol(localFlag);
    if (addr == nullptr || (family == SOCKET_FAMILY_LOCAL && addr->text == nullptr)) return nullptr;
    auto* server = new (std::nothrow) UtilServerSocket;
    if (server == nullptr) return nullptr;
    server->family = family;
    if (family == SOCKET_FAMILY_LOCAL) {
        sockaddr_un local{};
        socklen_t length = 0;
        if (!make_local_address(addr->text, local, length)) {
            delete server;
            return nullptr;
        }
        server->fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The path is kept before anything can fail, so that destroy can remove the socket file on
        // the error path too. The file left by an earlier run is removed next, because bind
        // refuses an existing path.
        server->hostPath = local.sun_path;
        ::unlink(local.sun_path);
        if (server->fd < 0 || ::bind(server->fd, reinterpret_cast<const sockaddr*>(&local), length) != 0 ||
            ::listen(server->fd, 5) != 0) {
            util_server_socket_destroy(server);
            return nullptr;
        }
        return server;
    }
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(static_cast<std::uint16_t>(addr->port));
    // Without an address text the server listens on all interfaces; a given text replaces this
    // value.
    in.sin_addr.s_addr = htonl(INADDR_ANY);
    if (addr->text != nullptr && inet_aton(addr->text, &in.sin_addr) == 0) {
        delete server;
        return nullptr;
    }
    server->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server->fd < 0 || ::bind(server->fd, reinterpret_cast<const sockaddr*>(&in), sizeof in) != 0 ||
        ::listen(server->fd, 5) != 0) {
        util_server_socket_destroy(server);
        return nullptr;
    }
    return server;
}

// Interrupted waits are repeated. The returned descriptor belongs to the caller, who closes it
// with util_server_socket_disconnect.
int util_server_socket_accept(UtilServerSocket* server)
{
    if (server == nullptr || server->fd < 0) return -1;
    int fd;
    do {
        fd = ::accept4(server->fd, nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int util_server_socket_read(int fd, char* buffer, int size)
{
    return readline(fd, buffer, size);
}

// The limit covers the wait for the first data; after that readline blocks until a newline, a full
// buffer or the end of the stream. A result of 0 can mean a timeout or a closed peer. An
// interrupted wait starts again with the full time.
int util_server_socket_readtimed(int fd, char* buffer, int size, int timeoutMs)
{
    if (buffer == nullptr || size <= 0) return -1;
    pollfd p{fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return -1;
    if (ready == 0) {
        buffer[0] = '\0';
        return 0;
    }
    return readline(fd, buffer, size);
}

int util_server_socket_write(int fd, const char* text, int length)
{
    return send_line(fd, text, length);
}

void util_server_socket_disconnect(int fd)
{
    if (fd >= 0) ::close(fd);
}

void util_server_socket_destroy(UtilServerSocket* server)
{
    if (server == nullptr) return;
    if (server->fd >= 0) ::close(server->fd);
    // Local servers have a stored path, so their socket file goes away with them; IPv4 servers
    // leave it empty.
    if (!server->hostPath.empty()) ::unlink(server->hostPath.c_str());
    delete server;
}

int uprocess_static_get_id()
{
    return static_cast<int>(::getpid());
}

int uprocess_sleep_us(std::int64_t us)
{
    if (us <= 0) return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(us));
    return 0;
}

// Connects to the guard and registers: the program, the recovery line, the
// reboot line. False when no guard listens.
bool connect_guard()
{
    const SocketPeerAddr address{GUARD_SOCKET_PATH, 0};
    // The old client is destroyed first, as a stream socket that lost its peer is replaced and not
    // reconnected.
    util_client_socket_destroy(m_client);
    m_client = util_client_socket_create(1);
    if (m_client == nullptr || util_client_socket_connect(m_client, &address) != 0) {
        m_connected = false;
        return false;
    }
    bool ok = true;
    // The write stands to the left of the && so that all three lines are attempted even after one
    // has failed.
    for (const char* line : {m_program.c_str(), "rm /param/sav/run*", "reboot"})
        ok = util_client_socket_write(m_client, line, static_cast<int>(std::strlen(line))) > 0 && ok;
    // The link counts as up when every line went out; otherwise the heartbeat thread tries again
    // later with a new socket.
    m_connected = ok;
    return ok;
}

void* pth_reponse_dsod(void*)
{
    static constexpr char kEcho[] = "echo";
    int beatsSinceTry = 0;
    while (!Pth_StopRequested()) {
        if (m_connected) {
            if (util_client_socket_write(m_client, kEcho, static_cast<int>(sizeof kEcho - 1)) < 0) {
                std::fprintf(stderr, "guard link: lost (%s); connecting again\n", std::strerror(errno));
                // The dead client stays in place until the next attempt replaces it. Resetting the
                // counter gives the guard the full number of beats to come back.
                m_connected = false;
                beatsSinceTry = 0;
            }
        } else if (++beatsSinceTry >= GUARD_RECONNECT_BEATS) {
            // A guard that went away and came back gets the registration again.
            beatsSinceTry = 0;
            if (connect_guard()) std::fprintf(stderr, "guard link: connected and registered\n");
        }
        USleep(GUARD_HEARTBEAT_US);
    }
    return nullptr;
}

// Returns 0 on every path, since the program also runs without a guard. When the connection fails,
// the thread still starts and keeps trying; when no socket can be created, it does not start.
int platform_init(int argc, char** argv)
{
    init_kernel_release();

    const SocketPeerAddr address{GUARD_SOCKET_PATH, 0};
    // Ends any earlier link first, so a repeated call leaves neither a second heartbeat thread nor
    // an orphaned client.
    Socket_StopGuardLink();
    m_client = util_client_socket_create(1);
    if (m_client == nullptr) {
        std::perror("guard link: socket");
        return 0;
    }
    (void)uprocess_static_get_id();
    m_program = (argc > 0 && argv != nullptr && argv[0] != nullptr) ? argv[0] : "";
    if (util_client_socket_connect(m_client, &address) == 0) {
        m_connected = true;
    } else {
        const int err = errno;
        std::fprintf(stderr, "guard link: cannot connect to %s (%s); running without a guard\n",
                     GUARD_SOCKET_PATH, std::strerror(err));
    }
    uprocess_sleep_us(1000);

    // The results are not looked at here; if the link has broken, a failing heartbeat marks it as
    // lost.
    for (const char* line : {m_program.c_str(), "rm /param/sav/run*", "reboot"})
        util_client_socket_write(m_client, line, static_cast<int>(std::strlen(line)));

    // The thread starts after the registration lines, so no heartbeat can slip in ahead of them.
    m_heartbeat = CreatPthread(pth_reponse_dsod);
    return 0;
}

void Socket_StopGuardLink()
{
    // The thread has to be stopped first, because it writes to the client and may replace it.
    Pth_CancelPth(m_heartbeat);
    m_heartbeat = 0;
    util_client_socket_destroy(m_client);
    m_client = nullptr;
    m_connected = false;
}

bool Socket_GuardConnected()
{
    return m_connected;
}
