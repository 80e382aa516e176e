// The host file-transfer route against a fake host on the loopback interface: sizes and data come
// from the host, and a host that answers with more than was asked for is not believed. The
// server thread, the fake host and the requesting thread run at once, so this also runs under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/Socket.h"
#include "source/File/FileMgr.h"
#include "source/File/FileTrans.h"
#include "tests/source/File/FileTestSupport.h"

namespace {

using Dovk::File::CFileMgr;
using Dovk::File::CFileRef;
using Dovk::File::SFileTransAnswer;
using Dovk::File::SFileTransRequest;
using filetest::Bytes;

bool receiveAll(int socket, void* data, std::uint32_t length) {
  auto* out = static_cast<std::uint8_t*>(data);
  for (std::uint32_t done = 0; done < length;) {
    const int got = platform::net::receiveSocket(socket, out + done, length - done);
    if (got <= 0) return false;
    done += static_cast<std::uint32_t>(got);
  }
  return true;
}

bool sendAll(int socket, const void* data, std::uint32_t length) {
  const auto* in = static_cast<const std::uint8_t*>(data);
  for (std::uint32_t done = 0; done < length;) {
    const int sent = platform::net::sendSocket(socket, in + done, length - done);
    if (sent <= 0) return false;
    done += static_cast<std::uint32_t>(sent);
  }
  return true;
}

// A host that serves one file; with extra > 0 it sends that many bytes more than asked for.
class FakeHost {
 public:
  FakeHost(std::uint16_t port, Bytes content, std::int32_t extra)
      : content_(std::move(content)), extra_(extra), thread_([this, port] { run(port); }) {}
  // A test that stops early leaves the server waiting for requests and the host for the next
  // one: the host hangs up first so that the join ends.
  ~FakeHost() {
    {
      std::lock_guard lock(mutex_);
      leaving_ = true;
      if (socket_ >= 0) platform::net::shutdownSocket(socket_);
    }
    join();
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  // The paths the host was asked for; read after join.
  std::vector<std::string> paths() const { return paths_; }

 private:
  void run(std::uint16_t port) {
    const int socket = platform::net::createTcpSocket();
    const bool connected = platform::net::connectSocket(socket, "127.0.0.1", port);
    bool serving = false;
    {
      std::lock_guard lock(mutex_);
      serving = connected && !leaving_;
      if (serving) socket_ = socket;
    }
    if (!serving) {
      platform::net::closeSocket(socket);
      return;
    }
    SFileTransRequest request{};
    while (receiveAll(socket, &request, sizeof request)) {
      paths_.emplace_back(request.path);
      SFileTransAnswer answer{static_cast<std::int32_t>(content_.size()), 0};
      if (request.sizeOnly != 0) {
        if (!sendAll(socket, &answer, sizeof answer)) break;
        continue;
      }
      answer.dataLength = request.length + extra_;
      Bytes data(static_cast<std::size_t>(answer.dataLength), 0);
      for (std::size_t i = 0; i < data.size() && request.position + i < content_.size(); ++i) {
        data[i] = content_[request.position + i];
      }
      if (!sendAll(socket, &answer, sizeof answer) ||
          !sendAll(socket, data.data(), static_cast<std::uint32_t>(data.size()))) {
        break;
      }
    }
    {
      // Unpublished before it closes: the number may be reused at once.
      std::lock_guard lock(mutex_);
      socket_ = -1;
    }
    platform::net::closeSocket(socket);
  }

  Bytes content_;
  std::int32_t extra_;
  std::vector<std::string> paths_;
  std::mutex mutex_;
  bool leaving_ = false;  // guarded by mutex_
  int socket_ = -1;       // guarded by mutex_; set once connected, unless the host is leaving
  std::thread thread_;
};

TEST(FileTransRace, FilesComeFromTheHostOverTheLoopback) {
  Dovk::File::initialize(nullptr);
  auto& manager = *CFileMgr::s_singleton;
  ASSERT_TRUE(manager.startHostRoute("root", nullptr, 0));
  EXPECT_STREQ(manager.hostTransfer()->listenAddress(), "127.0.0.1");
  const Bytes content = filetest::pattern(5000, 21);
  std::vector<std::string> paths;
  {
    FakeHost host(manager.hostTransfer()->port(), content, 0);
    CFileRef file;
    manager.open(file, "Tex/A.bin", 5, 1, Dovk::File::FILE_RING_SYNC, 2);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), content.size());
    ASSERT_TRUE(file->load(Dovk::File::FILE_RING_SYNC, true, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::memcmp(file->buffer(), content.data(), content.size()), 0);
    Bytes part(10);
    ASSERT_TRUE(file->read(part.data(), 4000, 10, Dovk::File::FILE_RING_SYNC, nullptr, nullptr));
    EXPECT_EQ(part, Bytes(content.begin() + 4000, content.begin() + 4010));
    file.reset();
    manager.stopHostRoute();  // closes the connection, so the host ends
    host.join();
    paths = host.paths();
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"root\\Tex/A.bin", "root\\Tex/A.bin", "root\\Tex/A.bin"}));
  Dovk::File::terminate();
}

