#pragma once
// The thread that owns a service which only one thread may drive: the GL context's thread, the
// graphics manager's main thread, the file manager's main thread. The owner is the thread that
// built or started the service (claim); every call that only the owner may make asks isCurrent.
#include <atomic>
#include <thread>

namespace platform {

class ThreadOwner {
 public:
  ThreadOwner() : owner_(std::this_thread::get_id()) {}
  // Makes the calling thread the owner.
  void claim() { owner_ = std::this_thread::get_id(); }
  // Whether the calling thread is the owner. Any thread.
  bool isCurrent() const { return std::this_thread::get_id() == owner_.load(); }

 private:
  std::atomic<std::thread::id> owner_;
};

}  // namespace platform
