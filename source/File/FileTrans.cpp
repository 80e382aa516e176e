/*
 * Sends file requests over TCP to one connected host and collects the answers. CSocket wraps a
 * platform socket and a table of client slots; CFileTrans runs a server thread on top of it. A
 * requester takes the response semaphore, fills m_request, clears m_done and posts the request
 * semaphore; serve then sends the record, plus the payload for a write, takes in a read's answer,
 * sets m_done and posts the response semaphore. A failed transfer or rejected answer sets
 * m_broken, which ends the thread and makes later requests return -1.
 */
#include "source/File/FileTrans.h"

#include <cstdio>
#include <cstring>

#include "platform/net/Socket.h"
#include "source/Core/Memory/Corvel/cvMemory.h"

namespace Dovk::File {

CSocket::CSocket() : m_socket(platform::net::createTcpSocket()) {}

CSocket::~CSocket() {
  // Accepted connections are sockets of their own that closing the listening one would not end, so
  // each slot is emptied first.
  for (std::int32_t slot = 0; slot < static_cast<std::int32_t>(m_clients.size()); ++slot) disconnect(slot);
  close();
}

bool CSocket::bind(const char* address, std::uint16_t port) {
  return platform::net::bindSocket(m_socket, address, port);
}

bool CSocket::listen(std::int32_t clients) {
  if (clients <= 0 || !platform::net::listenSocket(m_socket, clients)) return false;
  Core::CMutexLock lock(&m_mutex);
  m_clients.assign(static_cast<std::size_t>(clients), SClient{false, -1, {}});
  return true;
}

// The lock is dropped before the blocking accept so that shutdown can take it and wake this
// thread. The slot found is not reserved meanwhile, so one thread at a time may accept. With no
// free slot it returns -1 without waiting.
std::int32_t CSocket::accept() {
  std::int32_t slot = -1;
  {
    Core::CMutexLock lock(&m_mutex);
    for (std::size_t i = 0; i < m_clients.size(); ++i) {
      if (!m_clients[i].connected) {
        slot = static_cast<std::int32_t>(i);
        break;
      }
    }
  }
  if (slot < 0) return -1;
  char address[16] = {};
  const std::int32_t socket = platform::net::acceptSocket(m_socket, address, sizeof address);
  if (socket < 0) return -1;
  Core::CMutexLock lock(&m_mutex);
  SClient& client = m_clients[static_cast<std::size_t>(slot)];
  client.connected = true;
  client.socket = socket;
  std::memcpy(client.address, address, sizeof address);
  return slot;
}

void CSocket::disconnect(std::int32_t slot) {
  Core::CMutexLock lock(&m_mutex);
  if (slot < 0 || slot >= static_cast<std::int32_t>(m_clients.size())) return;
  SClient& client = m_clients[static_cast<std::size_t>(slot)];
  if (client.connected) {
    platform::net::shutdownSocket(client.socket);
    platform::net::closeSocket(client.socket);
  }
  client = SClient{false, -1, {}};
}

// The handle is copied out under the lock and used after its release, so a blocked transfer does
// not hold up shutdown.
std::int32_t CSocket::clientSocket(std::int32_t slot) {
  Core::CMutexLock lock(&m_mutex);
  if (slot < 0 || slot >= static_cast<std::int32_t>(m_clients.size())) return -1;
  const SClient& client = m_clients[static_cast<std::size_t>(slot)];
  return client.connected ? client.socket : -1;
}

bool CSocket::connect(const char* address, std::uint16_t port) {
  if (address == nullptr) return false;
  std::snprintf(m_address, sizeof m_address, "%s", address);
  return platform::net::connectSocket(m_socket, address, port);
}

void CSocket::close() {
  platform::net::closeSocket(m_socket);
  // For CFileTrans, close runs in stop and again in the CSocket destructor; the -1 keeps the
  // second call from closing a handle number that has since been reused.
  m_socket = -1;
}

std::int32_t CSocket::sendTo(std::int32_t slot, const void* data, std::uint32_t length) {
  const std::int32_t socket = clientSocket(slot);
  if (socket < 0) return -1;
  const std::int32_t sent = platform::net::sendSocket(socket, data, length);
  if (sent < 0) disconnect(slot);
  return sent;
}

std::int32_t CSocket::send(const void* data, std::uint32_t length) {
  return platform::net::sendSocket(m_socket, data, length);
}

std::int32_t CSocket::receiveFrom(std::int32_t slot, void* data, std::uint32_t length) {
  const std::int32_t socket = clientSocket(slot);
  if (socket < 0) return -1;
  std::int32_t got = platform::net::receiveSocket(socket, data, length);
  // A closed peer is a failed receive.
  if (got <= 0 && length > 0) {
    disconnect(slot);
    got = -1;
  }
  return got;
}

std::int32_t CSocket::receive(void* data, std::uint32_t length) {
  const std::int32_t got = platform::net::receiveSocket(m_socket, data, length);
  // A count of 0 with bytes wanted means the peer has closed and becomes -1; a zero-length receive
  // keeps its 0.
  return got <= 0 && length > 0 ? -1 : got;
}

// Nothing is closed and no slot is emptied here: a thread still inside a call keeps its handle,
// sees the call fail and disconnects its own slot.
void CSocket::shutdown() {
  platform::net::shutdownSocket(m_socket);
  Core::CMutexLock lock(&m_mutex);
  for (const SClient& client : m_clients) {
    if (client.connected) platform::net::shutdownSocket(client.socket);
  }
}

std::uint16_t CSocket::localPort() const { return platform::net::localPort(m_socket); }

bool receiveFileTransAnswer(const SFileTransRequest& request, const FileTransReceive& receive, SFileTransReply& reply) {
  reply = SFileTransReply{};
  SFileTransAnswer answer{};
  if (!receive(&answer, sizeof answer) || answer.fileSize < 0 || answer.dataLength < 0) return false;
  // No file: whatever length came with it, no data follows.
  if (answer.fileSize == 0) return true;
  // This comes before the length check because a size query asks for 0 bytes: an answer with
  // fileSize 5000 and dataLength 5000 would otherwise be rejected.
  if (request.sizeOnly != 0) {
    reply.fileSize = answer.fileSize;
    return true;
  }
  // Never more than was asked for: a host sending more is not believed.
  if (answer.dataLength > request.length || answer.dataLength > CFileTrans::kMaxAnswerLength) return false;
  auto* data = static_cast<std::uint8_t*>(cv::memory::alloc(static_cast<std::uint32_t>(answer.dataLength), 16));
  if (data == nullptr || !receive(data, static_cast<std::uint32_t>(answer.dataLength))) {
    cv::memory::free(data);
    return false;
  }
  reply.fileSize = answer.fileSize;
  reply.dataLength = answer.dataLength;
  reply.data = data;
  return true;
}

CFileTrans::CFileTrans(const char* root, const char* address, std::uint16_t port) : m_port(port) {
  std::snprintf(m_root, sizeof m_root, "%s", root != nullptr ? root : "");
  std::snprintf(m_listenAddress, sizeof m_listenAddress, "%s", address != nullptr ? address : "127.0.0.1");
}

CFileTrans::~CFileTrans() { stop(); }

bool CFileTrans::start() {
  m_state = 3;
  if (!m_socket.bind(m_listenAddress, m_port) || !m_socket.listen(1)) {
    m_broken = true;
    return false;
  }
  // Given port 0 the system picks a free port, so the number really bound is read back.
  m_port = m_socket.localPort();
  m_thread = Core::CThread::start(serverMain, this, 1024, true, "StartupActiveServer");
  if (m_thread == nullptr) {
    m_broken = true;
    return false;
  }
  return true;
}

bool CFileTrans::makePath(const char* name, char (&out)[240]) const {
  const int length = m_root[0] != '\0' ? std::snprintf(out, sizeof out, "%s\\%s", m_root, name)
                                       : std::snprintf(out, sizeof out, "%s", name);
  // snprintf returns the length it needed, so 240 or more means the path was cut and is refused.
  // With a 10-character root and the backslash, a name may have 228 characters.
  return length > 0 && static_cast<std::size_t>(length) < sizeof out;
}

bool CFileTrans::takeTurn() {
  if (m_responseSema.tryWait()) return true;
  // The server marks an answer done just before it gives the turn back, and a requester that saw
  // done() may come in between: the post is the server's next step, so it is waited for.
  if (!m_done) return false;
  m_responseSema.wait();
  return true;
}

std::int32_t CFileTrans::requestRead(const char* name, std::int32_t wanted, std::uint32_t position, bool sizeOnly) {
  if (m_broken || name == nullptr || wanted < 0 || wanted > kMaxAnswerLength) return -1;
  char path[240];
  // makePath goes first: a path that does not fit returns before the turn is taken, so nothing has
  // to be given back.
  if (!makePath(name, path) || !takeTurn()) return -1;
  m_request = SFileTransRequest{};
  m_request.kind = 0;
  m_request.length = wanted;
  m_request.position = position;
  m_request.sizeOnly = sizeOnly ? 1 : 0;
  std::memcpy(m_request.path, path, sizeof path);
  // Cleared before the post, since the server may finish the whole exchange before this thread
  // runs again; clearing afterwards would wipe out its true and leave done() false with the answer
  // in.
  m_done = false;
  m_requestSema.post();
  return 0;
}

std::int32_t CFileTrans::requestWrite(const char* name, const void* data, std::int32_t length, std::uint32_t position,
                                      std::uint8_t flag) {
  if (m_broken || name == nullptr || length < 0 || length > kMaxAnswerLength || (data == nullptr && length > 0))
    return -1;
  char path[240];
  if (!makePath(name, path) || !takeTurn()) return -1;
  m_request = SFileTransRequest{};
  m_request.kind = 1;
  m_request.length = length;
  m_request.position = position;
  m_request.writeFlag = flag;
  std::memcpy(m_request.path, path, sizeof path);
  // The server sends from this copy after requestWrite has returned, so the caller need not keep
  // its data; serve frees the copy once the send has ended.
  m_writeData = static_cast<std::uint8_t*>(cv::memory::alloc(static_cast<std::uint32_t>(length), 16));
  if (m_writeData == nullptr && length > 0) {
    // No request goes out, so the turn is given back here. Otherwise the next takeTurn would find
    // the semaphore at 0 with m_done still true and wait forever.
    m_responseSema.post();
    return -1;
  }
  if (length > 0) std::memcpy(m_writeData, data, static_cast<std::size_t>(length));
  m_done = false;
  m_requestSema.post();
  return 0;
}

void CFileTrans::stop() {
  if (m_thread != nullptr) {
    // Raised before anything wakes the thread: serve tests it after accept and after each request
    // wait, and would otherwise take the post below for a real request.
    m_stopping = true;
    // The host may never connect or answer: the sockets are shut so that the thread wakes.
    m_socket.shutdown();
    m_requestSema.post();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
  }
  // The buffers are freed after the thread has ended and can no longer use them; the nulls let the
  // destructor call stop a second time.
  cv::memory::free(m_data);
  m_data = nullptr;
  cv::memory::free(m_writeData);
  m_writeData = nullptr;
  m_socket.close();
  m_state = 0;
}

unsigned CFileTrans::serverMain(void* self) {
  static_cast<CFileTrans*>(self)->serve();
  return 0;
}

bool CFileTrans::receiveAll(std::int32_t slot, void* data, std::uint32_t length) {
  auto* out = static_cast<std::uint8_t*>(data);
  std::uint32_t done = 0;
  // TCP may deliver a message in pieces: an 8-byte answer arriving as 3 and then 5 bytes takes two
  // passes, with done going 0, 3, 8.
  while (done < length) {
    const std::int32_t got = m_socket.receiveFrom(slot, out + done, length - done);
    if (got <= 0) return false;
    done += static_cast<std::uint32_t>(got);
  }
  return true;
}

bool CFileTrans::sendAll(std::int32_t slot, const void* data, std::uint32_t length) {
  const auto* in = static_cast<const std::uint8_t*>(data);
  std::uint32_t done = 0;
  while (done < length) {
    const std::int32_t sent = m_socket.sendTo(slot, in + done, length - done);
    if (sent <= 0) return false;
    done += static_cast<std::uint32_t>(sent);
  }
  return true;
}

void CFileTrans::serve() {
  m_slot = m_socket.accept();
  if (m_slot < 0 || m_stopping) {
    m_broken = true;
    m_done = true;
    // Done always comes with the turn given back (a full semaphore refuses the second post).
    m_responseSema.post();
    return;
  }
  m_ready = true;
  for (;;) {
    m_requestSema.wait();
    if (m_stopping) return;
    // A write gets no answer: done() then means the bytes were handed to the socket, not that the
    // host has stored them.
    if (m_request.kind == 1) {
      const bool sent = sendAll(m_slot, &m_request, sizeof m_request) &&
                        sendAll(m_slot, m_writeData, static_cast<std::uint32_t>(m_request.length));
      cv::memory::free(m_writeData);
      m_writeData = nullptr;
      if (!sent) m_broken = true;
    } else if (m_request.path[0] == '\0' || !sendAll(m_slot, &m_request, sizeof m_request)) {
      m_broken = true;
    } else {
      SFileTransReply reply;
      if (!receiveFileTransAnswer(
              m_request, [this](void* data, std::uint32_t length) { return receiveAll(m_slot, data, length); },
              reply)) {
        m_broken = true;
      } else {
        // The data of the previous answer goes: data() and dataLength() always describe one answer.
        cv::memory::free(m_data);
        m_data = reply.data;
        m_fileSize = reply.fileSize;
        m_dataLength = reply.dataLength;
      }
      m_request.sizeOnly = 0;
    }
    // Set on failure too, after m_broken, so a requester polling done() is released and then reads
    // -1 from fileSize() and dataLength().
    m_done = true;
    m_responseSema.post();
    if (m_broken) return;
  }
}

}  // namespace Dovk::File
