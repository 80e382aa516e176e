/*
 * Checks the socket wrappers over real TCP on the loopback address, with a second thread as the
 * other end. The first test follows one connection from bind to close, the second wakes a blocked
 * accept from another thread, and the third feeds in addresses that don't parse and an invalid
 * descriptor.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/net/Socket.h"

namespace {

TEST(PlatformSocket, LoopbackConnectionCarriesBytesBothWays) {
  const int server = platform::net::createTcpSocket();
  // Port 0 lets the system pick a free port, so the number exists only after the bind and is read
  // back for the client.
  ASSERT_TRUE(platform::net::bindSocket(server, "127.0.0.1", 0));
  ASSERT_TRUE(platform::net::listenSocket(server, 1));
  const std::uint16_t port = platform::net::localPort(server);
  ASSERT_NE(port, 0);

  // The server already listens, so the client may connect before accept runs: the connection waits
  // in the backlog.
  std::thread client([port] {
    const int socket = platform::net::createTcpSocket();
    ASSERT_TRUE(platform::net::connectSocket(socket, "127.0.0.1", port));
    EXPECT_EQ(platform::net::sendSocket(socket, "ping", 4), 4);
    char answer[4] = {};
    EXPECT_EQ(platform::net::receiveSocket(socket, answer, 4), 4);
    EXPECT_EQ(std::string(answer, 4), "pong");
    platform::net::closeSocket(socket);
  });
  char peer[16] = {};
  const int connection = platform::net::acceptSocket(server, peer, sizeof peer);
  ASSERT_GE(connection, 0);
  EXPECT_STREQ(peer, "127.0.0.1");
  char request[4] = {};
  EXPECT_EQ(platform::net::receiveSocket(connection, request, 4), 4);
  EXPECT_EQ(std::string(request, 4), "ping");
  EXPECT_EQ(platform::net::sendSocket(connection, "pong", 4), 4);
  // The join must come first: the client has then closed its socket, and the receive below returns
  // 0 at the end of the stream.
  client.join();
  EXPECT_EQ(platform::net::receiveSocket(connection, request, 4), 0);  // the peer closed
  platform::net::closeSocket(connection);
  platform::net::closeSocket(server);
}

TEST(PlatformSocket, ShutdownReleasesAThreadWaitingInAccept) {
  const int server = platform::net::createTcpSocket();
  ASSERT_TRUE(platform::net::bindSocket(server, "127.0.0.1", 0));
  ASSERT_TRUE(platform::net::listenSocket(server, 1));
  int accepted = 0;
  std::thread waiter([&] { accepted = platform::net::acceptSocket(server, nullptr, 0); });
  // The waiter may or may not be inside accept yet: either way accept fails after the shutdown.
  platform::net::shutdownSocket(server);
  waiter.join();
  EXPECT_EQ(accepted, -1);
  platform::net::closeSocket(server);
}

TEST(PlatformSocket, BadAddressTextsAreRefused) {
  const int socket = platform::net::createTcpSocket();
  EXPECT_FALSE(platform::net::bindSocket(socket, "not an address", 0));
  EXPECT_FALSE(platform::net::connectSocket(socket, "", 2222));
  EXPECT_FALSE(platform::net::connectSocket(socket, "300.1.1.1", 2222));
  platform::net::closeSocket(socket);
  EXPECT_EQ(platform::net::sendSocket(-1, "x", 1), -1);
}

}  // namespace