// The server reports an answer done a moment before it gives the turn back: a request made in
// that moment must wait for the turn, not be refused.
TEST(FileTransRace, EachRequestRightAfterAnAnswerIsServed) {
  Dovk::File::initialize(nullptr);
  auto& manager = *CFileMgr::s_singleton;
  ASSERT_TRUE(manager.startHostRoute("", nullptr, 0));
  const Bytes content = filetest::pattern(256, 23);
  std::vector<std::string> paths;
  {
    FakeHost host(manager.hostTransfer()->port(), content, 0);
    CFileRef file;
    manager.open(file, "c.bin", 5, 1, Dovk::File::FILE_RING_SYNC, 2);
    ASSERT_TRUE(file);
    constexpr int kReads = 60;
    int served = 0;
    for (int i = 0; i < kReads; ++i) {
      std::uint8_t byte = 0;
      const auto at = static_cast<std::uint32_t>(i % 256);
      if (file->read(&byte, at, 1, Dovk::File::FILE_RING_SYNC, nullptr, nullptr) && byte == content[at]) ++served;
    }
    EXPECT_EQ(served, kReads);
    EXPECT_FALSE(manager.hostTransfer()->broken());
    file.reset();
    manager.stopHostRoute();
    host.join();
    paths = host.paths();
  }
  EXPECT_EQ(paths.size(), 61u);
  Dovk::File::terminate();
}

TEST(FileTransRace, AnAnswerLongerThanTheRequestBreaksTheConnectionAndFailsTheRead) {
  Dovk::File::initialize(nullptr);
  auto& manager = *CFileMgr::s_singleton;
  ASSERT_TRUE(manager.startHostRoute("", "127.0.0.1", 0));
  const Bytes content = filetest::pattern(64, 22);
  {
    FakeHost host(manager.hostTransfer()->port(), content, 1000);
    CFileRef file;
    manager.open(file, "b.bin", 5, 1, Dovk::File::FILE_RING_SYNC, 2);
    ASSERT_TRUE(file);
    Bytes destination(64 + 16, 0xEE);
    EXPECT_FALSE(file->read(destination.data(), 0, 64, Dovk::File::FILE_RING_SYNC, nullptr, nullptr));
    EXPECT_EQ(file->status(), -1);
    EXPECT_EQ(Bytes(destination.begin() + 64, destination.end()), Bytes(16, 0xEE));
    EXPECT_TRUE(manager.hostTransfer()->broken());
    // The next command replaces the broken transfer object and fails.
    EXPECT_FALSE(file->read(destination.data(), 0, 64, Dovk::File::FILE_RING_SYNC, nullptr, nullptr));
    EXPECT_FALSE(manager.hostTransfer()->broken());
    file.reset();
    manager.stopHostRoute();
  }
  Dovk::File::terminate();
}

// After a broken connection the route listens for a new host, and a read waits for it. Stopping
// the route must end that wait, not wait for the host itself.
TEST(FileTransRace, StoppingTheRouteFailsAReadWaitingForAHostThatNeverComes) {
  Dovk::File::initialize(nullptr);
  auto& manager = *CFileMgr::s_singleton;
  ASSERT_TRUE(manager.startHostRoute("", nullptr, 0));
  const Bytes content = filetest::pattern(64, 24);
  {
    FakeHost host(manager.hostTransfer()->port(), content, 1000);
    CFileRef file;
    manager.open(file, "d.bin", 5, 1, Dovk::File::FILE_RING_SYNC, 2);
    ASSERT_TRUE(file);
    Bytes destination(64, 0xEE);
    EXPECT_FALSE(file->read(destination.data(), 0, 64, Dovk::File::FILE_RING_SYNC, nullptr, nullptr));
    EXPECT_FALSE(file->read(destination.data(), 0, 64, Dovk::File::FILE_RING_SYNC, nullptr, nullptr));
    const Dovk::File::CFileTrans* fresh = manager.hostTransfer();
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(fresh->done());
    // Whichever thread executes it, the read waits for a host nobody starts.
    std::thread reader([&] { file->read(destination.data(), 0, 64, Dovk::File::FILE_RING_ASYNC, nullptr, nullptr); });
    while (fresh->done()) std::this_thread::yield();
    manager.stopHostRoute();
    reader.join();
    file->wait();
    EXPECT_EQ(file->status(), -1);
    EXPECT_EQ(destination, Bytes(64, 0xEE));
    EXPECT_EQ(manager.hostTransfer(), nullptr);
    file.reset();
  }
  Dovk::File::terminate();
}

}  // namespace
