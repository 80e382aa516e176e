#pragma once
// The host file-transfer route: the engine listens on a TCP port (2222 by default) for one host
// computer, sends it 256-byte requests and reads its answers. The game never switches it on.
//
// The host is not trusted: every size in an answer is checked (no negative sizes, never more
// data than was asked for, at most kMaxAnswerLength bytes) and a bad answer breaks the
// connection instead of being used. The server listens on 127.0.0.1 unless told otherwise.
//
// Threads: requests come from the thread executing file commands (under the manager's host
// mutex); the server thread "StartupActiveServer" does all socket traffic. They meet through two
// semaphores: a requester may only write the request after taking the response semaphore, and
// the server posts it once the answer is complete. A requester waits for it only when done()
// already says the answer is in; otherwise the request is refused.
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "source/Core/Thread.h"
#include "source/File/File.h"

namespace Dovk::File {

#pragma pack(push, 1)
struct SFileTransRequest {
  std::int32_t kind;       // 0 read, 1 write
  std::int32_t length;     // read: bytes wanted (0 for a size query); write: data length
  std::uint32_t position;  // low 32 bits of the position in the file
  std::uint8_t writeFlag;  // write: 0 from the file manager
  std::uint8_t reserved0;
  std::uint8_t sizeOnly;  // read: 1 = only the size is wanted
  std::uint8_t reserved1;
  char path[240];  // root, a backslash and the name, zero-terminated
};
struct SFileTransAnswer {
  std::int32_t fileSize;    // 0: no such file
  std::int32_t dataLength;  // data bytes that follow unless the request was size-only
};
#pragma pack(pop)
static_assert(sizeof(SFileTransRequest) == 256);
static_assert(sizeof(SFileTransAnswer) == 8);

// An answer to a read request once it has passed its checks: data holds exactly dataLength bytes
// (cv::memory, owned by whoever took the reply) or is null with dataLength 0.
struct SFileTransReply {
  std::int32_t fileSize = 0;  // 0: no such file
  std::int32_t dataLength = 0;
  std::uint8_t* data = nullptr;
};

// Fills exactly length bytes from the host or fails.
using FileTransReceive = std::function<bool(void* data, std::uint32_t length)>;

// Takes the host's answer to the read request through receive and checks it: no negative sizes,
// never more data than the request asked for, at most CFileTrans::kMaxAnswerLength bytes. False
// (reply empty, nothing left allocated) for an answer that must break the connection. A size-only
// request and a missing file carry no data.
bool receiveFileTransAnswer(const SFileTransRequest& request, const FileTransReceive& receive, SFileTransReply& reply);

// A TCP socket with client slots: a server binds, listens and accepts into slots; a client
// connects and uses its own connection.
class CSocket {
 public:
  CSocket();
  // Shuts every connected client down and closes the socket.
  virtual ~CSocket();
  CSocket(const CSocket&) = delete;
  CSocket& operator=(const CSocket&) = delete;

  // Binds the server socket; address null means every address.
  virtual bool bind(const char* address, std::uint16_t port);
  // Prepares the given number of client slots.
  virtual bool listen(std::int32_t clients);
  // Waits for a connection into the first free slot; the slot or -1.
  virtual std::int32_t accept();
  virtual void disconnect(std::int32_t slot);
  virtual bool connect(const char* address, std::uint16_t port);
  virtual void close();
  // Byte counts or -1; a failed transfer on a slot disconnects it.
  virtual std::int32_t sendTo(std::int32_t slot, const void* data, std::uint32_t length);
  virtual std::int32_t send(const void* data, std::uint32_t length);
  virtual std::int32_t receiveFrom(std::int32_t slot, void* data, std::uint32_t length);
  virtual std::int32_t receive(void* data, std::uint32_t length);

  // Wakes threads blocked in accept or receive (they fail).
  void shutdown();
  std::uint16_t localPort() const;
  const char* address() const { return m_address; }

 private:
  struct SClient {
    bool connected;
    std::int32_t socket;
    char address[16];
  };
  std::int32_t clientSocket(std::int32_t slot);

  std::int32_t m_socket;
  // The slots; guarded by m_mutex so that shutdown may run on another thread than the one
  // accepting and transferring. The blocking calls themselves run outside the mutex.
  std::vector<SClient> m_clients;
  char m_address[16] = {};
  Core::CMutex m_mutex{"LW_NO_NAME"};
};

class CFileTrans {
 public:
  static constexpr std::uint16_t kDefaultPort = 2222;
  static constexpr std::int32_t kMaxAnswerLength = 64 * 1024 * 1024;

  // root: the host's directory put before every name ("%s\\%s"), empty for none. address: where
  // to listen (null: 127.0.0.1).
  CFileTrans(const char* root, const char* address, std::uint16_t port);
  // stop().
  ~CFileTrans();
  CFileTrans(const CFileTrans&) = delete;
  CFileTrans& operator=(const CFileTrans&) = delete;

  // Binds and listens, then starts the server thread, which accepts one host and serves it for
  // its whole life. False when the port cannot be bound.
  bool start();
  // Queue a request; -1 when the connection is broken, the path does not fit or the previous
  // answer is not in yet.
  std::int32_t requestRead(const char* name, std::int32_t wanted, std::uint32_t position, bool sizeOnly);
  std::int32_t requestWrite(const char* name, const void* data, std::int32_t length, std::uint32_t position,
                            std::uint8_t flag);
  // The last answer: valid once done() is true and until the next request.
  const std::uint8_t* data() const { return m_data; }
  std::int32_t fileSize() const { return m_broken ? -1 : m_fileSize; }
  std::int32_t dataLength() const { return m_broken ? -1 : m_dataLength; }
  bool done() const { return m_done.load(); }
  bool broken() const { return m_broken.load(); }
  bool ready() const { return m_ready.load(); }
  std::int32_t state() const { return m_state.load(); }
  // Waits for an outstanding answer, wakes the server thread, waits for it to end, closes the
  // sockets.
  void stop();

  const char* root() const { return m_root; }
  const char* listenAddress() const { return m_listenAddress; }
  std::uint16_t port() const { return m_port; }

 private:
  static unsigned serverMain(void* self);
  void serve();
  bool receiveAll(std::int32_t slot, void* data, std::uint32_t length);
  bool sendAll(std::int32_t slot, const void* data, std::uint32_t length);
  bool makePath(const char* name, char (&out)[240]) const;
  // Takes the response semaphore for a new request: false while the previous answer is not in.
  bool takeTurn();

  std::atomic<std::int32_t> m_state{0};
  Core::CThread* m_thread = nullptr;
  std::atomic<bool> m_ready{false};
  std::atomic<bool> m_done{true};
  std::atomic<bool> m_broken{false};
  std::atomic<bool> m_stopping{false};
  CSocket m_socket;
  Core::CSemaphore m_requestSema{"file trans req sema", 0, 1};
  Core::CSemaphore m_responseSema{"file trans res sema", 1, 1};
  // The fields below belong to the requester until it posts the request semaphore and to the
  // server until it posts the response semaphore.
  std::int32_t m_fileSize = 0;
  std::int32_t m_dataLength = 0;
  std::uint8_t* m_data = nullptr;
  SFileTransRequest m_request{};
  std::uint8_t* m_writeData = nullptr;
  std::int32_t m_slot = -1;
  char m_root[256] = {};
  char m_listenAddress[16] = {};
  std::uint16_t m_port;
};

}  // namespace Dovk::File
