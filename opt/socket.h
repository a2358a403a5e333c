// The guard-process link and the small line-oriented socket operations it is
// built on. The firmware registers itself with three lines and then sends a
// heartbeat line every 500 ms; nothing is ever read back from the guard.
#pragma once

#include <netinet/in.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The guard's endpoint, a firmware path (it lives under the board root here).
inline constexpr const char* GUARD_SOCKET_PATH = "/tmp/guard_process_accepter";
inline constexpr std::int32_t GUARD_HEARTBEAT_US = 500000;
// Without a guard the heartbeat tries to connect and register every this many beats.
inline constexpr int GUARD_RECONNECT_BEATS = 4;
// How long one line may wait for a peer that does not read.
inline constexpr int SOCKET_SEND_LIMIT_MS = 1000;

// Address families of the client record.
inline constexpr int SOCKET_FAMILY_LOCAL = 1;
inline constexpr int SOCKET_FAMILY_IPV4 = 2;

// One message being written: capacity (length + 1) and its text storage.
struct SocketLineBuffer {
    std::size_t capacity = 0;
    char* text = nullptr;
};

struct UtilClientSocket {
    int fd = -1;
    int family = SOCKET_FAMILY_LOCAL;
    sockaddr_in ipv4{};
    sockaddr_un local{};
    SocketLineBuffer* sendBuffer = nullptr;
};

struct SocketPeerAddr {
    const char* text = nullptr;  // local: socket path (firmware path); IPv4: dotted address
    int port = 0;                // IPv4 only
};

struct UtilServerSocket {
    int fd = -1;
    int family = SOCKET_FAMILY_LOCAL;
    std::string hostPath;  // local: the bound path, unlinked on destroy
};

// 2 - flag: local (1) for flag 1, IPv4 (2) for flag 0.
int to_local_protocol(int localFlag);

UtilClientSocket* util_client_socket_create(int localFlag);
// connect's result; -1 for a missing argument, an unknown family, or a local
// path that does not fit the socket address (reported on the console).
int util_client_socket_connect(UtilClientSocket* client, const SocketPeerAddr* addr);
// Writes text[0..length) and one line feed as a single send; bytes written or -1.
int util_client_socket_write(UtilClientSocket* client, const char* text, int length);
int util_client_socket_read(UtilClientSocket* client, char* buffer, int size);
void util_client_socket_disconnect(UtilClientSocket* client);
void util_client_socket_destroy(UtilClientSocket* client);

// One line, at most size - 1 bytes, line feed kept, always zero-terminated.
// Bytes stored, or -1 on a read error.
int readline(int fd, char* buffer, int size);

// Server side (the guard stand-in and tests use it).
UtilServerSocket* util_server_socket_create(const SocketPeerAddr* addr, int localFlag);
int util_server_socket_accept(UtilServerSocket* server);  // connected descriptor or -1
int util_server_socket_read(int fd, char* buffer, int size);
// Waits at most timeoutMs for input, then reads one line; 0 when the time ran
// out with nothing to read, -1 on error.
int util_server_socket_readtimed(int fd, char* buffer, int size, int timeoutMs);
int util_server_socket_write(int fd, const char* text, int length);
void util_server_socket_disconnect(int fd);
void util_server_socket_destroy(UtilServerSocket* server);

int uprocess_static_get_id();
int uprocess_sleep_us(std::int64_t us);

// The first start-up step: kernel-variant detection, then the guard link and its
// heartbeat thread. Always 0: without a guard the firmware runs on.
int platform_init(int argc, char** argv);
// The heartbeat body: "echo" every 500 ms until the thread is asked to stop.
void* pth_reponse_dsod(void*);
// Stops the heartbeat thread (cooperatively) and closes the link; for tests
// and for leaving the process in order.
void Socket_StopGuardLink();
// True once the guard link's connect succeeded.
bool Socket_GuardConnected();
