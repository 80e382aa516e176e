/*
 * Thin wrappers over the system's IPv4 TCP calls, working on bare descriptors and keeping no state
 * of their own. A server goes through createTcpSocket, bindSocket, listenSocket and acceptSocket,
 * a client through createTcpSocket and connectSocket; both then send and receive, and closeSocket
 * gives the descriptor back. A negative descriptor is turned away before it reaches the system.
 */
#include "platform/net/Socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::net {

namespace {
// inet_pton gives 1 only for a dotted IPv4 address, so host names are refused; no lookup is made.
bool makeAddress(const char* text, std::uint16_t port, sockaddr_in& out) {
  std::memset(&out, 0, sizeof out);
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  if (text == nullptr || text[0] == '\0') {
    out.sin_addr.s_addr = htonl(INADDR_ANY);
    return true;
  }
  return inet_pton(AF_INET, text, &out.sin_addr) == 1;
}
}  // namespace

int createTcpSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP); }

bool bindSocket(int socket, const char* address, std::uint16_t port) {
  sockaddr_in where{};
  if (socket < 0 || !makeAddress(address, port, where)) return false;
  // The option must be set before bind to affect it.
  const int yes = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  return ::bind(socket, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
}

bool listenSocket(int socket, int backlog) { return socket >= 0 && ::listen(socket, backlog) == 0; }

int acceptSocket(int socket, char* peerAddress, std::uint32_t peerAddressSize) {
  if (socket < 0) return -1;
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  int client;
  // A signal can interrupt the wait without a connection, so only EINTR tries again; other errors
  // end the loop.
  do {
    client = ::accept4(socket, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
  } while (client < 0 && errno == EINTR);
  if (client >= 0 && peerAddress != nullptr && peerAddressSize > 0) {
    // A buffer too small for the text leaves an empty string, and the connection is still
    // returned.
    if (inet_ntop(AF_INET, &peer.sin_addr, peerAddress, peerAddressSize) == nullptr) peerAddress[0] = '\0';
  }
  return client;
}

bool connectSocket(int socket, const char* address, std::uint16_t port) {
  sockaddr_in where{};
  // The empty check is needed here because makeAddress accepts null or empty text as the wildcard
  // address.
  if (socket < 0 || address == nullptr || address[0] == '\0' || !makeAddress(address, port, where)) return false;
  int result;
  do {
    result = ::connect(socket, reinterpret_cast<const sockaddr*>(&where), sizeof where);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// May take fewer bytes than length, so the caller must send the rest itself.
int sendSocket(int socket, const void* data, std::uint32_t length) {
  if (socket < 0) return -1;
  ssize_t sent;
  do {
    sent = ::send(socket, data, length, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent < 0 ? -1 : static_cast<int>(sent);
}

int receiveSocket(int socket, void* data, std::uint32_t length) {
  if (socket < 0) return -1;
  ssize_t got;
  do {
    got = ::recv(socket, data, length, 0);
  } while (got < 0 && errno == EINTR);
  return got < 0 ? -1 : static_cast<int>(got);
}

// The descriptor stays open after this; closeSocket must still follow.
void shutdownSocket(int socket) {
  if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
}

void closeSocket(int socket) {
  if (socket >= 0) ::close(socket);
}

std::uint16_t localPort(int socket) {
  sockaddr_in where{};
  socklen_t length = sizeof where;
  if (socket < 0 || ::getsockname(socket, reinterpret_cast<sockaddr*>(&where), &length) != 0) return 0;
  return ntohs(where.sin_port);
}

}  // namespace platform::net
