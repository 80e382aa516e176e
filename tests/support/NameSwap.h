#pragma once
// Helpers for tests of code that opens names another process may swap under it: a thread that
// swaps a name between several files, and a backstop that frees an open waiting on a FIFO, so
// that a test of code that must never wait fails instead of hanging.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Gives the name target, again and again until the swapper goes, to each of the sources in turn:
// a hard link to the source (a FIFO can be linked too) or a symbolic link leading to it is made
// beside target and renamed over it, so that target is always there and only ever names one of
// the sources.
class NameSwapper {
 public:
  struct Source {
    std::string path;
    bool symbolic = false;
  };
  NameSwapper(std::string target, std::vector<Source> sources);
  ~NameSwapper();
  NameSwapper(const NameSwapper&) = delete;
  NameSwapper& operator=(const NameSwapper&) = delete;

  // Swaps done so far.
  long swaps() const { return swaps_.load(); }

 private:
  std::string target_;
  std::vector<Source> sources_;
  std::atomic<bool> done_{false};
  std::atomic<long> swaps_{0};
  std::thread thread_;
};

// Watches code under test that calls step() as it goes. Once it has made no step for limit (only
// code waiting in an open of one of the FIFOs gets there), the backstop opens each FIFO at both
// ends again and again until it goes, which lets such an open (and every later one) return;
// released() then says so.
class FifoWaitBackstop {
 public:
  explicit FifoWaitBackstop(std::vector<std::string> fifos, std::chrono::seconds limit = std::chrono::seconds(20));
  ~FifoWaitBackstop();
  FifoWaitBackstop(const FifoWaitBackstop&) = delete;
  FifoWaitBackstop& operator=(const FifoWaitBackstop&) = delete;

  void step();
  // True once the code under test waited past the limit.
  bool released() const { return released_.load(); }

 private:
  void watch();

  std::vector<std::string> fifos_;
  std::chrono::seconds limit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::chrono::steady_clock::time_point lastStep_;
  bool stopping_ = false;
  std::atomic<bool> released_{false};
  std::thread thread_;
};

}  // namespace testsupport
