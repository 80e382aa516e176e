// Any bytes as what a host sends on the file-transfer route while the file manager opens a file
// there and reads part of it. The first four bytes pick the part (offset and length, little-endian
// 16-bit each); the rest is the host's byte stream, after which the host stops sending. An open
// takes only a positive size, a read either fails or fills exactly what it asked for, and nothing
// is written past the destination.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "fuzz/FuzzQuiet.h"
#include "platform/net/Socket.h"
#include "source/File/File.h"
#include "source/File/FileMgr.h"
#include "source/File/FileModule.h"
#include "source/File/FileTrans.h"

namespace {

using Dovk::File::CFileMgr;

constexpr std::size_t kMaxStream = 64 * 1024;  // all of it fits the loopback buffers
constexpr std::uint32_t kMaxRead = 4096;
constexpr std::uint8_t kGuard = 0xEE;

// The host: sends the stream, stops sending and reads requests until the route closes.
void host(std::uint16_t port, const std::uint8_t* stream, std::size_t size) {
  const int socket = platform::net::createTcpSocket();
  if (platform::net::connectSocket(socket, "127.0.0.1", port)) {
    for (std::size_t done = 0; done < size;) {
      const int sent = platform::net::sendSocket(socket, stream + done, static_cast<std::uint32_t>(size - done));
      if (sent <= 0) break;
      done += static_cast<std::size_t>(sent);
    }
    ::shutdown(socket, SHUT_WR);
    std::uint8_t request[256];
    while (platform::net::receiveSocket(socket, request, sizeof request) > 0) {
    }
  }
  platform::net::closeSocket(socket);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silenceDebugOutputOnce();
  if (size < 4 || size - 4 > kMaxStream) return 0;
  static const bool started = [] {
    Dovk::File::initialize(nullptr);
    return true;
  }();
  (void)started;
  CFileMgr& manager = *CFileMgr::s_singleton;
  const std::uint32_t offset = data[0] | data[1] << 8;
  const std::uint32_t length = (data[2] | data[3] << 8) % (kMaxRead + 1);
  if (!manager.startHostRoute("", nullptr, 0)) return 0;
  std::thread hostThread(host, manager.hostTransfer()->port(), data + 4, size - 4);
  {
    Dovk::File::CFileRef file;
    manager.open(file, "fuzz-host-route.bin", 5, 1, Dovk::File::FILE_RING_SYNC, 2);
    if (file) {
      if (file->size() == 0 || file->size() > 0x7FFFFFFFu) std::abort();
      std::vector<std::uint8_t> destination(length + 16, kGuard);
      file->read(destination.data(), offset, length, Dovk::File::FILE_RING_SYNC, nullptr, nullptr);
      for (std::size_t i = length; i < destination.size(); ++i) {
        if (destination[i] != kGuard) std::abort();
      }
    }
  }
  manager.stopHostRoute();  // closes the connection, so the host ends
  hostThread.join();
  Dovk::File::update();
  return 0;
}
