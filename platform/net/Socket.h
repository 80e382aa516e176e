#pragma once
// IPv4 TCP sockets of the platform layer (the Windows Sockets calls of the other platform).
// Sockets are plain ints; -1 means none. Sending never raises SIGPIPE: a closed peer is a
// failed send.
#include <cstdint>

namespace platform::net {

// A new IPv4 stream socket, or -1.
int createTcpSocket();
// Binds to the IPv4 address given as text (null or empty: every address) and the port
// (0: any free port). Address reuse is allowed so that a restarted server can bind at once.
bool bindSocket(int socket, const char* address, std::uint16_t port);
bool listenSocket(int socket, int backlog);
// Waits for a connection; the new socket or -1 (also when the socket was shut down meanwhile).
// The peer's address goes to peerAddress (at least 16 bytes) when not null.
int acceptSocket(int socket, char* peerAddress, std::uint32_t peerAddressSize);
// Connects to the IPv4 address given as text; false when the text is not an address or the
// connection fails.
bool connectSocket(int socket, const char* address, std::uint16_t port);
// Bytes sent or received in one call, or -1 on failure. Receiving gives 0 when the peer closed.
int sendSocket(int socket, const void* data, std::uint32_t length);
int receiveSocket(int socket, void* data, std::uint32_t length);
// Ends both directions: a thread blocked on the socket returns.
void shutdownSocket(int socket);
void closeSocket(int socket);
// The local port a bound socket got; 0 when unknown.
std::uint16_t localPort(int socket);

}  // namespace platform::net
