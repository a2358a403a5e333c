// The guard link in the process: registration lines, heartbeat, a guard that
// goes away, and the socket operations' argument checks.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "board/board_root.h"
#include "opt/socket.h"
#include "support/firmware_process.h"
#include "support/test_support.h"

namespace {

// Accepts one connection within a bounded wait; -1 when none came.
int accept_within(UtilServerSocket* server, int timeoutMs)
{
    pollfd p{server->fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return -1;
    return util_server_socket_accept(server);
}

std::string next_line(int fd)
{
    char buffer[512];
    const int got = util_server_socket_readtimed(fd, buffer, sizeof buffer, 5000);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string("<none>");
}

// The platform started as the firmware starts it, which links it to the guard.
int start_platform()
{
    char program[] = "/dso2_firmware";
    char* argv[] = {program, nullptr};
    return platform_init(1, argv);
}

// The registration lines a guard is sent first on every connection.
void expect_registration(int fd)
{
    for (const char* line : {"/dso2_firmware\n", "rm /param/sav/run*\n", "reboot\n"}) EXPECT_EQ(next_line(fd), line);
}

TEST(GuardLink, RegistersThenBeatsAndSurvivesTheGuardLeaving)
{
    testsupport::TempRoot root;
    const SocketPeerAddr addr{GUARD_SOCKET_PATH, 0};
    UtilServerSocket* server = util_server_socket_create(&addr, 1);
    ASSERT_NE(server, nullptr);

    ASSERT_EQ(start_platform(), 0);
    EXPECT_TRUE(Socket_GuardConnected());

    const int fd = accept_within(server, 5000);
    ASSERT_GE(fd, 0);
    expect_registration(fd);
    const auto first = std::chrono::steady_clock::now();
    EXPECT_EQ(next_line(fd), "echo\n");
    EXPECT_EQ(next_line(fd), "echo\n");
    EXPECT_EQ(next_line(fd), "echo\n");
    // Three beats span at least two 500 ms pauses (an upper bound would only
    // measure the machine's load).
    EXPECT_GE(std::chrono::steady_clock::now() - first, std::chrono::milliseconds(900));

    // The guard goes away: the heartbeat's writes now fail, and must not end the process.
    util_server_socket_disconnect(fd);
    util_server_socket_destroy(server);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    Socket_StopGuardLink();
    EXPECT_FALSE(Socket_GuardConnected());
}

// A guard that goes away and comes back (restarted) is connected to again and
// gets the registration lines again, then the beat.
TEST(GuardLink, ARestartedGuardIsRegisteredAgain)
{
    testsupport::TempRoot root;
    const SocketPeerAddr addr{GUARD_SOCKET_PATH, 0};
    UtilServerSocket* server = util_server_socket_create(&addr, 1);
    ASSERT_NE(server, nullptr);
    ASSERT_EQ(start_platform(), 0);
    int fd = accept_within(server, 5000);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(next_line(fd), "/dso2_firmware\n");
    util_server_socket_disconnect(fd);
    util_server_socket_destroy(server);

    server = util_server_socket_create(&addr, 1);
    ASSERT_NE(server, nullptr);
    fd = accept_within(server, 20000);
    ASSERT_GE(fd, 0) << "the firmware never came back to the guard";
    expect_registration(fd);
    EXPECT_EQ(next_line(fd), "echo\n");
    EXPECT_TRUE(Socket_GuardConnected());
    Socket_StopGuardLink();
    util_server_socket_disconnect(fd);
    util_server_socket_destroy(server);
}

// A guard that accepts but never reads: a line that does not fit gives up
// within the send limit instead of blocking its sender.
TEST(GuardLink, ALineToAGuardThatNeverReadsGivesUp)
{
    testsupport::TempRoot root;
    const SocketPeerAddr addr{GUARD_SOCKET_PATH, 0};
    UtilServerSocket* server = util_server_socket_create(&addr, 1);
    ASSERT_NE(server, nullptr);
    UtilClientSocket* client = util_client_socket_create(1);
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(util_client_socket_connect(client, &addr), 0);
    const int fd = accept_within(server, 5000);
    ASSERT_GE(fd, 0);
    const std::string big(8u << 20, 'x');
    std::atomic<bool> done{false};
    std::atomic<int> result{0};
    std::thread writer([&] {
        result = util_client_socket_write(client, big.data(), static_cast<int>(big.size()));
        done = true;
    });
    const bool gaveUp = testsupport::eventually([&] { return done.load(); }, std::chrono::seconds(20));
    util_server_socket_disconnect(fd);  // frees a writer still stuck
    writer.join();
    EXPECT_TRUE(gaveUp);
    EXPECT_EQ(result.load(), -1);
    util_client_socket_destroy(client);
    util_server_socket_destroy(server);
}

TEST(GuardLink, NoGuardListeningStillStarts)
{
    testsupport::TempRoot root;
    EXPECT_EQ(start_platform(), 0);
    EXPECT_FALSE(Socket_GuardConnected());
    Socket_StopGuardLink();
}

TEST(GuardLink, RootTooLongForASocketAddressIsRefused)
{
    testsupport::TempRoot root;
    board::set_root(root.dir() + "/" + std::string(120, 'r'));
    UtilClientSocket* client = util_client_socket_create(1);
    ASSERT_NE(client, nullptr);
    const SocketPeerAddr addr{GUARD_SOCKET_PATH, 0};
    EXPECT_EQ(util_client_socket_connect(client, &addr), -1);
    EXPECT_EQ(util_server_socket_create(&addr, 1), nullptr);
    util_client_socket_destroy(client);
    board::set_root(root.dir());
}

TEST(GuardLink, WriteAndConnectArgumentChecks)
{
    UtilClientSocket* client = util_client_socket_create(1);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(util_client_socket_write(client, "echo", 0), -1);
    EXPECT_EQ(util_client_socket_write(client, nullptr, 4), -1);
    EXPECT_EQ(util_client_socket_write(nullptr, "echo", 4), -1);
    EXPECT_EQ(util_client_socket_connect(client, nullptr), -1);
    const SocketPeerAddr noText{nullptr, 0};
    EXPECT_EQ(util_client_socket_connect(client, &noText), -1);
    util_client_socket_destroy(client);
    EXPECT_EQ(to_local_protocol(1), SOCKET_FAMILY_LOCAL);
    EXPECT_EQ(to_local_protocol(0), SOCKET_FAMILY_IPV4);
}

TEST(GuardLink, ReadlineKeepsTheLineFeedAndStopsAtTheBufferSize)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string data = "first\nsecond line\n";
    ASSERT_EQ(::write(fds[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
    ::close(fds[1]);
    char buffer[8];
    EXPECT_EQ(readline(fds[0], buffer, sizeof buffer), 6);
    EXPECT_STREQ(buffer, "first\n");
    EXPECT_EQ(readline(fds[0], buffer, sizeof buffer), 7);  // size - 1 bytes, terminated
    EXPECT_STREQ(buffer, "second ");
    EXPECT_EQ(readline(fds[0], buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "line\n");
    EXPECT_EQ(readline(fds[0], buffer, sizeof buffer), 0);  // end of input
    EXPECT_STREQ(buffer, "");
    ::close(fds[0]);
}

}  // namespace
